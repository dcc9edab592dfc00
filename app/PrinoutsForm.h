#pragma once
// TZELKBPrinoutsForm, the printouts window ("Wydruki"): an MDI child that runs
// one device read-out, or opens one stored device folder, and shows what it
// holds: the list of daily reports (or electronic-copy files) with the text of
// the selected one, and the periodic report, which the user can filter by
// report numbers or dates.
//
// Its creator (the import wizard, the main window's folder actions, the
// automatic download) sets the public fields and calls OpenData once.
// OpenData runs synchronously on the GUI thread, holding a BusyGuard; errors
// of the read-out (no unique number, a broken link, a file that cannot be
// written) pass on to the caller after the window has tidied up: the status
// line says the failure (ReadOutStatus), the window shows the selected report
// of what it lists, and a read-out that never began (refused, or a device
// that never answered) lists nothing.
//
// Stored data. A read-out writes into a staging folder beside the device
// folder (TStagedFolder) and replaces the device folder's files only when it
// has succeeded; a read-out that fails or is broken off leaves the earlier
// read-out whole. A device that another copy of the program reads at the
// moment is not read (EDeviceBeingRead, before anything is touched).
// Opening a stored folder only reads it: the reports it rebuilds for
// filtering are written to the window's own scratch folder.

#include "app/OwedReports.h"
#include "app/PrintableWindow.h"
#include "app/PrintoutPrinting.h"
#include "app/RecordTable.h"
#include "app/StoredReports.h"
#include "foundation/Common.h"
#include "foundation/DateTime.h"
#include "foundation/WholeFile.h"
#include "printer/FMRecord.h"
#include "records/RcpData.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QListWidget;
class QTableView;
class QTableWidget;
class QTemporaryDir;
class TDailyReportFormatter;
class TDeviceInfo;
class TIDFileReader;
class TSearchReceiptPanel;
struct SearchTotals;
class TStagedFolder;
struct TReportFileHeader;
class WindowPlacement;

// The source of a read-out (one byte, values fixed).
enum TSourceTypes : quint8 {
    CashFiscalMemory = 0,
    SDCard = 1,
    SDCardTransmission = 2,
    PrinterFiscalMemory = 3,
    FMData = 4,
    SDCardFileTransmission = 5,
    SuloTaxiTransmission = 6,
    CDCardCashTransmission = 7,
    PrinterCacheMemory = 8,
    CashCacheMemory = 9,
    PrinterInternalCard = 10,
};

// Status of a read-out: the file concerned (not shown), the message
// (Windows-1250) and the retransmission count (-1: none).
using TUpdateStatus = std::function<void(const QByteArray &aFile, const QByteArray &aMessage, int aRetrCount)>;
using TUpdateProgress = std::function<void(int aCurrent, int aMax)>;

class TZELKBPrinoutsForm : public QWidget, public PrintableWindow
{
    Q_OBJECT
public:
    explicit TZELKBPrinoutsForm(QWidget *parent = nullptr);
    ~TZELKBPrinoutsForm() override;

    // ---- Set by the creator before OpenData -------------------------------------------
    TSourceTypes FSourceIndex = CashFiscalMemory;
    TUpdateStatus FUpdateStatus;     // may be empty
    TUpdateProgress FUpdateProgress; // may be empty
    // The link's own status while the first answer of the device is awaited
    // (LinkAdvice::WaitingText, LinkAdvice::NoAnswerText, or empty once it
    // answered); may be empty.
    std::function<void(const QString &)> FLinkStatus;
    // The stored folder to open (SDCard, FMData, SDCardFileTransmission), or for
    // the printer's electronic copy a unique number typed by the user; set to
    // the device folder by a fiscal-memory read-out.
    QString DeviceFolder;
    TDateTime FromDate = 0;
    TDateTime ToDate = 0;
    qint32 FromNo = 0;
    qint32 ToNo = 0;
    eRangeType RangeType = rtFromDate;
    bool FullRange = false; // numbers 0 to 2143
    bool OnlyNew = false;   // only what is newer than the stored folder
    QString FExternalData;  // replaces the data folder's FMData/CDData level; empty: not used

    // ---- Results ---------------------------------------------------------------------
    bool FNewData = false; // a read-out stored a new file
    int FNewFiles = 0;     // how many new report files it stored (counts while FNewData holds)
    // The daily report at which an electronic-copy download stopped without
    // it (the device began it and broke it off, cut it, sent it too late, or
    // lacks it inside its media list); 0 when none. Nothing after it was
    // stored, so "Nowe dane" asks for it again.
    int FReportNotFetched = 0;
    // The reports the device folder is owed (app/OwedReports.h), for an
    // electronic-copy download: those it passed over (the automatic
    // download's ticks stopped at each of them TOwedReports::PassOverAfter
    // times in a row; now owed), the owed ones it stored whole, and what
    // the folder owes once it has ended (or failed).
    QList<int> FPassedOver;
    QList<int> FOwedSaid; // the reports a box of this download named as owed from now on
    QList<int> FOwedFetched;
    QList<int> FOwedReports;
    QMap<int, QString> FOwedMissing; // the owed reports it asked for in vain: why each did not come
    QStringList FOwedUnread;  // lines of the folder's list of owed reports that could not be read
    QString FOwedListProblem; // why that list could not be read at all (left as it is), or empty
    // The list as it stands after the download (its causes, attempts and
    // rests): what the automatic download's box says of each owed report.
    TOwedReports FOwedState;
    // Numbers the download dropped from the list as past everything the
    // device holds: said where the user looks.
    QList<int> FOwedDropped;

    // Runs the read-out of FSourceIndex (see the class comment).
    void OpenData();

    // True when the user pressed Esc and then confirmed "Czy przerwac odczyt?".
    bool UserCancel();
    // The device folder of a unique number (created when missing, ends with
    // '/'): data folder + "FMData/" or "CDData/" + number, or FExternalData +
    // number; a device not in fiscal mode files under its number with the
    // first character replaced by '-'. A number that cannot be a folder name
    // is refused with an Exception before anything is created.
    QString CreateDataDir(const QByteArray &aFiscalNo, bool aECopy, bool aFiscal);
    // The same folder's name alone: nothing is created.
    QString DataDirOf(const QByteArray &aFiscalNo, bool aECopy, bool aFiscal) const;
    // The file's last-write time.
    static TDateTime GetFileDate(const QString &aFileName);

    // The range of new data only, the stored-file listing and the media list.
    void SetNewRangeOnly();
    int AddExistingFiles(int aFrom, int aTo, const QByteArray &aFiscalNo);
    // The report files of a device folder, read once a read-out: the scan
    // this read-out made of it while the folder is still the one scanned,
    // else a new one (kept for the rest of the read-out; outside one, read
    // anew each time and kept by nobody).
    TStoredReports storedReports(const QString &aFolder);
    void GetNumberRangeForCard(int &aFrom, int &aTo) const;
    void SelectCard();
    int GetCardIndex() const;

    // ---- Display -----------------------------------------------------------------------
    // Shows a stored text in the "Pliki" tab: an electronic-copy file without
    // its attribute fields, markers and hidden lines; any other text as stored.
    void ShowFile(const QString &aFileName);
    // The reading of a stored fiscal-memory folder (DeviceFolder).
    void OpenDataFromFMFiles();
    // After a read-out that stored nothing of its own: the device folder's
    // earlier read-out is listed (DeviceFolder becomes aFolder; true), or a
    // folder the read-out made for nothing, still empty, goes again (false).
    bool listStoredFMFolder(const QString &aFolder);
    // "Filtruj": the periodic report over the range of the tab's edits.
    void FiltrBTClick();
    // "Zapisz": the periodic report to a file the user chooses.
    void SaveReportBTClick();

    // ---- Electronic copy ---------------------------------------------------------------------
    // The driver's transfer progress as the status text "Przesłano: ...".
    void OnProgressHandle(qint64 aTotalData, qint64 aSpeed);
    static QByteArray ProgressText(qint64 aTotalData, qint64 aSpeed);
    // A cash register's electronic-copy file by name, or one range of an
    // electronic-copy packet type, into one local file. False, leaving the
    // file as it was, when the register sent nothing, a packet of the file is
    // repeated or missing (its packet numbers do not follow on), or the
    // exchange failed.
    bool ECopyGetCashFile(const QByteArray &aFileName, const QString &aSaveFile, const QByteArray &aUnused = {});
    bool ECopyGetCashFileRange(int aType, const QString &aSaveFile, const QByteArray &aFrom, const QByteArray &aTo);
    // A dump or cache text as a one-row file list.
    void OpenFile(const QString &aFileName);
    // An ".ecb" block file converted into a text file of the data folder and
    // shown as OpenFile does; a file that is none says so in a box.
    void OpenECBFile(const QString &aFileName);
    // The active tab's text into a file ("Pliki": the file shown, "Raport
    // okresowy": the periodic report); false, writing nothing, on a tab
    // without such a text. Raises EFileError when the file cannot be written.
    bool SaveToFile(const QString &aFileName);
    TPrintoutTab ActiveTab() const;
    // The device folder of the last download or opened electronic-copy folder.
    const QString &SaveFilePath() const { return FSaveFilePath; }
    // "Zakres nr wydruku (first - last)" of the listed electronic-copy files.
    const QString &ReceiptRangeCaption() const { return FReceiptRangeCaption; }

    // ---- Verification by the printer (PrinoutsFormVerify.cpp) ------------------------------
    // "Weryfikacja": asks whether the current file's daily report or the whole
    // file is to be verified (not offered for the cache).
    void VerifyBTClick();
    // Has the printer verify the current file's printout data and signature
    // (the signature read from what follows the data: short or empty when the
    // file ends there). Only data that cannot be sent are refused with a
    // message: a header that places them past the end of the file, or more
    // of them than the printer takes.
    void VerifyFile();
    // A new daily-report verification window for the current file, filled
    // from it (its printed text when aTextMode, else its values) when the
    // window shows an electronic copy.
    void VerifyDailyReport(bool aTextMode);
    // A new receipt verification window for a found document, read again from
    // its own file: as its printed text when that file's electronic copy is of
    // version 1.0.310 or later (the cache always), else as its values.
    void CheckFoundDocument(const TRcpData &aDocument);

    // ---- Printing: the lines and the title of the active tab ------------------------------
    std::optional<QList<QByteArray>> GetPrintoutLines() override;
    QString GetReportTitle() override;
    // The name a save dialog suggests for the active tab's text (no extension).
    QString SuggestedFileName();

    // ---- State the creator and the printing read ----------------------------------------
    const QByteArray &FiscalNo() const { return FFiscalNo; }
    bool IsFiscal() const { return FIsFiscal; }
    bool Loading() const { return FLoading; }
    TDailyReportFormatter &Formatter() { return *FDailyReportFormatter; }
    // The lines the periodic report tab shows (Windows-1250).
    QList<QByteArray> RangeReportLines() const;
    // The lines the "Pliki" tab shows (Windows-1250).
    QList<QByteArray> PrintoutLines() const;

    // ---- Controls ------------------------------------------------------------------------
    TRecordTable *PrintoutsSet;
    QTabWidget *MainControl;
    QWidget *DailyReportTab, *PeriodicalReportTab, *SearchReceiptTab;
    QTableView *JvDBGrid1;
    // The reports the device folder is owed, under the file list (hidden
    // when none is): the one selected has its cause shown in PrintoutsEdit.
    QWidget *OwedPanel;
    QListWidget *OwedList;
    QPlainTextEdit *PrintoutsEdit;
    QWidget *CardListPanel;
    QComboBox *DevicesCB;
    QPushButton *VerifyBT;
    QRadioButton *NoRangeGB, *DatesRangeRG;
    QLineEdit *FromNoEd, *ToNoEd;
    QDateEdit *FromDateEd, *ToDateEd;
    QPushButton *FiltrBT, *SaveReportBT;
    QPlainTextEdit *RangeReportMemo;
    QWidget *ViewTypePanel;
    QComboBox *ViewTypeCB;
    QTableWidget *ArticlesStringGrid;
    // The "Paragony i Faktury" tab: its criteria, the found documents and the
    // one shown (SearchPanel->SelectedDocument() is the document to verify).
    TSearchReceiptPanel *SearchPanel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The window that shows a read-out or an opened folder takes the keyboard.
    void takeKeys();

    // ---- Read-outs, one per source kind ---------------------------------------------------
    // OpenData's read-out proper, in the busy state.
    void readOut();
    // The list's selected row selected in the grid and its text in the pane.
    void showCurrentFile() noexcept;
    void OpenDataFromPrinter();
    void OpenDataFromCash();
    void OpenDataFromFiles();
    void CopyDataFromFiles();
    void ExtractDataFromFiles();
    void TransferDataFromPrinter(bool aInternal);
    void TransferDataFromPrinterCache();
    void TransferDataFromCash();
    // The register's download into the staging folder of aFolder, put in
    // place when it has ended, or with what came whole when it failed.
    void transferCashECopy(const QString &aFolder);
    // Where the register's exchange was, should it fail: the report it was
    // in (0: none to count), and whether a packet of that report came.
    struct CashFailurePoint
    {
        int reportNo = 0;
        bool begun = false;
        // The frames the register had begun to send (its counter) when the
        // exchange came to reportNo: a frame begun after it, spoilt or not,
        // was of that report.
        quint32 framesBefore = 0;
    };
    void downloadCashECopy(TStagedFolder &aStage, CashFailurePoint &aAt);
    void TransferDataFromCashCache();
    void OpenDataFromTaxiDevice();

    // ---- Reports owed (PrinoutsFormOwed.cpp) ------------------------------------------------
    // The device folder's owed state, the reports it holds whole and the top
    // of its media lists, read as a download into it begins; a download of
    // new data starts after the highest report held whole.
    void loadOwed(const QString &aFolder);
    // The range of a download of new data passes this report: owed (asked
    // for by its own number, or resting) or given up.
    bool rangePasses(int aReportNo) const;
    // The daily reports the folders hold whole (their hundreds subfolders), ascending.
    static QList<int> wholeReportsIn(const QStringList &aFolders);
    // The highest report the media lists name: those in aStage (this
    // download's) where there are, else those of aFolder; 0 when none.
    static int deviceTopIn(const QString &aFolder, const QString &aStage);
    // The owed reports (and why they did not come) the window tells of.
    void publishOwed(const TOwedReports &aOwed);
    // The list of owed reports under the file list, for the device folder an
    // electronic-copy download read into (what its list of owed reports and
    // its gaps against the media lists say); hidden for any other read-out.
    void showOwedReports();
    // The cause of the owed report selected, in the text pane.
    void showOwedReport(int aReportNo);
    // The highest report the device is known to hold (lists, folder).
    int owedReach() const;
    // A report stored whole by this download (no longer owed).
    void heldWhole(int aReportNo);
    // The owed reports this download asks for by number: all for a person,
    // those due for a tick; none but for a download of new data.
    QList<int> owedToAsk() const;
    // An owed report asked for in vain, and why.
    void owedFailed(int aReportNo, const QString &aWhy);
    // The automatic download's download stopped or failed at aReportNo (not
    // owed; aBegun: the device began to send it): the stop is counted, and
    // true when it passes the report over (then owed).
    bool passOverStop(int aReportNo, const QString &aWhy, bool aBegun);
    // The owed state the download leaves (worked out anew for a download of
    // new data), into the staging folder (or left out of it when nothing is
    // owed any more), before the commit, with what the user wrote into the
    // file meanwhile; a file that cannot be read is left as it is. True when
    // the commit changes the file.
    bool stageOwed(TStagedFolder &aStage);
    // Numbers the reckoning dropped as past aTop, what the device holds:
    // FOwedDropped, and the transmission log.
    void noteDropped(const QList<int> &aDropped, int aTop);
    // A download that failed (the caller leaves out one the user broke off;
    // nothing is kept after a failure of the disc) keeps every report that
    // came whole: a stop at aStopAt (the report the exchange was in; 0: none
    // to count) is counted (aWhy, aBegun as for passOverStop) and becomes
    // FReportNotFetched unless it passes the report over, the owed state is
    // worked out, and the staging folder put in place when it holds
    // anything new. A commit that fails is logged: the failure told is the
    // download's own.
    void keepAfterFailure(TStagedFolder &aStage, const std::exception &aFailure, int aStopAt, const QString &aWhy,
                          bool aBegun);
    // A download that did not come to its end and put nothing in place
    // (keepAfterFailure did not commit) stored nothing: its news and its
    // owed reports are those the folder had. One that put what came whole
    // in place keeps them.
    void dropUncommitted();
    // Why a report file that came cannot be stored as the whole report (empty
    // when it can): it ends inside its header, before its data or inside the
    // signature after them, or its header cannot be read. aHeader holds the
    // header when it could be read.
    static QString wholeReportProblem(const QString &aFile, TReportFileHeader &aHeader);
    // The box of a download that passed reports over (each with why it did
    // not come), and the one of owed reports asked for in vain
    // (FOwedMissing) for a read-out the user started (the automatic
    // download's status line and box name what is still owed).
    void owedBoxes(const QString &aDevice, const QStringList &aPassed, const QString &aFolder);
    static QString SourceName(TSourceTypes aSource);

    void CheckR58();
    void ReadFiscalNo();
    QByteArray ReadCashRegisterFiscalNo();
    QByteArray ReadTaxiFiscalNo();

    // ---- Helpers ---------------------------------------------------------------------------
    // The end of a fiscal-memory read-out that has come to its end: the
    // report texts, "range.txt" and "device.xml" written into the staging
    // folder, the folder put in place, the periodic report shown.
    void completeFMReadOut(TStagedFolder &aStage, const QString &aFolder);
    // The record files aNames of the fiscal-memory folder aFolder into the
    // report generator (set up from the folder's "device.xml"), one row per
    // daily report, its file named by aRowFile from the text's name; SaveAll
    // writes the report texts and "range.txt" into aTextFolder. Raises on a
    // record file that cannot be read or a text that cannot be written.
    void buildFMReports(const QString &aFolder, const QStringList &aNames, const QString &aTextFolder,
                        const std::function<QString(const QString &aText)> &aRowFile);
    // buildFMReports in its steps, for a read-out that hands its records to
    // the report generator as they come: beginFMReports sets the generator up
    // for the device a "device.xml" describes (setFMReportDevice: aInfo, or
    // none, which leaves nothing of an earlier device) and empties it; each
    // record in reading order, a daily report giving a row (and the daily
    // texts the generator can build by then, when the read-out began them
    // with BeginDailyTexts); then the range
    // header, the rows listed and the texts written into aTextFolder (each
    // daily report text through aSink when given).
    struct FMReportRows
    {
        qint32 lowest = 65535, highest = 0;
        QList<TPrintoutRow> rows;
    };
    void beginFMReports(const TDeviceInfo *aInfo);
    void setFMReportDevice(const TDeviceInfo *aInfo);
    void addFMReportRecord(RFMRecord &aRecord, FMReportRows &aRows,
                           const std::function<QString(const QString &aText)> &aRowFile);
    void endFMReports(const FMReportRows &aRows, const QString &aTextFolder,
                      const std::function<void(const QString &aFile, const QByteArray &aText)> &aSink = {});
    // What a read-out listed goes again, and its new-data flag with it (when
    // given), unless its files were put in place.
    struct RowsUntilCommitted
    {
        TRecordTable *list;
        int from;
        const bool &committed;
        bool *newData = nullptr;
        ~RowsUntilCommitted()
        {
            if (!committed) {
                list->truncate(from);
                if (newData)
                    *newData = false;
            }
        }
    };
    void reportStatus(const QByteArray &aMessage);
    // The window of the automatic download's tick: never shown, it leaves the
    // status line to the tick (FLinkStatus, FUpdateStatus).
    bool ofAutoDownload() const;
    void fillMediaList();
    // What an electronic-copy device folder holds, listed as a download of it
    // lists it (its media from "idhist.txt", every stored daily report file).
    void listStoredECopy(const QString &aFolder);
    void clearFileList();
    bool fullDataView() const;
    // The window's own folder for the reports it builds without a read-out.
    QString scratchFolder();
    // A stored periodic report into its tab. A long report (a year of daily
    // reports is 100 000 lines) is laid into the view when the tab is first
    // shown or its lines are asked for, not while the window opens.
    void loadRangeReport(const QString &aFileName);
    void setRangeReportLines(const QList<QByteArray> &aLines);
    void showPendingRangeReport() const;
    void showRangeReportFile(const QString &aFileName) const;
    void PrintoutsSourceDataChange();
    void PrintoutsSetAfterScroll();
    void RangeReportMemoChange();
    // Warning lines for media that hold part of the range (by numbers or by dates).
    void CheckOtherCards(bool aByDate, qint64 aFrom, qint64 aTo, QList<QByteArray> &aWarnings) const;
    void buildUi();
    // The sales summary of a searched dump file into the periodic report memo.
    void showSearchSummary(const SearchTotals &aTotals);

    bool FLoading = false;
    bool FECopy = false;
    bool FClearData = true;
    QByteArray FFiscalNo;
    bool FIsFiscal = false;
    bool FIsClosed = false;
    QByteArray FDeviceName;
    bool FNewCalcTax = false;
    int FDailyReportVersion = 0;
    QString FSaveFilePath;
    bool FDumpFile = false;
    bool FFirstTaxRate = true;
    QString FReceiptRangeCaption;
    bool FPrinting = false;
    std::unique_ptr<TDailyReportFormatter> FDailyReportFormatter;
    std::unique_ptr<TIDFileReader> FIDFileReader;
    QList<QByteArray> FPrintoutLines;
    std::unique_ptr<QTemporaryDir> FScratch;
    // The scratch texts are rebuilt whenever needed: written plainly, no sync per file.
    std::unique_ptr<WholeFile::PlainWriteFolder> FScratchPlainWrites;
    // The periodic report's file, read into RangeReportMemo when its tab is first shown.
    mutable std::optional<QString> FPendingRangeReport;
    WindowPlacement *FPlacement = nullptr;
    bool FShown = false;
    TOwedReports FOwedAtStart, FOwed;
    bool FOwedCommitted = false; // the owed state went in with the download's files
    QList<int> FOwedAsked;       // the owed reports this download asked for by number
    QList<int> FOwedHeld;        // the reports the folder holds whole, with those this download stored
    int FOwedDeviceTop = 0;      // the top of the device's media lists
    TOwedReports FShownOwed;     // what OwedList lists
    QString FShownOwedFolder;    // the folder whose list OwedList shows
    TStoredReports FStored;      // the last scan of a device folder in this read-out (storedReports)
    bool FKeepStored = false;    // a read-out runs: FStored serves it

    friend struct PrinoutsFormTestAccess; // window tests set up an electronic-copy window
};

// The largest daily report number.
inline constexpr qint32 MaxDailyReportNo = 2143;

// The number of the last daily report whose record file the stored
// fiscal-memory folder aFolder holds; 0 when it holds none (or no folder).
// A fiscal memory only grows: a read-out of all of it that ends before this
// report was cut short.
qint32 LastStoredDailyReport(const QString &aFolder);

// The names of the daily report files of a stored electronic copy:
// "????.txt", and "????.bz" as a printer in fiscal mode keeps them.
QStringList ECopyReportFileMasks();
