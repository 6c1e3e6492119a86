#include "ScanCodes.h"

ScanCodes::ScanCodes(QObject *parent) : QAbstractListModel(parent)
{
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(ShowIntervalMs);
    connect(&m_showTimer, &QTimer::timeout, this, &ScanCodes::showWaitingRows);
}

void ScanCodes::append(const QList<QByteArray> &entries)
{
    for (const QByteArray &entry : entries) {
        m_bytes += entry;
        m_ends.append(m_bytes.size());
    }
    // While the timer runs, a showing was recent: the entries wait for its end.
    if (!m_showTimer.isActive())
        showWaitingRows();
}

void ScanCodes::showWaitingRows()
{
    if (m_rows == entryCount())
        return;
    beginInsertRows({}, m_rows, entryCount() - 1);
    m_rows = entryCount();
    endInsertRows();
    m_showTimer.start();
}

void ScanCodes::clear()
{
    beginResetModel();
    m_showTimer.stop();
    m_bytes.clear();
    m_ends.clear();
    m_rows = 0;
    endResetModel();
}

int ScanCodes::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant ScanCodes::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int row = index.row();
    const qsizetype start = row == 0 ? 0 : m_ends[row - 1];
    // Each entry ends with CR LF, which the row leaves out.
    return QString::fromLatin1(QByteArrayView(m_bytes).sliced(start, m_ends[row] - start - 2));
}
