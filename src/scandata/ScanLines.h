#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Bytes from the scanner become list entries: a code ends with a carriage return (CR), and its
// entry is the code, that CR and a line feed. The one line feed right after the ending CR (scanners
// usually send CR LF) is dropped, even from a later read; any other belongs to the code.
class ScanLineAssembler
{
public:
    // Returns the entries the bytes complete.
    QList<QByteArray> feed(QByteArrayView bytes);

    // The part of a code received so far, waiting for its carriage return.
    QByteArray pending() const { return m_line; }

private:
    QByteArray m_line;
    bool m_afterCodeEnd = false;
};
