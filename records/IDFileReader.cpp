/*
 * Reads a text file that lists fiscal-memory media: an optional header block, then one block per
 * medium, each block signed. Loader reads the file line by line. Between BeginChecking and
 * EndChecking it gathers the lines read, and Check compares their MD5 digest with the block's NP
 * signature, so the signature lines themselves must be read after EndChecking. LoadFromFile fills
 * a copy of the reader and ends the list with an "open medium" entry. That entry spans from the
 * last closed medium to the end of the calendar, and the copy replaces this reader only on
 * success.
 */
#include "records/IDFileReader.h"

#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/Version.h"
#include "records/TextFileReader.h"
#include "records/WrongFileFormat.h"

#include <QCryptographicHash>

namespace {

QByteArray cp(const char16_t *text)
{
    // Labels are written in UTF-16 and turned into CP1250 bytes, so they can be searched for in
    // the raw bytes of a file line.
    return toCp1250(QString::fromUtf16(text));
}

// The smallest and the largest date-time the open medium spans.
TDateTime smallestDate()
{
    // Start of the open medium when no closed medium has been read.
    return DateTime::fromQDate(QDate(100, 1, 1));
}

TDateTime largestDate()
{
    // The time of day is added so that reports from any time on the last day still fall inside the
    // range.
    return DateTime::fromQDate(QDate(9999, 12, 31)) + DateTime::encodeTime(23, 59, 59, 999);
}

} // namespace

// One pass over one file: the line readers, and the block being checked.
class TIDFileReader::Loader
{
public:
    explicit Loader(const QString &fileName) : m_file(fileName) {}

    void BeginChecking()
    {
        // Cleared so that each digest covers only its own block.
        m_checkData.clear();
        m_checking = true;
    }
    void EndChecking() { m_checking = false; }
    void AddDataLine(const QByteArray &aLine)
    {
        if (m_checking) {
            m_checkData += aLine;
            // A CRLF is appended after each line, so the digest depends on that line ending as
            // well as on the text.
            m_checkData += "\r\n";
        }
    }
    // The block's digest must equal aSign (either letter case).
    void Check(const QString &aSign) const
    {
        const QByteArray digest = QCryptographicHash::hash(m_checkData, QCryptographicHash::Md5).toHex().toUpper();
        // A mismatch throws an Exception, which LoadFromFile catches and turns into a false
        // return.
        if (QString::fromLatin1(digest) != aSign.toUpper())
            throw Exception(QStringLiteral("Error"));
    }

    bool atEnd() { return m_file.atEnd(); }

    QByteArray nextLine()
    {
        QByteArray line;
        // Every line read through nextLine is added to the block being checked when checking is
        // on.
        m_file.readLine(&line);
        AddDataLine(line);
        return line;
    }
    void skipLine()
    {
        QByteArray line;
        // Skipped lines never reach the digest, even while checking is on.
        m_file.readLine(&line);
    }

    // The digits that end the line; the label is not checked.
    qint32 GetIntLine(const char16_t *)
    {
        // Only the digits at the end of the line count, so a line with a wrong label still yields
        // its number.
        return StrToInt(GetLastInt(fromCp1250(nextLine())));
    }
    // The date after the label, which must be there.
    TDateTime GetDateLine(const char16_t *aLabel)
    {
        const QByteArray line = nextLine();
        const QByteArray label = cp(aLabel);
        const qsizetype p = line.indexOf(label);
        // A missing label throws EWrongFileFormat, while a date that cannot be parsed gives 0.
        if (p < 0)
            throw EWrongFileFormat();
        return MyStrToDateTimeDef(fromCp1250(Trim(line.mid(p + label.size()))), 0);
    }
    // The text after the label. A line without its label gives the text from the
    // position of the label's length on, as the devices' own readers do.
    QString GetStrLine(const char16_t *aLabel)
    {
        const QByteArray line = nextLine();
        const QByteArray label = cp(aLabel);
        const qsizetype p = Pos(label, line);
        return fromCp1250(Trim(Copy(line, p + label.size())));
    }
    // "<label>: <amount> <label> <amount>": the two amounts.
    void GetTwoAmounts(Currency *first, Currency *second)
    {
        const QString line = fromCp1250(nextLine());
        *first = GetLastCurr(ParseFromCenter(Trim(line), QLatin1Char(':'), QLatin1Char(' ')));
        *second = GetLastCurr(line);
    }

private:
    TextFileReader m_file;
    QByteArray m_checkData;
    bool m_checking = false;
};

const TIDFileRecord *TIDFileReader::Items(int aIndex) const
{
    // An index outside 0..Count()-1 gives nullptr.
    if (aIndex < 0 || aIndex >= Count())
        return nullptr;
    return &FList[size_t(aIndex)];
}

bool TIDFileReader::LoadFromFile(const QString &aFileName, bool aSkipHeader)
{
    // Everything is read into a copy, which replaces this reader only when the
    // whole file has been read and checked.
    TIDFileReader work = *this;
    // The open-medium entry from an earlier load is dropped, so that a new one can be built after
    // the media this file adds.
    if (work.FHasOpenMedium) {
        work.FList.pop_back();
        work.FHasOpenMedium = false;
    }
    try {
        Loader in(aFileName);
        if (!aSkipHeader) {
            // The header digest covers the lines from "Plik:" through "Rozmiar listy:"; SignN is
            // read but only SignNP is checked.
            in.BeginChecking();
            work.FileName = in.GetStrLine(u"Plik:");
            work.Content = in.GetStrLine(u"Zawartość pliku:");
            work.Version = in.GetStrLine(u"Wersja pliku:");
            work.DeviceType = in.GetStrLine(u"Typ urządzenia:");
            work.LineLen = in.GetIntLine(u"Rozmiar linii:");
            work.Device = in.GetStrLine(u"Urządzenie:");
            work.UniqueNo = in.GetStrLine(u"Nr unikatowy:");
            work.ECopyVersion = in.GetStrLine(u"Wersja Kopii E:");
            work.ECopyDataHolder = in.GetStrLine(u"Nośnik Kopii E:");
            work.FileCreateDate = in.GetDateLine(u"Plik utworzono:");
            work.FileHeaderSize = in.GetIntLine(u"Rozmiar nagłówka pliku:");
            work.ListPos = in.GetIntLine(u"Offset listy nośników:");
            work.ItemsCount = in.GetIntLine(u"Ilość pozycji listy:");
            work.ItemSize = in.GetIntLine(u"Rozmiar pozycji listy:");
            work.LabelSize = in.GetIntLine(u"Rozmiar etykiety pozycji listy:");
            work.ListSize = in.GetIntLine(u"Rozmiar listy:");
            in.EndChecking();
            work.SignN = in.GetStrLine(u"Podpis N:");
            work.SignNP = in.GetStrLine(u"Podpis NP:");
            in.Check(work.SignNP);
            // A header that announces no items makes the load fail, and this reader stays as it
            // was.
            if (work.ItemsCount <= 0)
                return false;
        } else {
            // Without a header, exactly one medium block is read.
            work.ItemsCount = 1;
        }

        static const TVersion closeSignFrom(QStringLiteral("1.00.020"));
        // Reading stops at the end of the file or once the list holds ItemsCount entries, counting
        // any media from earlier loads.
        while (!in.atEnd() && work.Count() < work.ItemsCount) {
            TIDFileRecord r;
            if (!aSkipHeader)
                for (int k = 0; k < 3; ++k)
                    in.skipLine();
            in.BeginChecking();
            r.FileName = in.GetStrLine(u"Plik:");
            r.Content = in.GetStrLine(u"Zawartość pliku:");
            r.Version = in.GetStrLine(u"Wersja pliku:");
            r.DeviceType = in.GetStrLine(u"Typ urządzenia:");
            r.LineLen = in.GetIntLine(u"Rozmiar linii:");
            r.Device = in.GetStrLine(u"Urządzenie:");
            r.UniqueNo = in.GetStrLine(u"Nr unikatowy:");
            r.ECopyVersion = in.GetStrLine(u"Wersja Kopii E:");
            r.ECopyDataHolder = in.GetStrLine(u"Nośnik Kopii E:");
            r.FileCreateDate = in.GetDateLine(u"Plik utworzono:");
            r.CardNo = in.GetIntLine(u"Etykieta karty:");
            r.OpenDate = in.GetDateLine(u"Data otwarcia:");
            r.FirstReportDate = in.GetDateLine(u"Data raportu od:");
            r.LastReportDate = in.GetDateLine(u"Data raportu do:");
            r.FirstReportNo = in.GetIntLine(u"Nr raportu od:");
            r.LastReportNo = in.GetIntLine(u"Nr raportu do:");
            r.FirstPrintoutDate = in.GetDateLine(u"Data wydruku od:");
            r.LastPrintoutDate = in.GetDateLine(u"Data wydruku do:");
            r.FirstPrintoutNo = in.GetIntLine(u"Nr wydruku od:");
            r.LastPrintoutNo = in.GetIntLine(u"Nr wydruku do:");
            r.FirstReceiptDate = in.GetDateLine(u"Data paragon od:");
            r.LastReceiptDate = in.GetDateLine(u"Data paragon do:");
            r.FirstReceiptNo = in.GetIntLine(u"Nr paragon od:");
            r.LastReceiptNo = in.GetIntLine(u"Nr paragon do:");
            r.FirstInvoiceDate = in.GetDateLine(u"Data faktury od:");
            r.LastInvoiceDate = in.GetDateLine(u"Data faktury do:");
            r.FirstInvoiceNo = in.GetIntLine(u"Nr faktury od:");
            r.LastInvoiceNo = in.GetIntLine(u"Nr faktury do:");
            for (char c = 'A'; c <= 'G'; ++c)
                in.GetTwoAmounts(&r.Totals[c], &r.PTUs[c]);
            for (char c = 'A'; c <= 'G'; ++c)
                in.GetTwoAmounts(&r.InvoicesTotals[c], &r.InvoicesPTUs[c]);
            r.CloseDate = in.GetDateLine(u"Data zamknięcia nośnika:");
            // Only blocks of version 1.00.020 or later carry the "Z:" line; reading it on older
            // blocks would shift every later field.
            if (TVersion(r.Version) >= closeSignFrom)
                r.CloseSign = in.GetStrLine(u"Z:");
            r.HeaderSize = in.GetIntLine(u"Rozmiar nagłówka pliku:");
            in.EndChecking();
            r.SignN = in.GetStrLine(u"Podpis N:");
            r.SignNP = in.GetStrLine(u"Podpis NP:");
            in.Check(r.SignNP);
            work.FList.push_back(std::move(r));
        }
    } catch (const Exception &) {
        // Any Exception, whether a bad layout or a wrong signature, discards the copy, so this
        // reader keeps its earlier contents.
        return false;
    }

    TIDFileRecord open;
    if (!work.FList.empty()) {
        const TIDFileRecord &last = work.FList.back();
        // For example, if the last closed medium ends at report 120, the open one starts at 121,
        // beginning on the date of that last report.
        open.FirstReportNo = last.LastReportNo + 1;
        open.FirstReportDate = last.LastReportDate;
    } else {
        open.FirstReportNo = 1;
        open.FirstReportDate = smallestDate();
    }
    // The open medium runs up to MaxReportNo and largestDate.
    open.LastReportNo = MaxReportNo;
    open.LastReportDate = largestDate();
    work.FList.push_back(open);
    work.FHasOpenMedium = true;
    *this = std::move(work);
    return true;
}
