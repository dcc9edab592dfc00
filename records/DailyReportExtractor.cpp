#include "records/DailyReportExtractor.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Paths.h"
#include "foundation/Version.h"
#include "records/ECopyMarkers.h"
#include "records/ReportFileHeader.h"
#include "records/TextFileReader.h"

#include <QDir>

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Whether the first characters of a line form an attribute field: optional
// blanks, an optional sign, then decimal digits, or hexadecimal digits after
// '$', 'x', 'X', "0x" or "0X"; nothing may follow.
bool isAttributeField(const char *s, qsizetype n)
{
    if (n == 8) {
        // Eight decimal digits, the usual field, told at once: every byte's
        // high half is 3 and its low half does not carry when 6 is added.
        quint64 w;
        std::memcpy(&w, s, 8);
        if ((w & 0xF0F0F0F0F0F0F0F0ULL) == 0x3030303030303030ULL
            && ((w + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) == 0x3030303030303030ULL)
            return true;
    }
    qsizetype i = 0;
    while (i < n && s[i] == ' ')
        ++i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    bool hex = false;
    if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    for (; i < n; ++i) {
        const char c = s[i];
        const bool digit = c >= '0' && c <= '9';
        const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hex && hexLetter))
            return false;
    }
    return true;
}

bool isCopyOnly(const char *attr, qsizetype n)
{
    return n == ECOPY_ATTR_LEN
           && (qstrncmp(attr, ON_ECOPY_ONLY_ATTR_W, ECOPY_ATTR_LEN) == 0
               || qstrncmp(attr, ON_ECOPY_ONLY_ATTR_S, ECOPY_ATTR_LEN) == 0);
}

const std::array<char, 256> &upperTable()
{
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[b] = char(b);
            const QByteArray one(1, char(b));
            const QString c = fromCp1250(one);
            const QString u = c.toUpper();
            if (u != c && u.size() == 1) {
                const QByteArray back = toCp1250(u);
                if (back.size() == 1 && fromCp1250(back) == u)
                    t[b] = back.at(0);
            }
        }
        return t;
    }();
    return table;
}

} // namespace

HighBytes HighBytes::of(const QByteArray &aLine)
{
    HighBytes h;
    const auto *d = reinterpret_cast<const uchar *>(aLine.constData());
    const qsizetype n = aLine.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the sign bits are the bytes from 0x80 up.
    for (; i + 16 <= n; i += 16) {
        unsigned m = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i))));
        for (; m != 0; m &= m - 1) {
            const unsigned b = d[i + std::countr_zero(m)] - 0x80u;
            h.bits[b >> 6] |= quint64(1) << (b & 63);
        }
    }
#endif
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, d + i, 8);
        w &= 0x8080808080808080ULL;
        while (w) {
            const unsigned b = d[i + (std::countr_zero(w) >> 3)] - 0x80u;
            h.bits[b >> 6] |= quint64(1) << (b & 63);
            w &= w - 1;
        }
    }
    for (; i < n; ++i)
        if (d[i] >= 0x80) {
            const unsigned b = d[i] - 0x80u;
            h.bits[b >> 6] |= quint64(1) << (b & 63);
        }
    return h;
}

TDailyReportExtractor::TDailyReportExtractor(TAddRecord aAddRecord) : FAddRecord(std::move(aAddRecord)) {}

namespace {

// Whether the body lines of a file carry attribute fields: always in the cache
// file, in other files from e-copy version 1.00.400 on (the header read as far
// as its labels go; a missing label ends it silently).
// aVersion, when given, is the e-copy version of the header already read in full from these lines.
// A numbered e-copy file whose header gives no e-copy version it can be read by.
class ENoECopyVersion : public EVersionConversionError
{
public:
    explicit ENoECopyVersion(const QString &aFileName)
        : EVersionConversionError(
              QStringLiteral("Pliku %1 nie można odczytać jako kopii elektronicznej: jego nagłówek nie podaje "
                             "czytelnej wersji kopii (wiersz \u201EWersja Kopii E:\u201D).")
                  .arg(QDir::toNativeSeparators(aFileName)))
    {
    }
};

bool carriesAttributeFields(const QString &aFileName, const QList<QByteArray> &lines, const QString *aVersion = nullptr)
{
    if (IsCacheMemory(aFileName))
        return true;
    TReportFileHeader header;
    if (aVersion) {
        header.ECopyVersion = *aVersion;
    } else {
        qsizetype next = 0;
        try {
            ReportFileHeaderReader::read([&] { return next < lines.size() ? lines.at(next++) : QByteArray(); }, header);
        } catch (const Exception &) {
        }
    }
    static const TVersion attributesFrom(1, 0, 400);
    try {
        return TVersion(header.ECopyVersion) >= attributesFrom;
    } catch (const EVersionConversionError &) {
        throw ENoECopyVersion(aFileName);
    }
}

} // namespace

QList<QByteArray> TDailyReportExtractor::FilterECopyFile(const QString &aFileName, bool aWithMarkers, bool aWithOnCopyOnly)
{
    QList<QByteArray> lines = TextFileReader::readAllLines(aFileName, TextFileReader::DetectByteOrderMark);
    if (!carriesAttributeFields(aFileName, lines) || lines.isEmpty())
        return lines;

    // Body text is cut to the width of the file's first line as read.
    const qsizetype width = lines.first().size();
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QByteArray &line = lines[i];
        const qsizetype attrLen = qMin<qsizetype>(ECOPY_ATTR_LEN, line.size());
        if (!isAttributeField(line.constData(), attrLen)) {
            if (aWithMarkers)
                line = ClearMarkers(line);
            continue;
        }
        if (aWithOnCopyOnly && isCopyOnly(line.constData(), attrLen))
            continue;
        QByteArray text = line.mid(ECOPY_ATTR_LEN, width);
        line = aWithMarkers ? ClearMarkers(text) : text;
    }
    return lines;
}

void TDailyReportExtractor::readSearchText(const QString &aFileName)
{
    if (aFileName == FSearchFileName)
        return;
    FSearchFileName.clear();
    FSearchLines.clear();
    FSearchMarks.clear();
    FSearchLinesReady = false;
    FSearchVersionKnown = false;
    FSearchText = TextFileReader::readAll(aFileName, TextFileReader::Cp1250Only);
    FSearchConverted = false;
    if (FSearchText.startsWith("\xEF\xBB\xBF") || FSearchText.startsWith("\xFF\xFE") || FSearchText.startsWith("\xFE\xFF")) {
        FSearchText = TextFileReader::readAll(aFileName, TextFileReader::DetectByteOrderMark);
        FSearchConverted = true;
    }
    FSearchFileName = aFileName;
}

bool TDailyReportExtractor::ReadSearchHeader(const QString &aFileName, TReportFileHeader &aHeader)
{
    try {
        readSearchText(aFileName);
    } catch (const Exception &) {
        return false;
    }
    // Text with a byte-order mark: the header reader takes the file's own bytes.
    if (FSearchConverted)
        return ReadHeaderFromFile(aFileName, aHeader, true);
    // The header's lines only: a file the header rules out is not split further.
    qsizetype pos = 0, length = 0;
    const auto nextLine = [&] {
        const qsizetype start = pos;
        return TextFileReader::nextLine(FSearchText, pos, &length)
                   ? QByteArray::fromRawData(FSearchText.constData() + start, length)
                   : QByteArray();
    };
    if (!ReadHeaderFromText(aFileName, nextLine, aHeader, true))
        return false;
    // The walk's lines are cut by this version; the header need not be read again for it.
    FSearchVersion = aHeader.ECopyVersion;
    FSearchVersionKnown = true;
    return true;
}

const QList<QByteArray> &TDailyReportExtractor::SearchLines(const QString &aFileName)
{
    if (FSearchLinesReady && aFileName == FSearchFileName)
        return FSearchLines;
    try {
        readSearchText(aFileName);
        QList<QByteArray> lines = TextFileReader::splitLineViews(FSearchText);
        if (carriesAttributeFields(aFileName, lines, FSearchVersionKnown ? &FSearchVersion : nullptr) && !lines.isEmpty()) {
            // As FilterECopyFile(aFileName, false, false) cuts them, without copying.
            const qsizetype width = lines.first().size();
            for (QByteArray &line : lines) {
                const qsizetype n = line.size();
                if (!isAttributeField(line.constData(), qMin<qsizetype>(ECOPY_ATTR_LEN, n)))
                    continue;
                line = n < ECOPY_ATTR_LEN ? QByteArray()
                                          : QByteArray::fromRawData(line.constData() + ECOPY_ATTR_LEN,
                                                                    qMin(width, n - ECOPY_ATTR_LEN));
            }
        }
        FSearchMarks.resize(size_t(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i)
            FSearchMarks[size_t(i)] = HighBytes::of(lines.at(i));
        FSearchLines = std::move(lines);
        FSearchLinesReady = true;
    } catch (...) {
        FSearchFileName.clear();
        FSearchText.clear();
        FSearchLines.clear();
        FSearchMarks.clear();
        FSearchLinesReady = false;
        throw;
    }
    return FSearchLines;
}

const QList<QByteArray> &TDailyReportExtractor::LoadFile(const QString &aFileName)
{
    if (aFileName == FFileNameLoaded)
        return FLines;
    FLines.clear();
    FFileNameLoaded.clear();
    FLines = FilterECopyFile(aFileName, false, false);
    FFileNameLoaded = aFileName;
    return FLines;
}

qint32 TDailyReportExtractor::StrContain(const QByteArray &aDesc, const QByteArray &aLine, qint32)
{
    return qint32(Pos(aDesc, aLine));
}

int TDailyReportExtractor::GetTaxiLabelOffset(const QList<QByteArray> &aLines, int i)
{
    static const QByteArray label = QByteArrayLiteral("NR REJESTR");
    if (i > 0 && i - 1 < aLines.size() && UpperCaseAscii(aLines.at(i - 1)).contains(label))
        return -1;
    if (i > 1 && i - 2 < aLines.size() && UpperCaseAscii(aLines.at(i - 2)).contains(label))
        return -2;
    return 0;
}

QByteArray TDailyReportExtractor::UpperCase(const QByteArray &aLine)
{
    const auto &t = upperTable();
    QByteArray out = aLine;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = t[uchar(out.at(i))];
    return out;
}
