// TZELKBPrinoutsForm: the window, the read-out dispatch, the device folders,
// the unique number and the display of the file list.
#include "app/PrinoutsForm.h"

#include "app/DocumentSearch.h"
#include "app/SearchReceiptPanel.h"

#include "app/AppInfo.h"
#include "app/BusyGuard.h"
#include "app/Guarded.h"
#include "app/KeyboardAccess.h"
#include "app/LinkAdvice.h"
#include "app/MainForm.h"
#include "app/HelpService.h"
#include "app/PrintoutPrinting.h"
#include "app/ReadOutStatus.h"
#include "app/DeviceReadLock.h"
#include "app/WindowPlacement.h"
#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/Logger.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/UiServices.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"
#include "records/DailyReportExtractor.h"
#include "records/DailyReportFormatter.h"
#include "records/IDFileReader.h"
#include "records/ReportFileHeader.h"
#include "records/TextFileReader.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kHelpKeyword = QStringLiteral("Generowanie raportów");

QString withSlash(QString p)
{
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

QString linesText(const QList<QByteArray> &aLines)
{
    // One conversion of the joined bytes (the code page maps byte for byte,
    // '\n' to '\n'), not one per line: a periodic report has 100 000 lines.
    return fromCp1250(aLines.join('\n'));
}

QList<QByteArray> editLines(const QPlainTextEdit *e)
{
    QList<QByteArray> r;
    const QTextDocument *d = e->document();
    if (d->isEmpty())
        return r;
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
        r << toCp1250(b.text());
    return r;
}

QFont reportFont()
{
    // Reports are laid out in columns: a fixed-pitch face, as the printouts are.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

} // namespace

// ---- Creation --------------------------------------------------------------------------

TZELKBPrinoutsForm::TZELKBPrinoutsForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZELKBPrinoutsForm"));
    setWindowTitle(QStringLiteral("Wydruki"));
    HelpService::setKeyword(this, kHelpKeyword);
    FDailyReportFormatter = std::make_unique<TDailyReportFormatter>();
    // The width a stored folder without its device description is printed at.
    FDailyReportFormatter->LineLen = 44;
    FIDFileReader = std::make_unique<TIDFileReader>();
    buildUi();
    resize(860, 560);
    FPlacement = new WindowPlacement(this);
    FExternalData.clear();
}

TZELKBPrinoutsForm::~TZELKBPrinoutsForm() = default;

void TZELKBPrinoutsForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    // The first time, without a placement of its own, the window takes the whole workspace.
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!sub || !sub->mdiArea() || placementSettings()->childGroups().contains(objectName()))
        return;
    sub->setGeometry(QRect(QPoint(0, 0), sub->mdiArea()->viewport()->size()));
}

void TZELKBPrinoutsForm::buildUi()
{
    auto *outer = new QVBoxLayout(this);

    // Media list of an electronic copy.
    auto *cardBox = new QGroupBox(QStringLiteral("Lista nośników"), this);
    CardListPanel = cardBox;
    CardListPanel->setObjectName(QStringLiteral("CardListPanel"));
    auto *cardLayout = new QHBoxLayout(cardBox);
    // Every other letter of the word is taken in this window (the menus,
    // "Weryfikacja", the search tab's fields): Alt+ś reaches the list.
    auto *mediumLabel = new QLabel(QStringLiteral("No&śnik:"), cardBox);
    cardLayout->addWidget(mediumLabel);
    DevicesCB = new QComboBox(cardBox);
    mediumLabel->setBuddy(DevicesCB);
    DevicesCB->setObjectName(QStringLiteral("DevicesCB"));
    DevicesCB->setMinimumWidth(160);
    cardLayout->addWidget(DevicesCB);
    VerifyBT = new QPushButton(QStringLiteral("&Weryfikacja"), cardBox);
    VerifyBT->setObjectName(QStringLiteral("VerifyBT"));
    cardLayout->addWidget(VerifyBT);
    cardLayout->addStretch(1);
    outer->addWidget(CardListPanel);
    CardListPanel->hide();

    MainControl = new QTabWidget(this);
    MainControl->setObjectName(QStringLiteral("MainControl"));
    outer->addWidget(MainControl, 1);

    // "Pliki": the file list and the text of the selected file.
    DailyReportTab = new QWidget;
    DailyReportTab->setObjectName(QStringLiteral("DailyReportTab"));
    auto *filesLayout = new QHBoxLayout(DailyReportTab);
    auto *split = new QSplitter(Qt::Horizontal, DailyReportTab);
    PrintoutsSet = new TRecordTable({{QStringLiteral("Nr Raportu dobowego"), TRecordField::PrintoutNo},
                                     {QStringLiteral("Data"), TRecordField::Date},
                                     {QStringLiteral("Plik"), TRecordField::File}},
                                    this);
    PrintoutsSet->setObjectName(QStringLiteral("PrintoutsSet"));
    auto *listSide = new QWidget(split);
    auto *listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    JvDBGrid1 = new QTableView(listSide);
    JvDBGrid1->setObjectName(QStringLiteral("JvDBGrid1"));
    JvDBGrid1->setModel(PrintoutsSet);
    JvDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    JvDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    JvDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JvDBGrid1->verticalHeader()->hide();
    JvDBGrid1->verticalHeader()->setDefaultSectionSize(JvDBGrid1->fontMetrics().height() + 6);
    JvDBGrid1->setWordWrap(false);
    // Tab leaves the list for the next control instead of walking its cells.
    JvDBGrid1->setTabKeyNavigation(false);
    JvDBGrid1->setTextElideMode(Qt::ElideLeft); // the file's name, not its folder, stays in sight
    JvDBGrid1->horizontalHeader()->setStretchLastSection(true);
    JvDBGrid1->setColumnWidth(0, 130);
    JvDBGrid1->setColumnWidth(1, 90);
    listLayout->addWidget(JvDBGrid1, 1);
    OwedPanel = new QWidget(listSide);
    OwedPanel->setObjectName(QStringLiteral("OwedPanel"));
    auto *owedLayout = new QVBoxLayout(OwedPanel);
    owedLayout->setContentsMargins(0, 0, 0, 0);
    auto *owedLabel = new QLabel(QStringLiteral("Raporty zaległe (folder urządzenia nie ma ich w całości):"), OwedPanel);
    owedLabel->setWordWrap(true);
    OwedList = new QListWidget(OwedPanel);
    OwedList->setObjectName(QStringLiteral("OwedList"));
    owedLabel->setBuddy(OwedList);
    OwedList->setMaximumHeight(5 * (OwedList->fontMetrics().height() + 4) + 4);
    owedLayout->addWidget(owedLabel);
    owedLayout->addWidget(OwedList);
    listLayout->addWidget(OwedPanel);
    OwedPanel->hide();
    PrintoutsEdit = new QPlainTextEdit(split);
    PrintoutsEdit->setObjectName(QStringLiteral("PrintoutsEdit"));
    PrintoutsEdit->setReadOnly(true);
    PrintoutsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    PrintoutsEdit->setFont(reportFont());
    PrintoutsEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({330, 500});
    filesLayout->addWidget(split);
    MainControl->addTab(DailyReportTab, QStringLiteral("Pliki"));

    // "Raport okresowy": the range, the filter and the report.
    PeriodicalReportTab = new QWidget;
    PeriodicalReportTab->setObjectName(QStringLiteral("PeriodicalReportTab"));
    auto *periodLayout = new QHBoxLayout(PeriodicalReportTab);
    auto *rangeBox = new QGroupBox(QStringLiteral("Zakres"), PeriodicalReportTab);
    auto *rangeGrid = new QGridLayout(rangeBox);
    NoRangeGB = new QRadioButton(QStringLiteral("Wg N&r"), rangeBox);
    NoRangeGB->setObjectName(QStringLiteral("NoRangeGB"));
    NoRangeGB->setChecked(true);
    FromNoEd = new QLineEdit(rangeBox);
    FromNoEd->setObjectName(QStringLiteral("FromNoEd"));
    ToNoEd = new QLineEdit(rangeBox);
    ToNoEd->setObjectName(QStringLiteral("ToNoEd"));
    DatesRangeRG = new QRadioButton(QStringLiteral("Wg D&at"), rangeBox);
    DatesRangeRG->setObjectName(QStringLiteral("DatesRangeRG"));
    FromDateEd = new QDateEdit(QDate::currentDate(), rangeBox);
    FromDateEd->setObjectName(QStringLiteral("FromDateEd"));
    FromDateEd->setCalendarPopup(true);
    ToDateEd = new QDateEdit(QDate::currentDate(), rangeBox);
    ToDateEd->setObjectName(QStringLiteral("ToDateEd"));
    ToDateEd->setCalendarPopup(true);
    applyDateFieldFormat(FromDateEd);
    applyDateFieldFormat(ToDateEd);
    rangeGrid->addWidget(NoRangeGB, 0, 0, 1, 2);
    auto *fromNoLabel = new QLabel(QStringLiteral("&Od:"), rangeBox);
    fromNoLabel->setBuddy(FromNoEd);
    rangeGrid->addWidget(fromNoLabel, 1, 0);
    rangeGrid->addWidget(FromNoEd, 1, 1);
    auto *toNoLabel = new QLabel(QStringLiteral("&Do:"), rangeBox);
    toNoLabel->setBuddy(ToNoEd);
    rangeGrid->addWidget(toNoLabel, 2, 0);
    rangeGrid->addWidget(ToNoEd, 2, 1);
    rangeGrid->addWidget(DatesRangeRG, 3, 0, 1, 2);
    rangeGrid->addWidget(new QLabel(QStringLiteral("Od:"), rangeBox), 4, 0);
    rangeGrid->addWidget(FromDateEd, 4, 1);
    rangeGrid->addWidget(new QLabel(QStringLiteral("Do:"), rangeBox), 5, 0);
    rangeGrid->addWidget(ToDateEd, 5, 1);
    FiltrBT = new QPushButton(QStringLiteral("F&iltruj"), rangeBox);
    FiltrBT->setObjectName(QStringLiteral("FiltrBT"));
    SaveReportBT = new QPushButton(QStringLiteral("&Zapisz"), rangeBox);
    SaveReportBT->setObjectName(QStringLiteral("SaveReportBT"));
    SaveReportBT->setEnabled(false);
    rangeGrid->addWidget(FiltrBT, 6, 0, 1, 2);
    rangeGrid->addWidget(SaveReportBT, 7, 0, 1, 2);
    ViewTypePanel = new QWidget(rangeBox);
    ViewTypePanel->setObjectName(QStringLiteral("ViewTypePanel"));
    auto *viewLayout = new QHBoxLayout(ViewTypePanel);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    ViewTypeCB = new QComboBox(ViewTypePanel);
    ViewTypeCB->setObjectName(QStringLiteral("ViewTypeCB"));
    ViewTypeCB->addItems({QStringLiteral("Pełne dane"), QStringLiteral("Podsumowanie")});
    ViewTypeCB->setCurrentIndex(0);
    viewLayout->addWidget(ViewTypeCB);
    rangeGrid->addWidget(ViewTypePanel, 8, 0, 1, 2);
    ViewTypePanel->hide();
    rangeGrid->setRowStretch(9, 1);
    periodLayout->addWidget(rangeBox);
    RangeReportMemo = new QPlainTextEdit(PeriodicalReportTab);
    RangeReportMemo->setObjectName(QStringLiteral("RangeReportMemo"));
    RangeReportMemo->setReadOnly(true);
    RangeReportMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    RangeReportMemo->setFont(reportFont());
    periodLayout->addWidget(RangeReportMemo, 1);
    MainControl->addTab(PeriodicalReportTab, QStringLiteral("Raport okresowy"));

    // "Paragony i Faktury": the document search of the electronic copy.
    SearchPanel = new TSearchReceiptPanel;
    SearchPanel->setObjectName(QStringLiteral("SearchReceiptTab"));
    SearchReceiptTab = SearchPanel;
    ArticlesStringGrid = SearchPanel->ArticlesStringGrid;
    SearchPanel->filesToSearch = [this] {
        QStringList files;
        for (const TPrintoutRow &r : PrintoutsSet->rows())
            files << r.File;
        return files;
    };
    SearchPanel->dumpFile = [this] { return FDumpFile; };
    SearchPanel->dumpSummary = [this](const SearchTotals &t) { showSearchSummary(t); };
    SearchPanel->suggestedExportName = [this] {
        return FFiscalNo.isEmpty() ? QStringLiteral("Dokumenty") : QStringLiteral("Dokumenty ") + fromCp1250(FFiscalNo);
    };
    // "Sprawdź": the printer verifies the found document selected.
    connectGuarded(SearchPanel, &TSearchReceiptPanel::checkReceiptRequested, this, [this] {
        const FoundDocument *found = SearchPanel->SelectedDocument();
        if (!found)
            return;
        TRcpData document;
        document.FileName = found->File;
        document.FirstLine = found->StartLine;
        document.LastLine = found->EndLine;
        document.PrintoutNumber = found->PrintoutNo;
        document.Date = found->Date;
        document.DocumentNumber = found->RCPNo;
        document.DocType = found->DocType;
        CheckFoundDocument(document);
    });
    MainControl->addTab(SearchReceiptTab, QStringLiteral("Paragony i Faktury"));
    installTabSwitching(this, MainControl);
    connect(MainControl, &QTabWidget::currentChanged, this, [this] {
        if (MainControl->currentWidget() == PeriodicalReportTab)
            guarded([&] { showPendingRangeReport(); });
    });

    // Handlers: every one runs guarded.
    connect(PrintoutsSet, &TRecordTable::currentChanged, this, [this](int row) {
        guarded([&] {
            if (row >= 0) {
                const QModelIndex idx = PrintoutsSet->index(row, 0);
                if (JvDBGrid1->currentIndex().row() != row)
                    JvDBGrid1->setCurrentIndex(idx);
            }
            PrintoutsSourceDataChange();
            PrintoutsSetAfterScroll();
        });
    });
    connect(JvDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) { guarded([&] { PrintoutsSet->setCurrent(cur.row()); }); });
    connect(OwedList, &QListWidget::currentRowChanged, this, [this](int row) {
        guarded([&] {
            if (const QListWidgetItem *item = OwedList->item(row))
                showOwedReport(item->data(Qt::UserRole).toInt());
        });
    });
    connectGuarded(VerifyBT, &QPushButton::clicked, this, [this] { VerifyBTClick(); });
    connectGuarded(FiltrBT, &QPushButton::clicked, this, [this] { FiltrBTClick(); });
    connectGuarded(SaveReportBT, &QPushButton::clicked, this, [this] { SaveReportBTClick(); });
    connectGuarded(ViewTypeCB, &QComboBox::currentIndexChanged, this, [this] { FiltrBTClick(); });
    connectGuarded(RangeReportMemo, &QPlainTextEdit::textChanged, this, [this] { RangeReportMemoChange(); });
    connectGuarded(DevicesCB, &QComboBox::activated, this, [this] {
        SelectCard();
        ExtractDataFromFiles();
    });
}

// ---- Read-out dispatch ---------------------------------------------------------------------

QString TZELKBPrinoutsForm::SourceName(TSourceTypes aSource)
{
    switch (aSource) {
    case CashFiscalMemory: return QStringLiteral("Pamięć fiskalna kasy");
    case SDCard: return QStringLiteral("Katalog kopii elektronicznej");
    case SDCardTransmission: return QStringLiteral("Kopia elektroniczna drukarki");
    case PrinterFiscalMemory: return QStringLiteral("Pamięć fiskalna drukarki");
    case FMData: return QStringLiteral("Katalog pamięci fiskalnej");
    case SDCardFileTransmission: return QStringLiteral("Czytnik kart");
    case SuloTaxiTransmission: return QStringLiteral("Sulo Taxi");
    case CDCardCashTransmission: return QStringLiteral("Kopia elektroniczna kasy");
    case PrinterCacheMemory: return QStringLiteral("Pamięć podręczna drukarki");
    case CashCacheMemory: return QStringLiteral("Pamięć podręczna kasy");
    case PrinterInternalCard: return QStringLiteral("Kopia wewnętrzna drukarki");
    }
    return QString::number(int(aSource));
}

void TZELKBPrinoutsForm::OpenData()
{
    Logger().Log(QStringLiteral("TZELKBPrinoutsForm"), QStringLiteral("OpenData"));
    // An Esc pressed before the read-out (to close a dialog, say) is no break of
    // it; what the status bar said of the last read-out is no longer so.
    ui().cancel().reset();
    if (!ofAutoDownload())
        ui().setStatusText(QString());
    // However the read-out ends, its window has the keys afterwards.
    struct TakeKeys
    {
        TZELKBPrinoutsForm *form;
        ~TakeKeys() { form->takeKeys(); }
    } takeKeysAtEnd{this};
    // A read-out that fails leaves the status line saying so, and the window
    // shows the selected report of what it lists (the earlier read-out, kept
    // whole) as after any read-out. One that never began (refused, or a
    // device that never answered) lists nothing: what was listed before it to
    // find the new data is no read-out of this window's.
    const auto afterFailure = [this](bool aBegun) {
        if (!aBegun)
            clearFileList();
        showCurrentFile();
        if (!ofAutoDownload())
            ReadOutStatus::showCurrentFailure();
    };
    try {
        readOut();
        showOwedReports();
    } catch (const EDeviceBeingRead &) {
        afterFailure(false);
        throw;
    } catch (const EStagingNotMade &) {
        afterFailure(false);
        throw;
    } catch (const LinkAdvice::ENoAnswer &) {
        afterFailure(false);
        throw;
    } catch (...) {
        afterFailure(true);
        try {
            showOwedReports();
        } catch (...) {
            // A folder that cannot be read lists nothing owed: the read-out's failure is what is told.
        }
        throw;
    }
    showCurrentFile();
}

void TZELKBPrinoutsForm::showCurrentFile() noexcept
{
    try {
        JvDBGrid1->resizeColumnToContents(0);
        JvDBGrid1->resizeColumnToContents(1);
        if (const TPrintoutRow *r = PrintoutsSet->currentRow()) {
            // The row shown is the one the list has selected.
            const QModelIndex idx = PrintoutsSet->index(PrintoutsSet->current(), 0);
            if (JvDBGrid1->currentIndex().row() != idx.row())
                JvDBGrid1->setCurrentIndex(idx);
            ShowFile(r->File);
        }
    } catch (...) {
        // A text that cannot be read leaves the pane as it is: the read-out's
        // own end (or error) is what the user is told.
    }
}

void TZELKBPrinoutsForm::readOut()
{
    {
        BusyGuard busy(this, QStringLiteral("odczyt danych"));
        // Once for the whole read-out: the link's transfers inside it only count.
        const TransferCursor busyCursor;
        FLoading = true;
        struct LoadingOff
        {
            bool &f;
            ~LoadingOff() { f = false; }
        } loadingOff{FLoading};
        // The device folder is read once a read-out (storedReports), afresh at the next.
        FStored = TStoredReports();
        FKeepStored = true;
        struct ScanGone
        {
            TZELKBPrinoutsForm *w;
            ~ScanGone()
            {
                w->FKeepStored = false;
                w->FStored = TStoredReports();
            }
        } scanGone{this};

        FClearData = true;
        FFiscalNo.clear();
        DevicesCB->clear();
        DevicesCB->addItem(QStringLiteral("Wszystkie"));
        DevicesCB->setCurrentIndex(0);
        FNewData = false;
        FNewFiles = 0;
        FReportNotFetched = 0;
        FPassedOver.clear();
        FOwedSaid.clear();
        FOwedFetched.clear();
        FOwedReports.clear();
        FOwedMissing.clear();
        FOwedUnread.clear();
        FOwedListProblem.clear();
        FOwedState = TOwedReports();
        FOwedDropped.clear();

        static const TSourceTypes eCopySet[] = {SDCard, SDCardTransmission, SDCardFileTransmission,
                                                CDCardCashTransmission, PrinterCacheMemory, CashCacheMemory};
        FECopy = std::find(std::begin(eCopySet), std::end(eCopySet), FSourceIndex) != std::end(eCopySet);
        QString caption = FECopy ? QStringLiteral("Pliki kopii elektronicznej") : QStringLiteral("Rekordy pamięci fiskalnej");
        setWindowTitle(caption);
        CardListPanel->setVisible(FECopy);
        VerifyBT->setEnabled(FECopy);

        // A source the program does not know (a hand-edited setting) reads nothing.
        if (FSourceIndex > PrinterInternalCard) {
            ShowError(QStringLiteral("Nieznane źródło danych: %1").arg(SourceName(FSourceIndex)));
            return;
        }

        // The list follows the rows a read-out appends without redrawing for each one.
        const AppendBurst burst(PrintoutsSet);
        const bool fromDevice = FSourceIndex != SDCard && FSourceIndex != FMData && FSourceIndex != SDCardFileTransmission;
        const auto firstAnswer = [this] {
            if (FSourceIndex == SDCardTransmission || FSourceIndex == PrinterFiscalMemory
                || FSourceIndex == PrinterCacheMemory)
                CheckR58();
            ReadFiscalNo();
        };
        if (fromDevice) {
            // A silent or unplugged device: the status says what the read-out waits
            // for, and the failure says what to check.
            LinkAdvice::awaitFirstAnswer(
                [this](const QString &text) {
                    if (!ofAutoDownload())
                        ui().setStatusText(text);
                    if (FLinkStatus)
                        FLinkStatus(text);
                },
                firstAnswer);
        } else {
            firstAnswer();
        }
        caption += QStringLiteral(" - ") + fromCp1250(FFiscalNo);
        setWindowTitle(caption);
        if (OnlyNew)
            SetNewRangeOnly();
        if (FullRange) {
            RangeType = rtFromNumber;
            FromNo = 0;
            ToNo = MaxDailyReportNo;
        }
        MainControl->setCurrentIndex(0);
        MainControl->setTabVisible(MainControl->indexOf(SearchReceiptTab), FECopy);
        MainControl->setTabVisible(MainControl->indexOf(PeriodicalReportTab), !FECopy);

        try {
            switch (FSourceIndex) {
            case CashFiscalMemory: OpenDataFromCash(); break;
            case SDCard:
                OpenDataFromFiles();
                ExtractDataFromFiles();
                break;
            case SDCardTransmission:
                TransferDataFromPrinter(false);
                ExtractDataFromFiles();
                break;
            case PrinterFiscalMemory: OpenDataFromPrinter(); break;
            case FMData:
                MainControl->setTabVisible(MainControl->indexOf(PeriodicalReportTab), true);
                OpenDataFromFMFiles();
                break;
            case SDCardFileTransmission:
                CopyDataFromFiles();
                ExtractDataFromFiles();
                break;
            case SuloTaxiTransmission: OpenDataFromTaxiDevice(); break;
            case CDCardCashTransmission:
                TransferDataFromCash();
                ExtractDataFromFiles();
                break;
            case PrinterCacheMemory: TransferDataFromPrinterCache(); break;
            case CashCacheMemory: TransferDataFromCashCache(); break;
            case PrinterInternalCard:
                TransferDataFromPrinter(true);
                ExtractDataFromFiles();
                break;
            }
        } catch (const EDeviceBeingRead &e) {
            // A read-out that never began: the status must not go on saying
            // what it was about to do (its box tells the rest).
            reportStatus(toCp1250(QStringLiteral("Koniec. Odczyt nie został rozpoczęty: urządzenie %1 odczytuje teraz "
                                                 "inna kopia programu.")
                                      .arg(e.device())));
            throw;
        } catch (const EStagingNotMade &) {
            reportStatus(toCp1250(QStringLiteral("Koniec. Odczyt nie został rozpoczęty; dane zapisane wcześniej w "
                                                 "katalogu urządzenia nie zostały zmienione.")));
            throw;
        }
    }
}

void TZELKBPrinoutsForm::takeKeys()
{
    // The keyboard of the main window goes to the window that shows what was
    // read: Ctrl+Tab, the arrows of the list and the window's letters work at
    // once, not only after a Tab or a click. A window's keys work only while
    // the focus is inside it; left alone, the focus stays where it was before
    // the read-out began (on the frame of the new window, or in another
    // window) and comes back there when the import wizard closes. The
    // automatic download's window goes when its download ends: it takes
    // nothing from the user's work.
    if (RODORMainForm && RODORMainForm->FAutoDownloadForm == this)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    if (QWidget *had = window()->focusWidget(); had && isAncestorOf(had))
        return; // a field of this window has it already
    QWidget *target = MainControl->currentWidget() == DailyReportTab ? static_cast<QWidget *>(JvDBGrid1) : MainControl;
    target->setFocus(Qt::OtherFocusReason);
}

void TZELKBPrinoutsForm::CheckR58()
{
    Config().R58Mode = false; // for this run only: the settings saved at exit are the confirmed ones
    try {
        FPrinter().SetProtocolVersion(FPrinter().IsR58() ? prVESTRAK_R58 : prPOSNET);
    } catch (...) {
        // No answer to the probe: the protocol stays as it was.
    }
}

void TZELKBPrinoutsForm::ReadFiscalNo()
{
    FNewCalcTax = false;
    FDailyReportVersion = 0;
    QByteArray number;
    switch (FSourceIndex) {
    case SDCardTransmission:
    case PrinterFiscalMemory:
    case PrinterCacheMemory:
    case PrinterInternalCard: {
        number = Trim(FPrinter().ReadPrinterUniqueNo());
        quint8 status = 0;
        FPrinter().ReadStatusByte(PrinterProtocol::ENQ, status);
        FIsFiscal = (status & PrinterProtocol::ENQFiscalBit) != 0;
        break;
    }
    case CashFiscalMemory:
    case CDCardCashTransmission:
    case CashCacheMemory: number = ReadCashRegisterFiscalNo(); break;
    case SDCard:
    case FMData:
    case SDCardFileTransmission:
        // The folder is named after the number; e-copy folders carry a dot after the eighth character.
        number = toCp1250(QFileInfo(QDir::cleanPath(DeviceFolder)).fileName()).replace(".", "");
        break;
    case SuloTaxiTransmission: number = ReadTaxiFiscalNo(); break;
    }
    FDailyReportFormatter->IsFiscal = FIsFiscal;
    FDailyReportFormatter->IsClosed = FIsClosed;
    if (number.size() == 10) {
        try {
            number = DecodeUniqueNo(number);
        } catch (const EConvertError &) {
            number.clear(); // no short form of a unique number
        }
    }
    if (number.size() != 11 && number.size() != 13)
        throw Exception(QStringLiteral("Brak numeru unikatowego lub komunikacji"));
    FFiscalNo = number;
    FDailyReportFormatter->FiscalNo = number;
}

// ---- Device folders --------------------------------------------------------------------------

QString TZELKBPrinoutsForm::CreateDataDir(const QByteArray &aFiscalNo, bool aECopy, bool aFiscal)
{
    Logger().Log(QByteArray("CreateDataDir"), "aFiscalNo:" + aFiscalNo);
    Logger().Log(QByteArray("CreateDataDir"), QByteArray("aECopy:") + (aECopy ? "-1" : "0"));
    Logger().Log(QByteArray("CreateDataDir"), QByteArray("aFiscal:") + (aFiscal ? "-1" : "0"));
    const QString folder = DataDirOf(aFiscalNo, aECopy, aFiscal);
    Logger().Log(QStringLiteral("CreateDataDir"), QStringLiteral("lTmp:") + folder);
    QDir().mkpath(folder);
    // What lies in the folder stays until a read-out has succeeded: the
    // read-outs write into a staging folder and put it in place at the end.
    return folder;
}

QString TZELKBPrinoutsForm::DataDirOf(const QByteArray &aFiscalNo, bool aECopy, bool aFiscal) const
{
    QByteArray n = aFiscalNo;
    if (!aFiscal && !n.isEmpty())
        n[0] = '-';
    // The number comes from the device or from the user: it names a folder
    // only when it is one plain name.
    if (!safePathComponent(n))
        throw Exception(QStringLiteral("Numer unikatowy „%1” nie może być nazwą katalogu danych urządzenia. "
                                       "Odczyt przerwany.")
                            .arg(fromCp1250(n)));
    const QString root = !FExternalData.isEmpty()
        ? withSlash(FExternalData)
        : GetDataPath() + (aECopy ? QStringLiteral("CDData/") : QStringLiteral("FMData/"));
    return root + fromCp1250(n) + QLatin1Char('/');
}

TDateTime TZELKBPrinoutsForm::GetFileDate(const QString &aFileName)
{
    return DateTime::fromQDateTime(QFileInfo(aFileName).lastModified());
}

// ---- Range of new data and the media list ------------------------------------------------------

QStringList ECopyReportFileMasks()
{
    return {QStringLiteral("????") + QLatin1StringView(PrinterProtocol::ECopyTextExt),
            QStringLiteral("????") + QLatin1StringView(PrinterProtocol::ECopyFiscalExt)};
}

void TZELKBPrinoutsForm::SetNewRangeOnly()
{
    FullRange = true;
    if (FSourceIndex == CashFiscalMemory || FSourceIndex == SDCardTransmission || FSourceIndex == PrinterFiscalMemory
        || FSourceIndex == CDCardCashTransmission) {
        // The new ones begin after the highest stored report (an electronic
        // copy's download moves the start down to the report after the
        // highest one held whole, loadOwed); the reports the folder is owed
        // are asked for by their own numbers (app/OwedReports.h), and no
        // number on that list moves the start: a report the folder lacks is
        // never passed by for it.
        const int n = AddExistingFiles(0, MaxDailyReportNo, QByteArray(FFiscalNo).replace(" ", ""));
        if (n > 0) {
            FullRange = false;
            FromNo = n + 1;
            ToNo = MaxDailyReportNo;
            FClearData = false;
        }
    }
}

int TZELKBPrinoutsForm::AddExistingFiles(int aFrom, int aTo, const QByteArray &aFiscalNo)
{
    // A window that downloaded or opened an electronic-copy folder lists that folder.
    const QString folder = FSaveFilePath.isEmpty() ? CreateDataDir(aFiscalNo, FECopy, FIsFiscal) : FSaveFilePath;
    // The stored electronic-copy files lie in the hundreds subfolders; the
    // plain files of the top level (media lists, cache, the daily report texts
    // of a fiscal-memory folder) are no electronic-copy files. A download of
    // new data reads them again for its owed reports: the same scan serves.
    const TStoredReports stored = storedReports(folder);

    int largest = 0;
    const bool wasLoading = FLoading;
    FLoading = true;
    clearFileList();
    for (const TStoredReportFile &f : stored.files()) {
        int n = -1;
        if (!TryStrToInt(f.name.left(4), &n))
            n = -1;
        largest = qMax(largest, n);
        if (n >= 1 && aFrom <= n && n <= aTo && f.end.headerRead) {
            TPrintoutRow row;
            row.PrintoutNo = n;
            row.File = f.path;
            row.Date = f.modified;
            PrintoutsSet->append(row);
        }
    }
    FLoading = wasLoading;
    return largest;
}

TStoredReports TZELKBPrinoutsForm::storedReports(const QString &aFolder)
{
    if (FKeepStored && FStored.isOf(aFolder) && FStored.current())
        return FStored;
    TStoredReports scan = TStoredReports::scan(aFolder);
    if (FKeepStored)
        FStored = scan;
    return scan;
}

int TZELKBPrinoutsForm::GetCardIndex() const
{
    return DevicesCB->currentIndex();
}

void TZELKBPrinoutsForm::GetNumberRangeForCard(int &aFrom, int &aTo) const
{
    const int k = GetCardIndex();
    if (k <= 0) {
        aFrom = 0;
        aTo = MaxDailyReportNo;
    } else if (k <= FIDFileReader->Count()) {
        const TIDFileRecord *m = FIDFileReader->Items(k - 1);
        aFrom = m->FirstReportNo;
        aTo = m->LastReportNo;
    } else {
        const TIDFileRecord *last = FIDFileReader->Items(FIDFileReader->Count() - 1);
        aFrom = last ? last->LastReportNo + 1 : 0;
        aTo = MaxDailyReportNo;
    }
}

void TZELKBPrinoutsForm::SelectCard()
{
    int from = 0, to = 0;
    GetNumberRangeForCard(from, to);
    AddExistingFiles(from, to, FFiscalNo);
}

// ---- UserCancel and status ---------------------------------------------------------------------------

bool TZELKBPrinoutsForm::UserCancel()
{
    CancelToken &esc = ui().cancel();
    if (!esc.isSet())
        return false;
    esc.reset();
    // With nobody at the program only an Esc meant for the read-out gets here: it is the answer.
    return ui().messageBox(MsgIcon::Question, QStringLiteral("Pytanie"), QStringLiteral("Czy przerwac odczyt?"),
                           mbYes | mbNo, mbNone, mbYes)
        == mrYes;
}

void TZELKBPrinoutsForm::reportStatus(const QByteArray &aMessage)
{
    if (FUpdateStatus)
        FUpdateStatus(QByteArray(), aMessage, -1);
}

bool TZELKBPrinoutsForm::ofAutoDownload() const
{
    return RODORMainForm && RODORMainForm->FAutoDownloadForm == this;
}

void TZELKBPrinoutsForm::clearFileList()
{
    PrintoutsSet->clear();
}

bool TZELKBPrinoutsForm::fullDataView() const
{
    return ViewTypeCB->currentIndex() == 0;
}

QString TZELKBPrinoutsForm::scratchFolder()
{
    if (!FScratch) {
        FScratch = std::make_unique<QTemporaryDir>();
        if (!FScratch->isValid())
            throw EFileError(QStringLiteral("Nie można utworzyć katalogu tymczasowego raportów"));
        FScratchPlainWrites = std::make_unique<WholeFile::PlainWriteFolder>(FScratch->path());
    }
    return withSlash(FScratch->path());
}

// ---- Display of the file list ----------------------------------------------------------------------------

namespace {
// A stored printout is a few kilobytes of lines no wider than a roll of
// paper, a periodic report of a whole fiscal memory a few megabytes. A damaged
// or foreign file far past that is not laid out in the window (that alone
// would hold it for many seconds): it is named instead, and lines past any
// printer's width are cut.
constexpr qint64 MaxShownFileSize = 16 * 1024 * 1024;
constexpr qint64 MaxShownReportSize = 64 * 1024 * 1024;
constexpr qsizetype MaxShownLineLen = 1000;

QString tooLargeText(const QString &aFileName, qint64 aSize)
{
    return QStringLiteral("Plik %1 ma %2 MB: to nie jest zapisany wydruk, więc nie zostanie pokazany.")
        .arg(QDir::toNativeSeparators(aFileName))
        .arg(aSize / (1024 * 1024));
}

void cutLongLines(QList<QByteArray> &lines)
{
    bool cut = false;
    for (QByteArray &line : lines) {
        if (line.size() > MaxShownLineLen) {
            line.truncate(MaxShownLineLen);
            cut = true;
        }
    }
    if (cut)
        lines.prepend(toCp1250(QStringLiteral("[Wiersze dłuższe niż %1 znaków zostały obcięte.]").arg(MaxShownLineLen)));
}
} // namespace

void TZELKBPrinoutsForm::ShowFile(const QString &aFileName)
{
    // A printout keeps its lines as the device printed them (an owed
    // report's explanation, shown in the same pane, is wrapped).
    PrintoutsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    const qint64 size = QFileInfo(aFileName).size();
    if (size > MaxShownFileSize) {
        PrintoutsEdit->clear();
        PrintoutsEdit->setPlainText(tooLargeText(aFileName, size));
        return;
    }
    QList<QByteArray> lines;
    try {
        if (FDeviceName == "SuloTaxiE")
            lines = TextFileReader::readAllLines(aFileName, TextFileReader::Cp1250Only);
        else
            lines = TDailyReportExtractor::FilterECopyFile(aFileName, true, true);
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (IsHiddenECopyLine(lines.at(i)))
                lines.removeAt(i);
    } catch (const Exception &) {
        // A text the reader cannot take apart is shown as it is stored.
        lines = TextFileReader::readAllLines(aFileName, TextFileReader::Cp1250Only);
    }
    cutLongLines(lines);
    PrintoutsEdit->clear();
    PrintoutsEdit->setPlainText(linesText(lines));
}

void TZELKBPrinoutsForm::PrintoutsSourceDataChange()
{
    if (FLoading || PrintoutsSet->isEmpty())
        return;
    if (const TPrintoutRow *r = PrintoutsSet->currentRow())
        ShowFile(r->File);
}

void TZELKBPrinoutsForm::PrintoutsSetAfterScroll()
{
    const TPrintoutRow *r = PrintoutsSet->currentRow();
    if (!r || !r->StartLine)
        return;
    QTextCursor c = PrintoutsEdit->textCursor();
    c.setPosition(qBound(0, *r->StartLine * 45, PrintoutsEdit->document()->characterCount() - 1));
    PrintoutsEdit->setTextCursor(c);
}

QList<QByteArray> TZELKBPrinoutsForm::PrintoutLines() const
{
    return editLines(PrintoutsEdit);
}

QList<QByteArray> TZELKBPrinoutsForm::RangeReportLines() const
{
    showPendingRangeReport();
    return editLines(RangeReportMemo);
}

void TZELKBPrinoutsForm::setRangeReportLines(const QList<QByteArray> &aLines)
{
    FPendingRangeReport.reset();
    RangeReportMemo->setPlainText(linesText(aLines));
}

void TZELKBPrinoutsForm::showRangeReportFile(const QString &aFileName) const
{
    const qint64 size = QFileInfo(aFileName).size();
    if (size > MaxShownReportSize) {
        RangeReportMemo->setPlainText(tooLargeText(aFileName, size));
        return;
    }
    QList<QByteArray> lines = TextFileReader::readAllLines(aFileName, TextFileReader::Cp1250Only);
    cutLongLines(lines);
    RangeReportMemo->setPlainText(linesText(lines));
}

void TZELKBPrinoutsForm::showPendingRangeReport() const
{
    if (!FPendingRangeReport)
        return;
    const QString file = std::move(*FPendingRangeReport);
    FPendingRangeReport.reset();
    showRangeReportFile(file);
}

void TZELKBPrinoutsForm::loadRangeReport(const QString &aFileName)
{
    FPendingRangeReport.reset();
    if (MainControl->currentWidget() == PeriodicalReportTab) {
        showRangeReportFile(aFileName);
        return;
    }
    // The report of a whole fiscal memory is megabytes of text: the window
    // reads it from its file when its tab is first shown, and holds nothing
    // of it until then. "Zapisz" is offered as the view's line count will set it.
    FPendingRangeReport = aFileName;
    QFile f(aFileName);
    const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(64 * 1024) : QByteArray();
    const qsizetype lf = head.indexOf('\n');
    SaveReportBT->setEnabled(lf >= 0 && (lf + 1 < head.size() || f.size() > head.size()));
}

void TZELKBPrinoutsForm::RangeReportMemoChange()
{
    SaveReportBT->setEnabled(RangeReportMemo->document()->blockCount() > 1);
}

// ---- Printing ------------------------------------------------------------------------------------------

namespace {
TPrintoutTab tabOf(const TZELKBPrinoutsForm *w)
{
    return w->ActiveTab();
}
} // namespace

std::optional<QList<QByteArray>> TZELKBPrinoutsForm::GetPrintoutLines()
{
    FPrinting = true;
    struct PrintingOff
    {
        bool &f;
        ~PrintingOff() { f = false; }
    } off{FPrinting};
    return GetPrintoutLinesOfTab(tabOf(this), PrintoutLines(), RangeReportLines(), SearchPanel->ReceiptLines(),
                                 [this] { return SearchPanel->GetAllSearchResults(); }, this);
}

QString TZELKBPrinoutsForm::GetReportTitle()
{
    switch (tabOf(this)) {
    case TPrintoutTab::DailyReportTab: {
        const TPrintoutRow *r = PrintoutsSet->currentRow();
        return DailyReportTabTitle(r != nullptr, r ? r->PrintoutNo : 0, FFiscalNo);
    }
    case TPrintoutTab::PeriodicalReportTab:
        return PeriodicalReportTabTitle(FFiscalNo, RangeType, FromNo, ToNo, FromDate, ToDate);
    case TPrintoutTab::SearchReceiptTab: return SearchReceiptTabTitle(FFiscalNo, SearchPanel->TitleCriteria());
    case TPrintoutTab::Other: break;
    }
    return QString();
}

QString TZELKBPrinoutsForm::SuggestedFileName()
{
    if (tabOf(this) == TPrintoutTab::PeriodicalReportTab)
        return PeriodicalReportFileName(FFiscalNo, RangeType, FromNo, ToNo, FromDate, ToDate);
    return GetReportTitle().section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0);
}
