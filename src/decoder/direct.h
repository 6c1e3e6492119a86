#pragma once

#include <QDialog>

#include <memory>

class ScannerSession;

namespace Ui {
class direct;
}

// The direct command window: sends a decoder command typed by hand, as it stands.
class direct : public QDialog
{
    Q_OBJECT

public:
    explicit direct(ScannerSession &session, QWidget *parent = nullptr);
    ~direct() override;

private slots:
    void setToDecoder();

private:
    void refuse(const QString &message);

    std::unique_ptr<Ui::direct> ui;
    ScannerSession &m_session;
};
