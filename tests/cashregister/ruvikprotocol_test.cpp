// The cash register's protocol as data: check codes, start packets, the
// register's error codes, descriptions of sent frames, the ';' split and the
// online-sales map, the date, time and cashier-sign conversions and the
// multiplexer's line sequences.
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikMultiplexer.h"
#include "cashregister/RuvikProtocol.h"
#include "foundation/CodePage.h"
#include "foundation/RegionalFormat.h"
#include "support/HeadlessUi.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/CashRegisterScenario.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kBlank17(17, ' ');
// The tax payer number request: S, N, transfer type 0, two numbers 0.
const QByteArray kNipText = "SN0" + kBlank17 + "0" + kBlank17 + "0";

} // namespace

TEST(RuvikProtocol, CheckCodes)
{
    struct Case
    {
        QByteArray buff;
        bool spoil;
        QByteArray crc;
    } cases[] = {
        {"abc", false, "0129"},
        {"", false, "0000"},
        {"", true, "0001"},
        {kNipText + '\x03', false, "0017"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Ruvik::GetCRC(c.buff, c.spoil), c.crc) << c.buff.constData();
        // The emulator reckons the same codes its own way.
        if (!c.spoil) {
            EXPECT_EQ(CashRegisterEmulator::checkCode(c.buff), c.crc);
        }
    }
    // FFFFh plus one wraps to 0000: 0xFF shifted by 0 and by 8 bits give FFFF.
    const QByteArray allOnes = QByteArray(1, char(0xFF)) + QByteArray(7, '\0') + char(0xFF);
    EXPECT_EQ(Ruvik::GetCRC(allOnes), "FFFF");
    EXPECT_EQ(Ruvik::GetCRC(allOnes, true), "0000");

    const QByteArray frame = Ruvik::frameOf(kNipText);
    EXPECT_EQ(frame, '\x02' + kNipText + '\x03' + "0017");
    EXPECT_TRUE(Ruvik::checkFrameCRC(frame));
    QByteArray bad = frame;
    bad[5] = 'X';
    EXPECT_FALSE(Ruvik::checkFrameCRC(bad));
    // "FFFF" in any letter case passes any frame.
    bad.replace(bad.size() - 4, 4, "ffff");
    EXPECT_TRUE(Ruvik::checkFrameCRC(bad));
    EXPECT_FALSE(Ruvik::checkFrameCRC("\x02\x03"));
}

// Where a frame ends in what a read brought (the bytes after its STX): at
// the first terminator whose check characters are right, so that a frame
// never takes the next one with it and a terminator among the data is no
// end; a spoilt frame ends at its first terminator once nothing more comes.
TEST(RuvikProtocol, FrameEndsAtItsOwnCheckCode)
{
    const auto rest = [](const QByteArray &text) { return Ruvik::frameOf(text).mid(1); };
    const QByteArray a = rest("D@000001 first"), b = rest("D@000002 second");
    // Data with a terminator and four characters after it that are no check code of what went before.
    const QByteArray inner = rest(QByteArray("D@000003 ab") + Ruvik::cETX + "1234cd");
    ASSERT_NE(Ruvik::GetCRC(QByteArray("D@000003 ab") + Ruvik::cETX), "1234");
    QByteArray spoilt = a;
    spoilt[3] = '#';
    const struct
    {
        const char *name;
        QByteArray in;
        qsizetype open, settled; // frameLength while more may come, and once nothing more comes
    } cases[] = {
        {"one frame", a, a.size(), a.size()},
        {"two frames in one read", a + b, a.size(), a.size()},
        {"a frame and the register's EOT", a + Ruvik::cEOT, a.size(), a.size()},
        {"a frame and the beginning of the next", a + b.left(6), a.size(), a.size()},
        {"a terminator among the data", inner, inner.size(), inner.size()},
        {"a terminator among the data, the frame not yet whole", inner.left(inner.size() - 2), -1, 16},
        {"a spoilt frame", spoilt, -1, spoilt.size()},
        {"a spoilt frame and its copy", spoilt + a, -1, spoilt.size()},
        {"not yet at its end", a.left(a.size() - 1), -1, -1},
        {"check FFFF passes", QByteArray("abc") + Ruvik::cETB + "ffff" + b, 8, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ruvik::frameLength(c.in, false), c.open);
        EXPECT_EQ(Ruvik::frameLength(c.in, true), c.settled);
    }
}

TEST(RuvikProtocol, AcceptanceModes)
{
    HeadlessUi ui;
    TRuvikDevice d;
    const QByteArray good = Ruvik::frameOf("abc");
    d.NakMode = NAK_ALWAYS;
    EXPECT_FALSE(d.CheckPacketCRC(good));
    d.NakMode = NAK_ADVANCE;
    d.MaxNakCount = 2;
    d.MaxAckCount = 1;
    QList<bool> seen;
    for (int i = 0; i < 7; ++i)
        seen.append(d.CheckPacketCRC("\x02x\x03" "0000"));
    EXPECT_EQ(seen, (QList<bool>{false, false, true, false, false, true, false}));
}

TEST(RuvikProtocol, StartPackets)
{
    EXPECT_EQ(Ruvik::startPacketText('N', 0, "0", "0", -1), kNipText);
    EXPECT_EQ(Ruvik::startPacketText('@', 2, "", "", 39), "S@#392" + QByteArray(36, ' '));
    EXPECT_EQ(Ruvik::startPacketText('y', 0, "20240101", "20240131", 0),
              "Sy#000" + QByteArray(10, ' ') + "20240101" + QByteArray(10, ' ') + "20240131");
    // Longer numbers are cut to their first 18 characters.
    EXPECT_EQ(Ruvik::startPacketText('Z', 0, QByteArray(20, '7'), "1", -1).mid(3, 18), QByteArray(18, '7'));
}

// Which answer frames name themselves, so that two equal ones are one record
// sent twice: the record type at 4, or at 7 behind the format marker.
TEST(RuvikProtocol, FramesThatNameThemselves)
{
    const struct
    {
        TRuvikPacketType type;
        QByteArray text;
        bool named;
    } cases[] = {
        {kptNoTermRep, "RZ1240102", true},         // a daily report with its number
        {kptDateTermRepEx, "Ry2240103", true},     // RAM resets
        {kptNoTermRepEx, "Rz3240103", true},
        {kptNoTermRepEx01, "Rz#009240105", true},  // a card closing, marked
        {kptNoTermRepEx01, "Rz#001240102", true},
        {kptDateTermRepEx04, "Ry#002240103", true},
        {kptNoTermRepEx01, "Rz#004240101", false}, // a tax-rate change
        {kptNoTermRepEx01, "Rz#005240105", false}, // currency records
        {kptNoTermRepEx01, "Rz#008240101", false},
        {kptNoTermRepEx01, "Rz#006240103", false}, // a kind the read-out passes over
        {kptNoTermRep, "RZ4240101", false},
        {kptNoTermRep, "RZ", false},               // too short to tell
        {kptNoTermRepEx01, "Rz#0", false},
        {kptECopyByNo, CashRegisterSample::ecopyText(2, false, "E0000001.TXT", "abc"), true},
        {kptECopyByDate, CashRegisterSample::ecopyText(2, false, "E0000001.TXT", "abc"), true},
        {kptECopyByFile, CashRegisterSample::ecopyText(0, true, "idhist.txt", "abc"), true},
        {kptECopyFromCache, CashRegisterSample::ecopyText(0, true, "CACHE.TXT", "abc"), true},
        {kptNIP, "RN1" + QByteArray(12, ' '), false}, // not a record's number
        {kptNone, "RZ1240102", false},             // a programming exchange
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ruvik::frameCarriesOwnNumber(c.type, CashRegisterEmulator::frame(c.text)), c.named)
            << int(c.type) << ' ' << c.text.constData();
}

TEST(RuvikProtocol, ErrorCodesAndReport)
{
    struct Case
    {
        QByteArray code;
        QString message;
    } cases[] = {
        {"01", QStringLiteral("Błędny typ zadania")},
        {"0d", QStringLiteral("Niewłaściwy tryb pracy - zmień tryb. W kasach RX7100 oraz Belvora należy wyjść z menu.")},
        {"B7", QStringLiteral("Niezaprogramowa-\\nny zegar")},
        {"C7", QStringLiteral("Błąd ilości\\ntowaru")},
        {"FF", QStringLiteral("Operacja anulowana przez kasę")},
        {"12", QStringLiteral("Nieznany błąd")},
        {"FC", QStringLiteral("Nieznany błąd")},
        {"", QStringLiteral("Nieznany błąd")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Ruvik::errorCodeMessage(c.code), c.message) << c.code.constData();
    EXPECT_EQ(Ruvik::errorReportText("2B"),
              QStringLiteral("Kasa odesłała kod błędu 2B\nBufor paragonów on-line jest pusty"));
}

TEST(RuvikProtocol, DescriptionsOfSentFrames)
{
    // Cashier, department, PLU and code-key frames name what they carry (code page 852 names).
    const QByteArray cashierName = QByteArray("Anna ") + char(0xA5) + QByteArray(12, ' '); // 0xA5: ą in 852
    struct Case
    {
        QByteArray frame;
        QString info;
    } cases[] = {
        {"\x02SN", QStringLiteral("Numer NIP")},
        {"\x02Sx", QStringLiteral("Ostatni raport dobowy")},
        {"\x02S@", QString()},
        {"\x02" "D" "D#00" "x" "07", QStringLiteral("Kasjer - 07")},
        {"\x02" "BD" "3" + cashierName, QStringLiteral("Kasjer - 3 Anna ą") + QString(12, u' ')},
        {"\x02" "BH" "x" "12" + QByteArray("Pieczywo").leftJustified(18, ' '),
         QStringLiteral("Dział - 12 Pieczywo") + QString(10, u' ')},
        {"\x02", QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Ruvik::packetInfo(c.frame), c.info) << c.frame.toHex().constData();
    }
}

TEST(RuvikProtocol, SplitAtSemicolons)
{
    struct Case
    {
        QByteArray text;
        QList<QByteArray> items;
    } cases[] = {
        {"x;;y", {"x", "", "y"}},
        {"a;", {"a", ""}},
        {"\"a;b\";c", {"a;b", "c"}},
        {"\"say \"\"hi\"\"\";z", {"say \"hi\"", "z"}},
        {"\"open", {"open"}},
        {"two words;x", {"two", "words", "x"}},
        {"\x02" "k;1;2\x03" "1A2B", {"k", "1", "2", "1A2B"}},
        {"  ;  ", {""}}, // only a ';' that is the very last character adds an empty item
        {"", {}},
        {QByteArray("a\0b", 3), {"a", "b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Ruvik::splitItems(c.text), c.items) << c.text.toHex().constData();
}

TEST(RuvikProtocol, ItemsAndOnlineSalesFieldsOfReceivedPackets)
{
    HeadlessUi ui;
    ScopedRegionalFormat fmt(RegionalFormat{});
    QTemporaryDir dir;
    // Items: 0 k, 1 type, 2 code, 3 no, 4 precision, 5 qty/date, 6 price/time,
    // 7 value, 8 ecr, 9 minus, 10 total, 11..16 payments.
    const QByteArray sale = "\x02k;P;5901234;17;3;1500;1250;1875;A;-; 12,50 ;1;2;3;4;5;6\x03" "FFFF";
    const QByteArray dated = "\x02k;H;0;1;0;240131;1425;0;A;+;7,00;0;0;0;0;0;0\x03" "FFFF";
    QFile f(dir.filePath(QStringLiteral("p.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sale + "\r\n" + dated + "\n");
    f.close();
    TRuvikDevice d;
    ASSERT_EQ(d.LoadPackets(f.fileName()), 2);
    EXPECT_EQ(d.LoadPackets(QStringList{f.fileName(), f.fileName()}), 4);
    EXPECT_EQ(d.GetResultPacketField(0, 2), "5901234");
    EXPECT_THROW(d.GetResultPacketField(4, 0), Exception);
    EXPECT_THROW(d.GetResultPacketField(0, 18), Exception);
    EXPECT_THROW(d.GetResultPacketField(-1, 0), Exception);

    struct Case
    {
        int packet, field;
        QByteArray value;
    } cases[] = {
        {0, 43, "P"},      {0, 9, "5901234"}, {0, 1, "17"},   {0, 13, "3"},  {0, 65, "1,5"},
        {0, 3, "1250"},    {0, 66, "1875"},   {0, 70, "A"},   {0, 71, "-"},  {0, 47, "-12,50"},
        {0, 72, "1"},      {0, 76, "6"},      {0, 68, ""},    {0, 84, ""},   {1, 27, "2024-01-31"},
        {1, 28, "14:25"},  {1, 47, "7,00"},   {1, 65, "240131"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(d.GetResultFTPPacketField(kptSOnlineSales, c.packet, c.field, 0), c.value) << c.field;
    EXPECT_EQ(d.GetResultFTPPacketField(kptOnlineSales, 0, 43, 0), QByteArray());
    // Quantities round to four decimals, halves to even.
    const QByteArray q = "\x02k;P;1;1;5;123455;0;0;A;+;0;0;0;0;0;0;0\x03" "FFFF";
    const QByteArray q2 = "\x02k;P;1;1;5;123465;0;0;A;+;0;0;0;0;0;0;0\x03" "FFFF";
    const QByteArray bad = "\x02k;P;1;1;2;12x;0;0;A;+;0;0;0;0;0;0;0\x03" "FFFF";
    QFile g(dir.filePath(QStringLiteral("q.txt")));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(q + "\n" + q2 + "\n" + bad + "\n");
    g.close();
    ASSERT_EQ(d.LoadPackets(g.fileName()), 3);
    EXPECT_EQ(d.GetResultFTPPacketField(kptSOnlineSales, 0, 65, 0), "1,2346");
    EXPECT_EQ(d.GetResultFTPPacketField(kptSOnlineSales, 1, 65, 0), "1,2346");
    EXPECT_THROW(d.GetResultFTPPacketField(kptSOnlineSales, 2, 65, 0), EConvertError);
    EXPECT_THROW(d.LoadPackets(dir.filePath(QStringLiteral("none.txt"))), EFileError);
}

TEST(RuvikProtocol, DatesTimesAndCashierSigns)
{
    RegionalFormat f;
    f.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    f.longTimeFormat = QStringLiteral("HH.mm.ss");
    ScopedRegionalFormat scoped(f);
    using RuvikDevices::RuvikDateToSysDate;
    struct Case
    {
        QByteArray in, out;
    } cases[] = {
        {"240131", "31.01.2024"}, {"20240131", "31.01.2024"}, {"490101", "01.01.1949"},
        {"480101", "01.01.2048"}, {"000229", "29.02.2000"},   {"19991231", "31.12.1999"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RuvikDateToSysDate(c.in), c.out) << c.in.constData();
    // Impossible dates and parts that are not numbers raise alike.
    for (const QByteArray bad : {"241301", "240132", "240230", "AB0101", "24XX01", ""})
        EXPECT_THROW(RuvikDateToSysDate(bad), EConvertError) << bad.constData();
    EXPECT_EQ(RuvikDevices::RuvikTimeToSysTime("1425"), "14.25");

    EXPECT_EQ(TRuvikDevice::SignToCashierID(""), -1);
    EXPECT_EQ(TRuvikDevice::SignToCashierID("7"), 7);
    EXPECT_EQ(TRuvikDevice::SignToCashierID("B"), 11);
    EXPECT_EQ(TRuvikDevice::SignToCashierID("a"), 42);
    EXPECT_EQ(TRuvikDevice::SignToCashierID("#"), -1);
    EXPECT_EQ(TRuvikDevice::SignToCashierID2("B"), 18);
    EXPECT_EQ(TRuvikDevice::SignToCashierID2(""), -1);
    EXPECT_EQ(TRuvikDevice::CashierIDToSign(35), 'Z');
    EXPECT_EQ(TRuvikDevice::CashierIDToSign(10), 'A');
    EXPECT_EQ(TRuvikDevice::CashierIDToSign(300), 'c');
    EXPECT_EQ(TRuvikDevice::CashierIDToSign(4), '4');
    EXPECT_EQ(TRuvikDevice::CashierIDToSign(-3), '\0');
}

namespace {

// A serial port's lines as the multiplexer sees them: every change recorded,
// the status lines answered from a script.
class RecordingLines : public MuxLines
{
public:
    QStringList log;
    QList<int> statuses; // what the status reads return in turn (then 0)
    TKYXDCBFlags f{dcbBinary, dcbOutxCtsFlow, dcbOutxDsrFlow};
    QByteArray written;
    void setDtr(bool on) override { log << (on ? QStringLiteral("DTR+") : QStringLiteral("DTR-")); }
    void setRts(bool on) override { log << (on ? QStringLiteral("RTS+") : QStringLiteral("RTS-")); }
    int modemStatus() override
    {
        log << QStringLiteral("?");
        return statuses.isEmpty() ? 0 : statuses.takeFirst();
    }
    TKYXDCBFlags flags() override { return f; }
    void setFlags(TKYXDCBFlags v) override { f = v; }
    void write(const QByteArray &d) override { written += d; }
    void wait(int) override { log << QStringLiteral("w"); }
};

QStringList seq(const char *steps)
{
    return QString::fromLatin1(steps).split(u' ');
}

} // namespace

TEST(RuvikMultiplexer, LineSequencesOfTheThreeKinds)
{
    // RTSDTR: channel 1 RTS on, 2 both, 3 none, 4 DTR; 5 as 1 and 0 as 4.
    const std::pair<int, const char *> rtsdtr[] = {
        {1, "RTS- DTR- RTS+ w"}, {2, "RTS- DTR- RTS+ DTR+ w"}, {3, "RTS- DTR- w"},
        {4, "RTS- DTR- DTR+ w"}, {5, "RTS- DTR- RTS+ w"},      {0, "RTS- DTR- DTR+ w"},
    };
    for (const auto &[channel, expected] : rtsdtr) {
        RecordingLines l;
        EXPECT_TRUE(selectMuxChannel(l, "rtsdtr", channel)); // any letter case
        EXPECT_EQ(l.log, seq(expected)) << channel;
        EXPECT_FALSE(l.f.contains(dcbOutxCtsFlow));
        EXPECT_FALSE(l.f.contains(dcbOutxDsrFlow));
    }

    // KYX-4S: "$$$" and the channel's own character; the flags come back.
    RecordingLines k;
    EXPECT_TRUE(selectMuxChannel(k, "KYX-4S", 1));
    EXPECT_EQ(k.written, QByteArray("$$$\x01"));
    EXPECT_EQ(k.f, (TKYXDCBFlags{dcbBinary, dcbOutxCtsFlow, dcbOutxDsrFlow}));

    // FALWI: the channel read back from the status lines (CD 8, RI 4, DSR 2, CTS 1).
    RecordingLines found;
    found.statuses = {0, msDSR | msCTS};
    EXPECT_TRUE(selectMuxChannel(found, "FALWI", 3));
    EXPECT_EQ(found.log, seq("DTR+ RTS+ w RTS- w ? DTR- w DTR+ w ? DTR+ RTS+ w"));
    EXPECT_TRUE(found.f.contains(dcbDtrHandshake));
    // A channel that never shows: 32 reads, 32 pulses, the flags added all the same.
    RecordingLines never;
    EXPECT_FALSE(selectMuxChannel(never, "falwi", 9));
    EXPECT_EQ(never.log.count(QStringLiteral("?")), 32);
    EXPECT_EQ(never.log.count(QStringLiteral("DTR-")), 32);
    EXPECT_TRUE(never.f.contains(dcbDtrHandshake));
    EXPECT_TRUE(never.f.contains(dcbRtsHandshake));

    RecordingLines other;
    EXPECT_FALSE(selectMuxChannel(other, "OTHER", 1));
    EXPECT_TRUE(other.log.isEmpty());
}
