#include "WidgetPrinter.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>

#ifdef VARNOX_PRINT_THROUGH_CUPS
#include <QLibrary>

#include <cups/cups.h>
#endif

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("WidgetPrinter", text);
}

// Draws the widget into the printable area of an open painter, as large as fits.
void paintScaledToFit(QPainter &painter, QPrinter &printer, QWidget &widget)
{
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSizeF size = widget.size();
    const double scale = std::min(area.width() / size.width(), area.height() / size.height());
    // Painter coordinates start at the printable area's corner; centre across the page.
    painter.translate((area.width() - size.width() * scale) / 2, 0);

    // Rendered straight onto a printer, Qt paints the widget into one bitmap of the page's size
    // and compresses it lossily. Recorded as drawing commands and replayed, the bars and texts stay
    // shapes the printer draws at its own resolution.
    QPicture picture;
    QPainter recorder(&picture);
    widget.render(&recorder, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    recorder.end();
    // Replaying already scales the picture from its resolution to the printer's.
    painter.scale(scale * picture.logicalDpiX() / printer.logicalDpiX(),
                  scale * picture.logicalDpiY() / printer.logicalDpiY());
    painter.drawPicture(0, 0, picture);
}

#ifdef VARNOX_PRINT_THROUGH_CUPS
// CUPS and the libraries it needs (TLS, Kerberos, DNS-SD) would more than double what the loader
// does at every start, for a page printed now and then; they are loaded at the first print.
struct Cups
{
    decltype(&cupsPrintFile) printFile = nullptr;
    decltype(&cupsLastErrorString) lastErrorString = nullptr;
};

const Cups &cups()
{
    static const Cups loaded = [] {
        QLibrary library(QStringLiteral("cups"), 2);
        return Cups {reinterpret_cast<decltype(&cupsPrintFile)>(library.resolve("cupsPrintFile")),
                     reinterpret_cast<decltype(&cupsLastErrorString)>(library.resolve("cupsLastErrorString"))};
    }();
    return loaded;
}
#endif

} // namespace

std::optional<QString> printOnDefaultPrinter(QWidget &widget, const QString &jobTitle)
{
    const QPrinterInfo target = QPrinterInfo::defaultPrinter();
    if (target.isNull())
        return tr("there is no default printer.");
    if (target.state() == QPrinter::Error)
        return tr("the printer %1 is stopped or in error.").arg(target.printerName());

#ifdef VARNOX_PRINT_THROUGH_CUPS
    if (!cups().printFile || !cups().lastErrorString)
        return tr("the printing system (CUPS) could not be loaded.");
    // Qt hands its PDF to CUPS and drops CUPS's answer, so a refused job would vanish without a
    // word. The sheet is therefore made as a PDF here and submitted, and the answer read.
    QTemporaryDir folder;
    if (!folder.isValid())
        return tr("no temporary file could be made: %1").arg(folder.errorString());
    const QString pdfPath = folder.filePath(QStringLiteral("sheet.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    printer.setPageSize(target.defaultPageSize());
#else
    QPrinter printer(target, QPrinter::HighResolution);
#endif
    printer.setDocName(jobTitle);
    printer.setPageOrientation(QPageLayout::Portrait);

    QPainter painter;
    if (!painter.begin(&printer))
        return tr("the printer %1 could not be opened.").arg(target.printerName());
    paintScaledToFit(painter, printer, widget);
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return tr("the printer %1 did not take the page.").arg(target.printerName());

#ifdef VARNOX_PRINT_THROUGH_CUPS
    const int job = cups().printFile(target.printerName().toLocal8Bit().constData(),
                                     pdfPath.toLocal8Bit().constData(),
                                     jobTitle.toLocal8Bit().constData(), 0, nullptr);
    if (job == 0) {
        return tr("the printer %1 refused the job: %2")
            .arg(target.printerName(), QString::fromLocal8Bit(cups().lastErrorString()));
    }
#endif
    return std::nullopt;
}
