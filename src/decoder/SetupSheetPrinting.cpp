/*
 * Prints a profile as a setup sheet, either from a file the user picks or from bytes the caller
 * hands in. Both ways check the profile first and meet in printLines(), which builds the sheet and
 * turns down one with an encoding error before the print dialog opens. printSheet() then lays out,
 * paints and submits the job, and hands a failure back as text for printLines() to show.
 */
#include "SetupSheetPrinting.h"

#include "CheckedPrintJob.h"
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

// Returns the text of a failure. Nothing is returned both for a submitted sheet and for a
// cancelled dialog, so the caller stays silent in either case.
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
    // Laid out only after the dialog, where the user may have changed the paper or its
    // orientation.
    const SheetLayout layout = layOutSheet(sheet, page.fullRect(QPageLayout::Millimeter).size(),
                                           page.margins(QPageLayout::Millimeter));
    // The layout was given the whole paper and its margins, so the painter's origin must be the
    // paper's corner; otherwise the printer's margins would shift the sheet a second time.
    printer.setFullPage(true);
    const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    const QString failed = QStringLiteral("The setup sheet could not be printed: %1");
    CheckedPrintJob job(printer);
    if (const std::optional<QString> problem = job.problem())
        return failed.arg(*problem);
    QPainter painter;
    if (!painter.begin(&printer))
        return failed.arg(QStringLiteral("the printer %1 could not be opened.").arg(target));
    // The layout was made in millimetres, so painting needs dots per millimetre: at 600 dots per
    // inch, 600 / 25.4 is about 23.6.
    const bool painted = paintSheetPages(painter, printer, sheet, layout, printer.resolution() / MmPerInch);
    // end() stands first so that it runs even when painting failed, and before submit(); a job
    // with a failed page returns here without being submitted.
    if (!painter.end() || !painted || printer.printerState() == QPrinter::Error)
        return failed.arg(QStringLiteral("the printer did not take every page."));
    if (const std::optional<QString> refusal = job.submit(printer.docName()))
        return failed.arg(*refusal);
    return std::nullopt;
}

void printLines(QWidget *parent, const QString &title, const QDateTime &madeAt, const QList<ProfileLine> &lines)
{
    const SetupSheet sheet = setupSheetFromProfile(title, madeAt, lines);
    if (const std::optional<QString> error = sheet.encodingError()) {
        MessageBoxes::showNotice(parent, QStringLiteral("This profile cannot be printed."), *error);
        return;
    }
    if (const std::optional<QString> failure = printSheet(parent, sheet))
        MessageBoxes::showNotice(parent, *failure);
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
    printLines(parent, QFileInfo(path).fileName(), profile.modified, profile.lines);
}

void printSetupSheet(QWidget *parent, const QString &title, const QDateTime &madeAt, const QByteArray &profile)
{
    const ProfileOrRefusal parsed = parseProfile(profile);
    // A profile can parse without a refusal and still hold no lines; that gets its own message, as
    // there is no bad line to point to.
    if (parsed.isRefused() || parsed.lines.isEmpty()) {
        MessageBoxes::showNotice(parent, QStringLiteral("This profile cannot be printed."),
                                 parsed.isRefused() ? QStringLiteral("line %1: %2").arg(parsed.badLine).arg(parsed.refusal)
                                                    : QStringLiteral("it sets nothing"));
        return;
    }
    printLines(parent, title, madeAt, parsed.lines);
}
