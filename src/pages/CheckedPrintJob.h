#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

class QPrinter;

// A print job whose refusal is told. Where printing goes through CUPS, Qt hands its PDF over and
// drops CUPS's answer, so a job the queue refuses would vanish without a word. The job is drawn
// into a PDF of its own instead and handed to the queue here, with what the print dialog chose
// (paper, copies, sides), and the answer read; a stopped queue, which would keep the job without a
// word, is refused before. A printer set to write a file is left as it is.
class CheckedPrintJob
{
public:
    // Turns a printer set up for a queue (by a dialog or by name) to draw into the job's PDF.
    explicit CheckedPrintJob(QPrinter &printer);
    CheckedPrintJob(const CheckedPrintJob &) = delete;
    CheckedPrintJob &operator=(const CheckedPrintJob &) = delete;

    // Why nothing can be drawn for the queue, in words for the user; nothing when it can.
    std::optional<QString> problem() const { return m_problem; }
    // Once drawn: the PDF handed to the queue. Why it was refused, or nothing when it was taken.
    std::optional<QString> submit(const QString &title);

private:
    QString m_queue; // empty when the printer writes a file
    QString m_pdfPath;
    QList<std::pair<QByteArray, QByteArray>> m_options;
    QTemporaryDir m_folder;
    std::optional<QString> m_problem;
};
