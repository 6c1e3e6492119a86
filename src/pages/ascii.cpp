#include "ascii.h"

#include "ui_ascii.h"

#include "WindowLook.h"

ascii::ascii(QWidget *parent) : QDialog(parent)
{
    // The page never touches its widgets again; they belong to the dialog.
    Ui::ascii ui;
    ui.setupUi(this);
    setUpSecondaryWindow(*this);

    connect(ui.Command3, &QToolButton::clicked, this, &ascii::close);
}
