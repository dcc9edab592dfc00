#include "records/ReportFileHeader.h"

#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/UiServices.h"
#include "records/TextFileReader.h"
#include "records/WrongFileFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <variant>

namespace {

using TextField = QString TReportFileHeader::*;
using IntField = qint32 TReportFileHeader::*;
using DateField = TDateTime TReportFileHeader::*;

enum class DateRule { Strict, ZeroAllowed }; // MyStrToDateTime / MyStrToDateTimeDef

struct DateSpec
{
    DateField field;
    DateRule rule;
};

struct HeaderLine
{
    const char16_t *label;
    std::variant<TextField, IntField, DateSpec> field;
};

using H = TReportFileHeader;

// The labels in the order the devices write them.
const HeaderLine Layout[] = {
    {u"Plik:", &H::FileName},
    {u"Zawartość pliku:", &H::FileType},
    {u"Wersja pliku:", &H::Version},
    {u"Typ urządzenia:", &H::DeviceType},
    {u"Rozmiar linii:", &H::LineLen},
    {u"Urządzenie:", &H::Device},
    {u"Nr unikatowy:", &H::UniqueNo},
    {u"Wersja Kopii E:", &H::ECopyVersion},
    {u"Nośnik Kopii E:", &H::ECopyDataHolder},
    {u"Plik utworzono:", DateSpec{&H::FileCreateDate, DateRule::Strict}},
    {u"Nr raportu:", &H::ReportNo},
    {u"Data raportu:", DateSpec{&H::ReportDate, DateRule::Strict}},
    {u"Data wydruku od:", DateSpec{&H::FirstPrintoutDate, DateRule::ZeroAllowed}},
    {u"Data wydruku do:", DateSpec{&H::LastPrintoutDate, DateRule::ZeroAllowed}},
    {u"Nr wydruku od:", &H::FirstPrintout},
    {u"Nr wydruku do:", &H::LastPrintout},
    {u"Data paragonu od:", DateSpec{&H::FirstReceiptDate, DateRule::ZeroAllowed}},
    {u"Data paragonu do:", DateSpec{&H::LastReceiptDate, DateRule::ZeroAllowed}},
    {u"Nr paragonu od:", &H::FirstReceipt},
    {u"Nr paragonu do:", &H::LastReceipt},
    {u"Data faktury od:", DateSpec{&H::FirstInvoiceDate, DateRule::ZeroAllowed}},
    {u"Data faktury do:", DateSpec{&H::LastInvoiceDate, DateRule::ZeroAllowed}},
    {u"Nr faktury od:", &H::FirstInvoiceNo},
    {u"Nr faktury do:", &H::LastInvoiceNo},
    {u"Nr zerowania od:", &H::FirstReset},
    {u"Nr zerowania do:", &H::LastReset},
    {u"Rozmiar Nagłówka Pliku:", &H::FileHeaderSize},
    {u"Rozmiar etykiet danych:", &H::LabelDataSize},
    {u"Offset Danych Wydruku:", &H::PrintoutDataPos},
    {u"Rozmiar Danych Wydruku:", &H::DataSize},
    // optional "Rozmiar Całkowity Danych Wydruku:" here
    {u"Offset Spisu Treści:", &H::TableOfContentsPos},
    {u"Rozmiar Spisu Treści:", &H::TableOfContentsSize},
    {u"Podpis N:", &H::SignN},
    {u"Podpis NP:", &H::SignNP},
};

const QByteArray &totalSizeLabel()
{
    static const QByteArray l = toCp1250(QStringLiteral("Rozmiar Całkowity Danych Wydruku:"));
    return l;
}

// The bytes of a header line's value: what follows its first ':', trimmed of
// blanks and control bytes; empty without a ':'.
QByteArrayView valueBytesOf(const QByteArray &line)
{
    const char *found = FindByte(line.constData(), line.size(), ':');
    if (!found)
        return QByteArrayView();
    const qsizetype colon = found - line.constData();
    qsizetype b = colon + 1, e = line.size();
    while (b < e && uchar(line.at(b)) <= 0x20)
        ++b;
    // The blanks that pad a header line to its width, sixteen at a time.
    e = qMax(b, SkipBlanksBack(line.constData(), e - 1) + 1);
    while (e > b && uchar(line.at(e - 1)) <= 0x20)
        --e;
    return QByteArrayView(line.constData() + b, e - b);
}

// The value of a header line as text, decoded in place.
QString valueOf(const QByteArray &line)
{
    const QByteArrayView v = valueBytesOf(line);
    return fromCp1250(v.isEmpty() ? QByteArray() : QByteArray::fromRawData(v.data(), v.size()));
}

// A line width the windows can lay out; a damaged header must not make them
// pad every line to thousands of millions of characters.
constexpr qint32 MaxHeaderLineLen = 1000;

// A number or a date is read from the value's bytes where it stands (a byte
// from 0x80 up decodes to no digit, blank, sign or separator, so the reading
// is the one of the decoded text); only a failure decodes it, for its message.
qint32 headerNumber(const char16_t *label, QByteArrayView value)
{
    qint32 n = 0;
    if (!TryStrToIntBytes(value, &n))
        throw EWrongFileFormat(QStringLiteral("„%1” w wierszu „%2” nie jest liczbą")
                                   .arg(fromCp1250(value.toByteArray()), QString::fromUtf16(label)));
    return n;
}

void store(const HeaderLine &hl, const QByteArray &line, TReportFileHeader &h)
{
    if (auto *t = std::get_if<TextField>(&hl.field)) {
        h.**t = valueOf(line);
    } else if (auto *i = std::get_if<IntField>(&hl.field)) {
        h.**i = headerNumber(hl.label, valueBytesOf(line));
    } else {
        const DateSpec &d = std::get<DateSpec>(hl.field);
        const QByteArrayView value = valueBytesOf(line);
        h.*(d.field) = d.rule == DateRule::Strict ? MyStrToDateTime(value, 0) : MyStrToDateTimeDef(value, 0);
    }
}

// What a header read whole must hold besides its labels.
void checkRead(const TReportFileHeader &h)
{
    if (h.LineLen < 0 || h.LineLen > MaxHeaderLineLen)
        throw EWrongFileFormat(QStringLiteral("rozmiar linii %1 jest spoza zakresu 0..%2")
                                   .arg(h.LineLen)
                                   .arg(MaxHeaderLineLen));
}

// Whether a reading of the header that failed after `lines` lines (ended:
// the file's end came where a line was due) failed because the file ends
// inside the header (see EndsInsideHeader).
bool cutInsideHeader(TextFileReader &reader, int lines, bool ended)
{
    if (lines == 0)
        return false;
    // The end came where a line was due (after the first one, which held its
    // label), or what failed was the file's last line, cut, past the first.
    try {
        return ended || (lines > 1 && reader.atEnd());
    } catch (const Exception &) {
        return false;
    }
}

// Whether a file of aSize bytes ends before the printout data aHeader announces.
bool shortOfData(qint64 aSize, const TReportFileHeader &aHeader)
{
    if (aHeader.PrintoutDataPos <= 0 || aHeader.TotalDataSize < 0)
        return false;
    return aSize < AnnouncedFileSize(aHeader);
}

bool hasDataBounds(const TReportFileHeader &aHeader)
{
    return aHeader.PrintoutDataPos > 0 && aHeader.TotalDataSize >= 0;
}

} // namespace

namespace ReportFileHeaderReader {

void read(const std::function<QByteArray()> &nextLine, TReportFileHeader &aHeader)
{
    static const QList<QByteArray> labels = [] {
        QList<QByteArray> l;
        for (const HeaderLine &hl : Layout)
            l.append(toCp1250(QString::fromUtf16(hl.label)));
        return l;
    }();
    // A label stands anywhere in its line; the devices write it first.
    const auto holds = [](const QByteArray &line, const QByteArray &label) {
        return line.startsWith(label) || IndexOfIn(line, label) >= 0;
    };
    QByteArray line = nextLine();
    for (qsizetype k = 0; k < labels.size(); ++k) {
        const HeaderLine &hl = Layout[k];
        if (!holds(line, labels.at(k)))
            throw EWrongFileFormat();
        store(hl, line, aHeader);
        const bool dataSize = std::holds_alternative<IntField>(hl.field)
                              && std::get<IntField>(hl.field) == &H::DataSize;
        if (k + 1 == labels.size())
            break;
        line = nextLine();
        if (dataSize) {
            if (holds(line, totalSizeLabel())) {
                aHeader.TotalDataSize = headerNumber(u"Rozmiar Całkowity Danych Wydruku:", valueBytesOf(line));
                line = nextLine();
            } else {
                aHeader.TotalDataSize = aHeader.DataSize;
            }
        }
    }
}

} // namespace ReportFileHeaderReader

bool ReadHeaderFromText(const QString &aFileName, const std::function<QByteArray()> &nextLine, TReportFileHeader &aHeader,
                        bool aSilent)
{
    try {
        TReportFileHeader h = aHeader;
        ReportFileHeaderReader::read(nextLine, h);
        checkRead(h);
        aHeader = h;
        return true;
    } catch (const EWrongFileFormat &e) {
        if (!aSilent)
            ui().messageBox(MsgIcon::None, QCoreApplication::applicationName(),
                            EWrongFileFormat::inFile(aFileName, e.message()).message(), mbOK);
        return false;
    } catch (const Exception &e) {
        if (!aSilent)
            ui().messageBox(MsgIcon::None, QCoreApplication::applicationName(), e.message(), mbOK);
        return false;
    }
}

bool ReadHeaderFromFile(const QString &aFileName, TReportFileHeader &aHeader, bool aSilent)
{
    std::optional<TextFileReader> reader;
    try {
        reader.emplace(aFileName);
    } catch (const Exception &e) {
        if (!aSilent)
            ui().messageBox(MsgIcon::None, QCoreApplication::applicationName(), e.message(), mbOK);
        return false;
    }
    return ReadHeaderFromText(
        aFileName,
        [&reader] {
            QByteArray l;
            reader->readLine(&l);
            return l;
        },
        aHeader, aSilent);
}

bool EndsInsideHeader(const QString &aFileName)
{
    TReportFileHeader h;
    return ReadReportFile(aFileName, h).endsInsideHeader;
}

bool EndsBeforeItsData(const QString &aFileName, const TReportFileHeader &aHeader)
{
    if (!hasDataBounds(aHeader))
        return false;
    return shortOfData(QFileInfo(aFileName).size(), aHeader);
}

namespace {

// What a device pads a file with: the bytes of erased memory, or zeros.
bool isPadding(char c)
{
    return c == '\0' || c == '\xff';
}

// A signature's text whole: after the line's first ':' and blanks, the 32 hex
// digits of an MD5, and nothing but blanks after them.
bool wholeSignature(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return false;
    QByteArrayView text = line.sliced(colon + 1);
    while (!text.isEmpty() && text.front() == ' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == ' ')
        text.chop(1);
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
           });
}

// Files longer than this past their data are no report file a device wrote.
constexpr qint64 TailReadMax = 1 << 20;

} // namespace

TDataTail DataTailKind(const QByteArray &aTail)
{
    if (aTail.isEmpty())
        return TDataTail::Nothing;
    // The padding at the end aside (and line ends: empty lines after the
    // signature's), what is left must be the text of one signature line.
    qsizetype size = aTail.size();
    while (size > 0 && (isPadding(aTail.at(size - 1)) || aTail.at(size - 1) == '\r' || aTail.at(size - 1) == '\n'))
        --size;
    if (size == 0)
        return TDataTail::Padding;
    const QByteArrayView text = QByteArrayView(aTail).first(size);
    if (size > SignatureLineMax || text.contains('\r') || text.contains('\n'))
        return TDataTail::TooLong; // more than one line, or a line no signature's is
    // Ended as the device ends it (CR LF, or a CR or an LF alone), any text
    // is the signature's; unended, only a signature's whole text is.
    const bool ended = size < aTail.size() && (aTail.at(size) == '\r' || aTail.at(size) == '\n');
    return ended || wholeSignature(text) ? TDataTail::Signature : TDataTail::CutSignature;
}

TDataTail DataTailOf(const QString &aFileName, const TReportFileHeader &aHeader)
{
    if (!hasDataBounds(aHeader))
        return TDataTail::Nothing;
    QFile f(aFileName);
    const qint64 at = AnnouncedFileSize(aHeader);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= at || !f.seek(at))
        return TDataTail::Nothing;
    if (f.size() - at > TailReadMax)
        return TDataTail::TooLong;
    return DataTailKind(f.readAll());
}

bool EndsInsideSignature(const QString &aFileName, const TReportFileHeader &aHeader)
{
    return DataTailOf(aFileName, aHeader) == TDataTail::CutSignature;
}

bool GoesOnPastItsSignature(const QString &aFileName, const TReportFileHeader &aHeader)
{
    return DataTailOf(aFileName, aHeader) == TDataTail::TooLong;
}

ReportFileEnd ReadReportFile(const QString &aFileName, TReportFileHeader &aHeader)
{
    ReportFileEnd end;
    std::optional<TextFileReader> reader;
    int lines = 0;
    bool ended = false;
    TReportFileHeader h = aHeader;
    try {
        reader.emplace(aFileName);
        end.size = reader->size();
        ReportFileHeaderReader::read(
            [&] {
                QByteArray l;
                if (reader->readLine(&l))
                    ++lines;
                else
                    ended = true;
                return l;
            },
            h);
    } catch (const Exception &) {
        if (reader)
            end.endsInsideHeader = cutInsideHeader(*reader, lines, ended);
        return end;
    }
    try {
        checkRead(h);
    } catch (const Exception &) {
        return end; // read to its end, and wrong: no cut header
    }
    aHeader = h;
    end.headerRead = true;
    if (!hasDataBounds(h))
        return end;
    end.endsBeforeItsData = shortOfData(end.size, h);
    if (const qint64 at = AnnouncedFileSize(h); end.size > at) {
        try {
            const TDataTail tail =
                end.size - at > TailReadMax ? TDataTail::TooLong : DataTailKind(reader->readAt(at, end.size - at));
            end.endsInsideSignature = tail == TDataTail::CutSignature;
            end.goesOnPastItsSignature = tail == TDataTail::TooLong;
        } catch (const Exception &) {
            // Unreadable there: as DataTailOf, nothing after the data.
        }
    }
    return end;
}

qint64 AnnouncedFileSize(const TReportFileHeader &aHeader)
{
    return qint64(aHeader.PrintoutDataPos) + aHeader.TotalDataSize;
}
