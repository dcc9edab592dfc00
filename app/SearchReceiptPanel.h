#pragma once
// The "Paragony i Faktury" tab of the printouts window: the search criteria,
// the found-document list (RCPSet, grid JvDBGrid2) with per-letter totals and
// the number of documents found, the selected document with its matching line
// in red and scrolled to the top,
// the cancelled-receipt filters, sorting by a column title, "Eksport" (CSV)
// and "Inwentaryzacja" (the product list).
//
// The window hands it the listed files (filesToSearch) and whether they are a
// single dump or cache text (dumpFile). The search runs on the GUI thread
// under a BusyGuard, shows "files done of files" in the status text and stops
// at Esc, keeping what it found. Files that cannot be read are named in one
// message at the end. Handlers raise; the connections run them guarded.

#include "app/DocumentSearch.h"
#include "app/PrintoutPrinting.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTextEdit;
class QTimeEdit;
class TRecordTable;

class TSearchReceiptPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TSearchReceiptPanel(QWidget *parent = nullptr);

    std::function<QStringList()> filesToSearch;
    std::function<bool()> dumpFile;
    // Called after a search of a dump file with its totals (the sales summary); may be empty.
    std::function<void(const SearchTotals &)> dumpSummary;
    // The name the CSV export suggests (no extension); may be empty.
    std::function<QString()> suggestedExportName;

    // ---- Actions ---------------------------------------------------------------------------
    void SearchBTClick();
    void EksportBTClick();
    void PLUListBTClick();
    void ApplayFilter();
    // Sorts the found list on a column of the grid (0 "Nr wydruku", 1 "Nr
    // dokumentu", 2 "Typ", 3 "Data"); the same column again turns the order.
    void SortByColumn(int aColumn);

    // ---- What the window and its neighbours read -----------------------------------------------
    // The selected found document, or nullptr when the list has none.
    const FoundDocument *SelectedDocument() const;
    // The found rows in the grid's order, filter applied.
    const QList<FoundDocument> &VisibleRows() const { return m_visible; }
    const DocumentSearchResult &LastResult() const { return m_result; }
    // Print lines of every found document (each printout once, as shown), or nothing.
    std::optional<QList<QByteArray>> GetAllSearchResults() const;
    // The document shown (Windows-1250 lines) and its marked line (-1: none).
    QList<QByteArray> ReceiptLines() const;
    int MarkedLine() const { return m_view.marked; }
    SearchTitleCriteria TitleCriteria() const;
    // What the tab says under the list after a search: "Znaleziono N
    // dokumentów" (the Polish form for N), how many of them the list shows
    // when a filter hides some, and that Esc stopped the search.
    static QString FoundCountText(int aFound, int aShown, bool aCancelled);
    DocumentSearchInput Input() const;
    // Shows the selected row's document (RCPSourceDataChange).
    void RCPSourceDataChange();

    // ---- Controls ------------------------------------------------------------------------------
    QLineEdit *PrintoutNoFromEd, *PrintoutNoToEd, *DocNoFromEd, *DocNoToEd, *SearchTextEd, *SearchPTUEd;
    QComboBox *DocumentType;
    QCheckBox *UsePrintoutDateFromChb, *UsePrintoutTimeFromChb, *UsePrintoutDateToChb, *UsePrintoutTimeToChb;
    QDateEdit *PrintoutDateFromEd, *PrintoutDateToEd;
    QTimeEdit *PrintoutTimeFromEd, *PrintoutTimeToEd;
    QTableWidget *ArticlesStringGrid;
    QCheckBox *OnlyStornoChb, *AllItemsChb, *TaxPayerIdChb, *HideCanceledChb, *OnlyCancelledRcpChb;
    QPushButton *SearchBT, *CheckReceiptBT, *EksportBT, *PLUListBT;
    TRecordTable *RCPSet;
    QTableView *JvDBGrid2;
    QTableWidget *TotalsGrid;
    QTextEdit *ReceiptMemo;
    // The number of documents found (a document counts once however many of
    // its lines match); empty until the first search.
    QLabel *FoundCountLabel;

signals:
    // "Sprawdź": the user asks to verify SelectedDocument().
    void checkReceiptRequested();

private:
    void fillGrid();
    void showTotals();
    void fitTotals();
    void updateButtons();

    DocumentSearchResult m_result;
    QList<FoundDocument> m_visible;
    FoundDocumentView m_view;
    bool m_loading = false;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
};
