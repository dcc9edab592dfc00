#pragma once
// The printouts window's in-memory lists: the file list (one row per daily
// report or electronic-copy file) and the list of found documents. A table
// model over rows of one record type, with the columns a grid shows, a
// current row (the one the window displays) and the appending, emptying and
// row removal the read-outs and the search need. A row appended becomes the
// current row, as a freshly posted row does.

#include "foundation/DateTime.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <optional>

// The fields of a row. The file list fills PrintoutNo, File and Date; the
// other fields serve the electronic-copy lists and the document search.
struct TPrintoutRow
{
    QString ID;
    TDateTime Date = 0;
    qint32 PrintoutNo = 0;
    QString Type;
    qint32 FiscalNo = 0;
    QString Sign1;
    QString File; // full path
    QString Sign2;
    std::optional<qint32> StartLine; // empty: not set
    std::optional<qint32> EndLine;
    QString Status;
    // Found documents only.
    qint32 RCPNo = 0;
    qint32 Line = 0;
};

enum class TRecordField { ID, Date, PrintoutNo, Type, FiscalNo, Sign1, File, Sign2, StartLine, EndLine, Status, RCPNo, Line };

struct TRecordColumn
{
    QString caption;
    TRecordField field;
};

class TRecordTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TRecordTable(QList<TRecordColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const TPrintoutRow &row(int i) const { return m_rows.at(i); }
    const QList<TPrintoutRow> &rows() const { return m_rows; }

    // Appends the row and makes it the current one.
    void append(const TPrintoutRow &r);
    // Empties the list (no current row).
    void clear();
    // Removes row i; the current row moves to the row before it when it was i.
    void removeAt(int i);
    // Removes the rows from index `from` to the end.
    void truncate(int from);

    // The current row: -1 when the list is empty.
    int current() const { return m_current; }
    const TPrintoutRow *currentRow() const;
    // Moves to row i (clamped into the list); emits currentChanged when it moves.
    void setCurrent(int i);
    void first() { setCurrent(0); }
    void last() { setCurrent(count() - 1); }

    // While a read-out appends rows, the views learn of them, and the current
    // row follows them, at most every FollowIntervalMs and once more when the
    // read-out ends: each time the list is laid out and redrawn, which a
    // read-out must not pay for at every pump of its link. The rows are in the
    // table at once (count(), row(), rows()); any other change, and moving the
    // current row, first shows the views every row. Bursts nest.
    static constexpr int FollowIntervalMs = 500;
    void beginAppendBurst();
    void endAppendBurst();

    // The display text of a field (dates in the regional short date format).
    static QString fieldText(const TPrintoutRow &r, TRecordField f);

signals:
    // The current row changed (or the list was emptied: -1).
    void currentChanged(int row);

private:
    // Tells the views of the rows appended since they last heard.
    void showAppended();

    QList<TRecordColumn> m_columns;
    QList<TPrintoutRow> m_rows;
    int m_current = -1;
    int m_shown = 0; // rows the views have been told of
    int m_burst = 0;
    bool m_burstAppended = false;
    QElapsedTimer m_lastMove;
};

// Holds the list in an append burst for a scope.
class AppendBurst
{
public:
    explicit AppendBurst(TRecordTable *t) : m_table(t) { m_table->beginAppendBurst(); }
    ~AppendBurst() { m_table->endAppendBurst(); }
    AppendBurst(const AppendBurst &) = delete;
    AppendBurst &operator=(const AppendBurst &) = delete;

private:
    TRecordTable *m_table;
};
