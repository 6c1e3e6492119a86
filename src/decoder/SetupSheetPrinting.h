#pragma once

class QWidget;

// "Print setup sheet…": the user picks a profile, and it is printed as a setup sheet through the
// print dialog, on a printer or into a PDF file ("Print to File"). What goes wrong is told in a
// notice; nothing is printed then.
void printProfileSetupSheet(QWidget *parent);
