#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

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

// The block one save appends to DATA.TXT: the list's bytes and a carriage return and line feed.
// A list ending with a line break would double it, so a final line feed is left out; any other
// final character is a code's last and stays.
QByteArray dataFileBlock(const QByteArray &listBytes);

// The text of an editable list (QTextDocument raw text, with its own paragraph and line
// separators) as the bytes DATA.TXT gets: every line break becomes carriage return and line feed,
// every other character one Latin-1 byte. Empty when a character has no Latin-1 byte.
std::optional<QByteArray> typedListBytes(const QString &rawText);
