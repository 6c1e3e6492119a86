/*
 * Turns a profile file the user picks into a printed sheet. printProfileSetupSheet reads the
 * profile, builds the sheet from its lines and hands it to printSheet, which asks for a printer,
 * lays the sheet out for the paper chosen there and paints it. A step that fails ends the run with
 * a notice, so the print dialog opens only for a sheet without an encoding error; cancelling
 * either dialog ends it silently.
 */
#include "SetupSheetPrinting.h"

#include "MessageBoxes.h"
#include "ProfileFile.h"
#include "SetupSheet.h"
#include "SheetLayout.h"
#include "SheetPainter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace {

constexpr double MmPerInch = 25.4;

// Returns the failure in words for the notice. Nothing means printed or cancelled, which the
// caller treats alike.
std::optional<QString> printSheet(QWidget *parent, const SetupSheet &sheet)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Setup sheet: %1").arg(sheet.title));
    printer.setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print setup sheet"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;

    // The sheet keeps its own margins, and at least the printer's unprintable edge.
    const QPageLayout page = printer.pageLayout();
    // Laid out only after the dialog, because the user can change the paper there.
    const SheetLayout layout = layOutSheet(sheet, page.fullRect(QPageLayout::Millimeter).size(),
                                           page.margins(QPageLayout::Millimeter));
    // Puts the painter's origin at the paper's corner, to match the full page size the layout was
    // given.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("The setup sheet could not be printed: the printer %1 could not be opened.")
            .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName());
    // Dots per millimetre: at 1200 dpi, 1200 / 25.4 is about 47.2.
    const bool painted = paintSheetPages(painter, printer, sheet, layout, printer.resolution() / MmPerInch);
    // end() comes first in the condition, so the job is closed whatever the painting returned.
    if (!painter.end() || !painted || printer.printerState() == QPrinter::Error)
        return QStringLiteral("The setup sheet could not be printed: the printer did not take every page.");
    return std::nullopt;
}

} // namespace

void printProfileSetupSheet(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Choose the profile to print as a setup sheet"), QString(),
        QStringLiteral("Profiles (*.profile);;All files (*)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    const ProfileFile profile = readProfileFile(path);
    if (!profile.isGood()) {
        MessageBoxes::showNotice(parent, QStringLiteral("This profile cannot be printed."), profile.error);
        return;
    }
    const SetupSheet sheet = setupSheetFromProfile(QFileInfo(path).fileName(), profile.modified, profile.lines);
    if (const std::optional<QString> error = sheet.encodingError()) {
        MessageBoxes::showNotice(parent, QStringLiteral("This profile cannot be printed."), *error);
        return;
    }
    if (const std::optional<QString> failure = printSheet(parent, sheet))
        MessageBoxes::showNotice(parent, *failure);
}
