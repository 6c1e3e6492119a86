/*
 * Writes a setup sheet to disk as PDF, PNG or SVG, chosen by the path's extension. The sheet is
 * laid out once in millimetres; each writer then works out its own dots per millimetre and leaves
 * the drawing to the sheet painter. All of them report through one SheetFiles: finished paths are
 * added as they are completed, and the first failure sets the error and ends the work. A failure
 * on the third PNG page therefore still leaves the first two listed as written.
 */
#include "SheetFiles.h"

#include "SheetLayout.h"
#include "SheetPainter.h"

#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace {

constexpr double MmPerInch = 25.4;

// Page 2 of "out/sheet.png" goes to "out/sheet-2.png", said as the user gave the first.
QString pagePath(const QString &path, int page)
{
    // Pages count from 0 here, so index 0 keeps the user's path and index 1 becomes "-2".
    if (page == 0)
        return path;
    // The extra one chopped is the dot, so a path without an extension must not get here;
    // writeSheetFiles() refuses those first. The suffix keeps its case: "sheet.PNG" leads to
    // "sheet-2.PNG".
    const QString suffix = QFileInfo(path).suffix();
    return QStringLiteral("%1-%2.%3").arg(path.chopped(suffix.size() + 1)).arg(page + 1).arg(suffix);
}

void writePdf(SheetFiles &files, const SetupSheet &sheet, const SheetLayout &layout,
              const QPageSize &pageSize, const QString &path)
{
    QPdfWriter writer(path);
    writer.setTitle(QStringLiteral("Setup sheet: %1").arg(sheet.title));
    writer.setCreator(QStringLiteral("varnox-sheet"));
    // Without margins the painter's origin is the paper's corner, which is where the layout
    // measures from; the layout has its own margins already.
    writer.setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer)) {
        files.error = QStringLiteral("cannot write %1").arg(path);
        return;
    }
    const bool painted = paintSheetPages(painter, writer, sheet, layout, writer.resolution() / MmPerInch);
    // end() is tested first so that the document is closed even when a page failed.
    if (!painter.end() || !painted || !QFileInfo(path).isFile()) {
        files.error = QStringLiteral("cannot write %1").arg(path);
        return;
    }
    files.written << path;
}

void writePng(SheetFiles &files, const SetupSheet &sheet, const SheetLayout &layout, const QString &path)
{
    // 300 dpi is about 11.81 dots per millimetre, which makes A4 2480 by 3508 pixels.
    const double dotsPerMm = SheetFiles::PngDotsPerInch / MmPerInch;
    const QSize pixels = (layout.paper * dotsPerMm).toSize();
    for (int page = 0; page < layout.pages.size(); ++page) {
        QImage image(pixels, QImage::Format_RGB32);
        // Stored in the image so that a program honouring it prints the sheet at its true size;
        // 300 dpi gives 11811 dots per metre.
        image.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
        image.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintSheetPage(painter, sheet, layout, page, dotsPerMm);
        painter.end();
        const QString target = pagePath(path, page);
        // QSaveFile replaces the target only on commit, so a page that fails to encode or write
        // leaves an earlier file of that name as it was.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly)
            || !image.convertToFormat(QImage::Format_Grayscale8).save(&file, "PNG") || !file.commit()) {
            files.error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
            return;
        }
        files.written << target;
    }
}

void writeSvg(SheetFiles &files, const SetupSheet &sheet, const SheetLayout &layout, const QString &path)
{
    // SVG's user unit is a CSS pixel, 96 to the inch.
    constexpr int DotsPerInch = 96;
    const double dotsPerMm = DotsPerInch / MmPerInch;
    for (int page = 0; page < layout.pages.size(); ++page) {
        const QString target = pagePath(path, page);
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly)) {
            files.error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
            return;
        }
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setResolution(DotsPerInch);
        // The size takes whole numbers while the view box keeps the fractions: A4 is 794 by 1123
        // here and about 793.7 by 1122.5 there.
        generator.setSize((layout.paper * dotsPerMm).toSize());
        generator.setViewBox(QRectF(QPointF(0, 0), layout.paper * dotsPerMm));
        generator.setTitle(QStringLiteral("Setup sheet: %1, page %2").arg(sheet.title).arg(page + 1));
        QPainter painter;
        if (!painter.begin(&generator)) {
            files.error = QStringLiteral("cannot write %1").arg(target);
            return;
        }
        paintSheetPage(painter, sheet, layout, page, dotsPerMm);
        // Ending the painter makes the generator write its output to the file, so it has to come
        // before the commit.
        if (!painter.end() || !file.commit()) {
            files.error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
            return;
        }
        files.written << target;
    }
}

} // namespace

// Only the US system leads to Letter; a locale with UK imperial units gets A4.
QPageSize localePageSize()
{
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                              : QPageSize(QPageSize::A4);
}

SheetFiles writeSheetFiles(const SetupSheet &sheet, const QPageSize &pageSize, const QString &path)
{
    SheetFiles files;
    // Lower case for the comparison only, so "sheet.PDF" is accepted; an unknown or absent
    // extension returns before anything is written.
    const QString format = QFileInfo(path).suffix().toLower();
    if (format != u"pdf" && format != u"png" && format != u"svg") {
        files.unknownFormat = true;
        files.error = QStringLiteral("%1: the file's extension names its format: .pdf, .png or .svg").arg(path);
        return files;
    }
    const SheetLayout layout = layOutSheet(sheet, pageSize.size(QPageSize::Millimeter));
    if (format == u"pdf")
        writePdf(files, sheet, layout, pageSize, path);
    else if (format == u"png")
        writePng(files, sheet, layout, path);
    else
        writeSvg(files, sheet, layout, path);
    return files;
}
