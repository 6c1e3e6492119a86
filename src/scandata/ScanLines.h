#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>


// Bytes from the scanner become list entries here. A code ends with a carriage return; the entry
// is the code, that carriage return and a line feed. Scanners usually end a code with carriage
// return and line feed, so the one line feed right after the ending carriage return is dropped,
// even when it comes in a later read; any other line feed belongs to the code.
class ScanLineAssembler
{
public:
    // Takes the bytes in order, one at a time, and returns the entries they complete.
    QList<QByteArray> feed(QByteArrayView bytes);

    // The part of a code received so far, waiting for its carriage return.
    QByteArray pending() const { return m_line; }

private:
    QByteArray m_line;
    bool m_afterCodeEnd = false;
};
