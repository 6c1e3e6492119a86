#include "CheckedPrintJob.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#ifdef VARNOX_PRINT_THROUGH_CUPS
#include <QLibrary>

#include <cups/cups.h>
#endif

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CheckedPrintJob", text);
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

// What the queue is told beside the file, as Qt tells it when it submits the job itself.
QList<std::pair<QByteArray, QByteArray>> queueOptions(const QPrinter &printer)
{
    QList<std::pair<QByteArray, QByteArray>> options;
    const QPageLayout page = printer.pageLayout();
    options.emplaceBack("media", page.pageSize().key().toUtf8());
    if (printer.copyCount() > 1) {
        options.emplaceBack("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            options.emplaceBack("Collate", "True");
    }
    const bool portrait = page.orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.emplaceBack("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        options.emplaceBack("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        options.emplaceBack("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.emplaceBack("sides", "two-sided-short-edge");
        break;
    }
    if (!portrait)
        options.emplaceBack("landscape", "");
    return options;
}
#endif

} // namespace

CheckedPrintJob::CheckedPrintJob(QPrinter &printer)
{
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return;
    m_queue = printer.printerName();
    // A stopped queue would take the job and keep it, the user none the wiser.
    if (QPrinterInfo::printerInfo(m_queue).state() == QPrinter::Error) {
        m_problem = tr("the printer %1 is stopped or in error.").arg(m_queue);
        return;
    }
#ifdef VARNOX_PRINT_THROUGH_CUPS
    if (!cups().printFile || !cups().lastErrorString) {
        m_problem = tr("the printing system (CUPS) could not be loaded.");
        return;
    }
    if (!m_folder.isValid()) {
        m_problem = tr("no temporary file could be made: %1").arg(m_folder.errorString());
        return;
    }
    m_options = queueOptions(printer);
    // Switching to PDF gives the printer a new engine; what the job keeps is set again. The queue
    // makes the copies.
    const QPageLayout page = printer.pageLayout();
    const QString docName = printer.docName();
    const bool fullPage = printer.fullPage();
    m_pdfPath = m_folder.filePath(QStringLiteral("job.pdf"));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_pdfPath);
    printer.setPageLayout(page);
    printer.setDocName(docName);
    printer.setFullPage(fullPage);
    printer.setCopyCount(1);
#endif
}

std::optional<QString> CheckedPrintJob::submit(const QString &title)
{
    if (m_problem)
        return m_problem;
#ifdef VARNOX_PRINT_THROUGH_CUPS
    if (m_queue.isEmpty())
        return std::nullopt;
    QList<cups_option_t> options;
    for (auto &[name, value] : m_options)
        options.append(cups_option_t{name.data(), value.data()});
    const int job = cups().printFile(m_queue.toLocal8Bit().constData(), m_pdfPath.toLocal8Bit().constData(),
                                     title.toLocal8Bit().constData(), int(options.size()),
                                     options.isEmpty() ? nullptr : options.data());
    if (job == 0)
        return tr("the printer %1 refused the job: %2").arg(m_queue, QString::fromLocal8Bit(cups().lastErrorString()));
#else
    Q_UNUSED(title);
#endif
    return std::nullopt;
}
