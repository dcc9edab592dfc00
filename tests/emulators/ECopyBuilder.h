#pragma once
// Writes electronic-copy files the way a fiscal printer hands them over, for
// tests, benchmarks and the printer emulator (which serves them for "@EP"):
//
//  - ECopyBuilder: one e-copy text file: the read-out header (or none, for
//    "cache.txt"), body lines with their 8-character attribute fields (from
//    e-copy version 1.00.400 on), and printouts composed line by line with the
//    device's marker bytes: receipts, invoices with a buyer's tax payer id,
//    pharmacy receipts and invoices, tickets, item and whole-document
//    discounts, cancellations, pictures, tax-rate changes and daily reports.
//  - MediaListBuilder: the media lists "id.txt" and "idhist.txt" with the MD5
//    signature line under every block.
//
// The builder keeps its own copy of the marker bytes (as the device writes
// them), so a mistake in the reader's marker table shows up in tests. Every
// printout reports where it landed (line indexes count every line of the file,
// header included, as the reader's line lists do) and what it adds up to.

#include "foundation/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ecopy {

// Marker bytes as the devices write them.
namespace mark {
inline constexpr char IvSumTax = '\x85';
inline constexpr char Pharmacy = '\x86';
inline constexpr char PrintoutCrc = '\x87';
inline constexpr char Tax = '\x91';
inline constexpr char Discount = '\x93';
inline constexpr char Graphic = '\x94';
inline constexpr char ItemName = '\xA0';
inline constexpr char Time = '\xA1';
inline constexpr char DocRcp = '\xA4';
inline constexpr char RcpNo = '\xA6';
inline constexpr char DocRep = '\xA7';
inline constexpr char ItemTaxId = '\xA8';
inline constexpr char NipLine = '\xA9';
inline constexpr char RcpTitle = '\xAB';
inline constexpr char Sign = '\xAC';
inline constexpr char PrintoutNo = '\xB0';
inline constexpr char SumTax = '\xB4';
inline constexpr char SumValue = '\xB7';
inline constexpr char Uid = '\xBB';
inline constexpr char Ticket = '\xBC';
inline constexpr char Sha1Sign = '\xD4';
} // namespace mark

// The tax rates the fixture device is programmed with: A 23%, B 8%, C 5%, D 0%,
// E exempt ("ZW"), F and G unused.
Currency taxRatePercent(char letter); // -1 for unused, 0 for D and E
bool isExempt(char letter);
// Tax contained in a gross amount: gross * rate / (100 + rate), to the cent.
Currency taxOf(Currency gross, char letter);

enum class Kind { Receipt = 1, Invoice = 2, PharmacyReceipt = 4, Ticket = 8, PharmacyInvoice = 16 };

struct Item
{
    Item() = default;
    Item(QString aName, Currency aQuantity, Currency aPrice, char aLetter = 'A', bool aTwoLines = false,
         Currency aDiscount = Currency(), bool aPercentLabel = false)
        : name(std::move(aName)), quantity(aQuantity), price(aPrice), letter(aLetter), twoLines(aTwoLines),
          discount(aDiscount), percentLabel(aPercentLabel)
    {
    }

    QString name;
    Currency quantity = Currency::fromInt(1);
    Currency price;
    char letter = 'A';
    bool twoLines = false;     // name on a line of its own, quantity and value under it
    Currency discount;         // discount (< 0) or surcharge (> 0) printed under the item
    bool percentLabel = false; // its label names a percentage ("RABAT 10%")

    Currency value() const { return (quantity * price).rounded(2); }
    Currency valueAfterDiscount() const { return value() + discount; }
};

enum class SubtotalStyle {
    Amount,  // "Podsuma", the discount amount, "Razem Po Rabacie"
    Percent, // "R a z e m", the discount as a percentage, spread at the total
};

struct Document
{
    Kind kind = Kind::Receipt;
    int printoutNo = 1;
    int docNo = 1;
    QDateTime when;
    QList<Item> items;
    Currency subtotalDiscount; // on the whole document (receipts), 0 = none
    SubtotalStyle subtotalStyle = SubtotalStyle::Amount;
    bool storno = false;          // a "## STORNO ##" line
    QString buyerTaxId;           // receipts: under the time line; invoices: the buyer block
    bool sellerNipAbove = true;   // invoices: "NIP: " two lines above the title
    QString freeText;             // an extra printed line after the items
    bool withUniqueNo = true;     // false: the footer lacks the unique-number line
    bool withTimeLine = true;     // false: no date/time line (and no document number)
    QString taxiLabel;            // "NR REJESTR..." line printed just above the document
};

// What the builder wrote for one printout.
struct Written
{
    Kind kind = Kind::Receipt;
    int firstLine = -1;  // where the search's document begins
    int startLine = -1;  // the line with the start marker or the invoice title
    int lastLine = -1;   // the printout check line
    int timeLine = -1;   // the date/time line (-1 when none)
    int taxIdLine = -1;  // the line holding the buyer's tax payer id
    int uidLine = -1;
    int printoutNo = 0;
    int docNo = 0;
    QDateTime when;
    QMap<char, Currency> gross; // sale per letter as printed
    QMap<char, Currency> tax;   // tax per letter as printed
    Currency total, totalTax;
    QList<Item> items;
    QString hash;
};

// A daily report as the device prints it at the end of an e-copy file.
struct DailyReport
{
    int reportNo = 1;
    int printoutNo = 1;
    QDateTime when;                    // report date and printing time
    QMap<char, Currency> sale;         // receipts' sale per letter
    QMap<char, Currency> invoiceSale;  // invoices' sale per letter
    QMap<char, Currency> cumulativeTax;   // per letter since fiscalisation
    Currency cumulativeTotal;
    int receiptCount = 0, invoiceCount = 0;
    QDateTime firstSale, lastSale;     // invalid: the lines are not printed (older reports)
    QString currencyChange;            // "EUR": a currency-change block
    QDateTime currencyDate;
    QDateTime fiscalisation;           // valid: a fiscalisation block
    QDateTime endOfFiscalMode;         // valid: an end-of-fiscal-mode block
    bool resetBlock = false;           // a RAM reset block in the tail
    int resetNo = 3;
    bool resetKeepsDatabase = true;
    int dbChanges = 0;                 // > 0: "Wykonano zmiany" line
    Currency cancelledTotal;
    int cancelledCount = 0;
    QString ecopyCrc = QStringLiteral("5F3A9C017BD2E4A8");
    QString hash = QStringLiteral("AB 12 34 56 78");
    int extraTimeLines = 0;            // further date/time lines after the first
    QString taxiLabel;
};

class ECopyBuilder
{
public:
    // Values of the read-out header lines, in the device's order.
    struct Header
    {
        QString fileName = QStringLiteral("0001.txt");
        QString content = QStringLiteral("Raport dobowy");
        QString version = QStringLiteral("1.00.000");
        QString deviceType = QStringLiteral("Drukarka fiskalna");
        int lineLen = 40;
        QString device = QStringLiteral("VX-1");
        QString uniqueNo = QStringLiteral("ABC12345678");
        QString ecopyVersion = QStringLiteral("1.00.400");
        QString ecopyHolder = QStringLiteral("Karta SD nr 1");
        QString created = QStringLiteral("27-10-2020 13:45");
        QString reportNo = QStringLiteral("1");
        QString reportDate = QStringLiteral("27-10-2020 21:00");
        QString firstPrintoutDate = QStringLiteral("27-10-2020 08:00"), lastPrintoutDate = QStringLiteral("27-10-2020 21:00");
        QString firstPrintout = QStringLiteral("1"), lastPrintout = QStringLiteral("1");
        QString firstReceiptDate = QStringLiteral("27-10-2020 08:00"), lastReceiptDate = QStringLiteral("27-10-2020 21:00");
        QString firstReceipt = QStringLiteral("1"), lastReceipt = QStringLiteral("1");
        QString firstInvoiceDate = QStringLiteral("00-00-0000 00:00"), lastInvoiceDate = QStringLiteral("00-00-0000 00:00");
        QString firstInvoice = QStringLiteral("0"), lastInvoice = QStringLiteral("0");
        QString firstReset = QStringLiteral("0"), lastReset = QStringLiteral("0");
        QString headerSize = QStringLiteral("2048");
        QString labelSize = QStringLiteral("64");
        QString dataPos = QStringLiteral("2048");
        QString dataSize = QStringLiteral("10000");
        QString totalDataSize = QStringLiteral("12000"); // empty: the optional line is left out
        QString tocPos = QStringLiteral("12048");
        QString tocSize = QStringLiteral("256");
        QString signN = QStringLiteral("0");
        QString signNP = QStringLiteral("7D3B1E0C55AA0F42");
        int padTo = 64; // header lines are padded with blanks to this width
    };

    // A numbered file with a read-out header.
    explicit ECopyBuilder(const Header &header);
    // The cache file: no header, attribute fields always.
    static ECopyBuilder cacheFile(int lineLen = 40);

    int lineLen() const { return m_lineLen; }
    // Whether body lines get attribute fields.
    bool withAttributes() const { return m_attributes; }
    // The header lines as written (empty for the cache file).
    const Header &header() const { return m_header; }
    Header &header() { return m_header; }

    Written addDocument(const Document &d);
    Written addDailyReport(const DailyReport &r);
    // A tax-rate change printout; returns the index of its title line.
    int addTaxRateChange(int printoutNo, const QDateTime &when, const QMap<char, QString> &rates);
    // A picture block, one marked line per row of hexadecimal digits; returns its first line.
    int addPicture(const QStringList &hexRows);
    // One body line (text in Windows-1250 terms) with the given attribute field.
    int addLine(const QString &text, const char *attribute = "00000000");
    int addRawLine(const QByteArray &bytes, const char *attribute = "00000000");
    // A line kept in the electronic copy only (attribute "42000000" or "40000000").
    int addCopyOnlyLine(const QString &text, bool w = true);

    // Lines written so far, header included.
    int lineCount() const { return int(m_lines.size()); }
    const QList<QByteArray> &lines() const { return m_lines; }
    QByteArray bytes(const QByteArray &eol = QByteArrayLiteral("\r\n")) const;
    // Writes the file; raises EFileError on failure.
    void save(const QString &path, const QByteArray &eol = QByteArrayLiteral("\r\n")) const;

    // Layout helpers: text at the left and at the right of one printed line,
    // centred text, a rule.
    QString lr(const QString &left, const QString &right) const;
    QString center(const QString &text) const;
    QString rule(QChar c) const;

private:
    ECopyBuilder(int lineLen, bool attributes);
    void writeHeader();
    int body(const QByteArray &printed, const char *attribute = "00000000");
    int body(const QString &printed);
    Written footer(Written w, const Document &d);

    Header m_header;
    int m_lineLen = 40;
    bool m_attributes = true;
    bool m_cache = false;
    QList<QByteArray> m_lines;
};

// The media lists "id.txt" (the current medium, usually without list header)
// and "idhist.txt" (closed media).
class MediaListBuilder
{
public:
    struct Medium
    {
        QString fileName = QStringLiteral("id.txt");
        QString content = QStringLiteral("Lista nośników");
        QString version = QStringLiteral("1.00.020");
        QString deviceType = QStringLiteral("Drukarka fiskalna");
        int lineLen = 40;
        QString device = QStringLiteral("VX-1");
        QString uniqueNo = QStringLiteral("ABC12345678");
        QString ecopyVersion = QStringLiteral("1.00.400");
        QString ecopyHolder = QStringLiteral("Karta SD");
        QString created = QStringLiteral("01-02-2021 10:00");
        int cardNo = 1;
        QString openDate = QStringLiteral("01-01-2020 08:00");
        QString firstReportDate = QStringLiteral("02-01-2020 21:00"), lastReportDate = QStringLiteral("31-12-2020 21:00");
        int firstReportNo = 1, lastReportNo = 300;
        QString firstPrintoutDate = QStringLiteral("02-01-2020 08:00"), lastPrintoutDate = QStringLiteral("31-12-2020 21:00");
        int firstPrintoutNo = 1, lastPrintoutNo = 9000;
        QString firstReceiptDate = QStringLiteral("02-01-2020 08:00"), lastReceiptDate = QStringLiteral("31-12-2020 20:00");
        int firstReceiptNo = 1, lastReceiptNo = 8000;
        QString firstInvoiceDate = QStringLiteral("03-01-2020 10:00"), lastInvoiceDate = QStringLiteral("30-12-2020 10:00");
        int firstInvoiceNo = 1, lastInvoiceNo = 40;
        QMap<char, Currency> totals, ptus, invoiceTotals, invoicePtus;
        QString closeDate = QStringLiteral("31-12-2020 22:00");
        QString closeSign = QStringLiteral("Z1A2B3C4D");
        int headerSize = 1024;
    };

    QString fileName = QStringLiteral("idhist.txt");
    QString content = QStringLiteral("Historia nośników");
    QString version = QStringLiteral("1.00.020");
    QString deviceType = QStringLiteral("Drukarka fiskalna");
    int lineLen = 40;
    QString device = QStringLiteral("VX-1");
    QString uniqueNo = QStringLiteral("ABC12345678");
    QString ecopyVersion = QStringLiteral("1.00.400");
    QString ecopyHolder = QStringLiteral("Karta SD");
    QString created = QStringLiteral("01-02-2021 10:00");
    int headerSize = 512, listPos = 512, itemSize = 2048, labelSize = 64;
    int itemsCount = -1; // -1: the number of media added
    bool withHeader = true;
    bool lowerCaseSigns = false;

    QList<Medium> media;

    // The file's lines (Windows-1250) and bytes.
    QList<QByteArray> lines() const;
    QByteArray bytes(const QByteArray &eol = QByteArrayLiteral("\r\n")) const;
    void save(const QString &path, const QByteArray &eol = QByteArrayLiteral("\r\n")) const;

    // The signature of a block: MD5 of its lines, each followed by CR LF, as 32 hex digits.
    static QString blockSign(const QList<QByteArray> &block, bool lowerCase = false);
};

// Amount as the devices print it: two decimals and a comma.
QString amountText(Currency v);

} // namespace ecopy
