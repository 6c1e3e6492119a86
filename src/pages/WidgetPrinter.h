#pragma once

#include <QString>

#include <optional>

class QWidget;

// Prints the widget as it is displayed, as one sheet on the system's default printer, scaled to fit
// the printable area with its proportions kept; no printer dialog. Returns why nothing was printed,
// in words for the user, or nothing when printed.
std::optional<QString> printOnDefaultPrinter(QWidget &widget, const QString &jobTitle);
