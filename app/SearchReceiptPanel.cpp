/*
 * Runs the document-search tab. The constructor builds the criteria and the found list.
 * SearchBTClick turns the criteria into a search over the files the owner supplies and keeps the
 * outcome in m_result. fillGrid filters and sorts m_result.rows into m_visible and rebuilds
 * RCPSet, so model row r is always m_visible[r]. RCPSet's current row drives RCPSourceDataChange,
 * which shows the selected document's text with its matching line in red; m_loading keeps that
 * redraw off while the list is being refilled. Export, the product list and "Sprawdź" act on the
 * visible rows or on the document shown.
 */
#include "app/SearchReceiptPanel.h"

#include "app/BusyGuard.h"
#include "app/PolishPlural.h"
#include "app/CsvExport.h"
#include "app/FileChoice.h"
#include "app/Guarded.h"
#include "app/MyPreviewForm.h"
#include "app/WorkspaceActivation.h"
#include "app/KeyboardAccess.h"
#include "app/RecordTable.h"
#include "foundation/CodePage.h"
#include "foundation/Logger.h"
#include "foundation/Paths.h"
#include "foundation/UiServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Copies only the fields the found list and the document view use; ID, FiscalNo, the signs and
// Status keep their defaults.
TPrintoutRow rowOf(const FoundDocument &f)
{
    TPrintoutRow r;
    r.File = f.File;
    r.StartLine = f.StartLine;
    r.EndLine = f.EndLine;
    r.Line = f.Line;
    r.PrintoutNo = f.PrintoutNo;
    r.RCPNo = f.RCPNo;
    r.Date = f.Date;
    r.Type = f.Type;
    return r;
}

// A document of the list: a document with several matching lines has a row for each.
int documentCount(const QList<FoundDocument> &aRows)
{
    // Documents are told apart by the (file, start line) pair. Three matching lines, two of them
    // in the same document, count as 2.
    QSet<std::pair<QString, qint32>> documents;
    for (const FoundDocument &f : aRows)
        documents.insert({f.File, f.StartLine});
    return int(documents.size());
}

QFont courier()
{
    QFont f(QStringLiteral("Courier New"));
    // If Courier New is not installed, the TypeWriter style hint lets font matching fall back to
    // another fixed-pitch font, so the printout columns stay aligned.
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

// "Format danych": the product list as a printout or as a CSV file.
int askInventoryType(QWidget *owner)
{
    QDialog d(owner);
    d.setObjectName(QStringLiteral("TZELKBSelectInventoryTypeForms"));
    d.setWindowTitle(QStringLiteral("Format danych"));
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(QStringLiteral("Wybierz format danych"), &d));
    auto *report = new QRadioButton(QStringLiteral("Wydruk"), &d);
    report->setObjectName(QStringLiteral("OptionsReportRB"));
    report->setChecked(true);
    auto *csv = new QRadioButton(QStringLiteral("Plik CSV"), &d);
    csv->setObjectName(QStringLiteral("OptionsCSVRG"));
    l->addWidget(report);
    l->addWidget(csv);
    auto *bb = new QDialogButtonBox(&d);
    bb->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OKBT"));
    bb->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(bb);
    // Returns -1 on cancel, 0 for the printout and 1 for CSV; PLUListBTClick relies on these three
    // values.
    if (d.exec() != QDialog::Accepted)
        return -1;
    return report->isChecked() ? 0 : 1;
}

} // namespace

TSearchReceiptPanel::TSearchReceiptPanel(QWidget *parent) : QWidget(parent)
{
    // Sets the object name and returns the same widget, so creating and naming fit in one
    // expression.
    auto named = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    // The criteria scroll when the window is too low for them (a small screen).
    auto *criteriaScroll = new QScrollArea(this);
    criteriaScroll->setObjectName(QStringLiteral("CriteriaScroll"));
    criteriaScroll->setWidgetResizable(true);
    criteriaScroll->setFrameShape(QFrame::NoFrame);
    criteriaScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    criteriaScroll->setFocusPolicy(Qt::NoFocus);
    auto *criteria = new QWidget(criteriaScroll);
    auto *g = new QGridLayout(criteria);
    g->setContentsMargins(0, 0, 0, 0);
    g->setVerticalSpacing(4); // a 1024x600 screen shows every criterion
    int row = 0;
    // A label with its underlined letter, which puts the focus on its control.
    auto label = [&](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, criteria);
        l->setBuddy(buddy);
        return l;
    };
    // The "do" field of a range has no letter of its own (the two "do" hold
    // only letters taken): Tab from the "od" field reaches it.
    auto pair = [&](const QString &text, QLineEdit *&from, const char *fromName, QLineEdit *&to, const char *toName) {
        from = named(new QLineEdit(criteria), fromName);
        to = named(new QLineEdit(criteria), toName);
        g->addWidget(label(text, from), row, 0);
        g->addWidget(from, row, 1);
        g->addWidget(label(QStringLiteral("do"), to), row, 2);
        g->addWidget(to, row, 3);
        ++row;
    };
    // The letters of the tab: none of the main window's menus (l f n p) nor
    // of "Weryfikacja" (w) above the tabs, none shared within the tab. The
    // periodic-report tab, never shown together with this one, reuses some.
    pair(QStringLiteral("Nu&mer wydruku od"), PrintoutNoFromEd, "PrintoutNoFromEd", PrintoutNoToEd, "PrintoutNoToEd");
    pair(QStringLiteral("Numer do&kumentu od"), DocNoFromEd, "DocNoFromEd", DocNoToEd, "DocNoToEd");
    DocumentType = named(new QComboBox(criteria), "DocumentType");
    DocumentType->addItems(DocumentTypeItems());
    DocumentType->setCurrentIndex(7);
    g->addWidget(label(QStringLiteral("&Typ dokumentu"), DocumentType), row, 0);
    g->addWidget(DocumentType, row++, 1, 1, 3);
    SearchTextEd = named(new QLineEdit(criteria), "SearchTextEd");
    g->addWidget(label(QStringLiteral("&Zawiera tekst"), SearchTextEd), row, 0);
    g->addWidget(SearchTextEd, row++, 1, 1, 3);
    // The longest caption takes the first two columns (a tax symbol is short),
    // so the criteria leave the found list room for its numbers.
    SearchPTUEd = named(new QLineEdit(criteria), "SearchPTUEd");
    g->addWidget(label(QStringLiteral("Zawiera towar w stawce o sym&bolu"), SearchPTUEd), row, 0, 1, 2);
    g->addWidget(SearchPTUEd, row++, 2, 1, 2);
    auto dates = [&](const QString &label, QCheckBox *&useDate, const char *useDateName, QDateEdit *&date,
                     const char *dateName, QCheckBox *&useTime, const char *useTimeName, QTimeEdit *&time,
                     const char *timeName) {
        useDate = named(new QCheckBox(label, criteria), useDateName);
        date = named(new QDateEdit(QDate::currentDate(), criteria), dateName);
        date->setCalendarPopup(true);
        applyDateFieldFormat(date);
        useTime = named(new QCheckBox(criteria), useTimeName);
        time = named(new QTimeEdit(criteria), timeName);
        takeTypedValues(time);
        g->addWidget(useDate, row, 0);
        g->addWidget(date, row, 1);
        g->addWidget(useTime, row, 2);
        g->addWidget(time, row++, 3);
        // Editing a date or time ticks its check box, so a changed value takes part in Input
        // without a separate click.
        connect(date, &QDateEdit::dateChanged, useDate, [useDate] { useDate->setChecked(true); });
        connect(time, &QTimeEdit::timeChanged, useTime, [useTime] { useTime->setChecked(true); });
    };
    dates(QStringLiteral("&Data i czas wydruku od"), UsePrintoutDateFromChb, "UsePrintoutDateFromChb",
          PrintoutDateFromEd, "PrintoutDateFromEd", UsePrintoutTimeFromChb, "UsePrintoutTimeFromChb",
          PrintoutTimeFromEd, "PrintoutTimeFromEd");
    dates(QStringLiteral("D&ata i czas wydruku do"), UsePrintoutDateToChb, "UsePrintoutDateToChb", PrintoutDateToEd,
          "PrintoutDateToEd", UsePrintoutTimeToChb, "UsePrintoutTimeToChb", PrintoutTimeToEd, "PrintoutTimeToEd");
    ArticlesStringGrid = named(new QTableWidget(12, 2, criteria), "ArticlesStringGrid");
    g->addWidget(label(QStringLiteral("Zawiera t&owary"), ArticlesStringGrid), row++, 0, 1, 4);
    ArticlesStringGrid->setHorizontalHeaderLabels({QStringLiteral("Towar"), QStringLiteral("PTU")});
    ArticlesStringGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Tab leaves the grid instead of walking through its cells, which keeps the Tab order of the
    // criteria linear.
    ArticlesStringGrid->setTabKeyNavigation(false);
    ArticlesStringGrid->verticalHeader()->setDefaultSectionSize(ArticlesStringGrid->fontMetrics().height() + 6);
    // Two item rows at least; a taller window gives the list the rest.
    ArticlesStringGrid->setMinimumHeight(ArticlesStringGrid->horizontalHeader()->sizeHint().height()
                                         + 2 * ArticlesStringGrid->verticalHeader()->defaultSectionSize()
                                         + 2 * ArticlesStringGrid->frameWidth());
    // This row's stretch gives the item grid all the spare height of the criteria column.
    g->setRowStretch(row, 1);
    g->addWidget(ArticlesStringGrid, row++, 0, 1, 4);
    // Created in the order of the layout, which is the order of Tab.
    AllItemsChb = named(new QCheckBox(QStringLiteral("Wsz&ystkie"), criteria), "AllItemsChb");
    TaxPayerIdChb = named(new QCheckBox(QStringLiteral("NIP nabyw&cy"), criteria), "TaxPayerIdChb");
    OnlyStornoChb = named(new QCheckBox(QStringLiteral("Tylko para&gony ze storno"), criteria), "OnlyStornoChb");
    SearchBT = named(new QPushButton(QStringLiteral("&Szukaj"), criteria), "SearchBT");
    g->addWidget(AllItemsChb, row, 0);
    g->addWidget(TaxPayerIdChb, row++, 1, 1, 3);
    g->addWidget(OnlyStornoChb, row, 0);
    g->addWidget(SearchBT, row++, 1, 1, 3);
    criteriaScroll->setWidget(criteria);
    // As wide as the criteria: only the height scrolls.
    criteriaScroll->setMinimumWidth(criteria->minimumSizeHint().width()
                                    + criteriaScroll->verticalScrollBar()->sizeHint().width());
    top->addWidget(criteriaScroll);

    auto *split = new QSplitter(Qt::Vertical, this);
    auto *listBox = new QWidget(split);
    auto *lv = new QVBoxLayout(listBox);
    lv->setContentsMargins(0, 0, 0, 0);
    auto *filters = new QHBoxLayout;
    HideCanceledChb = named(new QCheckBox(QStringLiteral("Ukry&j paragony anulowane"), listBox), "HideCanceledChb");
    OnlyCancelledRcpChb =
        named(new QCheckBox(QStringLiteral("Tylko paragony an&ulowane"), listBox), "OnlyCancelledRcpChb");
    filters->addWidget(HideCanceledChb);
    filters->addWidget(OnlyCancelledRcpChb);
    filters->addStretch();
    lv->addLayout(filters);
    RCPSet = new TRecordTable({{QStringLiteral("Nr wydruku"), TRecordField::PrintoutNo},
                               {QStringLiteral("Nr dokumentu"), TRecordField::RCPNo},
                               {QStringLiteral("Typ"), TRecordField::Type},
                               {QStringLiteral("Data"), TRecordField::Date}},
                              this);
    RCPSet->setObjectName(QStringLiteral("RCPSet"));
    JvDBGrid2 = named(new QTableView(listBox), "JvDBGrid2");
    JvDBGrid2->setModel(RCPSet);
    JvDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    JvDBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    JvDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JvDBGrid2->setTabKeyNavigation(false); // Tab leaves the list
    // Compact rows without numbers: as many found documents in sight as can be.
    JvDBGrid2->verticalHeader()->hide();
    JvDBGrid2->verticalHeader()->setDefaultSectionSize(JvDBGrid2->fontMetrics().height() + 6);
    JvDBGrid2->horizontalHeader()->setSectionsClickable(true);
    JvDBGrid2->horizontalHeader()->setStretchLastSection(true);
    // The totals per tax letter beside the found list, so the list keeps the height.
    auto *found = new QHBoxLayout;
    found->addWidget(JvDBGrid2, 1);
    lv->addLayout(found, 1);
    TotalsGrid = named(new QTableWidget(0, 3, listBox), "TotalsGrid");
    TotalsGrid->setHorizontalHeaderLabels({QStringLiteral("PTU"), QStringLiteral("Brutto"), QStringLiteral("VAT")});
    TotalsGrid->verticalHeader()->hide();
    TotalsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TotalsGrid->setTabKeyNavigation(false);
    TotalsGrid->verticalHeader()->setDefaultSectionSize(TotalsGrid->fontMetrics().height() + 6);
    TotalsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    found->addWidget(TotalsGrid);
    auto *buttons = new QHBoxLayout;
    CheckReceiptBT = named(new QPushButton(QStringLiteral("Sp&rawdź"), listBox), "CheckReceiptBT");
    CheckReceiptBT->setEnabled(false);
    EksportBT = named(new QPushButton(QStringLiteral("&Eksport"), listBox), "EksportBT");
    PLUListBT = named(new QPushButton(QStringLiteral("&Inwentaryzacja"), listBox), "PLUListBT");
    buttons->addWidget(CheckReceiptBT);
    buttons->addWidget(EksportBT);
    buttons->addWidget(PLUListBT);
    buttons->addStretch();
    FoundCountLabel = named(new QLabel(listBox), "FoundCountLabel");
    buttons->addWidget(FoundCountLabel);
    lv->addLayout(buttons);
    ReceiptMemo = named(new QTextEdit(split), "ReceiptMemo");
    ReceiptMemo->setReadOnly(true);
    ReceiptMemo->setLineWrapMode(QTextEdit::NoWrap);
    ReceiptMemo->setFont(courier());
    split->addWidget(listBox);
    split->addWidget(ReceiptMemo);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    top->addWidget(split, 1);

    connectGuarded(SearchBT, &QPushButton::clicked, this, [this] { SearchBTClick(); });
    connectGuarded(EksportBT, &QPushButton::clicked, this, [this] { EksportBTClick(); });
    connectGuarded(PLUListBT, &QPushButton::clicked, this, [this] { PLUListBTClick(); });
    // "Sprawdź" only emits checkReceiptRequested; the owner takes the shown document from
    // ReceiptLines.
    connectGuarded(CheckReceiptBT, &QPushButton::clicked, this, [this] { emit checkReceiptRequested(); });
    // The two filters exclude each other: ticking one unticks the other before refiltering.
    // setChecked does not emit clicked, so this does not call back into the other handler.
    connectGuarded(HideCanceledChb, &QCheckBox::clicked, this, [this] {
        if (HideCanceledChb->isChecked())
            OnlyCancelledRcpChb->setChecked(false);
        ApplayFilter();
    });
    connectGuarded(OnlyCancelledRcpChb, &QCheckBox::clicked, this, [this] {
        if (OnlyCancelledRcpChb->isChecked())
            HideCanceledChb->setChecked(false);
        ApplayFilter();
    });
    connect(JvDBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { guarded([&] { SortByColumn(c); }); });
    // Model to view: when RCPSet's current row moves (append, first, removal), the view's current
    // index follows and the document text is redrawn. The row check avoids setting an index the
    // view already has, which would only come back through currentRowChanged.
    connect(RCPSet, &TRecordTable::currentChanged, this, [this](int r) {
        guarded([&] {
            if (r >= 0 && JvDBGrid2->currentIndex().row() != r)
                JvDBGrid2->setCurrentIndex(RCPSet->index(r, 0));
            RCPSourceDataChange();
        });
    });
    // View to model: the user's selection moves RCPSet's current row, which comes back through
    // currentChanged above. setCurrent emits nothing when the row is unchanged, which ends the
    // round trip.
    connect(JvDBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) { guarded([&] { RCPSet->setCurrent(cur.row()); }); });
    fitTotals();
    updateButtons();
}

DocumentSearchInput TSearchReceiptPanel::Input() const
{
    DocumentSearchInput in;
    in.printoutNoFrom = PrintoutNoFromEd->text();
    in.printoutNoTo = PrintoutNoToEd->text();
    in.docNoFrom = DocNoFromEd->text();
    in.docNoTo = DocNoToEd->text();
    in.documentTypeIndex = DocumentType->currentIndex();
    in.text = SearchTextEd->text();
    in.ptu = SearchPTUEd->text();
    // A time bound counts only together with its date: a ticked time box with an unticked date box
    // gives no bound at all.
    if (UsePrintoutDateFromChb->isChecked()) {
        in.dateFrom = PrintoutDateFromEd->date();
        if (UsePrintoutTimeFromChb->isChecked())
            in.timeFrom = PrintoutTimeFromEd->time();
    }
    if (UsePrintoutDateToChb->isChecked()) {
        in.dateTo = PrintoutDateToEd->date();
        if (UsePrintoutTimeToChb->isChecked())
            in.timeTo = PrintoutTimeToEd->time();
    }
    // All grid rows are passed, including empty ones, with missing cells as empty strings.
    for (int r = 0; r < ArticlesStringGrid->rowCount(); ++r) {
        const QTableWidgetItem *name = ArticlesStringGrid->item(r, 0);
        const QTableWidgetItem *ptu = ArticlesStringGrid->item(r, 1);
        in.items.append({name ? name->text() : QString(), ptu ? ptu->text() : QString()});
    }
    in.onlyStorno = OnlyStornoChb->isChecked();
    in.allItems = AllItemsChb->isChecked();
    in.taxPayerId = TaxPayerIdChb->isChecked();
    return in;
}

SearchTitleCriteria TSearchReceiptPanel::TitleCriteria() const
{
    const DocumentSearchInput in = Input();
    SearchTitleCriteria c;
    c.printoutNoFrom = in.printoutNoFrom;
    c.printoutNoTo = in.printoutNoTo;
    c.text = in.text;
    c.docNoFrom = in.docNoFrom;
    c.docNoTo = in.docNoTo;
    // The title uses the combo box's caption, while the search itself uses its index
    // (documentTypeIndex).
    c.docType = DocumentType->currentText();
    c.ptu = in.ptu;
    c.dateFrom = in.dateFrom;
    c.dateTo = in.dateTo;
    c.items = in.items;
    return c;
}

void TSearchReceiptPanel::SearchBTClick()
{
    TItemsList items;
    const TSearchRec sr = BuildSearchRec(Input(), items);
    // Both sources come from the owner: without filesToSearch the search gets an empty list, and
    // without dumpFile no dump is made.
    const QStringList files = filesToSearch ? filesToSearch() : QStringList();
    const bool dump = dumpFile && dumpFile();
    {
        BusyGuard busy(window(), QStringLiteral("wyszukiwanie dokumentów"));
        // A cancel left over from an earlier operation would otherwise stop this search at its
        // first check.
        ui().cancel().reset();
        // While m_loading is true, RCPSourceDataChange does nothing, so fillGrid's refill does not
        // redraw the document row by row. LoadingOff clears the flag when the block is left, also
        // when an exception leaves it.
        m_loading = true;
        struct LoadingOff
        {
            bool &f;
            ~LoadingOff() { f = false; }
        } off{m_loading};
        // The tab is off while it searches; the control the search was started
        // from has the focus again after it, or the keys would reach nothing
        // (the window's letters work only while the focus is inside it).
        struct Enable
        {
            QWidget *w;
            QPointer<QWidget> focus;
            ~Enable()
            {
                w->setEnabled(true);
                if (focus && w->isAncestorOf(focus) && focus->isEnabled())
                    focus->setFocus(Qt::OtherFocusReason);
            }
        } enable{this, QApplication::focusWidget()};
        // The tab stays disabled while the progress callback pumps events, so no second search or
        // edit of the criteria can start meanwhile. Enable turns it back on at the end of the
        // block.
        setEnabled(false);
        m_result = RunDocumentSearch(
            sr, files, dump,
            [](int done, int count) {
                ui().setStatusText(QStringLiteral("Przeszukano plików: %1 z %2").arg(done).arg(count));
                ui().processEvents();
            },
            [] { return ui().cancel().isSet(); });
        // Cleared again so the cancel of this search does not carry into later operations.
        ui().cancel().reset();
        // A new result is listed in the order the search returned it until a header is clicked.
        m_sortColumn = -1;
        fillGrid();
        showTotals();
        // The count of files searched gives way to what the search found,
        // at once (an empty line would stand until another text came).
        ui().setStatusText(FoundCountLabel->text() + QLatin1Char('.'));
    }
    // The block above has ended, so these boxes appear with the tab enabled and the busy state
    // over.
    if (!m_result.unreadable.isEmpty())
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Informacja"),
                        QStringLiteral("Nie można było przeszukać plików:\n") + m_result.unreadable.join(QLatin1Char('\n')),
                        mbOK);
    // A cancelled search that found nothing gets no "not found" box, only the "(przerwano)" note
    // in the count.
    if (m_result.rows.isEmpty() && !m_result.cancelled) {
        ReceiptMemo->clear();
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Informacja"), NotFoundMessage(sr.DocumentType), mbOK);
    }
    // m_loading is false again here, so the document of the row fillGrid made current is finally
    // drawn.
    RCPSourceDataChange();
    // Started from the tab, the search hands the keys to what it found.
    if (!m_visible.isEmpty() && isAncestorOf(QApplication::focusWidget()))
        JvDBGrid2->setFocus(Qt::OtherFocusReason);
    if (dump && dumpSummary) {
        // The sales summary of the dump: the found documents' sales, apart from the
        // found list's totals (those count a cancelled receipt's amounts as found).
        SearchTotals summary;
        // Unless exactly one file was searched, every file could be read and something was found,
        // dumpSummary receives an empty SearchTotals. Otherwise the counts come from
        // m_result.totals and the tax amounts from m_result.sales.
        if (files.size() == 1 && m_result.unreadable.isEmpty() && !m_result.rows.isEmpty()) {
            summary = m_result.totals;
            summary.Taxes = m_result.sales.Taxes;
            summary.TotalsInTax = m_result.sales.TotalsInTax;
            summary.TaxRates = m_result.sales.TaxRates;
            summary.FileTotal = m_result.sales.FileTotal;
            summary.FileTaxTotal = m_result.sales.FileTaxTotal;
        }
        dumpSummary(summary);
    }
    updateButtons();
}

void TSearchReceiptPanel::fillGrid()
{
    // The filter treats RCPNo 0 as a cancelled receipt. With RCPNo values 5, 0 and 7, "Ukryj"
    // keeps 5 and 7, "Tylko anulowane" keeps 0, and neither box keeps all three.
    const bool hide = HideCanceledChb->isChecked();
    const bool onlyCancelled = OnlyCancelledRcpChb->isChecked();
    QList<FoundDocument> rows;
    for (const FoundDocument &f : m_result.rows)
        if ((!hide || f.RCPNo != 0) && (hide || !onlyCancelled || f.RCPNo == 0))
            rows << f;
    // The sort keys are column 0 printout number, column 1 document number, column 2 type
    // (case-insensitive), and otherwise the date. stable_sort keeps rows with equal keys in their
    // order from m_result.rows.
    if (m_sortColumn >= 0) {
        const int c = m_sortColumn;
        auto key = [c](const FoundDocument &f) -> QVariant {
            switch (c) {
            case 0: return f.PrintoutNo;
            case 1: return f.RCPNo;
            case 2: return f.Type.toUpper();
            default: return f.Date;
            }
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const FoundDocument &a, const FoundDocument &b) {
            // An unordered comparison counts as neither less nor greater, so such pairs are
            // treated as equal and keep their order.
            const QPartialOrdering o = QVariant::compare(key(a), key(b));
            return m_sortDescending ? o == QPartialOrdering::Greater : o == QPartialOrdering::Less;
        });
    }
    // The flag is saved and restored rather than cleared, because SearchBTClick already holds it
    // true and must keep it so. While it is set, each append's currentChanged leaves the document
    // view alone.
    const bool wasLoading = m_loading;
    m_loading = true;
    RCPSet->clear();
    for (const FoundDocument &f : rows)
        RCPSet->append(rowOf(f));
    // m_visible is in the same order as RCPSet's rows; SelectedDocument relies on this index for
    // index.
    m_visible = rows;
    m_loading = wasLoading;
    // Both numbers count documents, not matching lines: all found and those the filter shows.
    FoundCountLabel->setText(FoundCountText(documentCount(m_result.rows), documentCount(m_visible),
                                            m_result.cancelled));
    JvDBGrid2->resizeColumnsToContents();
    // Runs after m_loading is restored, so outside a search, moving to the first row can redraw
    // the document. After the appends the last row was current, so with two or more rows this is a
    // real move.
    RCPSet->first();
}

QString TSearchReceiptPanel::FoundCountText(int aFound, int aShown, bool aCancelled)
{
    // With aFound 12, aShown 4 and aCancelled true, the text is "Znaleziono 12 <noun>, pokazano 4
    // (przerwano)".
    const QString noun = polishPlural(aFound, QStringLiteral("dokument"), QStringLiteral("dokumenty"),
                                      QStringLiteral("dokumentów"));
    QString text = QStringLiteral("Znaleziono %1 %2").arg(aFound).arg(noun);
    if (aShown != aFound)
        text += QStringLiteral(", pokazano %1").arg(aShown);
    if (aCancelled)
        text += QStringLiteral(" (przerwano)");
    return text;
}

void TSearchReceiptPanel::showTotals()
{
    TotalsGrid->setRowCount(0);
    const SearchTotals &t = m_result.totals;
    // Tax letters A to G are listed, skipping those whose gross and tax are both zero; the "Razem"
    // row is always added. The amounts come from the whole result, not from the filtered list.
    for (char c = 'A'; c <= 'G'; ++c) {
        if (t.TotalsInTax[c].isZero() && t.Taxes[c].isZero())
            continue;
        const int r = TotalsGrid->rowCount();
        TotalsGrid->insertRow(r);
        TotalsGrid->setItem(r, 0, new QTableWidgetItem(QString(QLatin1Char(c))));
        TotalsGrid->setItem(r, 1, new QTableWidgetItem(TPLUList::AmountText(t.TotalsInTax[c])));
        TotalsGrid->setItem(r, 2, new QTableWidgetItem(TPLUList::AmountText(t.Taxes[c])));
    }
    const int r = TotalsGrid->rowCount();
    TotalsGrid->insertRow(r);
    TotalsGrid->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Razem")));
    TotalsGrid->setItem(r, 1, new QTableWidgetItem(TPLUList::AmountText(t.FileTotal)));
    TotalsGrid->setItem(r, 2, new QTableWidgetItem(TPLUList::AmountText(t.FileTaxTotal)));
    fitTotals();
}

void TSearchReceiptPanel::fitTotals()
{
    // As wide as its columns (an amount of hundreds of thousands fits), as high as the found list.
    TotalsGrid->resizeRowsToContents();
    const QFontMetrics fm(TotalsGrid->font());
    // The widths are measured on sample texts in the grid's own font, with 10 pixels of margin
    // each.
    TotalsGrid->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("Razem")) + 10);
    TotalsGrid->setColumnWidth(1, fm.horizontalAdvance(QStringLiteral("999999,99")) + 10);
    TotalsGrid->setColumnWidth(2, fm.horizontalAdvance(QStringLiteral("99999,99")) + 10);
    // Eight rows at most (A to G and "Razem"): a scroll bar is seldom wanted, and
    // then it may cover a part of the last column.
    int w = 2 * TotalsGrid->frameWidth();
    // The fixed width is the sum of the columns plus both frames, with no room kept for a vertical
    // scroll bar.
    for (int c = 0; c < TotalsGrid->columnCount(); ++c)
        w += TotalsGrid->columnWidth(c);
    TotalsGrid->setFixedWidth(w);
}

void TSearchReceiptPanel::ApplayFilter()
{
    fillGrid();
    RCPSourceDataChange();
    updateButtons();
}

void TSearchReceiptPanel::SortByColumn(int aColumn)
{
    // Clicking the same column again reverses the order; a different column always starts
    // ascending.
    m_sortDescending = m_sortColumn == aColumn ? !m_sortDescending : false;
    m_sortColumn = aColumn;
    JvDBGrid2->horizontalHeader()->setSortIndicatorShown(true);
    JvDBGrid2->horizontalHeader()->setSortIndicator(aColumn, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    fillGrid();
}

const FoundDocument *TSearchReceiptPanel::SelectedDocument() const
{
    const int r = RCPSet->current();
    // Row r of RCPSet is m_visible[r], so the current row indexes m_visible directly; -1 or a
    // stale index gives nullptr.
    return r >= 0 && r < m_visible.size() ? &m_visible.at(r) : nullptr;
}

void TSearchReceiptPanel::RCPSourceDataChange()
{
    // Skipped while the list is being refilled; the caller redraws once afterwards.
    if (m_loading)
        return;
    ReceiptMemo->clear();
    m_view = {};
    if (const FoundDocument *f = SelectedDocument())
        m_view = BuildFoundDocumentView(*f);
    QTextCursor c(ReceiptMemo->document());
    QTextCharFormat normal;
    QTextCharFormat red;
    red.setForeground(Qt::red);
    // The lines are decoded from Windows-1250. insertBlock runs only between lines, so no empty
    // block trails the text. The marked line is drawn in red.
    for (int i = 0; i < m_view.lines.size(); ++i) {
        if (i > 0)
            c.insertBlock();
        c.insertText(fromCp1250(m_view.lines.at(i)), i == m_view.marked ? red : normal);
    }
    ReceiptMemo->moveCursor(QTextCursor::Start);
    // Only when marked is above 0 is the view scrolled so that block m_view.scroll is at the top.
    // adjustSize lays out the document first, so blockBoundingRect gives a real position. With
    // marked 0 or below, the view stays at the start.
    if (m_view.marked > 0) {
        const QTextBlock b = ReceiptMemo->document()->findBlockByNumber(m_view.scroll);
        ReceiptMemo->setTextCursor(QTextCursor(b));
        ReceiptMemo->document()->adjustSize();
        ReceiptMemo->verticalScrollBar()->setValue(
            int(ReceiptMemo->document()->documentLayout()->blockBoundingRect(b).top()));
    }
    updateButtons();
}

QList<QByteArray> TSearchReceiptPanel::ReceiptLines() const
{
    return m_view.lines;
}

std::optional<QList<QByteArray>> TSearchReceiptPanel::GetAllSearchResults() const
{
    // nullopt means nothing is shown, as opposed to a list of lines.
    if (m_visible.isEmpty())
        return std::nullopt;
    return AllSearchResultLines(m_visible);
}

void TSearchReceiptPanel::updateButtons()
{
    // "Sprawdź" needs a shown document and export needs visible rows. Both follow the state after
    // each search, filter change and move of the current row.
    CheckReceiptBT->setEnabled(!m_view.lines.isEmpty());
    EksportBT->setEnabled(!m_visible.isEmpty());
}

void TSearchReceiptPanel::EksportBTClick()
{
    const QString file = FileChoice::saveFileName(FileChoice::Kind::Csv, QStringLiteral("Eksport do pliku CSV"),
                                                  suggestedExportName ? suggestedExportName() : QString(),
                                                  QStringLiteral("csv (*.csv)"), QStringLiteral("csv"));
    if (file.isEmpty())
        return;
    BusyCursor busy;
    // Export always writes in ascending printout number order; the shown list is re-sorted the
    // same way, since the file is written from m_visible.
    m_sortColumn = 0;
    m_sortDescending = false;
    fillGrid();
    ExportFoundDocumentsCsv(m_visible, file);
    FileChoice::announceWritten(file);
}

void TSearchReceiptPanel::PLUListBTClick()
{
    // The search is rerun first so the product list follows the current criteria. Cancelling the
    // format dialog still leaves that new result in the list.
    SearchBTClick();
    const int type = askInventoryType(this);
    if (type < 0)
        return;
    TPLUList list;
    {
        BusyCursor busy;
        m_sortColumn = 0;
        m_sortDescending = false;
        fillGrid();
        BuildProductList(m_visible, list);
    }
    // An empty product list ends here, whichever format was chosen.
    if (list.Count() == 0) {
        ui().messageBox(MsgIcon::Information, QStringLiteral("Brak danych"), QStringLiteral("Brak danych"), mbOK);
        return;
    }
    if (type == 1) {
        // The CSV always goes to inventory.csv in the data folder, which is created first when it
        // is missing.
        const QString path = GetDataPath() + QStringLiteral("inventory.csv");
        Logger().Log(QStringLiteral("inventory file = "), path);
        QDir().mkpath(GetDataPath());
        QStringList lines;
        list.FillCSVList(lines);
        SaveTextLines(lines, path);
        Logger().Log(QString(), QStringLiteral("File saved"));
        FileChoice::announceWritten(path);
        if (FileChoice::openWritten(path))
            Logger().Log(QString(), QStringLiteral("File opened"));
        return;
    }
    QStringList lines;
    list.FillList(lines);
    QList<QByteArray> bytes;
    for (const QString &l : lines)
        bytes << toCp1250(l);
    auto *preview = new TMyPreviewForm(window());
    WorkspaceActivation::setOpenedFrom(preview, this);
    QMdiArea *area = nullptr;
    // Looks for an enclosing MDI subwindow. Inside one, the preview opens in the same MDI area;
    // otherwise it opens as a top-level window. Either way it is deleted when closed.
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
            area = sub->mdiArea();
    if (area) {
        area->addSubWindow(preview)->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        preview->setWindowFlag(Qt::Window);
        preview->setAttribute(Qt::WA_DeleteOnClose);
    }
    preview->AddLines(bytes);
    preview->ReportTitle = QStringLiteral("Lista Towarów");
    preview->ShowReport();
    preview->show();
}
