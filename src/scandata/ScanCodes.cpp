#include "ScanCodes.h"

#include "ScanLines.h"

#include <algorithm>

ScanCodes::ScanCodes(QObject *parent) : QAbstractListModel(parent)
{
    m_showTimer.setSingleShot(true);
    // A coarse timer may fire up to 5% late; the hold is what bounds a code's wait.
    m_showTimer.setTimerType(Qt::PreciseTimer);
    m_floodTimer.setSingleShot(true);
    // Codes that waited make a stream's showing.
    const auto showWaited = [this] {
        m_streaming = true;
        showWaitingRows();
    };
    connect(&m_showTimer, &QTimer::timeout, this, showWaited);
    connect(&m_floodTimer, &QTimer::timeout, this, showWaited);
}

void ScanCodes::append(const QByteArray &entries)
{
    const QList<QByteArrayView> views = splitEntries(entries);
    if (views.isEmpty())
        return;
    const qsizetype base = m_bytes.size();
    // Grown by resizing, which lets the allocator extend the block where it lies; appending would
    // copy the whole list into a new block each time it grows.
    m_bytes.resize(base + entries.size());
    std::copy(entries.cbegin(), entries.cend(), m_bytes.begin() + base);
    for (const QByteArrayView entry : views) {
        m_ends.append(base + (entry.cend() - entries.cbegin()));
        m_longest = qMax(m_longest, entry.size() - 2);
    }
    const bool flood = views.size() >= FloodEntries;
    if (!m_showTimer.isActive()) {
        // No timer runs between showings, so a quiet list never wakes: the hold is judged here.
        const qint64 sinceShowing = m_sinceShowing.isValid() ? m_sinceShowing.elapsed() : holdMs();
        if (sinceShowing < holdMs()) {
            m_showTimer.start(int(holdMs() - sinceShowing));
        } else if (!flood) {
            m_streaming = false;
            showWaitingRows();
            return;
        } else {
            // A flood's first piece is not shown alone; the long hold bounds a flood that never
            // goes quiet.
            m_showTimer.start(StreamHoldMs);
        }
    }
    if (flood)
        m_floodTimer.start(FloodQuietMs);
}

void ScanCodes::showWaitingRows()
{
    m_showTimer.stop();
    m_floodTimer.stop();
    if (m_rows == entryCount())
        return;
    beginInsertRows({}, m_rows, entryCount() - 1);
    m_rows = entryCount();
    endInsertRows();
    m_sinceShowing.start();
}

void ScanCodes::clear()
{
    beginResetModel();
    m_showTimer.stop();
    m_floodTimer.stop();
    m_sinceShowing.invalidate();
    m_streaming = false;
    m_bytes.clear();
    m_ends.clear();
    m_longest = 0;
    m_rows = 0;
    endResetModel();
}

int ScanCodes::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant ScanCodes::data(const QModelIndex &index, int role) const
{
    if ((role != Qt::DisplayRole && role != LengthRole && role != CodeRole)
        || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int row = index.row();
    const qsizetype start = row == 0 ? 0 : m_ends[row - 1];
    // Each entry ends with CR LF, which the row leaves out; Latin-1 is a character a byte.
    const QByteArrayView code = QByteArrayView(m_bytes).sliced(start, m_ends[row] - start - 2);
    if (role == LengthRole)
        return qlonglong(qMin(code.size(), qsizetype(ShownLength)));
    if (role == CodeRole || code.size() <= ShownLength)
        return QString::fromLatin1(code);
    return QString::fromLatin1(code.first(ShownLength - 1)) + QChar(0x2026);
}

QVariant ScanCodes::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Of every code received, shown or waiting: a bound for the rows shown.
    if (role == LengthRole && orientation == Qt::Horizontal && section == 0)
        return qlonglong(qMin(m_longest, qsizetype(ShownLength)));
    return QAbstractListModel::headerData(section, orientation, role);
}
