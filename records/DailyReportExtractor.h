#pragma once
// The electronic-copy reader. Loads the text files a device keeps of what it
// printed (one printed line per text line, with an 8-character attribute field
// in front from e-copy version 1.00.400 on and always in "cache.txt"), reads
// the last daily report of a file back into a fiscal-memory record, and
// searches a file for receipts, invoices, pharmacy documents and tickets.
//
// Lines are Windows-1250 bytes with the marker bytes of ECopyMarkers.h. The
// filter never adds or removes a line: line i of any filtered view is line i
// of the file, so a line number found by the search indexes every view.
//
// One extractor serves one action of a window and caches the lines of the last
// file it loaded. GUI thread only; two searches on one extractor must not
// overlap. Errors are exceptions: file errors (EFileError), a header without a
// readable e-copy version (EVersionConversionError, its message naming the
// file), unreadable marked lines (the readers' conversion errors), "Błędny
// format pliku" for a file without a daily report.

#include "foundation/Currency.h"
#include "foundation/DateTime.h"
#include "printer/FMRecord.h"
#include "records/RcpData.h"
#include "records/Receipt.h"
#include "records/SearchRec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

struct TReportFileHeader;

// The bytes from 0x80 up a line holds (the marker bytes and the letters
// outside ASCII), gathered in one pass over the line, so that a test for a
// marker or for a text with such a letter costs a bit test.
struct HighBytes
{
    quint64 bits[2] = {0, 0};

    static HighBytes of(const QByteArray &aLine);
    // Whether byte c (0x80 or above; false for any other) occurs in the line.
    bool has(char c) const
    {
        const unsigned b = uchar(c);
        return b >= 0x80 && ((bits[(b - 0x80) >> 6] >> (b & 63)) & 1) != 0;
    }
    // Whether every byte of o occurs here too.
    bool hasAll(const HighBytes &o) const
    {
        return (o.bits[0] & ~bits[0]) == 0 && (o.bits[1] & ~bits[1]) == 0;
    }
};

// Where a text's line ends (CR, LF) and its bytes from 0x80 up stand, one
// bit a byte, found in one pass over the text.
struct TextBits
{
    std::vector<quint64> ends, high;
    qsizetype endCount = 0; // the bits set in ends

    void of(const QByteArray &aText);
    // The lines of aText as TextFileReader::splitLineViews cuts them.
    void splitLines(const QByteArray &aText, QList<QByteArray> &aLines) const;
    // The high bytes of aText[aFrom, aFrom + aLength) (aText as given to of).
    HighBytes highBytes(const char *aText, qsizetype aFrom, qsizetype aLength) const;
};

// Hands the side records of a parsed daily report (tax-rate change, currency
// change, resets, end of fiscal mode) to the extractor's owner. May be empty.
using TAddRecord = std::function<void(const RFMRecord &aRecord)>;

class TDailyReportExtractor
{
public:
    explicit TDailyReportExtractor(TAddRecord aAddRecord = {});

    // ---- Loading -------------------------------------------------------------

    // The filtered lines of a file (attribute fields removed, markers and
    // e-copy-only lines kept), cached: the same name (exact comparison) gives
    // the cached list without reading the file again. The list stays owned by
    // the extractor and valid until LoadFile is called with another name.
    // When loading fails nothing stays cached.
    const QList<QByteArray> &LoadFile(const QString &aFileName);

    // The lines of an e-copy file, one per line of the file. When the file
    // carries attribute fields each line loses its field and keeps at most as
    // many characters as the file's first line has; aWithMarkers blanks the
    // markers (ClearMarkers); aWithOnCopyOnly leaves the lines whose field is
    // "42000000" or "40000000" whole, field included, so the caller can hide
    // them. Files of older versions come back as read.
    static QList<QByteArray> FilterECopyFile(const QString &aFileName, bool aWithMarkers, bool aWithOnCopyOnly);

    // 1-based position of aDesc in aLine, 0 when absent (aFromPos is not used).
    static qint32 StrContain(const QByteArray &aDesc, const QByteArray &aLine, qint32 aFromPos = 2);
    // 0, -1 or -2: where a taximeter's registration label ("NR REJESTR") stands
    // above line i, so that a printout's text starts there.
    static int GetTaxiLabelOffset(const QList<QByteArray> &aLines, int i);

    // ReadHeaderFromFile (silent) for the document search, which reads each
    // file once: the file's text stays held for ExtractReceipt on the same name.
    bool ReadSearchHeader(const QString &aFileName, TReportFileHeader &aHeader);
    // The lines the search walks: as LoadFile gives them, but pointing into
    // the text the extractor holds (no copy of a line). Valid until the
    // extractor reads another file or goes; copy a line's bytes to keep it.
    // Held for the same name until then; when loading fails nothing stays held.
    const QList<QByteArray> &SearchLines(const QString &aFileName);
    // Lets go of the file held for the search, so that the next search call
    // reads its file again, name as before or not; the buffers are kept for
    // the next file of an extractor that searches file after file.
    void ReleaseSearchFile();
    // The high bytes of each line SearchLines gave, in its order.
    const std::vector<HighBytes> &SearchMarks() const { return FSearchMarks; }

    // ---- Daily reports ---------------------------------------------------------

    // The printed text of the file's last daily report, from its header line to
    // its time line, each line followed by CR LF.
    QByteArray ParseDailyReportText(const QString &aFileName);
    // The file's last daily report read back into a record (kind
    // fmrtNewDailyReport). The side records go to the record sink in the order:
    // tax-rate change (or, for the first file of a read-out, the report's own
    // rates), currency change, resets, end of fiscal mode. Raises "Błędny
    // format pliku" when the file holds no report or its rates or sales cannot be read.
    RFMRecord Parse(const QString &aFileName, bool aFirstFile);
    // The device's unique number from the last footer, or empty.
    QByteArray ExtractSerialNumber(const QString &aFileName);
    // The hash printed under the last printout, or empty.
    QByteArray ExtractDailyHashNumber(const QString &aFileName);
    // The tax payer number of the last report's header line.
    QByteArray ExtractNIP(const QString &aFileName);
    // The printout line width, as LocateDailyReport finds it.
    qint32 GetPrintoutLen(const QString &aFileName);

    // The line after the last report marker, or -1 (also for a file of fewer
    // than 10 lines). Sets the line width from the file's last lines.
    int LocateDailyReport(const QList<QByteArray> &aLines);
    // The first line of a tax-rate change table in the file, or -1.
    static int FindTaxRateChange(const QList<QByteArray> &aLines);
    // Reads a tax-rate table from aIndex up to its closing "~" line (aIndex is
    // left there). False when a line does not read; the rates read so far stay.
    bool ParseTaxRates(const QList<QByteArray> &aLines, int &aIndex, RFMRecord &aRecord, bool aFirstReport);
    // Reads the sales section and the cumulative section; aIndex is left on the
    // line after the first "~" line. False when the sections do not read.
    static bool ParseSale(const QList<QByteArray> &aLines, int &aIndex, RFMRecord &aRecord);
    // A reset block at aIndex, handed to the record sink; aIndex moves past it.
    void ParseRamReset(const QList<QByteArray> &aLines, int &aIndex);
    static void ParseCurrencyChange(const QByteArray &aLine, RFMRecord &aRFMRecord);

    // 0, or 1 when the last parsed report carries its first and last sale.
    qint32 DailyReportVersion = 0;
    qint32 LineLen() const { return FLineLen; }

    // ---- Document search ---------------------------------------------------------

    // Walks the lines of one file and reads every document it enters into
    // aReceipt. A document that ends (its printout check line after its
    // unique-number line) and meets every criterion of aSearchRec is reported:
    // aAddRcpData for each matching line (or once with its first line), then
    // aAddRcpSummary with aReceipt, which is cleared after the call. aLines,
    // when given, receives the lines of every document entered. In one-document
    // mode the walk stops at the end of the document whose printout or
    // document number matched and leaves it in aReceipt. True when a document
    // was reported or the one-document mode stopped at its document.
    bool ExtractReceipt(const TSearchRec &aSearchRec, const QString &aFileName, QList<QByteArray> *aLines,
                        TReceipt &aReceipt, const TAddRcpData &aAddRcpData, const TAddRcpSummary &aAddRcpSummary);

    // Whether the receipt handed to aAddRcpSummary holds the whole document
    // (the default) or only its sums: the tax amounts, sales and rates per
    // letter, Total and TotalTax (the found rows, the damaged lines that
    // fail and the criteria stay the same). Without the rest the items are
    // not kept, nor their names decoded; the unique number, signature and
    // tax payer id stay empty unless a criterion needs them. Not in
    // one-document mode, nor when the document's lines are asked for.
    void SetSummaryOnly(bool aOn) { FSummaryOnly = aOn; }

    // The printed lines of a found document (from FirstLine, a taximeter label
    // above it included, to two lines above its unique-number line), each
    // followed by CR LF; empty when the range holds no unique-number line.
    QByteArray ExtractReceiptText(const QString &aFileName, int aFirstLine, int aLastLine);

    // ---- Line readers of the search ------------------------------------------------

    // The tax letter (or exempt mark "ZW. ") of an invoice item: the word that
    // ends three characters before the item value marker at aPos (1-based).
    static QByteArray ExtractInvoicePTU(const QByteArray &aLine, int aPos);
    // The amount written right before the marker at aPos (1-based); 0 without a blank before it.
    static Currency ExtractInvoiceTotal(const QByteArray &aLine, int aPos);
    // Spreads a whole-document discount (or surcharge) over the items in
    // proportion to their values, the cents left over one by one to items above
    // 0. Nothing happens when the items add up to 0; cents that no item can
    // take are left undistributed.
    static void ApplyReceiptDiscount(TReceipt &aReceipt, Currency aDiscount);
    // The first run of ten digits of a line, hyphens allowed between them.
    static bool ContainsTaxPayerId(const QByteArray &aLine, QByteArray *aId);
    // A per-letter tax summary line into the document's per-letter fields.
    static void ExtractPTUSaleData(const QByteArray &aLine, TReceipt &aReceipt);
    // Item values: of a receipt (and any other kind), of an invoice, of a ticket.
    static Currency ExtractReceiptItemTotal(const QList<QByteArray> &aLines, int k);
    static Currency ExtractInvoiceItemTotal(const QList<QByteArray> &aLines, int k, bool aScan);
    static Currency ExtractTicketItemTotal(const QList<QByteArray> &aLines, int k, bool aScan);

    // Windows-1250 text upper-cased (Polish letters included).
    static QByteArray UpperCase(const QByteArray &aLine);

private:
    void AddRecord(const RFMRecord &aRecord) const;
    int locateReportStart(const QList<QByteArray> &lines, int r) const;

    QString FFileNameLoaded;
    TAddRecord FAddRecord;
    qint32 FLineLen = 0;
    QList<QByteArray> FLines;

    // The file the search reads, read once: its text, the lines the search
    // walks (pointing into the text) and their high bytes.
    void readSearchText(const QString &aFileName);
    QString FSearchFileName;
    QByteArray FSearchText;
    bool FSearchConverted = false; // the text had a byte-order mark
    QString FSearchVersion;        // the e-copy version of its header, when read in full
    bool FSearchVersionKnown = false;
    // Whether the lines of a file of e-copy version FFieldsVersion carry
    // attribute fields, as last told (a property of the version alone).
    QString FFieldsVersion;
    bool FFieldsVersionCarries = false;
    bool FFieldsVersionKnown = false;
    QList<QByteArray> FSearchLines;
    std::vector<HighBytes> FSearchMarks;
    TextBits FSearchBits;
    bool FSearchLinesReady = false;
    bool FSummaryOnly = false;
};
