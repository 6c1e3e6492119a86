#pragma once

#include <QDialog>

#include <memory>

class Connection;

namespace Ui {
class LENA;
}

// The length limits window: sends the minimum code length of one symbology.
class LENA : public QDialog
{
    Q_OBJECT

public:
    explicit LENA(Connection &connection, QWidget *parent = nullptr);
    ~LENA() override;

private slots:
    void setMinimumLength();

private:
    std::unique_ptr<Ui::LENA> ui;
    Connection &m_connection;
};
