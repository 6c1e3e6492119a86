#pragma once

#include <QDialog>

// The ASCII table page: where the user looks up the hexadecimal code of a prefix or suffix
// character. It holds nothing; "Quit" closes it.
class ascii : public QDialog
{
    Q_OBJECT

public:
    explicit ascii(QWidget *parent = nullptr);
};
