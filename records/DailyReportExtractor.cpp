#include "records/DailyReportExtractor.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Paths.h"
#include "foundation/Version.h"
#include "records/ECopyMarkers.h"
#include "records/ReportFileHeader.h"
#include "records/TextFileReader.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Whether the first characters of a line form an attribute field: optional
// blanks, an optional sign, then decimal digits, or hexadecimal digits after
// '$', 'x', 'X', "0x" or "0X"; nothing may follow.
// Eight decimal digits, the usual field, told at once: every byte's high
// half is 3 and its low half does not carry when 6 is added.
inline bool isDigitField(const char *s, qsizetype n)
{
    if (n != 8)
        return false;
    quint64 w;
    std::memcpy(&w, s, 8);
    return (w & 0xF0F0F0F0F0F0F0F0ULL) == 0x3030303030303030ULL
           && ((w + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) == 0x3030303030303030ULL;
}

bool isAttributeField(const char *s, qsizetype n)
{
    if (isDigitField(s, n))
        return true;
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

void TextBits::of(const QByteArray &aText)
{
    const auto *d = reinterpret_cast<const uchar *>(aText.constData());
    const qsizetype n = aText.size();
    const size_t words = size_t(n / 64 + 1);
    ends.resize(words);
    high.resize(words);
    endCount = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    // The line ends counted per lane (a lane's -1 taken away adds one),
    // summed before a lane can pass 255.
    __m128i counts = _mm_setzero_si128();
    int blocks = 0;
    const auto sumCounts = [&] {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        endCount += qsizetype(_mm_cvtsi128_si32(sums)) + qsizetype(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        counts = _mm_setzero_si128();
        blocks = 0;
    };
    const auto block = [&](qsizetype at, quint64 &e, quint64 &h, int shift) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + at));
        const __m128i end = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
        counts = _mm_sub_epi8(counts, end);
        e |= quint64(unsigned(_mm_movemask_epi8(end))) << shift;
        h |= quint64(unsigned(_mm_movemask_epi8(v))) << shift;
    };
    for (; i + 64 <= n; i += 64) {
        quint64 e = 0, h = 0;
        block(i, e, h, 0);
        block(i + 16, e, h, 16);
        block(i + 32, e, h, 32);
        block(i + 48, e, h, 48);
        ends[size_t(i >> 6)] = e;
        high[size_t(i >> 6)] = h;
        if (++blocks == 63)
            sumCounts();
    }
    sumCounts();
#endif
    // The words the loop above did not write (all of them without it).
    std::fill(ends.begin() + qsizetype(i >> 6), ends.end(), 0);
    std::fill(high.begin() + qsizetype(i >> 6), high.end(), 0);
    for (; i < n; ++i) {
        const quint64 bit = quint64(1) << (i & 63);
        if (d[i] == '\r' || d[i] == '\n') {
            ends[size_t(i >> 6)] |= bit;
            ++endCount;
        }
        if (d[i] >= 0x80)
            high[size_t(i >> 6)] |= bit;
    }
}

namespace {

// Calls onLine(start, length) for each line of aText, cut by
// TextFileReader::nextLine's rules (a line ends at CR LF, LF or a lone CR),
// the ends found in the bits of TextBits::of.
template <typename OnLine>
void forEachLine(const std::vector<quint64> &ends, const QByteArray &aText, OnLine &&onLine)
{
    const char *d = aText.constData();
    const qsizetype n = aText.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype i = n;
        size_t w = size_t(pos >> 6);
        quint64 m = ends[w] & (~quint64(0) << (pos & 63));
        for (;;) {
            if (m != 0) {
                i = qsizetype(w << 6) + std::countr_zero(m);
                break;
            }
            if (++w >= ends.size())
                break;
            m = ends[w];
        }
        if (i > n)
            i = n;
        onLine(pos, i - pos);
        if (i < n && d[i] == '\r')
            pos = i + 1 < n && d[i + 1] == '\n' ? i + 2 : i + 1;
        else
            pos = i + 1;
    }
}

} // namespace

void TextBits::splitLines(const QByteArray &aText, QList<QByteArray> &aLines) const
{
    const char *d = aText.constData();
    forEachLine(ends, aText, [&](qsizetype start, qsizetype length) {
        aLines.append(QByteArray::fromRawData(d + start, length));
    });
}

HighBytes TextBits::highBytes(const char *aText, qsizetype aFrom, qsizetype aLength) const
{
    HighBytes h;
    const auto *d = reinterpret_cast<const uchar *>(aText);
    // Sixty-four bytes at a time: their bits taken from one word or two.
    for (qsizetype from = aFrom, left = aLength; left > 0; from += 64, left -= 64) {
        const size_t w = size_t(from >> 6);
        const unsigned shift = unsigned(from & 63);
        quint64 m = high[w] >> shift;
        if (shift != 0 && shift + quint64(left) > 64)
            m |= high[w + 1] << (64 - shift);
        if (left < 64)
            m &= (quint64(1) << left) - 1;
        for (; m != 0; m &= m - 1) {
            const unsigned b = d[from + std::countr_zero(m)] - 0x80u;
            h.bits[b >> 6] |= quint64(1) << (b & 63);
        }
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
    // Into the buffer of the file before, when it is large enough.
    TextFileReader::readAllInto(aFileName, TextFileReader::Cp1250Only, FSearchText);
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
        // One pass over the text finds its line ends and its bytes from 0x80
        // up; the lines are then cut from the first and their high bytes
        // gathered from the second.
        TextBits &bits = FSearchBits;
        bits.of(FSearchText);
        QList<QByteArray> &lines = FSearchLines;
        lines.clear();
        FSearchMarks.clear();
        const char *text = FSearchText.constData();
        const auto marksOf = [&](const QByteArray &line) {
            return line.isEmpty() ? HighBytes() : bits.highBytes(text, line.constData() - text, line.size());
        };
        // A line as FilterECopyFile(aFileName, false, false) cuts it, without copying.
        const auto cut = [](QByteArray &line, qsizetype width) {
            const qsizetype n = line.size();
            const qsizetype field = qMin<qsizetype>(ECOPY_ATTR_LEN, n);
            if (!isDigitField(line.constData(), field) && !isAttributeField(line.constData(), field))
                return;
            line = n < ECOPY_ATTR_LEN ? QByteArray()
                                      : QByteArray::fromRawData(line.constData() + ECOPY_ATTR_LEN,
                                                                qMin(width, n - ECOPY_ATTR_LEN));
        };
        if (FSearchVersionKnown) {
            // The header told whether the lines carry attribute fields: each
            // line is cut and its high bytes gathered as it is found.
            // The version read as a version once for the files of one
            // version after another (a day's file seldom differs from the last).
            bool fields;
            if (!IsCacheMemory(aFileName) && FFieldsVersionKnown && FSearchVersion == FFieldsVersion) {
                fields = FFieldsVersionCarries;
            } else {
                fields = carriesAttributeFields(aFileName, lines, &FSearchVersion);
                if (!IsCacheMemory(aFileName)) {
                    FFieldsVersion = FSearchVersion;
                    FFieldsVersionCarries = fields;
                    FFieldsVersionKnown = true;
                }
            }
            // Room for a line per line-end byte and one more (each line but
            // the last ends at one of the bytes counted), the lines made in
            // their places (no line passes through a temporary).
            lines.resize(bits.endCount + 1);
            QByteArray *out = lines.data();
            qsizetype count = 0, width = -1;
            forEachLine(bits.ends, FSearchText, [&](qsizetype start, qsizetype length) {
                const char *p = text + start;
                qsizetype n = length;
                if (width < 0)
                    width = length; // the width of the first line as read
                if (fields) {
                    const qsizetype field = qMin<qsizetype>(ECOPY_ATTR_LEN, n);
                    if (isDigitField(p, field) || isAttributeField(p, field)) {
                        if (n < ECOPY_ATTR_LEN) {
                            ++count; // stays QByteArray(), as cut() leaves it
                            return;
                        }
                        p += ECOPY_ATTR_LEN;
                        n = qMin(width, n - ECOPY_ATTR_LEN);
                    }
                }
                // Over the null line resize() put there (nothing to release).
                new (out + count) QByteArray(QByteArray::fromRawData(p, n));
                ++count;
            });
            lines.resize(count);
            // The high bytes of the text in order, each given to the line
            // whose bytes hold it (none to a part cut off).
            FSearchMarks.assign(size_t(lines.size()), HighBytes());
            const QByteArray *line = lines.constData();
            HighBytes *marks = FSearchMarks.data();
            const auto *bytes = reinterpret_cast<const uchar *>(text);
            // Line k's bytes are text[from, to); a null line holds none.
            qsizetype k = 0, from = -1, to = -1;
            const auto spanOf = [&](qsizetype j) {
                from = to = -1;
                if (!line[j].isNull()) {
                    from = line[j].constData() - text;
                    to = from + line[j].size();
                }
            };
            if (count > 0)
                spanOf(0);
            bool done = count == 0;
            for (size_t w = 0; w < bits.high.size() && !done; ++w) {
                for (quint64 m = bits.high[w]; m != 0; m &= m - 1) {
                    const qsizetype p = qsizetype(w << 6) + std::countr_zero(m);
                    while (p >= to && !done) {
                        done = ++k == count;
                        if (!done)
                            spanOf(k);
                    }
                    if (done)
                        break;
                    if (p >= from) {
                        const unsigned b = bytes[p] - 0x80u;
                        marks[k].bits[b >> 6] |= quint64(1) << (b & 63);
                    }
                }
            }
        } else {
            lines.reserve(FSearchText.size() / 40 + 1);
            bits.splitLines(FSearchText, lines);
            if (carriesAttributeFields(aFileName, lines, nullptr) && !lines.isEmpty()) {
                const qsizetype width = lines.first().size();
                for (QByteArray &line : lines)
                    cut(line, width);
            }
            FSearchMarks.reserve(size_t(lines.size()));
            for (const QByteArray &line : lines)
                FSearchMarks.push_back(marksOf(line));
        }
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

void TDailyReportExtractor::ReleaseSearchFile()
{
    FSearchFileName.clear();
    FSearchLines.clear();
    FSearchMarks.clear();
    FSearchLinesReady = false;
    FSearchVersionKnown = false;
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
