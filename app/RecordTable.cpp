/*
 * Keeps every row in m_rows as soon as it is appended, but tells the views only about the first
 * m_shown of them. This lets append inside a burst put off beginInsertRows. showAppended brings
 * the views up to date before any removal, reset or move of the current row, so the row indices
 * given to the views always match what they already know. The current row index m_current is
 * clamped into the list, is -1 only when the list is empty, and each real change is reported
 * through currentChanged.
 */
#include "app/RecordTable.h"

#include "foundation/RegionalFormat.h"

TRecordTable::TRecordTable(QList<TRecordColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

int TRecordTable::rowCount(const QModelIndex &parent) const
{
    // Returns m_shown rather than count(), so rows appended during a burst stay out of the views
    // until showAppended reports them.
    return parent.isValid() ? 0 : m_shown;
}

int TRecordTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString TRecordTable::fieldText(const TPrintoutRow &r, TRecordField f)
{
    // An unset StartLine or EndLine shows as an empty cell, not as 0.
    const auto optional = [](const std::optional<qint32> &v) { return v ? QString::number(*v) : QString(); };
    switch (f) {
    case TRecordField::ID: return r.ID;
    case TRecordField::Date:
        // A zero date shows as an empty cell rather than as a converted date.
        return r.Date == 0 ? QString()
                           : DateTime::toQDate(r.Date).toString(RegionalFormat::current().shortDateFormat);
    case TRecordField::PrintoutNo: return QString::number(r.PrintoutNo);
    case TRecordField::Type: return r.Type;
    case TRecordField::FiscalNo: return QString::number(r.FiscalNo);
    case TRecordField::Sign1: return r.Sign1;
    case TRecordField::File: return r.File;
    case TRecordField::Sign2: return r.Sign2;
    case TRecordField::StartLine: return optional(r.StartLine);
    case TRecordField::EndLine: return optional(r.EndLine);
    case TRecordField::Status: return r.Status;
    case TRecordField::RCPNo: return QString::number(r.RCPNo);
    case TRecordField::Line: return QString::number(r.Line);
    }
    return {};
}

QVariant TRecordTable::data(const QModelIndex &index, int role) const
{
    // Rows past m_shown are unknown to the views; answering for them would disagree with rowCount.
    if (!index.isValid() || index.row() >= m_shown || index.column() >= columnCount())
        return {};
    const TRecordField f = m_columns.at(index.column()).field;
    if (role == Qt::DisplayRole)
        return fieldText(m_rows.at(index.row()), f);
    // Only the printout and document number columns are right-aligned; every other field uses the
    // view's default alignment.
    if (role == Qt::TextAlignmentRole && (f == TRecordField::PrintoutNo || f == TRecordField::RCPNo))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TRecordTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < columnCount())
        return m_columns.at(section).caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TRecordTable::append(const TPrintoutRow &r)
{
    m_rows.append(r);
    // Inside a burst the views and the current row move at most once per FollowIntervalMs. For
    // example, with rows appended at 0, 100 and 600 ms, the first is shown at once (the timer
    // starts invalid), the second only waits, and the third (600 ≥ 500) shows both pending rows.
    // m_burstAppended tells endAppendBurst it must still move to the last row.
    if (m_burst > 0) {
        m_burstAppended = true;
        if (m_lastMove.isValid() && m_lastMove.elapsed() < FollowIntervalMs)
            return;
        m_lastMove.start();
    }
    showAppended();
    setCurrent(count() - 1);
}

void TRecordTable::showAppended()
{
    if (m_shown >= count())
        return;
    beginInsertRows(QModelIndex(), m_shown, count() - 1);
    m_shown = count();
    endInsertRows();
}

void TRecordTable::beginAppendBurst()
{
    // Only the outermost begin resets the flag and the timer; nested begins only raise the count.
    if (m_burst++ == 0) {
        m_burstAppended = false;
        m_lastMove.invalidate();
    }
}

void TRecordTable::endAppendBurst()
{
    // An end without a begin is ignored, and inner ends only lower the count; the catch-up happens
    // once, at the outermost end.
    if (m_burst == 0 || --m_burst > 0)
        return;
    showAppended();
    if (m_burstAppended)
        setCurrent(count() - 1);
    m_burstAppended = false;
}

void TRecordTable::clear()
{
    beginResetModel();
    m_rows.clear();
    m_shown = 0;
    endResetModel();
    if (m_current != -1) {
        m_current = -1;
        emit currentChanged(-1);
    }
}

void TRecordTable::removeAt(int i)
{
    if (i < 0 || i >= count())
        return;
    // The views are caught up first so that beginRemoveRows names a row index they already know.
    showAppended();
    beginRemoveRows(QModelIndex(), i, i);
    m_rows.removeAt(i);
    m_shown = count();
    endRemoveRows();
    // When the removed row was current, the previous row becomes current. With rows 0..4, current
    // 2 and i = 2, the new current row is 1. With i = 0 it is 0 (the former row 1). Removing the
    // only row gives qMin(0, -1) = -1.
    if (m_current >= count() || m_current == i) {
        m_current = qMin(qMax(i - 1, 0), count() - 1);
        emit currentChanged(m_current);
    } else if (m_current > i) {
        --m_current; // the same row, one place up
    }
}

void TRecordTable::truncate(int from)
{
    // Rows taken back are no longer there to follow.
    m_burstAppended = false;
    from = qMax(from, 0);
    if (from >= count())
        return;
    // Removing from 0 goes through clear, which resets the model and sets the current row to -1
    // instead of removing rows one range at a time.
    if (from == 0) {
        clear();
        return;
    }
    showAppended();
    beginRemoveRows(QModelIndex(), from, count() - 1);
    m_rows.remove(from, count() - from);
    m_shown = count();
    endRemoveRows();
    // A current row inside the removed tail moves to the new last row.
    if (m_current >= count()) {
        m_current = count() - 1;
        emit currentChanged(m_current);
    }
}

const TPrintoutRow *TRecordTable::currentRow() const
{
    return m_current >= 0 && m_current < count() ? &m_rows.at(m_current) : nullptr;
}

void TRecordTable::setCurrent(int i)
{
    showAppended(); // the views must know the row they are moved to
    // An empty list always gives -1, whatever i is; otherwise i is clamped, so i = 10 on three
    // rows gives 2.
    const int to = isEmpty() ? -1 : qBound(0, i, count() - 1);
    if (to == m_current)
        return;
    m_current = to;
    emit currentChanged(to);
}
