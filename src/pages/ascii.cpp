#include "ascii.h"

#include "ui_ascii.h"

#include "EscapeKey.h"
#include "WindowLook.h"

ascii::ascii(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::ascii>())
{
    ui->setupUi(this);
    ApplyWindowLook(*this);
    KeepOpenOnEscape(*this);

    connect(ui->Command3, &QToolButton::clicked, this, &ascii::quit);
}

ascii::~ascii() = default;

void ascii::quit()
{
    close();
}
