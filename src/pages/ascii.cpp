#include "ascii.h"

#include "ui_ascii.h"

ascii::ascii(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::ascii>())
{
    ui->setupUi(this);
    setFixedSize(size());
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    grey.setColor(QPalette::Button, QColor(224, 224, 224));
    setPalette(grey);
    setAutoFillBackground(true);

    connect(ui->Command3, &QToolButton::clicked, this, &ascii::quit);
}

ascii::~ascii() = default;

void ascii::quit()
{
    close();
}
