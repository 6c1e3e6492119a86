#include "WidgetPrinter.h"

#include "CheckedPrintJob.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <algorithm>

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


} // namespace

std::optional<QString> printOnDefaultPrinter(QWidget &widget, const QString &jobTitle)
{
    const QPrinterInfo target = QPrinterInfo::defaultPrinter();
    if (target.isNull())
        return tr("there is no default printer.");

    QPrinter printer(target, QPrinter::HighResolution);
    printer.setDocName(jobTitle);
    printer.setPageOrientation(QPageLayout::Portrait);
    CheckedPrintJob job(printer);
    if (const std::optional<QString> problem = job.problem())
        return problem;

    QPainter painter;
    if (!painter.begin(&printer))
        return tr("the printer %1 could not be opened.").arg(target.printerName());
    paintScaledToFit(painter, printer, widget);
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return tr("the printer %1 did not take the page.").arg(target.printerName());

    return job.submit(jobTitle);
}
