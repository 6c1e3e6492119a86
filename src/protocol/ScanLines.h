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
    // Returns the entries the bytes complete, back to back in one array: a flood of stored codes
    // comes in reads of thousands of bytes, and an array per code would cost an allocation each.
    QByteArray feed(QByteArrayView bytes);

private:
    QByteArray m_line;
    bool m_afterCodeEnd = false;
};

// The entries of a run that feed returned, each a view into it: an entry ends right after its CR's
// line feed, and a code holds no CR.
QList<QByteArrayView> splitEntries(QByteArrayView entries);
