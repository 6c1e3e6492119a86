#pragma once

#include <QString>

class QWidget;

// Prints an image of a widget, as it is displayed, as one sheet on the system's default printer,
// scaled to fit the printable area with its proportions kept. No printer dialog is shown.
struct PrintOutcome
{
    bool printed = false;
    // Why nothing was printed, in words for the user; empty when printed.
    QString reason;
};

PrintOutcome printOnDefaultPrinter(QWidget &widget, const QString &jobTitle);
