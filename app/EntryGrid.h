#pragma once
// A table the user fills row by row like a spreadsheet, from the keyboard:
// - reached by its label's letter or by Tab, the cursor stands in the first
//   empty cell (the first column to fill of the first row without text);
// - typing starts editing the cell; Delete empties it;
// - Tab and Enter move to the next cell to fill, after the last column to the
//   next row; Shift+Tab goes back. Tab leaves the table from a row past the
//   last filled one (nothing left to type), Shift+Tab from its first cell.
// Columns before firstColumn (a running number, say) are never entered.

#include <QTableWidget>

class EntryGrid : public QTableWidget
{
    Q_OBJECT
public:
    EntryGrid(int rows, int columns, int firstColumn, QWidget *parent = nullptr);

    // The first row (0-based) without text in any column to fill; rowCount() when none.
    int firstEmptyRow() const;
    // The row after the last one holding text (0 for an empty table).
    int rowAfterLastFilled() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool rowHasText(int row) const;
    // Moves to the next (or previous) cell to fill; false when the move
    // leaves the table (the focus then goes on to the next control).
    bool step(bool forward);
    bool leave(bool forward);

    int m_firstColumn;
};
