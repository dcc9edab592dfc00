/*
 * A table for typing rows, where columns before m_firstColumn are never entered by the keyboard.
 * Tab, Shift+Tab and Enter move cell by cell through the editable columns and wrap across rows.
 * Tab leaves the grid once the cursor is past the last row with text. Keyboard focus lands in the
 * first empty row, and Delete clears a cell without opening an editor.
 */
#include "app/EntryGrid.h"

#include <QFocusEvent>
#include <QKeyEvent>

EntryGrid::EntryGrid(int rows, int columns, int firstColumn, QWidget *parent)
    : QTableWidget(rows, columns, parent), m_firstColumn(firstColumn)
{
    setTabKeyNavigation(false); // Tab is ours: see focusNextPrevChild
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
}

bool EntryGrid::rowHasText(int row) const
{
    // Cells of the leading columns, and cells holding only whitespace, do not count as text.
    for (int c = m_firstColumn; c < columnCount(); ++c)
        if (const QTableWidgetItem *it = item(row, c); it && !it->text().trimmed().isEmpty())
            return true;
    return false;
}

int EntryGrid::firstEmptyRow() const
{
    for (int r = 0; r < rowCount(); ++r)
        if (!rowHasText(r))
            return r;
    // All rows filled gives rowCount(), which is one past the end, so callers clamp it with qMin.
    return rowCount();
}

int EntryGrid::rowAfterLastFilled() const
{
    for (int r = rowCount() - 1; r >= 0; --r)
        if (rowHasText(r))
            return r + 1;
    return 0;
}

void EntryGrid::focusInEvent(QFocusEvent *event)
{
    QTableWidget::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        // Only keyboard focus jumps to the first empty row; a mouse click keeps the cell it hit.
        if (rowCount() > 0 && columnCount() > m_firstColumn)
            setCurrentCell(qMin(firstEmptyRow(), rowCount() - 1), m_firstColumn);
        break;
    default:
        break;
    }
}

bool EntryGrid::step(bool forward)
{
    int r = currentRow();
    int c = currentColumn();
    // With no current cell, or one in a leading column, the cursor goes to the first empty row
    // instead of stepping.
    if (r < 0 || c < m_firstColumn) {
        setCurrentCell(qMin(firstEmptyRow(), rowCount() - 1), m_firstColumn);
        return true;
    }
    if (forward) {
        if (c + 1 < columnCount()) {
            ++c;
        } else if (r + 1 < rowCount()) {
            ++r;
            c = m_firstColumn;
        } else {
            // Returns false at the last cell going forward or the first cell going back, so the
            // caller can leave the grid.
            return false;
        }
    } else {
        if (c - 1 >= m_firstColumn) {
            --c;
        } else if (r > 0) {
            --r;
            c = columnCount() - 1;
        } else {
            return false;
        }
    }
    setCurrentCell(r, c);
    return true;
}

bool EntryGrid::leave(bool forward)
{
    return QTableWidget::focusNextPrevChild(forward);
}

bool EntryGrid::focusNextPrevChild(bool next)
{
    // Tab past the rows typed so far (nothing left to type) goes on to the
    // next control; so does Shift+Tab from the first cell.
    if (next && currentRow() >= rowAfterLastFilled())
        return leave(true);
    if (step(next))
        return true;
    return leave(next);
}

void EntryGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys are handled only outside an edit and without modifiers; everything else goes to the
    // table's own handling.
    if (state() != QAbstractItemView::EditingState && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Delete:
            // Delete clears only an existing item in an editable column; an empty cell or a
            // leading column is left as it is.
            if (QTableWidgetItem *it = currentItem(); it && currentColumn() >= m_firstColumn)
                it->setText(QString());
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            step(true);
            event->accept();
            return;
        default:
            break;
        }
    }
    QTableWidget::keyPressEvent(event);
}

void EntryGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    switch (hint) {
    case QAbstractItemDelegate::EditNextItem:
    case QAbstractItemDelegate::EditPreviousItem: {
        // Tab and Shift+Tab in a cell being typed: the cell is kept, then
        // the cursor moves as Tab moves it outside an edit.
        QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
        // Routed through focusNextPrevChild so that the leave-after-last-filled-row rule also
        // applies while typing.
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
        return;
    }
    case QAbstractItemDelegate::SubmitModelCache:
        // Enter keeps the cell and goes on to the next one to fill.
        QTableWidget::closeEditor(editor, hint);
        // At the grid's last cell, step returns false and the cursor stays where it is.
        step(true);
        return;
    default:
        QTableWidget::closeEditor(editor, hint);
        return;
    }
}
