#pragma once
// The report generator: turns fiscal-memory records into printout-like texts
// at the device's line width: the daily reports with the small printouts
// between them (tax-rate and currency changes, resets, medium closings, end
// of fiscal mode), the periodic report over a range of reports with its sales
// summary per currency period, the single daily report files and the
// receipt-based sales summary of a search.
//
// The printouts window configures the public fields, calls Init, feeds every
// record (AddTaxChange first for a tax-rate change, then Add), stores the
// requested range with AddHeader, sets ReportFileName and asks for the texts
// (SaveAll after a read-out, PeriodicalReport when the user filters).
//
// Lines are code page 1250 bytes, so widths count characters. Saved files are
// Windows-1250 with CR LF after every line and no byte-order mark, written
// whole (QSaveFile). Amounts are exact (Currency); an unreadable amount or
// report number raises EConvertError, a file that cannot be written raises
// EFileError naming it. One thread; not shared between windows.

#include "foundation/Common.h"
#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "printer/FMRecord.h"
#include "records/FiscalRecord.h"
#include "records/ReportLines.h"
#include "records/Summary.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace WholeFile {
class Writer;
}

// One currency change printed inside a daily report file.
struct CurrencyInfo
{
    QByteArray Name;
    TDateTime Date = 0;
};

class TDailyReportFormatter
{
public:
    TDailyReportFormatter();
    ~TDailyReportFormatter();
    TDailyReportFormatter(const TDailyReportFormatter &) = delete;
    TDailyReportFormatter &operator=(const TDailyReportFormatter &) = delete;

    // ---- Configuration, set before the texts are built ----
    qint32 LineLen = 0;          // output line width in characters
    QByteArray NIP;              // tax payer number in report headers
    QByteArray FiscalNo;         // device unique number, printed at the end
    bool AddTotals = false;      // daily reports carry the "NARASTAJĄCO" block
    bool AddInvoice = false;     // daily reports carry invoice sales and count
    bool TaxiVersion = false;    // taximeter: flat-rate letters, several passes
    bool PharmacyVersion = false;
    bool TicketVersion = false;
    bool IsFiscal = false;       // report 1 starts with "FISKALIZACJA"
    bool IsClosed = false;       // the fiscal mode has ended
    bool NewTaxCalc = false;     // tax computed from the gross amount
    bool ResetFullDateFormat = false; // reset printouts show the time too
    TDateTime FiscalStartDate = 0;    // 0 = not set
    TDateTime FiscalEndDate = 0;      // 0 = not set
    bool SkipInvoiceIfEmpty = false;
    qint32 DailyReportVersion = 0;    // 0..3: layout generation of the daily report
    // Date printed in the periodic report header; 0 means today.
    TDateTime PrintDate = 0;

    // File the periodic report is saved to; must be set before PeriodicalReport or SaveAll.
    QString ReportFileName;

    // ---- Items ----
    // Empties the record list, the output and the pending state; keeps the configuration.
    void Init();
    // Appends a copy of the record (counting RAM resets).
    void Add(const RFMRecord &aRecord);
    // The requested range as the user gave it, printed in the periodic report header.
    void AddHeader(const QByteArray &aRangeFrom, const QByteArray &aRangeTo, bool aNumbers);
    void FormatHeader(const QByteArray &aRangeFrom, const QByteArray &aRangeTo, bool aNumbers, TDateTime aDateFrom,
                      TDateTime aDateTo, qint32 aNrFrom, qint32 aNrTo);
    // Updates the per-letter statistics inside a tax-rate change record before it is added.
    void AddTaxChange(RFMRecord &aRecord);

    // ---- Line primitives (aBuffered: to the held-back lines) ----
    void AddUnderline(bool aBuffered = false);
    void AddCenterLine(const QByteArray &aLine, bool aBuffered = false);
    void AddValueLine(const QByteArray &aDescription, Currency aValue, bool aBuffered = false);
    void AddValueLine(const QByteArray &aDescription, const QByteArray &aValue, bool aBuffered = false);
    void CopyBufferedLines();

    // ---- Amounts and rate texts ----
    // Splits a letter's gross sale into tax and net at aTaxRate percent.
    void SplitMoney(Currency aTotal, Currency aTaxRate, Currency &aTax, Currency &aTaxValue, qint32 aTaxType) const;
    static bool IsTaxUnused(const QByteArray &aText);
    static bool IsTaxFlat(const QByteArray &aText);
    static bool IsTaxFree(const QByteArray &aText);
    static bool IsTaxZero(const QByteArray &aText);
    static bool IsValueEmpty(const QByteArray &aText);
    QByteArray ParseTaxRate(const QByteArray &aTax, bool aToText, qint32 aTaxType) const;
    QByteArray ParseTextTaxDesc1(const QByteArray &aRate, const QByteArray &aLetter, bool aInvoice,
                                 qint32 aTaxType) const;
    QByteArray ParseTextTaxDesc2(const QByteArray &aRate, const QByteArray &aLetter, qint32 aTaxType) const;
    static QByteArray ParseTextTaxDesc3(TTaxState aState, const QByteArray &aLetter);
    QByteArray ParseTextTaxDesc4(const QByteArray &aTaxName, bool aInvoice, qint32 aTaxType) const;
    QByteArray SaleDescription(const QByteArray &aPrefix, const QByteArray &aName, bool aInvoice,
                               qint32 aTaxType) const;
    QByteArray GetPTUShortName(char aLetter, qint32 aTaxType) const;
    static QByteArray BuildLetersList(qint32 aSign, const QByteArray &aSuffix);

    // ---- Statistics ----
    static QByteArray GetPTUStat(const RFMRecord &aRecord, char aPTU, bool aTaxi);
    static void SetPTUStat(RFMRecord &aRecord, char aLetter, const QByteArray &aValue);
    static TTaxState SetTaxStat(const QByteArray &aTax, const QByteArray &aPrevTax, TTaxState aPrevState);
    static QByteArray SetTaxStat(const QByteArray &aTax, const QByteArray &aPrevTax);

    // ---- Daily report texts ----
    void AddDailyReportBody(const RFMRecord &aReport, bool aPrintTaxRates, const QByteArray &aCurrencyName,
                            const QList<CurrencyInfo> *CurrencyList = nullptr);
    void FlushLastDailyReport();
    void AddTaxRateBody(const RFMRecord &aRecord);
    void AddCurrencyChangeBody(const RFMRecord &aRecord);
    // The receipt-based sales summary of a search, lines joined with CR LF.
    QByteArray FastTaxReport(Currency aTotalSale, Currency aTotalTax, const VRArray<Currency> &aTaxRate,
                             const VRArray<Currency> &aSale, qint32 aFirstReceiptNo, TDateTime aFirstReceiptDate,
                             qint32 aLastReceiptNo, TDateTime aLastReceiptDate);

    // ---- Event printouts ----
    void AddResetReportBody(const RFMRecord &aReport);
    void AddMediumClosingHeading(const RFMRecord &aReport);
    void AddCloseCardBody(const RFMRecord &aReport);
    void AddCloseCard2013Body(const RFMRecord &aReport);
    void AddCloseCard2014Body(const RFMRecord &aReport);
    void AddCloseFMBody(const RFMRecord &aReport);

    // ---- Periodic report and report files ----
    // The periodic report over [aFrom, aTo] (report numbers when aNumbers, else
    // dates in the regional short date format; both empty: everything), saved
    // to ReportFileName. aFullData false keeps only the sales summary. A long
    // report is written to its file in parts of ReportPartBytes as it grows
    // (the file takes its place whole at the end; a failure leaves the earlier
    // one), so Lines() then holds its last part only.
    static constexpr qsizetype ReportPartBytes = 1 << 20;
    // Where SaveAll's daily report files go: when empty each is written at
    // once (a file that cannot be written raises EFileError); a read-out hands
    // them to its staging folder's writer, which writes them while the next
    // ones are built.
    std::function<void(const QString &aFileName, const QByteArray &aText)> DailyFileSink;
    void PeriodicalReport(bool aNumbers, const QByteArray &aFrom, const QByteArray &aTo, bool aFullData);
    // The periodic report over everything, then one "%4.4d.txt" per daily report
    // into aDirName (which ends with '/').
    void SaveAll(const QString &aDirName, bool aFullData);
    void SaveAllItems();
    // The daily report files built while the records still come (a read-out):
    // from BeginDailyTexts on, AdvanceDailyTexts (after each Add) builds every
    // daily report text a later record shows final and hands it to aSink; a
    // SaveAll into the same folder then builds only the rest, the periodic
    // report first as ever. The files are those SaveAll alone would write: a
    // configuration changed since BeginDailyTexts (other than IsClosed, which
    // only the last record's text heeds) has SaveAll build them all again.
    // Init and DropDailyTexts drop what was begun.
    void BeginDailyTexts(const QString &aDirName,
                         std::function<void(const QString &aFileName, const QByteArray &aText)> aSink);
    void AdvanceDailyTexts();
    void DropDailyTexts();
    void AddSummaryReportBody(TDateTime aFromDate, TDateTime aToDate, qint32 aFromNo, qint32 aToNo);

    // ---- State, for the caller and for tests ----
    QList<QByteArray> Lines() const { return FLines.toList(); }
    QList<QByteArray> BufferedLines() const { return FBufferedLines.toList(); }
    qsizetype LineCount() const { return FLines.size(); }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    qint32 ClearCount() const { return FClearCount; }
    qint32 LinesCount() const { return FLinesCount; }
    const std::vector<std::unique_ptr<TSummary>> &Summaries() const { return FSummaries; }

    // A daily report record for the periodic report and the report files (kinds 2, 15-20, 25, 26).
    static bool IsDailyReportRecord(TFMRecordType aType);

private:
    // -1 before the range, 0 inside, 1 after (the bounds are read when first needed).
    struct Range;
    // What the daily texts are built from besides the items (IsClosed aside).
    using TextConfig = std::tuple<qint32, QByteArray, QByteArray, bool, bool, bool, bool, bool, bool, bool, bool,
                                  TDateTime, TDateTime, bool, qint32>;
    TextConfig textConfig() const
    {
        return TextConfig(LineLen, NIP, FiscalNo, AddTotals, AddInvoice, TaxiVersion, PharmacyVersion,
                               TicketVersion, IsFiscal, NewTaxCalc, ResetFullDateFormat, FiscalStartDate,
                               FiscalEndDate, SkipInvoiceIfEmpty, DailyReportVersion);
    }
    // The lines being built and what the line primitives remember of them.
    struct LineState
    {
        TReportLines lines, buffered;
        bool underlined = false, bufferedUnderlined = false, firstRates = true, reportWaiting = false;
        qint32 linesCount = 0;
        QByteArray lastCRC;
    };
    void swapLineState(LineState &aState);
    // The pass over the items that writes the daily report files; one begun
    // by BeginDailyTexts keeps its lines apart from the periodic report's.
    struct DailyTexts
    {
        QString dir;
        std::function<void(const QString &, const QByteArray &)> sink;
        TextConfig config;
        qsizetype next = 0;              // the first item not yet gone through
        qint32 no = 0;                   // the daily report whose text is open
        bool open = false;               // a text is open (saved at its footer, or not yet for report 0)
        qsizetype lastDailyReport = -1;
        bool closeFMBodyAdded = false;
        QList<CurrencyInfo> currencies;
        LineState held;                  // the pass's lines between two advances
    };
    void runDailyTexts(DailyTexts &aPass, qsizetype aEnd);
    void closeDailyText(DailyTexts &aPass);
    std::unique_ptr<DailyTexts> FDailyTexts;
    int CompareRecord(const TFiscalRecord &aRecord, Range &aRange) const;
    void AddLine(QByteArrayView aLine, bool aBuffered);
    // Descriptions of a letter's lines, built once (see DailyReportBodies.cpp).
    enum class LetterText { Sale, InvoiceSale, FreeSale, FreeInvoiceSale, TaxLine, Tax, InvoiceTax, Count };
    QByteArray SaleLineDescription(const QByteArray &aRate, char aLetter, bool aInvoice, qint32 aTaxType);
    QByteArray TaxLineDescription(char aLetter, qint32 aTaxType);
    QByteArray LetterDescription(LetterText aKind, char aLetter);
    std::array<std::array<QByteArray, VRArray<int>::Count>, size_t(LetterText::Count)> FLetterTexts;
    void AddValueLine(const QByteArray &aDescription, QByteArrayView aValue, bool aBuffered);
    void SaveLines(const QString &aFileName) const;
    void saveDailyFile(const QString &aFileName,
                       const std::function<void(const QString &, const QByteArray &)> &aSink) const;
    // The periodic report in parts: a part written, the report saved whole.
    void writeReportPart();
    void saveReport();
    std::unique_ptr<WholeFile::Writer> FReportOut;
    void SummaryTaxiTotals(const TSummary &S);

    bool FUnderlined = false;
    QByteArray FUnderline; // the separator line at LineLen
    // The last held-back line is a separator: moving the held-back lines
    // into the output carries that over, so no separator follows another.
    bool FBufferedUnderlined = false;
    TReportLines FLines;
    TReportLines FBufferedLines;
    std::vector<TFiscalRecord> FItems;
    std::vector<std::unique_ptr<TSummary>> FSummaries;
    bool FFirstRates = false;
    qint32 FLinesCount = 0;
    bool FReportWaiting = false;
    QByteArray FLastCRC;
    QString FDirName;
    QByteArray FRangeFrom;
    QByteArray FRangeTo;
    bool FNuberRange = false;
    TDateTime FDateFrom = 0;
    TDateTime FDateTo = 0;
    qint32 FNrFrom = 0;
    qint32 FNrTo = 0;
    qint32 FClearCount = 0;
};
