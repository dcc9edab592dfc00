/*
 * Builds test fixtures of electronic-copy files and media lists as lists of Cp1250-encoded lines.
 * ECopyBuilder collects lines in m_lines: the Header constructor writes the header rows first,
 * then addDocument, addTaxRateChange and addDailyReport append printouts and return line indexes
 * so tests can find what was written. bytes() joins the lines with a chosen end-of-line and save()
 * writes them to disk. amountText, taxRatePercent and taxOf work out the printed amounts, so
 * documents and reports share one rounding. MediaListBuilder renders an optional header block and
 * then one block per medium, each followed by two signature rows.
 */
#include "ECopyBuilder.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"

#include <QCryptographicHash>
#include <QSaveFile>

namespace ecopy {

namespace {

// A marker byte as the character it decodes to, so lines can be composed as text.
QString m(char byte)
{
    // Composed lines are encoded back with toCp1250 in addLine and body, so a marker can be put
    // into a QString line like any other character.
    return fromCp1250(QByteArray(1, byte));
}

QString pad0(int v, int width)
{
    // rightJustified does not truncate, so pad0(7, 6) gives "000007" and a number wider than the
    // width is kept whole.
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

QString date(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("dd-MM-yyyy"));
}

QString dateTime(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}

// A quantity as printed: up to three decimals, no trailing zeros.
QString quantityText(Currency q)
{
    // A quantity of 2.5 formats as "2,500" and trims to "2,5"; 1 formats as "1,000", loses its
    // zeros to "1," and then the comma to "1".
    QString s = q.toString(3, QLatin1Char(','));
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    return s;
}

QString rateText(char letter)
{
    // Letter 'A' gives amountText(23), so the result is "23,00%".
    return amountText(taxRatePercent(letter)) + QLatin1Char('%');
}

// A hash as the devices print it under a document: groups of four hex digits.
QString documentHash(int printoutNo, int docNo)
{
    // The key is "printoutNo/docNo", for example "12/34", so the hash is the same for the same
    // pair and a test can compute it again. Only the first 16 uppercase MD5 hex digits are kept,
    // which prints as four groups of four separated by single blanks.
    const QByteArray key = QByteArray::number(printoutNo) + '/' + QByteArray::number(docNo);
    const QByteArray h = QCryptographicHash::hash(key,
                                                  QCryptographicHash::Md5)
                             .toHex()
                             .toUpper()
                             .left(16);
    QString out;
    for (int i = 0; i < h.size(); i += 4)
        out += (i ? QStringLiteral(" ") : QString()) + QString::fromLatin1(h.mid(i, 4));
    return out;
}

const QString SellerNip = QStringLiteral("NIP 123-456-32-18");

} // namespace

QString amountText(Currency v)
{
    return v.toString(2, QLatin1Char(','));
}

// Letters D and E both return zero and an unknown letter returns -1; taxOf treats both cases as
// untaxed.
Currency taxRatePercent(char letter)
{
    switch (letter) {
    case 'A': return Currency::fromInt(23);
    case 'B': return Currency::fromInt(8);
    case 'C': return Currency::fromInt(5);
    case 'D': return Currency();
    case 'E': return Currency();
    default: return Currency::fromInt(-1);
    }
}

bool isExempt(char letter)
{
    return letter == 'E';
}

Currency taxOf(Currency gross, char letter)
{
    const Currency rate = taxRatePercent(letter);
    if (rate.raw() <= 0)
        return Currency();
    // The tax is the part already inside the gross: gross × rate / (100 + rate). For 123.00 under
    // 'A' this is 123 × 23 / 123 = 23.00, and 108.00 under 'B' gives 8.00.
    return (gross * rate / (Currency::fromInt(100) + rate)).rounded(2);
}

ECopyBuilder::ECopyBuilder(int lineLen, bool attributes) : m_lineLen(lineLen), m_attributes(attributes) {}

ECopyBuilder::ECopyBuilder(const Header &header) : m_header(header), m_lineLen(header.lineLen)
{
    // Attribute fields from e-copy version 1.00.400 on.
    const QStringList parts = header.ecopyVersion.split(QLatin1Char('.'));
    // "1.00.400" gives 1×1000000 + 0×1000 + 400 = 1000400, which switches attributes on, while
    // "1.0.399" gives 1000399 and leaves them off. A version without exactly three parts counts as
    // 0, so it gets no attributes.
    const int v = parts.size() == 3 ? parts[0].toInt() * 1000000 + parts[1].toInt() * 1000 + parts[2].toInt() : 0;
    m_attributes = v >= 1000400;
    // The header rows are written first, so every line index returned later counts them as well.
    writeHeader();
}

ECopyBuilder ECopyBuilder::cacheFile(int lineLen)
{
    // A cache file has no header rows and always carries attributes, whatever the line length.
    ECopyBuilder b(lineLen, true);
    b.m_cache = true;
    return b;
}

void ECopyBuilder::writeHeader()
{
    const Header &h = m_header;
    QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Plik:"), h.fileName},
        {QStringLiteral("Zawartość pliku:"), h.content},
        {QStringLiteral("Wersja pliku:"), h.version},
        {QStringLiteral("Typ urządzenia:"), h.deviceType},
        {QStringLiteral("Rozmiar linii:"), QString::number(h.lineLen)},
        {QStringLiteral("Urządzenie:"), h.device},
        {QStringLiteral("Nr unikatowy:"), h.uniqueNo},
        {QStringLiteral("Wersja Kopii E:"), h.ecopyVersion},
        {QStringLiteral("Nośnik Kopii E:"), h.ecopyHolder},
        {QStringLiteral("Plik utworzono:"), h.created},
        {QStringLiteral("Nr raportu:"), h.reportNo},
        {QStringLiteral("Data raportu:"), h.reportDate},
        {QStringLiteral("Data wydruku od:"), h.firstPrintoutDate},
        {QStringLiteral("Data wydruku do:"), h.lastPrintoutDate},
        {QStringLiteral("Nr wydruku od:"), h.firstPrintout},
        {QStringLiteral("Nr wydruku do:"), h.lastPrintout},
        {QStringLiteral("Data paragonu od:"), h.firstReceiptDate},
        {QStringLiteral("Data paragonu do:"), h.lastReceiptDate},
        {QStringLiteral("Nr paragonu od:"), h.firstReceipt},
        {QStringLiteral("Nr paragonu do:"), h.lastReceipt},
        {QStringLiteral("Data faktury od:"), h.firstInvoiceDate},
        {QStringLiteral("Data faktury do:"), h.lastInvoiceDate},
        {QStringLiteral("Nr faktury od:"), h.firstInvoice},
        {QStringLiteral("Nr faktury do:"), h.lastInvoice},
        {QStringLiteral("Nr zerowania od:"), h.firstReset},
        {QStringLiteral("Nr zerowania do:"), h.lastReset},
        {QStringLiteral("Rozmiar Nagłówka Pliku:"), h.headerSize},
        {QStringLiteral("Rozmiar etykiet danych:"), h.labelSize},
        {QStringLiteral("Offset Danych Wydruku:"), h.dataPos},
        {QStringLiteral("Rozmiar Danych Wydruku:"), h.dataSize},
    };
    // The total data size row is written only when a value is given. leftJustified pads each row
    // with blanks up to padTo but never cuts a longer row.
    if (!h.totalDataSize.isEmpty())
        rows.append({QStringLiteral("Rozmiar Całkowity Danych Wydruku:"), h.totalDataSize});
    rows.append({QStringLiteral("Offset Spisu Treści:"), h.tocPos});
    rows.append({QStringLiteral("Rozmiar Spisu Treści:"), h.tocSize});
    rows.append({QStringLiteral("Podpis N:"), h.signN});
    rows.append({QStringLiteral("Podpis NP:"), h.signNP});
    for (const auto &[label, value] : rows)
        m_lines.append(toCp1250(QString(label + QLatin1Char(' ') + value).leftJustified(h.padTo, QLatin1Char(' '))));
}

QString ECopyBuilder::lr(const QString &left, const QString &right) const
{
    // The gap right-aligns the right part. For lineLen 40, left 10 and right 8 it is 22 blanks.
    // When the two parts together reach the width, a single blank still separates them, so the
    // line grows past m_lineLen.
    const qsizetype gap = m_lineLen - left.size() - right.size();
    return left + QString(gap > 0 ? gap : 1, QLatin1Char(' ')) + right;
}

QString ECopyBuilder::center(const QString &text) const
{
    // The left side gets half of the spare width, rounded down, and the right side gets nothing.
    // Text wider than the line gets no padding at all.
    const qsizetype pad = (m_lineLen - text.size()) / 2;
    return QString(pad > 0 ? pad : 0, QLatin1Char(' ')) + text;
}

QString ECopyBuilder::rule(QChar c) const
{
    return QString(m_lineLen, c);
}

int ECopyBuilder::addRawLine(const QByteArray &bytes, const char *attribute)
{
    // The attribute prefix is added only in attribute mode. The returned index is the line's
    // position in m_lines, header rows included.
    m_lines.append(m_attributes ? QByteArray(attribute) + bytes : bytes);
    return int(m_lines.size()) - 1;
}

int ECopyBuilder::addLine(const QString &text, const char *attribute)
{
    return addRawLine(toCp1250(text), attribute);
}

int ECopyBuilder::addCopyOnlyLine(const QString &text, bool w)
{
    // The w flag only chooses between the two fixed attribute strings.
    return addLine(text, w ? "42000000" : "40000000");
}

int ECopyBuilder::body(const QByteArray &printed, const char *attribute)
{
    // Short lines are filled with blanks up to m_lineLen, counted in encoded bytes; longer lines
    // are kept as they are.
    QByteArray line = printed;
    if (line.size() < m_lineLen)
        line += QByteArray(m_lineLen - line.size(), ' ');
    return addRawLine(line, attribute);
}

int ECopyBuilder::body(const QString &printed)
{
    return body(toCp1250(printed));
}

int ECopyBuilder::addPicture(const QStringList &hexRows)
{
    // Each hex row becomes one padded body line after the graphic marker. The result is the first
    // row's index, or -1 when hexRows is empty.
    int first = -1;
    for (const QString &row : hexRows) {
        const int at = body(m(mark::Graphic) + row);
        if (first < 0)
            first = at;
    }
    return first;
}

// All sums and taxes are worked out into w before any line is printed. The body lines then follow
// in print order and footer() completes the returned Written.
Written ECopyBuilder::addDocument(const Document &d)
{
    Written w;
    w.kind = d.kind;
    w.printoutNo = d.printoutNo;
    w.docNo = d.docNo;
    w.when = d.when;
    w.items = d.items;
    const bool invoice = d.kind == Kind::Invoice || d.kind == Kind::PharmacyInvoice;

    // What the document adds up to, per letter, as the device prints it.
    Currency subtotal;
    for (const Item &it : d.items) {
        // Gross is summed per tax letter from each item's value after its own discount; subtotal
        // is the same sum over all letters.
        w.gross[it.letter] += it.valueAfterDiscount();
        subtotal += it.valueAfterDiscount();
    }
    if (!d.subtotalDiscount.isZero() && !subtotal.isZero()) {
        // The device spreads a whole-document discount over the letters in
        // proportion; the rounding rest goes to the first letter.
        Currency spread;
        for (auto it = w.gross.begin(); it != w.gross.end(); ++it) {
            // With letters at 33.33, 33.33 and 33.34 (subtotal 100.00) and a discount of -1.00,
            // each share rounds to -0.33, so the spread is -0.99. The remaining -0.01 is added to
            // the first entry of w.gross, which then drops by 0.34 in all.
            const Currency share = (it.value() * d.subtotalDiscount / subtotal).rounded(2);
            it.value() += share;
            spread += share;
        }
        w.gross.begin().value() += d.subtotalDiscount - spread;
    }
    // A negative subtotal discount lowers the total and a positive one raises it; the labels
    // printed below follow the same sign.
    w.total = subtotal + d.subtotalDiscount;
    for (auto it = w.gross.cbegin(); it != w.gross.cend(); ++it) {
        // Tax is taken per letter from the gross after the discount was spread, not summed item by
        // item.
        w.tax[it.key()] = taxOf(it.value(), it.key());
        w.totalTax += w.tax[it.key()];
    }

    if (!d.taxiLabel.isEmpty())
        body(QLatin1Char(' ') + d.taxiLabel);

    // This line serves both invoices and receipts. The pharmacy invoice puts its marker in place
    // of the leading blank via mid(1).
    const QString printoutLine = lr(QLatin1Char(' ') + date(d.when), m(mark::PrintoutNo) + QStringLiteral("nr wydr.") + pad0(d.printoutNo, 6));
    if (invoice) {
        // firstLine is set here only when the seller's tax id is printed above the title.
        // Otherwise the check below relies on firstLine still being negative and falls back to
        // startLine.
        if (d.kind == Kind::Invoice && d.sellerNipAbove) {
            w.firstLine = body(QStringLiteral(" NIP: 123-456-32-18"));
            body(QStringLiteral(" Sklep ZORZA, ul. Długa 5, Miasto"));
        }
        w.startLine = body(center(QStringLiteral("F A K T U R A")));
        if (w.firstLine < 0)
            w.firstLine = w.startLine;
        if (d.kind == Kind::PharmacyInvoice)
            body(m(mark::Pharmacy) + printoutLine.mid(1));
        else
            body(printoutLine);
        body(center(QStringLiteral("nr ") + pad0(d.docNo, 4) + QStringLiteral("/") + QString::number(d.when.date().year())));
        body(QStringLiteral(" Data wystawienia: ") + date(d.when));
        body(QStringLiteral(" Data sprzedaży  : ") + date(d.when));
        if (!d.buyerTaxId.isEmpty()) {
            body(QStringLiteral(" N I P   n a b y w c y : "));
            // The buyer's tax id is right-aligned on its own line and its index is kept in
            // taxIdLine so tests can locate it.
            w.taxIdLine = body(lr(QString(), d.buyerTaxId));
            body(QStringLiteral(" Firma Nabywcy Sp. z o.o."));
        }
        for (const Item &it : d.items) {
            body(QLatin1Char(' ') + it.name + m(mark::ItemName));
            // Exempt items show "ZW" where other items show their tax letter.
            const QString word = isExempt(it.letter) ? QStringLiteral("ZW") : QString(QLatin1Char(it.letter));
            body(lr(QLatin1Char(' ') + quantityText(it.quantity) + QStringLiteral(" x ") + amountText(it.price),
                    word + QStringLiteral("  ") + m(mark::ItemTaxId) + amountText(it.value())));
        }
    } else {
        const char start = d.kind == Kind::PharmacyReceipt ? mark::Pharmacy : mark::DocRcp;
        // Dropping two leading pad blanks from the centred tax id leaves room for the two marker
        // characters, so the line keeps its width as long as the padding is at least two.
        w.startLine = w.firstLine = body(m(start) + m(mark::NipLine) + center(SellerNip).mid(2));
        body(printoutLine);
        body(m(mark::RcpTitle) + center(QStringLiteral("P A R A G O N   F I S K A L N Y")).mid(1));
        if (d.kind == Kind::Ticket) {
            body(QStringLiteral(" Przewoźnik: MZK Miasto"));
            body(QStringLiteral(" Linia 12, kurs 08:15"));
            body(m(mark::Ticket) + center(QStringLiteral("B I L E T")).mid(1));
        }
        for (const Item &it : d.items) {
            const QString right = quantityText(it.quantity) + QStringLiteral(" x") + amountText(it.price) + QLatin1Char(' ')
                                  + m(mark::ItemTaxId) + amountText(it.value()) + QLatin1Char(' ') + QLatin1Char(it.letter);
            // A two-line item puts its name on one line and the right-aligned quantity, price and
            // value on the next.
            if (it.twoLines) {
                body(QLatin1Char(' ') + it.name + m(mark::ItemName));
                body(lr(QString(), right));
            } else {
                body(lr(QLatin1Char(' ') + it.name + m(mark::ItemName), right));
            }
            // Only tickets print an extra line with the value after discount for each item.
            if (d.kind == Kind::Ticket)
                body(lr(QStringLiteral(" Wartość"), amountText(it.valueAfterDiscount())));
            if (!it.discount.isZero()) {
                // The label follows the sign of the discount. percentLabel adds a fixed " 10%"
                // whatever the amount is.
                QString label = it.discount.raw() < 0 ? QStringLiteral(" RABAT") : QStringLiteral(" DOPŁATA");
                if (it.percentLabel)
                    label += QStringLiteral(" 10%");
                body(lr(label, m(mark::Discount) + amountText(it.discount)));
            }
        }
        if (!d.subtotalDiscount.isZero()) {
            const QString label = d.subtotalDiscount.raw() < 0 ? QStringLiteral(" RABAT") : QStringLiteral(" DOPŁATA");
            // The Amount style prints subtotal, discount and total after discount. The other style
            // prints the subtotal and a whole-number percentage, so -8.00 on 80.00 shows "-10%".
            if (d.subtotalStyle == SubtotalStyle::Amount) {
                body(lr(QStringLiteral(" Podsuma"), amountText(subtotal)));
                body(lr(label, m(mark::Discount) + amountText(d.subtotalDiscount)));
                body(lr(QStringLiteral(" Razem Po Rabacie"), amountText(w.total)));
            } else {
                const Currency pct = (d.subtotalDiscount * Currency::fromInt(100) / subtotal).rounded(0);
                body(lr(QStringLiteral(" R a z e m"), amountText(subtotal)));
                body(lr(label, m(mark::Discount) + QString::number(pct.raw() / Currency::Scale) + QLatin1Char('%')));
            }
        }
    }
    if (d.storno)
        body(center(QStringLiteral("## STORNO ##")));
    if (!d.freeText.isEmpty())
        body(QLatin1Char(' ') + d.freeText);

    // The tax summary has one line per letter in w.gross order; exempt letters print their gross
    // with a zero tax.
    for (auto it = w.gross.cbegin(); it != w.gross.cend(); ++it) {
        const char l = it.key();
        if (isExempt(l))
            body(lr(m(mark::Tax) + QStringLiteral("SP.ZW.") + QLatin1Char(l) + QLatin1Char(':'),
                    amountText(it.value()) + QStringLiteral(" PTU ZW ") + amountText(Currency())));
        else
            body(lr(m(mark::Tax) + QStringLiteral("SP.OP.") + QLatin1Char(l) + QLatin1Char(':'),
                    amountText(it.value()) + QStringLiteral(" PTU ") + rateText(l) + QLatin1Char(' ') + amountText(w.tax[l])));
    }
    // An invoice ends with one RAZEM line holding net, tax and gross. Receipts print the tax sum,
    // the total, and a cash line equal to the total.
    if (invoice) {
        body(lr(QStringLiteral(" RAZEM:"), amountText(w.total - w.totalTax) + QLatin1Char(' ') + amountText(w.totalTax)
                                              + m(mark::IvSumTax) + QLatin1Char(' ') + amountText(w.total)));
    } else {
        body(lr(m(mark::SumTax) + QStringLiteral("SUMA PTU"), amountText(w.totalTax)));
        body(lr(m(mark::SumValue) + QStringLiteral("SUMA PLN"), amountText(w.total)));
        body(lr(QStringLiteral(" Gotówka"), amountText(w.total)));
    }
    return footer(w, d);
}

Written ECopyBuilder::footer(Written w, const Document &d)
{
    // The time line, and for non-invoice documents the buyer's tax id, are printed only when
    // withTimeLine is set; invoices already carried the tax id above.
    if (d.withTimeLine) {
        w.timeLine = body(lr(QStringLiteral(" F") + pad0(d.docNo, 4) + m(mark::RcpNo) + QStringLiteral(" #001 Kasjer 1"),
                             m(mark::Time) + d.when.toString(QStringLiteral("HH:mm"))));
        if (!d.buyerTaxId.isEmpty() && d.kind != Kind::Invoice && d.kind != Kind::PharmacyInvoice)
            w.taxIdLine = body(QStringLiteral(" NIP nabywcy: ") + d.buyerTaxId);
    }
    // The hash is stored in w so tests can compare it. The last line shows the first 8 hex digits
    // of the hash text's own bytes, so a hash starting "ABCD" gives "41424344".
    w.hash = documentHash(d.printoutNo, d.docNo);
    body(QLatin1Char(' ') + w.hash + m(mark::Sign));
    if (d.withUniqueNo)
        w.uidLine = body(QLatin1Char(' ') + m(mark::Uid) + m_header.uniqueNo);
    w.lastLine = body(lr(QString(), m(mark::PrintoutCrc) + QString::fromLatin1(w.hash.toLatin1().toHex().left(8))));
    return w;
}

// Returns the index of the title line. The hash uses document number 0, and the closing check code
// is a fixed text.
int ECopyBuilder::addTaxRateChange(int printoutNo, const QDateTime &when, const QMap<char, QString> &rates)
{
    body(m(mark::NipLine) + center(SellerNip).mid(1));
    body(lr(QLatin1Char(' ') + date(when), m(mark::PrintoutNo) + QStringLiteral("nr wydr.") + pad0(printoutNo, 6)));
    const int title = body(center(QStringLiteral("Z M I A N A   S T A W E K   P T U")));
    body(rule(QLatin1Char('-')));
    body(QStringLiteral(" Nowe stawki:"));
    // Rates print in the map's key order, each as the given text followed by " %".
    for (auto it = rates.cbegin(); it != rates.cend(); ++it)
        body(lr(QStringLiteral(" PTU  ") + QLatin1Char(it.key()), it.value() + QStringLiteral(" %")));
    body(rule(QLatin1Char('~')));
    body(lr(QStringLiteral(" #001 Kasjer 1"), m(mark::Time) + when.toString(QStringLiteral("HH:mm"))));
    body(QLatin1Char(' ') + documentHash(printoutNo, 0) + m(mark::Sign));
    body(QLatin1Char(' ') + m(mark::Uid) + m_header.uniqueNo);
    body(lr(QString(), m(mark::PrintoutCrc) + QStringLiteral("0C7F3A21")));
    return title;
}

// Lays out a daily report in a fixed order. Sums and taxes come from r.sale and r.invoiceSale via
// taxOf, while the cumulative block, the hash and the copy check text are taken from r as given.
Written ECopyBuilder::addDailyReport(const DailyReport &r)
{
    Written w;
    w.printoutNo = r.printoutNo;
    w.docNo = r.reportNo;
    w.when = r.when;
    if (!r.taxiLabel.isEmpty())
        w.firstLine = body(QLatin1Char(' ') + r.taxiLabel);
    w.startLine = body(m(mark::DocRep) + m(mark::NipLine) + center(SellerNip).mid(2));
    if (w.firstLine < 0)
        w.firstLine = w.startLine;
    body(lr(QLatin1Char(' ') + date(r.when), m(mark::PrintoutNo) + QStringLiteral("nr wydr.") + pad0(r.printoutNo, 6)));
    body(center(QStringLiteral("R A P O R T")));
    body(center(QStringLiteral("F I S K A L N Y   D O B O W Y")));
    body(rule(QLatin1Char('-')));
    body(rule(QLatin1Char('~')));
    // The rate table always lists A to D from taxRatePercent, whatever rates the report's sales
    // use.
    for (char l = 'A'; l <= 'D'; ++l)
        body(lr(QStringLiteral(" PTU  ") + QLatin1Char(l), amountText(taxRatePercent(l)) + QStringLiteral(" %")));
    body(QStringLiteral(" E  SPRZEDAŻ ZWOLNIONA"));
    body(rule(QLatin1Char('~')));
    // The currency change, fiscalisation and end-of-fiscal-mode blocks each appear only when their
    // value is set, each closed by a dash rule.
    if (!r.currencyChange.isEmpty()) {
        body(center(QStringLiteral("ZMIANA WALUTY")));
        body(lr(QLatin1Char(' ') + dateTime(r.currencyDate), QStringLiteral("Waluta: ") + r.currencyChange));
        body(rule(QLatin1Char('-')));
    }
    if (r.fiscalisation.isValid()) {
        body(center(QStringLiteral("FISKALIZACJA")));
        body(QLatin1Char(' ') + dateTime(r.fiscalisation));
        body(rule(QLatin1Char('-')));
    }
    if (r.endOfFiscalMode.isValid()) {
        body(center(QStringLiteral("KONIEC TRYBU FISKALNEGO")));
        body(QLatin1Char(' ') + dateTime(r.endOfFiscalMode));
        body(rule(QLatin1Char('-')));
    }
    body(lr(QLatin1Char(' ') + date(r.when), QStringLiteral("Raport nr ") + pad0(r.reportNo, 4)));
    body(rule(QLatin1Char('-')));

    Currency total, totalTax;
    // Total and tax take in both receipt sales and invoice sales. Exempt letters print their sale
    // without a tax line but still add taxOf's zero to the sum.
    for (auto it = r.sale.cbegin(); it != r.sale.cend(); ++it) {
        const char l = it.key();
        body(lr(QStringLiteral(" SP.") + (isExempt(l) ? QStringLiteral("ZW.") : QStringLiteral("OP.")) + QLatin1Char(l),
                amountText(it.value())));
        if (!isExempt(l))
            body(lr(QStringLiteral(" Kwota PTU ") + QLatin1Char(l) + QLatin1Char(' ') + rateText(l), amountText(taxOf(it.value(), l))));
        total += it.value();
        totalTax += taxOf(it.value(), l);
    }
    for (auto it = r.invoiceSale.cbegin(); it != r.invoiceSale.cend(); ++it) {
        const char l = it.key();
        body(lr(QStringLiteral(" SP.OP.") + QLatin1Char(l) + QStringLiteral(" FV"), amountText(it.value())));
        body(lr(QStringLiteral(" Kwota PTU ") + QLatin1Char(l) + QStringLiteral(" FV"), amountText(taxOf(it.value(), l))));
        total += it.value();
        totalTax += taxOf(it.value(), l);
    }
    w.total = total;
    w.totalTax = totalTax;
    body(lr(QStringLiteral(" Suma PTU"), amountText(totalTax)));
    body(lr(QStringLiteral(" Należność:"), amountText(total)));
    body(rule(QLatin1Char('~')));
    body(lr(QStringLiteral(" Sprzedaż brutto"), amountText(total)));
    body(lr(QStringLiteral(" Liczba paragonów:"), QString::number(r.receiptCount)));
    body(lr(QStringLiteral(" Liczba faktur:"), QString::number(r.invoiceCount)));
    body(rule(QLatin1Char('~')));
    if (r.firstSale.isValid()) {
        body(QStringLiteral(" Rozpoczęcie sprzedaży: ") + dateTime(r.firstSale));
        body(QStringLiteral(" Zakończenie sprzedaży: ") + dateTime(r.lastSale));
    }
    body(rule(QLatin1Char('~')));
    body(center(QStringLiteral("NARASTAJĄCO")));
    Currency cumTax;
    // The cumulative tax sum adds up the taxes given in r.cumulativeTax; it is not recomputed from
    // any sales.
    for (auto it = r.cumulativeTax.cbegin(); it != r.cumulativeTax.cend(); ++it) {
        body(lr(QStringLiteral(" SP.OP.") + QLatin1Char(it.key()), amountText(r.cumulativeTotal)));
        body(lr(QStringLiteral(" Kwota PTU ") + QLatin1Char(it.key()), amountText(it.value())));
        cumTax += it.value();
    }
    body(lr(QStringLiteral(" Suma PTU"), amountText(cumTax)));
    body(lr(QStringLiteral(" Należność:"), amountText(r.cumulativeTotal)));
    body(rule(QLatin1Char('~')));
    // The reset block is dated one hour before the report time.
    if (r.resetBlock) {
        body(center(QStringLiteral("ZEROWANIE PAMIĘCI RAM *")));
        body(rule(QLatin1Char('-')));
        body(QStringLiteral(" Data: ") + dateTime(r.when.addSecs(-3600)));
        body(lr(QStringLiteral(" Numer zerowania:"), pad0(r.resetNo, 4)));
        body(lr(QString(), QStringLiteral("1")));
        body(r.resetKeepsDatabase ? QStringLiteral(" Baza Tow. niezerowana") : rule(QLatin1Char('-')));
    }
    if (r.dbChanges > 0) {
        body(lr(QStringLiteral(" Wykonano zmiany w bazie:"), QString::number(r.dbChanges)));
        body(rule(QLatin1Char('-')));
    }
    body(lr(QStringLiteral(" Wart. anul. paragonów:"), amountText(r.cancelledTotal)));
    body(lr(QStringLiteral(" Ilość anul. paragonów:"), QString::number(r.cancelledCount)));
    body(m(mark::Sha1Sign) + QLatin1Char(' ') + r.ecopyCrc);
    // timeLine keeps the first time line's index. Each extra line is 300 s later than the one
    // before, so k = 1 prints the report time plus five minutes.
    w.timeLine = body(lr(QStringLiteral(" #001 Kasjer 1"), m(mark::Time) + r.when.toString(QStringLiteral("HH:mm"))));
    for (int k = 1; k <= r.extraTimeLines; ++k)
        body(lr(QStringLiteral(" #001 Kasjer 1"), m(mark::Time) + r.when.addSecs(300 * k).toString(QStringLiteral("HH:mm"))));
    // Unlike documents, the report's hash is copied from r and not computed.
    w.hash = r.hash;
    body(QLatin1Char(' ') + r.hash + m(mark::Sign));
    w.uidLine = body(QLatin1Char(' ') + m(mark::Uid) + m_header.uniqueNo);
    w.lastLine = body(lr(QString(), m(mark::PrintoutCrc) + QStringLiteral("9C2E11F0")));
    return w;
}

// Every line is followed by eol, the last one included.
QByteArray ECopyBuilder::bytes(const QByteArray &eol) const
{
    QByteArray out;
    for (const QByteArray &l : m_lines)
        out += l + eol;
    return out;
}

void ECopyBuilder::save(const QString &path, const QByteArray &eol) const
{
    QSaveFile f(path);
    // QSaveFile replaces the target only on a successful commit. Any failure to open, write or
    // commit throws EFileError and leaves the old file in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes(eol)) < 0 || !f.commit())
        throw EFileError(QStringLiteral("Nie można zapisać pliku %1").arg(path));
}

// ---------------------------------------------------------------------------

QString MediaListBuilder::blockSign(const QList<QByteArray> &block, bool lowerCase)
{
    // The signature always hashes the lines joined with CRLF, whatever eol is later used for
    // bytes(); lowerCase picks the case of the hex digits.
    QByteArray data;
    for (const QByteArray &l : block)
        data += l + "\r\n";
    const QByteArray hex = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    return QString::fromLatin1(lowerCase ? hex : hex.toUpper());
}

namespace {

QByteArray labelled(const QString &label, const QString &value)
{
    return toCp1250(label + QLatin1Char(' ') + value);
}

// An amount with a blank between thousands, as the media lists print the first
// amount of a line (the second, after the last blank of the line, has none).
QString groupedAmount(Currency v)
{
    // "1234567,89" has its comma at 7, so blanks go in at 4 and then at 1, giving "1 234 567,89".
    // "-1234,56" gets "-1 234,56", and "-123,45" stays unchanged because the loop stops past the
    // sign.
    QString s = amountText(v);
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    for (qsizetype i = comma - 3; i > (s.startsWith(QLatin1Char('-')) ? 1 : 0); i -= 3)
        s.insert(i, QLatin1Char(' '));
    return s;
}

} // namespace

QList<QByteArray> MediaListBuilder::lines() const
{
    QList<QByteArray> out;
    // The item count row shows itemsCount when it is not negative and the media count otherwise;
    // the list size row always uses the media count.
    if (withHeader) {
        const QList<QByteArray> block = {
            labelled(QStringLiteral("Plik:"), fileName),
            labelled(QStringLiteral("Zawartość pliku:"), content),
            labelled(QStringLiteral("Wersja pliku:"), version),
            labelled(QStringLiteral("Typ urządzenia:"), deviceType),
            labelled(QStringLiteral("Rozmiar linii:"), QString::number(lineLen)),
            labelled(QStringLiteral("Urządzenie:"), device),
            labelled(QStringLiteral("Nr unikatowy:"), uniqueNo),
            labelled(QStringLiteral("Wersja Kopii E:"), ecopyVersion),
            labelled(QStringLiteral("Nośnik Kopii E:"), ecopyHolder),
            labelled(QStringLiteral("Plik utworzono:"), created),
            labelled(QStringLiteral("Rozmiar nagłówka pliku:"), QString::number(headerSize)),
            labelled(QStringLiteral("Offset listy nośników:"), QString::number(listPos)),
            labelled(QStringLiteral("Ilość pozycji listy:"), QString::number(itemsCount >= 0 ? itemsCount : int(media.size()))),
            labelled(QStringLiteral("Rozmiar pozycji listy:"), QString::number(itemSize)),
            labelled(QStringLiteral("Rozmiar etykiety pozycji listy:"), QString::number(labelSize)),
            labelled(QStringLiteral("Rozmiar listy:"), QString::number(itemSize * int(media.size()))),
        };
        out += block;
        out += labelled(QStringLiteral("Podpis N:"), QStringLiteral("0"));
        // Signature N is always "0". NP is the MD5 of the block rows only, without the signature
        // rows themselves.
        out += labelled(QStringLiteral("Podpis NP:"), blockSign(block, lowerCaseSigns));
    }
    int n = 0;
    for (const Medium &md : media) {
        ++n;
        if (withHeader) {
            out += labelled(QStringLiteral("Pozycja listy:"), QString::number(n));
            // Item n sits at listPos + (n - 1) × itemSize, so with listPos 512 and itemSize 1024
            // item 2 is at 1536.
            out += labelled(QStringLiteral("Offset pozycji:"), QString::number(listPos + (n - 1) * itemSize));
            out += QByteArray(40, '-');
        }
        QList<QByteArray> block = {
            labelled(QStringLiteral("Plik:"), md.fileName),
            labelled(QStringLiteral("Zawartość pliku:"), md.content),
            labelled(QStringLiteral("Wersja pliku:"), md.version),
            labelled(QStringLiteral("Typ urządzenia:"), md.deviceType),
            labelled(QStringLiteral("Rozmiar linii:"), QString::number(md.lineLen)),
            labelled(QStringLiteral("Urządzenie:"), md.device),
            labelled(QStringLiteral("Nr unikatowy:"), md.uniqueNo),
            labelled(QStringLiteral("Wersja Kopii E:"), md.ecopyVersion),
            labelled(QStringLiteral("Nośnik Kopii E:"), md.ecopyHolder),
            labelled(QStringLiteral("Plik utworzono:"), md.created),
            labelled(QStringLiteral("Etykieta karty:"), QString::number(md.cardNo)),
            labelled(QStringLiteral("Data otwarcia:"), md.openDate),
            labelled(QStringLiteral("Data raportu od:"), md.firstReportDate),
            labelled(QStringLiteral("Data raportu do:"), md.lastReportDate),
            labelled(QStringLiteral("Nr raportu od:"), QString::number(md.firstReportNo)),
            labelled(QStringLiteral("Nr raportu do:"), QString::number(md.lastReportNo)),
            labelled(QStringLiteral("Data wydruku od:"), md.firstPrintoutDate),
            labelled(QStringLiteral("Data wydruku do:"), md.lastPrintoutDate),
            labelled(QStringLiteral("Nr wydruku od:"), QString::number(md.firstPrintoutNo)),
            labelled(QStringLiteral("Nr wydruku do:"), QString::number(md.lastPrintoutNo)),
            labelled(QStringLiteral("Data paragon od:"), md.firstReceiptDate),
            labelled(QStringLiteral("Data paragon do:"), md.lastReceiptDate),
            labelled(QStringLiteral("Nr paragon od:"), QString::number(md.firstReceiptNo)),
            labelled(QStringLiteral("Nr paragon do:"), QString::number(md.lastReceiptNo)),
            labelled(QStringLiteral("Data faktury od:"), md.firstInvoiceDate),
            labelled(QStringLiteral("Data faktury do:"), md.lastInvoiceDate),
            labelled(QStringLiteral("Nr faktury od:"), QString::number(md.firstInvoiceNo)),
            labelled(QStringLiteral("Nr faktury do:"), QString::number(md.lastInvoiceNo)),
        };
        // All letters A to G are printed, and a letter missing from a map prints the map's default
        // value.
        for (char l = 'A'; l <= 'G'; ++l)
            block += labelled(QStringLiteral("Sprzedaż ") + QLatin1Char(l) + QLatin1Char(':'),
                              groupedAmount(md.totals.value(l)) + QStringLiteral(" PTU: ") + amountText(md.ptus.value(l)));
        for (char l = 'A'; l <= 'G'; ++l)
            block += labelled(QStringLiteral("Faktury ") + QLatin1Char(l) + QLatin1Char(':'),
                              groupedAmount(md.invoiceTotals.value(l)) + QStringLiteral(" PTU: ")
                                  + amountText(md.invoicePtus.value(l)));
        block += labelled(QStringLiteral("Data zamknięcia nośnika:"), md.closeDate);
        const QStringList v = md.version.split(QLatin1Char('.'));
        // Versions are compared as number triples, so "1.0.9" (1,0,9) gets no Z row while "1.0.20"
        // and "1.1.0" do. A version without three parts never gets it.
        const bool closeSign = v.size() == 3
                               && std::make_tuple(v[0].toInt(), v[1].toInt(), v[2].toInt()) >= std::make_tuple(1, 0, 20);
        if (closeSign)
            block += labelled(QStringLiteral("Z:"), md.closeSign);
        block += labelled(QStringLiteral("Rozmiar nagłówka pliku:"), QString::number(md.headerSize));
        // The NP signature covers the whole medium block, including the optional Z row and the
        // header size, but not the position rows printed before it.
        out += block;
        out += labelled(QStringLiteral("Podpis N:"), QStringLiteral("0"));
        out += labelled(QStringLiteral("Podpis NP:"), blockSign(block, lowerCaseSigns));
    }
    return out;
}

QByteArray MediaListBuilder::bytes(const QByteArray &eol) const
{
    QByteArray out;
    // The lines are rebuilt by lines() on every call, so the signatures always match the current
    // fields.
    for (const QByteArray &l : lines())
        out += l + eol;
    return out;
}

void MediaListBuilder::save(const QString &path, const QByteArray &eol) const
{
    QSaveFile f(path);
    // Same atomic write and error handling as ECopyBuilder::save.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes(eol)) < 0 || !f.commit())
        throw EFileError(QStringLiteral("Nie można zapisać pliku %1").arg(path));
}

} // namespace ecopy
