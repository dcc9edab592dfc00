#pragma once
// The read-out file header: the block of labelled lines at the top of every
// electronic-copy file a device hands over (a daily report file, a card
// reader's file; not the cache file). It names the file and the device and
// gives the ranges of printouts, receipts, invoices and resets the file holds
// and where its parts lie. The system only reads it.

#include "foundation/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct TReportFileHeader
{
    qint32 ReportNo = 0;                 // "Nr raportu:"
    TDateTime ReportDate = 0;            // "Data raportu:"
    TDateTime FirstPrintoutDate = 0;     // "Data wydruku od:"
    TDateTime LastPrintoutDate = 0;      // "Data wydruku do:"
    qint32 FirstPrintout = 0;            // "Nr wydruku od:"
    qint32 LastPrintout = 0;             // "Nr wydruku do:"
    qint32 FirstReceipt = 0;             // "Nr paragonu od:"
    qint32 LastReceipt = 0;              // "Nr paragonu do:"
    qint32 FirstReset = 0;               // "Nr zerowania od:"
    qint32 LastReset = 0;                // "Nr zerowania do:"
    TDateTime FirstReceiptDate = 0;      // "Data paragonu od:"
    TDateTime LastReceiptDate = 0;       // "Data paragonu do:"
    QString Version;                     // "Wersja pliku:"
    TDateTime FirstInvoiceDate = 0;      // "Data faktury od:"
    TDateTime LastInvoiceDate = 0;       // "Data faktury do:"
    qint32 FirstInvoiceNo = 0;           // "Nr faktury od:"
    qint32 LastInvoiceNo = 0;            // "Nr faktury do:"
    qint32 DataSize = 0;                 // "Rozmiar Danych Wydruku:"
    QString FileName;                    // "Plik:"
    QString FileType;                    // "Zawartość pliku:"
    QString DeviceType;                  // "Typ urządzenia:"
    qint32 LineLen = 0;                  // "Rozmiar linii:"
    QString Device;                      // "Urządzenie:"
    QString UniqueNo;                    // "Nr unikatowy:"
    QString ECopyVersion;                // "Wersja Kopii E:"
    QString ECopyDataHolder;             // "Nośnik Kopii E:"
    TDateTime FileCreateDate = 0;        // "Plik utworzono:"
    qint32 FileHeaderSize = 0;           // "Rozmiar Nagłówka Pliku:"
    qint32 LabelDataSize = 0;            // "Rozmiar etykiet danych:"
    qint32 PrintoutDataPos = 0;          // "Offset Danych Wydruku:"
    qint32 TableOfContentsPos = 0;       // "Offset Spisu Treści:"
    qint32 TableOfContentsSize = 0;      // "Rozmiar Spisu Treści:"
    QString SignN;                       // "Podpis N:"
    QString SignNP;                      // "Podpis NP:"
    qint32 TotalDataSize = 0;            // "Rozmiar Całkowity Danych Wydruku:" (optional; DataSize when absent)

    bool operator==(const TReportFileHeader &) const = default;
};

// Reads the header at the top of aFileName. True when the whole header was
// read; aHeader is then filled and nothing else. On any error (file unreadable,
// a label missing or out of order, a number that is not one, the file ending
// early) aHeader is left exactly as it was, the error's message is shown in a
// box unless aSilent, and the result is false.
bool ReadHeaderFromFile(const QString &aFileName, TReportFileHeader &aHeader, bool aSilent);
// The same over the lines of aFileName already read (nextLine gives an empty
// line at the end); for a caller that reads the file once for more than its header.
bool ReadHeaderFromText(const QString &aFileName, const std::function<QByteArray()> &nextLine, TReportFileHeader &aHeader,
                        bool aSilent);

// True when aFileName, whose header aHeader was read from it, ends before the
// printout data the header announces: the device ended the file early.
bool EndsBeforeItsData(const QString &aFileName, const TReportFileHeader &aHeader);
// What a file holds after the printout data its header announces (from
// PrintoutDataPos + TotalDataSize to its end). A device writes one signature
// line there, "Podpis: " and 32 hex digits (what a verification reads after
// the first ':'), or nothing; it may pad the file with bytes 00h or FFh.
enum class TDataTail {
    Nothing,      // the file ends with its data (or cannot be read, or says nothing of its sizes)
    Signature,    // one line of at most SignatureLineMax bytes, ended by CR, LF or CR LF, or
                  // unended with a whole signature's text; only padding and line ends after it
    Padding,      // only padding bytes
    CutSignature, // a line the file ends in before its signature's text is whole
    TooLong,      // more than one signature line and padding: the file goes on past its end
};
// How far after the data a verification looks for the signature line.
inline constexpr int SignatureLineMax = 100;
TDataTail DataTailOf(const QString &aFileName, const TReportFileHeader &aHeader);
// The same over the bytes after the data.
TDataTail DataTailKind(const QByteArray &aTail);
// True when aFileName ends inside the signature line after its printout data
// (DataTailOf gives CutSignature): the device ended the file early. A file
// that ends right with its data, with a signature whose text is whole (its
// line end or not), or with padding, is whole: false, as for one that cannot
// be read.
bool EndsInsideSignature(const QString &aFileName, const TReportFileHeader &aHeader);
// True when aFileName holds more after its printout data than one signature
// line and padding (DataTailOf gives TooLong): more than its header
// announces, so not the device's file as it wrote it (packets of another
// file or taken twice). Refused like a file cut short.
bool GoesOnPastItsSignature(const QString &aFileName, const TReportFileHeader &aHeader);
// The size of the whole file the header announces: its printout data's
// position plus the data's size.
qint64 AnnouncedFileSize(const TReportFileHeader &aHeader);

// What ReadHeaderFromFile (silent), EndsInsideHeader, EndsBeforeItsData,
// EndsInsideSignature and GoesOnPastItsSignature say of one file, read
// through one opening of it: a device folder of thousands of stored reports
// is looked through so at every download of new data.
struct ReportFileEnd
{
    qint64 size = -1;                    // -1: the file could not be opened
    bool headerRead = false;             // the header was read whole (into aHeader)
    bool endsInsideHeader = false;       // only when it was not
    bool endsBeforeItsData = false;      // only when it was
    bool endsInsideSignature = false;    // only when it was
    bool goesOnPastItsSignature = false; // only when it was
};
// aHeader is filled as by ReadHeaderFromFile and left as it was when the
// header cannot be read; no box is shown.
ReportFileEnd ReadReportFile(const QString &aFileName, TReportFileHeader &aHeader);
// True when aFileName begins as a read-out header does (its first line holds
// "Plik:") and ends before the header does: the file was cut inside its
// header. False for a whole header, for a file that is no read-out file, for
// one whose header goes wrong before its end, and for one that cannot be read.
bool EndsInsideHeader(const QString &aFileName);

namespace ReportFileHeaderReader {
// The reading itself, over any source of lines (nextLine gives an empty line at
// the end). Fields are written into aHeader as they are read; raises
// EWrongFileFormat on a missing label and EConvertError on a bad number. The
// electronic-copy loader uses the fields read before an error.
void read(const std::function<QByteArray()> &nextLine, TReportFileHeader &aHeader);
} // namespace ReportFileHeaderReader
