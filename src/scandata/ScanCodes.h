#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QTimer>

// The codes received in serial mode, kept once and byte for byte: DATA.TXT is written from
// bytes(), and views show one row per code (the code without its CR LF, as Latin-1). A code is
// stored the moment it arrives, so a save right after it includes it; views are told of new rows
// at most once every ShowIntervalMs, so codes arriving close together are laid out and painted
// together. A code after a quiet spell is shown at once.
class ScanCodes : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int ShowIntervalMs = 33;

    explicit ScanCodes(QObject *parent = nullptr);

    // Entries as the line assembler gives them: each a code ending with CR LF.
    void append(const QList<QByteArray> &entries);
    void clear();

    // Every entry received, in order, each with its CR LF.
    const QByteArray &bytes() const { return m_bytes; }
    // Entries received, shown or still waiting for the next showing.
    int entryCount() const { return int(m_ends.size()); }

    // The rows shown so far.
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void showWaitingRows();

    QByteArray m_bytes;
    QList<qsizetype> m_ends; // where each entry ends in m_bytes
    int m_rows = 0;
    QTimer m_showTimer; // runs for ShowIntervalMs after each showing
};
