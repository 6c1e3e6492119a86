#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>

// The codes received in serial mode, kept once and byte for byte: DATA.TXT is written from
// bytes(), and views show one row per code (the code without its CR LF, as Latin-1, cut when it
// is too long to show). A code is stored the moment it arrives, so a save right after it
// includes it.
//
// Views are told of new rows in showings, each of which they lay out and paint once. A code after
// a quiet spell is shown at once. One that arrives within a hold after the last showing waits for
// the hold to end and is shown with whatever else arrived meanwhile: the first hold after a quiet
// spell is short (QuickHoldMs), so a second code close behind the first still shows promptly; once
// a showing is made of codes that waited, a stream is on and the holds are longer (StreamHoldMs),
// fewer showings with more rows each. A code then waits at most StreamHoldMs to be shown.
//
// Many codes in one piece (FloodEntries or more) come faster than any scanner scans: a scanner
// handing over the codes it stored. Such a flood is shown once it has been quiet for FloodQuietMs,
// without waiting for the hold to end, and even after a quiet spell not before: its pieces are
// shown together.
class ScanCodes : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int QuickHoldMs = 33;
    static constexpr int StreamHoldMs = 80;
    static constexpr int FloodEntries = 16;
    // The pieces of one hand-over come back to back (a USB frame is 1 ms); the quiet wait delays
    // the flood's showing by as much.
    static constexpr int FloodQuietMs = 4;
    // A code longer than this (line noise, a device at the wrong speed: megabytes without a CR)
    // is shown cut to its first ShownLength - 1 characters and an ellipsis, more than a screen
    // holds on one line; bytes() and CodeRole keep all of it. Laying out such a row whole froze
    // the window and took hundreds of megabytes.
    static constexpr int ShownLength = 1024;
    // A row's length in characters as shown, without making its text; as the column's header
    // data, the longest row's. A view that measures rows can skip those that fit anyway.
    static constexpr int LengthRole = Qt::UserRole;
    // The whole code, never cut, for copying.
    static constexpr int CodeRole = Qt::UserRole + 1;

    explicit ScanCodes(QObject *parent = nullptr);

    // Entries as the line assembler gives them: back to back, each a code ending with CR LF.
    void append(const QByteArray &entries);
    void clear();

    // Every entry received, in order, each with its CR LF.
    const QByteArray &bytes() const { return m_bytes; }
    // Entries received, shown or still waiting for the next showing.
    int entryCount() const { return int(m_ends.size()); }

    // The rows shown so far.
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void showWaitingRows();
    int holdMs() const { return m_streaming ? StreamHoldMs : QuickHoldMs; }

    QByteArray m_bytes;
    QList<qsizetype> m_ends; // where each entry ends in m_bytes
    qsizetype m_longest = 0; // the longest code received, without its CR LF
    int m_rows = 0;
    QElapsedTimer m_sinceShowing; // invalid until the first showing and after a clear
    bool m_streaming = false;     // the last showing was of codes that had waited
    QTimer m_showTimer;           // runs while codes wait for the hold to end
    QTimer m_floodTimer;          // runs while a flood waits to be quiet
};
