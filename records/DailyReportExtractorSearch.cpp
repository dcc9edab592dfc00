// The document search of the electronic-copy reader and its line readers.
#include "records/DailyReportExtractor.h"

#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/ItemsList.h"
#include "records/ECopyMarkers.h"

#include <QLoggingCategory>
#include <QVarLengthArray>

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

// The developer's trace of the search (off unless QT_LOGGING_RULES turns
// "vx.records.search.debug" on): it names documents whose items do not add up.
Q_LOGGING_CATEGORY(lcSearch, "vx.records.search", QtInfoMsg)

namespace {

using Lines = QList<QByteArray>;

const QByteArray &cp(const char16_t *text, QByteArray &slot)
{
    if (slot.isEmpty())
        slot = toCp1250(QString::fromUtf16(text));
    return slot;
}

// The labels every line of an open document is scanned for (ASCII).
constexpr char IssueDateLabel[] = "Data wystawienia:";
constexpr char StornoLabel[] = "## STORNO ##";
constexpr char DiscountLabel[] = "RABAT ";
constexpr char TaxTotalLabel[] = "SUMA PTU"; // any case
constexpr char BuyerNipLabel[] = "N I P   n a b y w c y : ";

// Printed labels the search looks for, as Windows-1250 bytes.
struct Labels
{
    QByteArray invoiceTitle = QByteArrayLiteral("F A K T U R A");
    QByteArray sellerNip = QByteArrayLiteral("NIP: ");
    QByteArray issueDate = QByteArray(IssueDateLabel);
    QByteArray saleDate;
    QByteArray storno = QByteArray(StornoLabel);
    QByteArray discount = QByteArray(DiscountLabel);
    QByteArray surcharge;
    QByteArray subtotal = QByteArrayLiteral("Podsuma");
    QByteArray spacedTotal = QByteArrayLiteral("R a z e m");
    QByteArray total = QByteArrayLiteral("Razem");
    QByteArray afterDiscount = QByteArrayLiteral("Razem Po Rabacie");
    QByteArray taxTotal = QByteArray(TaxTotalLabel);
    QByteArray buyerNip = QByteArray(BuyerNipLabel);
    QByteArray ticketValue;
    QByteArray notTaxed;
    QByteArray ptu = QByteArrayLiteral("PTU");
    HighBytes saleDateHigh, surchargeHigh; // their letters outside ASCII

    Labels()
    {
        QByteArray s;
        saleDate = cp(u"Data sprzedaży  :", s);
        s.clear();
        surcharge = cp(u"DOPŁATA", s);
        s.clear();
        ticketValue = cp(u"WARTOŚĆ", s);
        s.clear();
        notTaxed = cp(u"SP.NIE PODLEGAJĄCA PTU:", s);
        saleDateHigh = HighBytes::of(saleDate);
        surchargeHigh = HighBytes::of(surcharge);
    }
};

Q_ALWAYS_INLINE const Labels &labels()
{
    static const Labels l;
    return l;
}

qsizetype find(const QByteArray &line, const QByteArray &text)
{
    return IndexOfIn(line, text);
}

bool holds(const QByteArray &line, const QByteArray &text)
{
    return find(line, text) >= 0;
}

// Neighbour lines outside the list count as lines that hold nothing.
bool has(const Lines &lines, qsizetype k, const QByteArray &text)
{
    return k >= 0 && k < lines.size() && holds(lines.at(k), text);
}

using Marks = std::vector<HighBytes>;

// Whether line k holds a marker byte (from 0x80 up), told by its high bytes.
bool has(const Marks &marks, qsizetype k, char marker)
{
    return k >= 0 && k < qsizetype(marks.size()) && marks[size_t(k)].has(marker);
}

// A line's own bytes: the lines the search walks point into the extractor's text.
QByteArray ownCopy(const QByteArray &line)
{
    return QByteArray(line.constData(), line.size());
}

QByteArray lineAt(const Lines &lines, qsizetype k)
{
    return k >= 0 && k < lines.size() ? lines.at(k) : QByteArray();
}

// 1-based position, 0 when absent.
qsizetype pos(const QByteArray &line, char marker)
{
    const char *d = line.constData();
    const char *p = FindByte(d, line.size(), marker);
    return p ? p - d + 1 : 0;
}

qsizetype pos(const QByteArray &line, const QByteArray &text)
{
    return find(line, text) + 1;
}

QByteArray withoutBlanks(const QByteArray &s)
{
    QByteArray out(s.size(), Qt::Uninitialized);
    char *o = out.data();
    for (const char c : s)
        if (c != ' ')
            *o++ = c;
    out.truncate(o - out.constData());
    return out;
}

// A byte an amount is made of: a digit, ',' or '.'.
bool isAmountByte(char c)
{
    return (c >= '0' && c <= '9') || c == ',' || c == '.';
}

// TryGetFirstCurrBytes of the text with its blanks taken out, read in place:
// without blanks no thousand blank is left, and digits a blank parted join,
// so the number runs from the first number byte over number bytes and blanks
// (which the amount reader skips); the sign is the byte before it, blanks
// passed over. False where that reading finds no amount.
bool firstAmountWithoutBlanks(QByteArrayView text, Currency *value)
{
    const char *s = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && !isAmountByte(s[i]))
        ++i;
    if (i >= n)
        return false;
    const qsizetype begin = i;
    while (i < n && (isAmountByte(s[i]) || s[i] == ' '))
        ++i;
    qsizetype before = begin - 1;
    while (before >= 0 && s[before] == ' ')
        --before;
    const bool negative = before >= 0 && s[before] == '-';
    return TryReadAmountRun(s, begin, i, negative, value);
}

// GetLastCurr(withoutBlanks(line)) read in place: without blanks no
// thousand blank is left, so the number runs back from the last number byte
// over number bytes and blanks, and its sign is the byte before it. Where
// that reading finds no amount, the blank-less copy is read (and raises).
Currency lastAmountWithoutBlanks(const QByteArray &line)
{
    const char *s = line.constData();
    qsizetype i = line.size() - 1;
    while (i >= 0 && !isAmountByte(s[i]))
        --i;
    if (i >= 0) {
        const qsizetype end = i + 1;
        // The run is read from its first number byte: the blanks before it
        // (a total's label is padded with many) only lead to its sign.
        qsizetype first = i;
        bool seenSep = false, ok = true;
        for (; i >= 0; --i) {
            const char c = s[i];
            if (c == ' ') {
                i = SkipBlanksBack(s, i) + 1; // the loop steps onto the byte before the blanks
                continue;
            }
            if (!isAmountByte(c))
                break;
            if (c == ',' || c == '.') {
                if (seenSep) {
                    ok = false;
                    break;
                }
                seenSep = true;
            }
            first = i;
        }
        Currency v;
        if (ok && TryReadAmountRun(s, first, end, i >= 0 && s[i] == '-', &v))
            return v;
    }
    QVarLengthArray<char, 128> text;
    for (const char c : line)
        if (c != ' ')
            text.append(c);
    return GetLastCurrBytes(QByteArrayView(text.data(), text.size()));
}


// The document number of a time line: what stands between its first 'F' and
// the document-number marker, read as a number; 0 when none. The bytes are
// read in place: a byte from 0x80 up decodes to no digit, blank or sign.
int documentNumberOf(const QByteArray &line)
{
    const char *d = line.constData();
    const char *f = FindByte(d, line.size(), 'F');
    const char *marker = FindByte(d, line.size(), QDW_ECOPY_MARKER_RCP_NO);
    const qsizetype from = f ? f - d : -1;
    const qsizetype to = marker ? marker - d : -1;
    if (from < 0 || to < 0 || to < from + 1)
        return 0;
    int n = 0;
    return TryStrToIntBytes(QByteArrayView(line).sliced(from + 1, to - from - 1), &n) ? n : 0;
}

// The printout number of a printout-number line: the trailing digits of the
// trimmed line. A line of digits alone, or without trailing digits, or a
// number too large raises the conversion error of an empty or too long number.
qint32 printoutNumberOf(const QByteArray &line)
{
    const char *d = line.constData();
    qsizetype b = 0, e = line.size();
    while (b < e && uchar(d[b]) <= 0x20)
        ++b;
    while (e > b && uchar(d[e - 1]) <= 0x20)
        --e;
    qsizetype i = e;
    while (i > b && d[i - 1] >= '0' && d[i - 1] <= '9')
        --i;
    const QByteArrayView digits = i == b ? QByteArrayView() : QByteArrayView(d + i, e - i);
    int n = 0;
    if (TryStrToIntBytes(digits, &n))
        return n;
    return StrToInt(QString::fromLatin1(digits.data(), digits.size())); // raises
}

// Copy(line, index, count) as a view of the line's bytes.
QByteArrayView copyView(const QByteArray &line, qsizetype index, qsizetype count = 0x7fffffff)
{
    if (index < 1)
        index = 1;
    if (index > line.size() || count <= 0)
        return QByteArrayView();
    return QByteArrayView(line).sliced(index - 1, qMin(count, line.size() - (index - 1)));
}

// fromCp1250(Copy(...)) or fromCp1250(Trim(Copy(...))) of a part of a line,
// decoded in place.
QString textOf(QByteArrayView part, bool trim)
{
    qsizetype b = 0, e = part.size();
    if (trim) {
        while (b < e && uchar(part[b]) <= 0x20)
            ++b;
        while (e > b && uchar(part[e - 1]) <= 0x20)
            --e;
    }
    if (b == e)
        return fromCp1250(QByteArray());
    return fromCp1250(QByteArray::fromRawData(part.data() + b, e - b));
}

// A tax letter as text: the one-byte letters decoded once and shared.
QString letterText(QByteArrayView letter)
{
    static const std::array<QString, 256> one = [] {
        std::array<QString, 256> t;
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = fromCp1250(QByteArray(1, char(b)));
        return t;
    }();
    return letter.size() == 1 ? one[uchar(letter.at(0))] : fromCp1250(letter.toByteArray());
}

bool isTaxLetter(char c)
{
    return c >= 'A' && c <= 'G';
}

// A one-byte tax letter as bytes: shared, not allocated for every item.
const QByteArray &oneByte(char c)
{
    static const std::array<QByteArray, 256> bytes = [] {
        std::array<QByteArray, 256> t;
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = QByteArray(1, char(b));
        return t;
    }();
    return bytes[uchar(c)];
}

// Whether the word ExtractInvoicePTU reads before the marker at aPos
// (1-based) is the given tax letter, read where it stands.
bool invoiceLetterIs(const QByteArray &aLine, qsizetype aPos, const QByteArray &aLetter)
{
    for (qsizetype q = aPos - 3; q >= 1; --q) {
        if (q <= aLine.size() && aLine.at(q - 1) == ' ') {
            const qsizetype count = qMin(aPos - 3 - q, aLine.size() - q);
            const QByteArrayView word = count > 0 ? QByteArrayView(aLine.constData() + q, count) : QByteArrayView();
            return word == QByteArrayView("ZW") ? aLetter == QByteArrayView("ZW. ") : word == QByteArrayView(aLetter);
        }
    }
    return aLetter.isEmpty();
}

// The labels every line of an open document is tested for, found in one pass
// over the line: the positions where a label's first two bytes stand are
// found sixteen at a time, and a label is compared only there.
struct LineLabels
{
    qsizetype issueDate = -1; // 0-based position of the first, -1 when absent
    bool storno = false, discount = false, taxTotal = false, buyerNip = false;
};

// The labels a line is scanned for, as bits.
enum LabelBit : unsigned {
    lbIssueDate = 1,
    lbStorno = 2,
    lbDiscount = 4,
    lbTaxTotal = 8,
    lbBuyerNip = 16,
    lbAll = 31
};

// The labels that may begin at the positions of the bits of m (from base):
// each wanted label not yet found is compared there.
Q_NEVER_INLINE void labelsAtMask(LineLabels &r, const char *d, qsizetype n, unsigned m, qsizetype base, unsigned want)
{
    const Labels &lb = labels();
    const auto at = [&](qsizetype i, const QByteArray &text) {
        return d[i] == text.at(0) && i + text.size() <= n
               && std::memcmp(d + i, text.constData(), size_t(text.size())) == 0;
    };
    for (; m != 0; m &= m - 1) {
        const qsizetype i = base + std::countr_zero(m);
        if ((want & lbIssueDate) && r.issueDate < 0 && at(i, lb.issueDate))
            r.issueDate = i;
        if ((want & lbStorno) && !r.storno)
            r.storno = at(i, lb.storno);
        if ((want & lbDiscount) && !r.discount)
            r.discount = at(i, lb.discount);
        if ((want & lbTaxTotal) && !r.taxTotal && i + lb.taxTotal.size() <= n) {
            // The label's bytes at i, an ASCII letter in either case: the
            // line upper-cased holds it there, as letters outside ASCII never
            // upper-case to ASCII in code page 1250.
            qsizetype k = 0;
            for (; k < lb.taxTotal.size(); ++k) {
                char c = d[i + k];
                if (c >= 'a' && c <= 'z')
                    c = char(c - 32);
                if (c != lb.taxTotal.at(k))
                    break;
            }
            r.taxTotal = k == lb.taxTotal.size();
        }
        if ((want & lbBuyerNip) && !r.buyerNip)
            r.buyerNip = at(i, lb.buyerNip);
    }
}

constexpr char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
}

#if defined(__SSE2__)
// Bit k set where the first two bytes of a label of Heads stand at p[k],
// p[k + 1] (k < 16; p[0..16] readable). The tax total's are compared without
// regard to case: a byte or'ed with 0x20 equals a lower-case letter only
// when it is that letter in either case.
template <unsigned Heads>
Q_ALWAYS_INLINE unsigned headMask(const char *p)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
    __m128i any = _mm_setzero_si128();
    const auto head = [&](__m128i x, __m128i y, char first, char second) {
        any = _mm_or_si128(any, _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(first)),
                                              _mm_cmpeq_epi8(y, _mm_set1_epi8(second))));
    };
    if constexpr ((Heads & lbIssueDate) != 0)
        head(a, b, IssueDateLabel[0], IssueDateLabel[1]);
    if constexpr ((Heads & lbStorno) != 0)
        head(a, b, StornoLabel[0], StornoLabel[1]);
    if constexpr ((Heads & lbDiscount) != 0)
        head(a, b, DiscountLabel[0], DiscountLabel[1]);
    if constexpr ((Heads & lbTaxTotal) != 0) {
        const __m128i caseBit = _mm_set1_epi8(0x20);
        head(_mm_or_si128(a, caseBit), _mm_or_si128(b, caseBit), folded(TaxTotalLabel[0]), folded(TaxTotalLabel[1]));
    }
    if constexpr ((Heads & lbBuyerNip) != 0)
        head(a, b, BuyerNipLabel[0], BuyerNipLabel[1]);
    return unsigned(_mm_movemask_epi8(any));
}

// The wanted labels of a line, its positions looked at sixteen at a time
// for the first two bytes of the labels of Heads (the wanted ones among them).
template <unsigned Heads>
LineLabels scanLabelsFor(const QByteArray &line, unsigned want)
{
    LineLabels r;
    const char *d = line.constData();
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (; i + 17 <= n; i += 16)
        if (const unsigned m = headMask<Heads>(d + i))
            labelsAtMask(r, d, n, m, i, want);
    if (i + 1 < n && n >= 17) {
        // The last 17 bytes, less the positions already looked at.
        const qsizetype from = n - 17;
        if (const unsigned m = headMask<Heads>(d + from) >> (i - from))
            labelsAtMask(r, d, n, m, i, want);
    } else if (i + 1 < n) {
        // A short line, with zeros after it (no label begins with one).
        char rest[33] = {};
        std::memcpy(rest, d, size_t(n));
        if (const unsigned m = headMask<Heads>(rest))
            labelsAtMask(r, d, n, m, 0, want);
    }
    return r;
}
#endif

// The wanted labels of a line (the others stay unset).
LineLabels scanLabels(const QByteArray &line, unsigned want)
{
#if defined(__SSE2__)
    // The sets a document asks for, each with its own scan; any other
    // looks for every label's head and keeps the wanted ones.
    switch (want) {
    case lbDiscount | lbTaxTotal: return scanLabelsFor<lbDiscount | lbTaxTotal>(line, want);
    case lbIssueDate | lbDiscount | lbTaxTotal: return scanLabelsFor<lbIssueDate | lbDiscount | lbTaxTotal>(line, want);
    default: return scanLabelsFor<lbAll>(line, want);
    }
#else
    LineLabels r;
    const char *d = line.constData();
    const qsizetype n = line.size();
    for (qsizetype i = 0; i + 1 < n; ++i)
        labelsAtMask(r, d, n, 1, i, want);
    return r;
#endif
}

// Last amount of a line; 0 when it holds none or is not there.
Currency lastAmount(const Lines &lines, qsizetype k)
{
    return GetLastCurrDef(lineAt(lines, k), Currency());
}

// num / den rounded half to even (den not 0).
qint64 divHalfEven(__int128 num, __int128 den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const bool neg = num < 0;
    const __int128 a = neg ? -num : num;
    __int128 q = a / den;
    const __int128 r = a % den;
    if (r * 2 > den || (r * 2 == den && (q % 2) != 0))
        ++q;
    return qint64(neg ? -q : q);
}

TDateTime smallestDate()
{
    return DateTime::fromQDate(QDate(100, 1, 1));
}

TDateTime largestDate()
{
    return DateTime::fromQDate(QDate(9999, 12, 31)) + DateTime::encodeTime(23, 59, 59, 999);
}

bool hasTimeOfDay(TDateTime v)
{
    return DateTime::timeOf(v) != 0;
}

} // namespace

// ---- Line readers ------------------------------------------------------------------

QByteArray TDailyReportExtractor::ExtractInvoicePTU(const QByteArray &aLine, int aPos)
{
    QByteArray result;
    for (int q = aPos - 3; q >= 1; --q) {
        if (q <= aLine.size() && aLine.at(q - 1) == ' ') {
            result = Copy(aLine, q + 1, aPos - 3 - q);
            break;
        }
    }
    return result == "ZW" ? QByteArrayLiteral("ZW. ") : result;
}

Currency TDailyReportExtractor::ExtractInvoiceTotal(const QByteArray &aLine, int aPos)
{
    for (int q = aPos - 1; q >= 1; --q)
        if (q <= aLine.size() && aLine.at(q - 1) == ' ')
            return MyStrToCurr(Copy(aLine, q + 1, aPos - 1 - q));
    return Currency();
}

void TDailyReportExtractor::ApplyReceiptDiscount(TReceipt &aReceipt, Currency aDiscount)
{
    // Whole cents: the rest below is handed out a cent at a time.
    const Currency d = aDiscount.rounded(2);
    __int128 sum = 0;
    for (int k = 0; k < aReceipt.Count(); ++k)
        sum += aReceipt.Items(k)->Total.raw();
    if (sum == 0 || d.isZero())
        return;
    // Ratio to four decimals, each share to the cent, halves to even.
    const qint64 ratio = divHalfEven(__int128(d.raw()) * Currency::Scale, sum);
    Currency applied;
    for (int k = 0; k < aReceipt.Count(); ++k) {
        TReceiptItem *it = aReceipt.Items(k);
        const Currency share = Currency::fromRaw(divHalfEven(__int128(it->Total.raw()) * ratio, __int128(Currency::Scale) * 100) * 100);
        it->Total += share;
        applied += share;
    }
    const Currency cent = Currency::fromRaw(100);
    Currency rest = d - applied;
    // Round-robin over the items above 0; a round in which no item could take
    // a cent ends it (a rest that no item can take stays undistributed).
    while (!rest.isZero() && rest.raw() % 100 == 0) {
        bool moved = false;
        for (int k = 0; k < aReceipt.Count() && !rest.isZero(); ++k) {
            TReceiptItem *it = aReceipt.Items(k);
            if (it->Total.raw() <= 0)
                continue;
            if (rest.raw() > 0) {
                it->Total += cent;
                rest -= cent;
            } else {
                it->Total -= cent;
                rest += cent;
            }
            moved = true;
        }
        if (!moved)
            break;
    }
}

bool TDailyReportExtractor::ContainsTaxPayerId(const QByteArray &aLine, QByteArray *aId)
{
    // The run of digits and hyphens since the last other character.
    qsizetype start = 0;
    int digits = 0;
    for (qsizetype i = 0; i < aLine.size(); ++i) {
        const char c = aLine.at(i);
        if (c >= '0' && c <= '9') {
            if (++digits == 10) {
                if (aId)
                    *aId = QByteArray(aLine.constData() + start, i + 1 - start);
                return true;
            }
        } else if (c != '-') {
            start = i + 1;
            digits = 0;
        }
    }
    return false;
}

namespace {

// A per-letter tax line as the devices print it, "<label>:  <sale> PTU
// <rate>% <tax>" (blanks between, no sign, nothing after the tax but
// blanks), read in one pass: the three amounts the general readers find
// in it. False for any other shape, and while the regional separator could
// be taken for a digit, a blank or a sign; the general readers read those.
bool readPlainTaxLine(const QByteArray &line, Currency *tax, Currency *sale, Currency *rate)
{
    if (!PlainSeparator())
        return false;
    const char *s = line.constData();
    const qsizetype n = line.size();
    const char *colon = FindByte(s, n, ':');
    if (!colon)
        return false;
    const qsizetype a = colon - s;
    // The first "PTU" of the line must be the one after the sale.
    for (qsizetype k = 0; k + 2 < a; ++k)
        if (s[k] == 'P' && s[k + 1] == 'T' && s[k + 2] == 'U')
            return false;
    const auto blanks = [&](qsizetype &i) { i = SkipBlanks(s, i, n); };
    qsizetype i = a + 1;
    blanks(i);
    if (!ReadPlainAmount(s, n, i, sale) || i >= n || s[i] != ' ')
        return false;
    blanks(i);
    if (i + 3 >= n || s[i] != 'P' || s[i + 1] != 'T' || s[i + 2] != 'U' || s[i + 3] != ' ')
        return false;
    i += 3;
    blanks(i);
    if (!ReadPlainAmount(s, n, i, rate) || i + 1 >= n || s[i] != '%' || s[i + 1] != ' ')
        return false;
    ++i;
    blanks(i);
    if (!ReadPlainAmount(s, n, i, tax))
        return false;
    blanks(i);
    return i == n;
}

} // namespace

void TDailyReportExtractor::ExtractPTUSaleData(const QByteArray &aLine, TReceipt &aReceipt)
{
    const char c = aLine.size() >= 8 ? aLine.at(7) : '\0';
    if (isTaxLetter(c)) {
        Currency tax, sale, rate;
        if (readPlainTaxLine(aLine, &tax, &sale, &rate)) {
            aReceipt.Taxes[c] = tax;
            aReceipt.SaleInPTU[c] = sale;
            aReceipt.TaxRates[c] = rate;
            return;
        }
        aReceipt.Taxes[c] = GetLastCurrDef(aLine, Currency());
        const qsizetype a = pos(aLine, ':');
        const qsizetype b = pos(aLine, labels().ptu);
        if (a > 0 && b > a && firstAmountWithoutBlanks(copyView(aLine, a + 1, b - a - 1), &sale)) {
            aReceipt.SaleInPTU[c] = sale;
        } else if (a > 0 && b > a) {
            // No amount there: read as before, to raise as before.
            QVarLengthArray<char, 128> spaceless;
            for (const char ch : copyView(aLine, a + 1, b - a - 1))
                if (ch != ' ')
                    spaceless.append(ch);
            aReceipt.SaleInPTU[c] = GetFirstCurrBytes(QByteArrayView(spaceless.data(), spaceless.size()));
        } else {
            aReceipt.SaleInPTU[c] = GetFirstCurrBytes(copyView(aLine, a + 1));
        }
        if (b > 0)
            aReceipt.TaxRates[c] = GetFirstCurrBytes(copyView(aLine, b + 1));
    } else if (UpperCase(aLine).contains(labels().notTaxed)) {
        aReceipt.SaleWithoutTax = GetFirstCurr(Copy(aLine, pos(aLine, ':') + 1));
    }
}

Currency TDailyReportExtractor::ExtractReceiptItemTotal(const Lines &aLines, int k)
{
    Currency v;
    if (TryExtractTotal(lineAt(aLines, k), &v))
        return v;
    if (TryExtractTotal(lineAt(aLines, k - 1), &v))
        return v;
    return GetLastCurr(lineAt(aLines, k + 1)); // a missing line holds no amount
}

Currency TDailyReportExtractor::ExtractInvoiceItemTotal(const Lines &aLines, int k, bool aScan)
{
    Currency v = GetLastCurr(lineAt(aLines, k));
    if (aScan) {
        for (qsizetype j = k + 1; j < aLines.size(); ++j) {
            const QByteArray &l = aLines.at(j);
            if (l.contains(QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID))
                break;
            if (l.contains(QDW_ECOPY_MARKER_DISCOUNT)) {
                Currency d;
                if (TryGetLastCurr(l, &d, true))
                    v += d;
                break;
            }
        }
    }
    return v;
}

Currency TDailyReportExtractor::ExtractTicketItemTotal(const Lines &aLines, int k, bool aScan)
{
    Currency v;
    if (!TryExtractTotal(lineAt(aLines, k), &v))
        return Currency(); // no amount after the marker: the value is 0
    if (aScan) {
        for (qsizetype j = k + 1; j < aLines.size(); ++j) {
            const QByteArray &l = aLines.at(j);
            if (l.contains(QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID))
                break;
            if (UpperCase(l).contains(labels().ticketValue)) {
                Currency w;
                if (TryGetLastCurr(l, &w, true))
                    v = w;
                break;
            }
        }
    }
    return v;
}

QByteArray TDailyReportExtractor::ExtractReceiptText(const QString &aFileName, int aFirstLine, int aLastLine)
{
    const Lines lines = FilterECopyFile(aFileName, false, false);
    const int last = qMin<int>(aLastLine, int(lines.size()) - 1);
    for (int k = last; k >= aFirstLine && k >= 0; --k) {
        if (!lines.at(k).contains(QDW_ECOPY_MARKER_UID))
            continue;
        QByteArray text;
        for (int s = qMax(0, aFirstLine + GetTaxiLabelOffset(lines, aFirstLine)); s <= k - 2; ++s)
            text += lines.at(s) + "\r\n";
        return text;
    }
    return QByteArray();
}

// ---- The search ------------------------------------------------------------------------

namespace {

enum StartTest { stReceipt, stInvoice, stPharmacyReceipt, stPharmacyInvoice, stTicket };

// The start tests in the order the selection asks for them.
std::vector<StartTest> startTestsFor(qint32 documentType)
{
    switch (documentType) {
    case DocKind::Receipt: return {stReceipt};
    case DocKind::Invoice: return {stInvoice};
    case DocKind::PharmacyReceipt: return {stPharmacyReceipt};
    case DocKind::Ticket: return {stTicket};
    case DocKind::AllReceipts: return {stReceipt, stPharmacyReceipt, stTicket};
    case DocKind::PharmacyInvoice: return {stPharmacyInvoice};
    case DocKind::AllInvoices: return {stInvoice, stPharmacyInvoice};
    default: return {stReceipt, stInvoice, stPharmacyReceipt, stPharmacyInvoice, stTicket};
    }
}

// The kind whose start stands on line i, or 0.
qint32 startAt(const Lines &L, const Marks &M, qsizetype i, StartTest test)
{
    const Labels &lb = labels();
    const QByteArray &line = L.at(i);
    const HighBytes &m = M[size_t(i)];
    auto invoiceTitle = [&] {
        // The printout number under it first: a bit test that rules out most lines.
        if (i < L.size() - 2 && !has(M, i + 1, QDW_ECOPY_MARKER_PRINTOUT_NO) && !has(M, i + 2, QDW_ECOPY_MARKER_PRINTOUT_NO))
            return false;
        return holds(line, lb.invoiceTitle);
    };
    auto pharmacyNear = [&] {
        return has(M, i + 1, QDW_ECOPY_MARKER_DOC_RCP_PHARMACY) || has(M, i + 2, QDW_ECOPY_MARKER_DOC_RCP_PHARMACY);
    };
    switch (test) {
    case stReceipt:
        return m.has(QDW_ECOPY_MARKER_DOC_RCP) && !has(M, i + 5, QDW_ECOPY_MARKER_TICKET) ? DocKind::Receipt : 0;
    case stTicket:
        return m.has(QDW_ECOPY_MARKER_DOC_RCP) && has(M, i + 5, QDW_ECOPY_MARKER_TICKET) ? DocKind::Ticket : 0;
    case stPharmacyReceipt:
        return m.has(QDW_ECOPY_MARKER_DOC_RCP_PHARMACY) && (i == 0 || !has(L, i - 1, lb.invoiceTitle))
                   ? DocKind::PharmacyReceipt
                   : 0;
    case stInvoice:
        return invoiceTitle() && !pharmacyNear() ? DocKind::Invoice : 0;
    case stPharmacyInvoice:
        return invoiceTitle() && pharmacyNear() ? DocKind::PharmacyInvoice : 0;
    }
    return 0;
}

// The results of one open document and the working state of one search call.
struct Search
{
    Search(const TSearchRec &aSr, const Lines &aL, const Marks &aM, TReceipt &aReceipt)
        : sr(aSr), L(aL), M(aM), receipt(aReceipt), text(toCp1250(aSr.Text)), textHigh(HighBytes::of(text))
    {
    }

    const TSearchRec &sr;
    const Lines &L;
    const Marks &M;
    TReceipt &receipt;
    const QByteArray text;   // the text criterion in Windows-1250
    const HighBytes textHigh; // its bytes from 0x80 up: a line without one of them cannot hold it

    bool inDocument = false;
    bool awaitEnd = false;
    qint32 curKind = 0;
    int docStart = -1; // line of the open document's start test

    bool expectTaxLine = false;
    bool expectInvoiceTaxLine = false;
    bool itemAdded = false;
    QString name;
    QByteArrayView nameBytes; // the item name as printed, decoded into name when an item is added
    bool nameStale = false;
    QByteArrayView letter;     // the item's tax letter: a shared one-byte letter, or invoiceLetter
    QByteArray invoiceLetter; // the word an invoice item's letter was read as
    Currency quantity, value;
    int itemLine = 0;

    bool printoutNoOk = false, docNoOk = false, dateOk = false, textOk = false, itemsOk = false, ptuOk = false,
         stornoOk = false, discountOk = false, taxPayerIdOk = false;
    bool discountPending = false;
    Currency subtotalBase;
    Currency discount;

    std::vector<int> matchLines;
    QStringList foundItems; // distinct upper-cased criterion names

    TRcpData rcp;

    bool printoutRangeSet() const { return sr.PrintoutNoFrom != -1 || sr.PrintoutNoTo != -1; }
    bool docRangeSet() const { return sr.DocNoFrom != -1 || sr.DocNoTo != -1; }
    bool dateRangeSet() const { return sr.PrintoutDateFrom != 0 || sr.PrintoutDateTo != 0; }

    bool criteriaMet() const
    {
        if (printoutRangeSet() && !printoutNoOk)
            return false;
        if (!sr.Text.isEmpty() && !textOk)
            return false;
        if (sr.TaxPayerId && !taxPayerIdOk)
            return false;
        if (sr.Items && sr.Items->Count() > 0 && !itemsOk && foundItems.size() != sr.Items->Count())
            return false;
        if (!sr.PTU.isEmpty() && !ptuOk)
            return false;
        if (docRangeSet() && !docNoOk)
            return false;
        if (sr.HasStorno && !stornoOk)
            return false;
        if (sr.HasDiscount && !discountOk)
            return false;
        if (dateRangeSet() && !dateOk)
            return false;
        return true;
    }

    // Back to the state before a document: after its end, or when a
    // document that never ended is given up.
    void resetDocument()
    {
        receipt.Clear();
        printoutNoOk = docNoOk = dateOk = textOk = itemsOk = ptuOk = stornoOk = discountOk = taxPayerIdOk = false;
        discountPending = false;
        readOnly = false;
        subtotalBase = Currency();
        matchLines.clear();
        foundItems.clear();
    }

    Currency itemValue(int k) const
    {
        if (curKind == DocKind::Invoice || curKind == DocKind::PharmacyInvoice)
            return TDailyReportExtractor::ExtractInvoiceItemTotal(L, k, false);
        if (curKind == DocKind::Ticket)
            return TDailyReportExtractor::ExtractTicketItemTotal(L, k, true);
        return TDailyReportExtractor::ExtractReceiptItemTotal(L, k);
    }

    // A document that cannot be reported (see readOnly) is read only as far
    // as a damaged line shows: every reading that can fail is made, but
    // nothing is kept of it, no item is added and no criterion is tested.
    bool readOnly = false;
    // The caller takes only the sums of a found document: its items are
    // tested against the criteria but not kept, and what else no sum and no
    // criterion reads is not decoded.
    bool sumsOnly = false;

    void addItem()
    {
        if (readOnly)
            return;
        if (sumsOnly) {
            if (sr.Items && nameStale) {
                name = textOf(nameBytes, false);
                nameStale = false;
            }
            itemAdded = true;
            return;
        }
        if (nameStale) {
            name = textOf(nameBytes, false);
            nameStale = false;
        }
        receipt.AddItem(name, letterText(letter), quantity, value);
        itemAdded = true;
    }

    // Whether the document starting at line i may meet the text and tax
    // letter criteria, told from the lines it reads: the lines up to its end
    // (the printout check line after its unique-number line), or to the end
    // of the list; looking past a document that is given up early only finds
    // more. The text must stand in one of them; an item's letter is the last
    // byte or the word before the marker of a line with the item tax marker.
    bool mayMatch(int i) const
    {
        bool textSeen = text.isEmpty(), letterSeen = sr.PTU.isEmpty();
        bool uid = false;
        for (qsizetype j = i + 1; j < L.size() && !(textSeen && letterSeen); ++j) {
            const QByteArray &line = L.at(j);
            if (line.size() < 11)
                continue;
            const HighBytes &m = M[size_t(j)];
            if (uid && m.has(QDW_ECOPY_MARKER_PRINTOUT_CRC))
                return false;
            if (!textSeen && m.hasAll(textHigh) && holds(line, text))
                textSeen = true;
            if (!letterSeen && m.has(QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID)) {
                const QByteArray &ptu = sr.PTU;
                letterSeen = (ptu.size() == 1 && line.at(line.size() - 1) == ptu.at(0))
                             || invoiceLetterIs(line, pos(line, QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID), ptu);
            }
            if (m.has(QDW_ECOPY_MARKER_UID))
                uid = true;
        }
        return textSeen && letterSeen;
    }

    void taxPayerIdTest(const QByteArray &line, int i)
    {
        QByteArray id;
        if (TDailyReportExtractor::ContainsTaxPayerId(line, &id)) {
            receipt.TaxPayerId = fromCp1250(id);
            if (sr.TaxPayerId) {
                taxPayerIdOk = true;
                matchLines.push_back(i);
            }
        }
    }

    // The labels a line of the open document is read for: a document read
    // for its damage only for those whose reading can fail, a found one
    // handing back its sums only also for the date and the criteria set.
    unsigned labelsWanted() const
    {
        if (readOnly)
            return lbDiscount | lbTaxTotal;
        if (sumsOnly)
            return lbIssueDate | lbDiscount | lbTaxTotal | (sr.HasStorno ? lbStorno : 0u)
                   | (sr.TaxPayerId ? lbBuyerNip : 0u);
        return lbAll;
    }

    void discountLine(const QByteArray &line, int i);
    void documentLine(int i, QList<QByteArray> *outLines);
    void readOnlyLine(const QByteArray &line, int i, const HighBytes &m, const LineLabels &ll);
};

void Search::discountLine(const QByteArray &line, int i)
{
    const Labels &lb = labels();
    receipt.HasDiscount = true;
    discountOk = true;
    discountPending = true;
    subtotalBase = Currency();
    const qsizetype p = pos(line, QDW_ECOPY_MARKER_DISCOUNT);
    if (p == 0) {
        // A discount line without its amount spreads nothing (not the amount
        // of an earlier discount line).
        discount = Currency();
        return;
    }
    const QByteArray t = Trim(Copy(line, p + 1));
    discount = t.contains('%') ? Currency() : GetFirstCurrDef(t, Currency());
    if (!discount.isZero()) {
        if (!has(L, i - 1, lb.subtotal) && !has(L, i - 1, lb.spacedTotal) && !has(L, i - 1, lb.total)) {
            // Under an item: the discount belongs to that item alone.
            discountPending = false;
            if (receipt.Count() > 0)
                receipt.Items(receipt.Count() - 1)->Total += discount;
        } else if (has(L, i + 1, lb.afterDiscount) || has(L, i - 1, lb.subtotal)) {
            discount = lastAmount(L, i + 1) - lastAmount(L, i - 1);
        }
    } else if (has(L, i + 1, lb.afterDiscount)) {
        discount = lastAmount(L, i + 1) - lastAmount(L, i - 1);
    } else if (holds(withoutBlanks(lineAt(L, i - 1)), lb.total)) {
        subtotalBase = GetLastCurr(lineAt(L, i - 1)); // spread when the total line comes
    }
    if (discountPending && !discount.isZero() && receipt.Count() > 0)
        TDailyReportExtractor::ApplyReceiptDiscount(receipt, discount);
}

// The rest of a line of a document that cannot be reported: the readings of
// documentLine that can fail, in its order, and the state the next lines and
// the next document go on from (the item awaiting its tax line, its name).
void Search::readOnlyLine(const QByteArray &line, int i, const HighBytes &m, const LineLabels &ll)
{
    const Labels &lb = labels();
    const auto at = [&](char marker) { return m.has(marker) ? pos(line, marker) : 0; };
    qsizetype p = 0;
    if (ll.discount || (m.hasAll(lb.surchargeHigh) && holds(line, lb.surcharge)))
        discountLine(line, i);
    if (expectInvoiceTaxLine && at(QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID) > 0)
        expectInvoiceTaxLine = false;
    if ((p = at(QDW_ECOPY_MARKER_RCP_ITEM_NAME)) > 0) {
        nameBytes = copyView(line, 2, p - 2);
        nameStale = true;
        itemLine = i;
        if (DocKind::isReceiptKind(sr.DocumentType)) {
            if (m.has(QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID)) {
                ExtractQuantity(line);
                itemValue(i);
            } else {
                expectTaxLine = true;
            }
        } else {
            expectInvoiceTaxLine = true;
        }
    }
    if (m.has(QDW_ECOPY_MARKER_TAX))
        TDailyReportExtractor::ExtractPTUSaleData(line, receipt);
    if (m.has(QDW_ECOPY_MARKER_RCP_SUM_TAX) || ll.taxTotal)
        GetLastCurr(line);
    if ((p = at(QDW_ECOPY_MARKER_IV_SUM_TAX)) > 0) {
        TDailyReportExtractor::ExtractInvoiceTotal(line, int(p));
        const QByteArray nb = withoutBlanks(line);
        if (nb.endsWith(QDW_ECOPY_MARKER_IV_SUM_TAX))
            GetFirstCurr(line);
        else
            GetLastCurr(nb);
    }
    if (m.has(QDW_ECOPY_MARKER_RCP_SUM_VALUE))
        lastAmountWithoutBlanks(line);
    if ((p = at(QDW_ECOPY_MARKER_RCP_TIME)) > 0) {
        const QByteArrayView s = TrimBytes(copyView(line, p + 1));
        if (s.size() < 16)
            MyStrToTime(s);
    }
}

void Search::documentLine(int i, QList<QByteArray> *outLines)
{
    const Labels &lb = labels();
    const QByteArray &line = L.at(i);
    const HighBytes &m = M[size_t(i)];
    // The 1-based position of a marker byte, 0 when absent; the line is
    // scanned only when it holds the byte.
    const auto at = [&](char marker) { return m.has(marker) ? pos(line, marker) : 0; };
    qsizetype p = 0;

    if (expectTaxLine) {
        expectTaxLine = false;
        if ((p = at(QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID)) > 0) {
            const char last = line.at(line.size() - 1);
            if (isTaxLetter(last)) {
                letter = oneByte(last);
            } else {
                invoiceLetter = TDailyReportExtractor::ExtractInvoicePTU(line, int(p));
                letter = invoiceLetter;
            }
            if (!TryExtractQuantity(lineAt(L, i - 1), &quantity))
                quantity = ExtractQuantity(line);
            value = itemValue(i);
            addItem();
        }
    }
    static const QByteArray blankUid = QByteArray(" ") + QDW_ECOPY_MARKER_UID;
    if (!m.has(QDW_ECOPY_MARKER_UID)) {
    } else if (readOnly || sumsOnly) {
        awaitEnd = true;
    } else if ((p = pos(line, blankUid)) > 0) {
        awaitEnd = true;
        receipt.UniqueNo = textOf(copyView(line, p + 2), true);
    } else if ((p = pos(line, QDW_ECOPY_MARKER_UID)) > 0) {
        // The number follows the marker also when no blank stands before it.
        awaitEnd = true;
        receipt.UniqueNo = textOf(copyView(line, p + 1), true);
    }
    const LineLabels ll = scanLabels(line, labelsWanted());
    if (readOnly) {
        readOnlyLine(line, i, m, ll);
        return;
    }
    if ((p = ll.issueDate + 1) > 0)
        receipt.Timestamp = MyStrToDate(Trim(Copy(line, p + 17)), 0);
    if (!sumsOnly && m.hasAll(lb.saleDateHigh) && (p = pos(line, lb.saleDate)) > 0)
        receipt.SaleDate = MyStrToDate(Trim(Copy(line, p + 17)), 0);
    if (ll.storno) {
        receipt.HasStorno = true;
        stornoOk = true;
        if (sr.HasStorno)
            matchLines.push_back(i);
    }
    if (ll.discount || (m.hasAll(lb.surchargeHigh) && holds(line, lb.surcharge)))
        discountLine(line, i);
    if (outLines)
        outLines->append(ownCopy(line));
    if (!text.isEmpty() && m.hasAll(textHigh) && holds(line, text)) {
        textOk = true;
        matchLines.push_back(i);
    }
    if (expectInvoiceTaxLine && (p = at(QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID)) > 0) {
        expectInvoiceTaxLine = false;
        invoiceLetter = TDailyReportExtractor::ExtractInvoicePTU(line, int(p));
        letter = invoiceLetter;
        quantity = value = Currency();
        addItem();
    }
    if ((p = at(QDW_ECOPY_MARKER_RCP_ITEM_NAME)) > 0) {
        nameBytes = copyView(line, 2, p - 2);
        nameStale = true;
        itemLine = i;
        if (DocKind::isReceiptKind(sr.DocumentType)) {
            if (m.has(QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID)) {
                letter = oneByte(line.at(line.size() - 1));
                quantity = ExtractQuantity(line);
                value = itemValue(i);
                addItem();
            } else {
                expectTaxLine = true;
            }
        } else {
            expectInvoiceTaxLine = true;
        }
    }
    if (itemAdded) {
        itemAdded = false;
        if (sr.Items) {
            const QString upperName = name.toUpper();
            const QString itemLetter = letterText(letter);
            for (int k = 0; k < sr.Items->Count(); ++k) {
                const TItem *entry = sr.Items->GetItem(k);
                if (!entry || !upperName.contains(entry->Name.toUpper()))
                    continue;
                if (!entry->PTU.isEmpty() && entry->PTU != itemLetter)
                    continue;
                if (sr.AllItems) {
                    const QString n = entry->Name.toUpper();
                    if (!foundItems.contains(n))
                        foundItems.append(n);
                } else {
                    itemsOk = true;
                    matchLines.push_back(itemLine);
                }
            }
        }
        if (!sr.PTU.isEmpty() && QByteArrayView(sr.PTU) == letter) {
            ptuOk = true;
            matchLines.push_back(i);
        }
    }
    if (m.has(QDW_ECOPY_MARKER_TAX))
        TDailyReportExtractor::ExtractPTUSaleData(line, receipt);
    if (m.has(QDW_ECOPY_MARKER_RCP_SUM_TAX) || ll.taxTotal)
        receipt.TotalTax = GetLastCurr(line);
    if ((p = at(QDW_ECOPY_MARKER_IV_SUM_TAX)) > 0) {
        receipt.TotalTax = TDailyReportExtractor::ExtractInvoiceTotal(line, int(p));
        const QByteArray nb = withoutBlanks(line);
        receipt.Total = nb.endsWith(QDW_ECOPY_MARKER_IV_SUM_TAX) ? GetFirstCurr(line) : GetLastCurr(nb);
    }
    if (m.has(QDW_ECOPY_MARKER_RCP_SUM_VALUE)) {
        receipt.Total = lastAmountWithoutBlanks(line);
        // The discount spread over the items: none kept, nothing to spread.
        if (!sumsOnly) {
            if (discountPending && !subtotalBase.isZero())
                TDailyReportExtractor::ApplyReceiptDiscount(receipt, receipt.Total - subtotalBase);
            Currency sum;
            for (int k = 0; k < receipt.Count(); ++k)
                sum += receipt.Items(k)->Total;
            subtotalBase = sum;
            if (sum != receipt.Total)
                qCDebug(lcSearch, "ERROR!!");
        }
    }
    if (!sumsOnly && (p = at(QDW_ECOPY_MARKER_SIGN)) > 0)
        receipt.Hash += textOf(copyView(line, 1, p - 1), true);
    // The tax payer id is looked for where the criterion or the caller needs it.
    const bool taxPayerId = sr.TaxPayerId || !sumsOnly;
    if (taxPayerId && i > 0 && has(M, i - 1, QDW_ECOPY_MARKER_RCP_TIME))
        taxPayerIdTest(line, i);
    if ((p = at(QDW_ECOPY_MARKER_RCP_TIME)) > 0) {
        if (taxPayerId)
            taxPayerIdTest(line, i);
        const QByteArrayView s = TrimBytes(copyView(line, p + 1));
        if (s.size() < 16)
            receipt.Timestamp = receipt.Timestamp + MyStrToTime(s);
        else
            receipt.Timestamp = MyStrToDateTime(s, 0);
        rcp.Date = receipt.Timestamp;
        int n = documentNumberOf(line);
        if (n == 0)
            n = documentNumberOf(lineAt(L, i - 1));
        receipt.No = n;
        rcp.DocumentNumber = n;
        if (docRangeSet()) {
            const qint32 lo = sr.DocNoFrom != -1 ? sr.DocNoFrom : 0;
            const qint32 hi = sr.DocNoTo != -1 ? sr.DocNoTo : TSearchRec::MaxNumber;
            if (lo <= n && n <= hi) {
                docNoOk = true;
                matchLines.push_back(i);
            }
        }
        if (dateRangeSet()) {
            const TDateTime from = sr.PrintoutDateFrom != 0 ? sr.PrintoutDateFrom : smallestDate();
            const TDateTime to = sr.PrintoutDateTo != 0 ? sr.PrintoutDateTo : largestDate();
            TDateTime d = receipt.Timestamp;
            if (!hasTimeOfDay(from) && !hasTimeOfDay(to))
                d = DateTime::dateOf(d);
            if (from <= d && d <= to) {
                dateOk = true;
                matchLines.push_back(i);
            }
        }
    }
    if (ll.buyerNip && i + 1 < L.size()) {
        if (!sumsOnly)
            receipt.TaxPayerId = fromCp1250(withoutBlanks(L.at(i + 1)));
        if (sr.TaxPayerId) {
            taxPayerIdOk = true;
            matchLines.push_back(i + 1);
        }
    }
}

} // namespace

bool TDailyReportExtractor::ExtractReceipt(const TSearchRec &aSearchRec, const QString &aFileName,
                                           QList<QByteArray> *aLines, TReceipt &aReceipt,
                                           const TAddRcpData &aAddRcpData, const TAddRcpSummary &aAddRcpSummary)
{
    aReceipt.Clear();
    if (aLines)
        aLines->clear();
    const Lines &L = SearchLines(aFileName);
    const Marks &M = FSearchMarks;
    Search s(aSearchRec, L, M, aReceipt);
    s.rcp.FileName = aFileName;
    const std::vector<StartTest> tests = startTestsFor(aSearchRec.DocumentType);
    bool found = false;

    for (int i = 0; i < int(L.size()); ++i) {
        const QByteArray &line = L.at(i);
        if (line.size() < 11)
            continue;

        // A. The end of the open document, once its unique number was read.
        if (s.awaitEnd && M[size_t(i)].has(QDW_ECOPY_MARKER_PRINTOUT_CRC)) {
            s.inDocument = s.awaitEnd = false;
            if (aAddRcpData) {
                s.rcp.LastLine = i;
                if (s.criteriaMet()) {
                    if (s.matchLines.empty()) {
                        aAddRcpData(s.rcp, s.rcp.FirstLine);
                    } else {
                        for (int m : s.matchLines)
                            aAddRcpData(s.rcp, m);
                    }
                    if (aAddRcpSummary) {
                        aAddRcpSummary(aReceipt);
                        aReceipt.Clear();
                    }
                    found = true;
                }
            }
            if (aSearchRec.OneDocMode && (s.printoutNoOk || s.docNoOk)) {
                found = true;
                break; // the document stays in aReceipt for the caller
            }
            s.resetDocument();
        }

        // B. A line of the open document.
        if (s.inDocument)
            s.documentLine(i, aLines);

        // C. The start of a document.
        // A start stands on a line with a receipt's or a pharmacy marker, or
        // on an invoice title with a printout-number line under it (or at the
        // end of the list): any other line is none.
        qint32 kind = 0;
        const HighBytes &m = M[size_t(i)];
        if (m.has(QDW_ECOPY_MARKER_DOC_RCP) || m.has(QDW_ECOPY_MARKER_DOC_RCP_PHARMACY) || i >= L.size() - 2
            || has(M, i + 1, QDW_ECOPY_MARKER_PRINTOUT_NO) || has(M, i + 2, QDW_ECOPY_MARKER_PRINTOUT_NO))
            for (StartTest t : tests)
                if ((kind = startAt(L, M, i, t)) != 0)
                    break;
        if (kind == 0)
            continue;
        if (s.inDocument) {
            if (i <= s.docStart + 2) {
                // The markers near a start belong to that start (a pharmacy
                // invoice's marker under its title): no new document.
                s.curKind = kind;
                continue;
            }
            // A document that never reached its end (no unique-number line)
            // is given up here instead of swallowing the documents after it.
            s.inDocument = s.awaitEnd = false;
            s.expectTaxLine = s.expectInvoiceTaxLine = false;
            s.resetDocument();
        }
        s.curKind = kind;
        // The printout number: the printout-number line under the start; a start
        // too close to the end of the list to have one is no start.
        const qsizetype numberLine = has(M, i + 1, QDW_ECOPY_MARKER_PRINTOUT_NO) ? i + 1 : i + 2;
        if (numberLine >= L.size())
            continue;
        const qint32 n = printoutNumberOf(L.at(numberLine));
        if (s.printoutRangeSet()) {
            const qint32 lo = aSearchRec.PrintoutNoFrom != -1 ? aSearchRec.PrintoutNoFrom : 0;
            const qint32 hi = aSearchRec.PrintoutNoTo != -1 ? aSearchRec.PrintoutNoTo : TSearchRec::MaxNumber;
            if (n < lo || n > hi)
                continue;
            s.printoutNoOk = true;
            s.matchLines.push_back(i + 1);
        }
        s.inDocument = true;
        s.docStart = i;
        // A document without the text or the tax letter is never reported:
        // it is only read for its damage (not when the caller keeps its lines
        // or wants one document).
        s.readOnly = (!aSearchRec.Text.isEmpty() || !aSearchRec.PTU.isEmpty()) && !aSearchRec.OneDocMode && !aLines
                     && !s.mayMatch(i);
        s.rcp = TRcpData{aFileName}; // a fresh row of the same file
        s.sumsOnly = FSummaryOnly && !aSearchRec.OneDocMode && !aLines;
        if (DocKind::isReceiptKind(s.curKind))
            aReceipt.Timestamp = MyStrToDate(copyView(lineAt(L, i + 1), 2, 10), 0);
        aReceipt.DocType = s.curKind;
        if (s.curKind == DocKind::Invoice && i > 1 && has(L, i - 2, labels().sellerNip)) {
            s.rcp.FirstLine = i - 2;
            if (aLines)
                *aLines << ownCopy(L.at(i - 2)) << ownCopy(L.at(i - 1)) << ownCopy(line);
        } else {
            s.rcp.FirstLine = i;
            if (aLines)
                aLines->append(ownCopy(line));
        }
        s.rcp.PrintoutNumber = n;
        s.rcp.DocType = s.curKind;
        aReceipt.PrintoutNo = n;
    }
    return found;
}
