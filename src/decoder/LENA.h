#pragma once

#include <QDialog>

#include <memory>

class ScannerSession;

namespace Ui {
class LENA;
}

// The length limits window: sends the minimum code length of one symbology.
class LENA : public QDialog
{
    Q_OBJECT

public:
    explicit LENA(ScannerSession &session, QWidget *parent = nullptr);
    ~LENA() override;

private slots:
    void setMinimumLength();

private:
    std::unique_ptr<Ui::LENA> ui;
    ScannerSession &m_session;
};
