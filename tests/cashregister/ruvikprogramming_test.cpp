// Programming, settings, network and memory exchanges of the cash-register
// driver end to end against the cash-register emulator: what the register
// records is compared byte for byte with the packets the register expects.
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikFieldDecoder.h"
#include "foundation/RegionalFormat.h"
#include "support/HeadlessUi.h"
#include "tests/emulators/CashRegisterEmulator.h"
#include "tests/emulators/CashRegisterMemory.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/HubService.h"
#include "tests/cashregister/RegisterLink.h"
#include "tests/emulators/MonitorRecorder.h"
#include "tests/emulators/RuvikPacketEncoder.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Tests that drive the TRuvikDevice driver against the cash-register emulator over a real link and
// check what the emulator recorded. The Register fixture builds the emulator, its memory service
// and a peer, starts the peer and points the driver at it. Table-driven tests call one builder or
// setter per row and then compare the start packet's fields and the last stored record with
// literal expected bytes. Refusal tests require an Exception and no exchange at all. Memory tests
// inject faults into the memory service and check the dump and upload files, NAK counts and
// whether the port is left open.
QByteArray R(const QByteArray &s, int n) { return s.rightJustified(n, ' '); }
// Pads on the right with spaces to width n, while R pads on the left. Qt's justify functions do
// not truncate by default, so a longer input comes back whole. The "longer ... whole" rows rely on
// this.
QByteArray L(const QByteArray &s, int n) { return s.leftJustified(n, ' '); }
// Gives a Currency whose raw value is hundredths*100. For example, money(250) has raw 25000 and
// shows as "250" in the key ex1 record. A raw value that is not a multiple of 100, such as
// fromRaw(12345), is refused as a fraction by the PLU builder.
Currency money(qint64 hundredths) { return Currency::fromRaw(hundredths * 100); }

// A register (with its memory service) on a link and the driver pointed at it.
struct Register
{
    // Members are initialised in declaration order: memory is built on reg, and peer is built on
    // memory. The fields must therefore stay declared as reg, memory, peer. The temporary dir also
    // exists before the body hands it to pointDriverAt.
    explicit Register(Kind kind = Kind::Pty) : memory(reg), peer(memory, transportOf(kind))
    {
        // The peer must be listening before the driver is pointed at it.
        peer.start();
        // The returned hub service is kept for the fixture's lifetime. The same value, 1500, is
        // also given to DumpTimeout below.
        hub = pointDriverAt(d, peer, kind, dir, 1500);
        d.DumpTimeout = 1500;
    }
    // The start packet's task and the one record of the last exchange.
    QByteArray lastTask() const { return reg.startPackets().isEmpty() ? QByteArray() : reg.startPackets().last().task; }
    // Both accessors return an empty array when nothing was recorded, so an expectation fails by
    // comparison instead of indexing an empty list.
    QByteArray lastRecord() const { return reg.records().isEmpty() ? QByteArray() : reg.records().last(); }

    // Keeps every start packet and record the driver sends, and answers through task handlers or a
    // scenario.
    CashRegisterEmulator reg;
    CashRegisterMemory memory;
    EmulatorPeer peer;
    // Passed to pointDriverAt in the constructor. It is removed when the fixture is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<HubService> hub;
    // Declared last, so it is destroyed first, before the link and emulator it talks to.
    TRuvikDevice d;
};

// One record builder under test, with the exact start task and record bytes the register must
// receive.
struct BuilderRow
{
    const char *name;
    // Calls a Begin* starter and then one Add*, so TxPackets holds exactly the start packet and
    // one record.
    std::function<void(TRuvikDevice &)> build; // starter and one record
    QByteArray task;                           // as the start packet names it
    // The whole record as the emulator stores it, beginning with 'D' and the task.
    QByteArray record;
    // Empty means the row does not check TxPacketsInfo.
    QString info;                              // description of the record
};

} // namespace

// One register serves every row. Each SendPackets appends another exchange, so lastTask and
// lastRecord always read the row just sent.
TEST(RuvikProgramming, EveryRecordBuilderReachesTheRegisterByteForByte)
{
    // Collects message boxes instead of showing them. The test ends by requiring that none
    // appeared.
    HeadlessUi ui;
    // Fixes number and date formatting to the default regional format for the whole test.
    ScopedRegionalFormat fmt(RegionalFormat{});
    Register r;
    const QByteArray blanks18(18, ' ');
    // Codes are zero-padded to five digits ("12" becomes "00012") and then right-justified to 18.
    // Amounts are right-justified to 10. Seller names shorter than 20 are right-justified to 19
    // and followed by byte 0xFF, while a 20-character name has no terminator. HALO writes each
    // amount as ten digits, so money(100) gives "0000000100" and the rest is zero-filled.
    const QList<BuilderRow> rows = {
        {"key", [](TRuvikDevice &d) { d.BeginKeyPackets(); d.AddKeyPacket(5, "123"); }, "J",
         "DJ05" + QByteArray(15, ' ') + "123", QStringLiteral("Pakiet klawisza kodu bezpośredniego")},
        {"key ex", [](TRuvikDevice &d) { d.BeginKeyPacketsEx(); d.AddKeyPacketEx(12, "590"); }, "J#00",
         "DJ#0001200" + R("590", 18), QStringLiteral("Pakiet klawisza kodu bezpośredniego - pakiet podtyp #00")},
        {"key ex F", [](TRuvikDevice &d) { d.BeginKeyPacketsEx(); d.AddKeyPacketExF(12, "590"); }, "J#00",
         "DJ#0001201" + R("590", 18), QStringLiteral("Pakiet klawisza kodu bezpośredniego - pakiet podtyp #00")},
        {"key ex1", [](TRuvikDevice &d) { d.BeginKeyPacketsEx1(); d.AddKeyPacketEx1(7, "123", 1, money(250), 3); },
         "J#01", "DJ#0100700" + R("123", 18) + "01" + R("250", 10) + "0000000003",
         QStringLiteral("Pakiet klawisza kodu bezpośredniego - pakiet podtyp #01")},
        {"key ex F1", [](TRuvikDevice &d) { d.BeginKeyPacketsEx1(); d.AddKeyPacketExF1(7, "123"); }, "J#01",
         "DJ#0100701" + R("123", 18) + "00" + QByteArray(20, '0'),
         QStringLiteral("Pakiet klawisza kodu bezpośredniego - pakiet podtyp #01")},
        {"change PLU", [](TRuvikDevice &d) {
             d.BeginChangePLUPackets();
             // Traced: price money(1234) becomes "1234" in ten columns. The 3 and the four flags
             // become "3101" and "0", and 5 becomes "05". The 2 becomes "02", and the empty last
             // argument becomes 18 blanks.
             d.AddChangePluPacket("12", money(1234), 3, true, false, true, false, 5, 2, "");
         }, "r", "Dr" + R("00012", 18) + R("1234", 10) + "3101005" + "02" + blanks18,
         QStringLiteral("Pakiet zmiany PLU 00012")},
        {"change PLU, no price", [](TRuvikDevice &d) {
             d.BeginChangePLUPackets();
             // A price of money(-1) leaves the ten price columns blank instead of being refused.
             // The refusal row for linked PLU shows that other builders treat it differently.
             d.AddChangePluPacket("12345", money(-1), 0, false, false, false, false, 1, 0, "");
         }, "r", "Dr" + R("12345", 18) + QByteArray(10, ' ') + "0000001" + "00" + blanks18, QString()},
        {"change PLU, minus code", [](TRuvikDevice &d) {
             d.BeginChangePLUPackets();
             // A code starting with '-' is written as 18 blanks, and the info text then ends with
             // an empty code.
             d.AddChangePluPacket("-5", money(100), 0, false, false, false, false, 1, 0, "-12345");
         }, "r", "Dr" + blanks18 + R("100", 10) + "0000001" + "00" + blanks18, QStringLiteral("Pakiet zmiany PLU  ")},
        {"linked", [](TRuvikDevice &d) { d.BeginLinkedPLUPackets(); d.AddLinkedPLUPacket('1', "12", "345", false); },
         "h", "Dh" + R("00012", 18) + R("00345", 18), QStringLiteral("Pakiet kodu dowiązanego 00012 <- 00345")},
        {"linked, removed", [](TRuvikDevice &d) { d.BeginLinkedPLUPackets(); d.AddLinkedPLUPacket('1', "12", "345", true); },
         "h", "Dh" + blanks18 + R("00345", 18), QStringLiteral("Pakiet kodu dowiązanego  <- 00345")},
        {"linked ex", [](TRuvikDevice &d) {
             d.BeginLinkedPLUPacketsEx();
             // Both codes are zero-padded to five digits, so "12" becomes "00012", while "590123"
             // is already longer and stays as is. Passing true for the removal flag, as in the
             // "linked, removed" row, blanks the first code instead.
             d.AddLinkedPLUPacketEx('1', "590123", "12", false, money(250), 6);
         }, "h#00", "Dh#00" + R("590123", 18) + R("00012", 18) + R("250", 10) + "0000000006",
         QStringLiteral("Pakiet kodu dowiązanego 590123 <- 00012")},
        {"cashier", [](TRuvikDevice &d) { d.BeginCashierPackets(); d.AddCashierPacket('1', "\xA3\xF3" "d\x9F", "12"); },
         "D", "DD1" + L("\x9D\xA2" "d\xAB", 18) + "12  ", QString()},
        {"cashier ex, removed", [](TRuvikDevice &d) {
             d.BeginCashierPacketsEx();
             // Traced: 3 becomes "003", 1 becomes "01", 0xABCDEF is written as eight hex digits
             // "00ABCDEF", and 0 becomes "00000000". "Ala" is left-justified to 20 and "pass" to
             // 8.
             d.AddCashierPacketEx(3, "Ala", "pass", 1, 0xABCDEF, 0, true);
         }, "D#00", "DD#00003" + L("Ala", 20) + "pass    " + "01" + "00ABCDEF" + "00000000",
         QStringLiteral("Pakiet kasjera rozszerzony nr 3 (Ala)")},
        {"role", [](TRuvikDevice &d) { d.BeginRolePackets(); d.AddRolePacket('1', 2, "Kier", 0x1F); }, "D#01",
         "DD#01102" + L("Kier", 20) + "0000001F", QStringLiteral("Pakiet roli nr 2 (Kier)")},
        {"role ex", [](TRuvikDevice &d) { d.BeginRolePacketsEX02(); d.AddRolePacketEX02('1', 2, "Kier", 0x123456789ABCDEF0ULL); },
         "D#02", "DD#02102" + L("Kier", 20) + "123456789ABCDEF0", QStringLiteral("Pakiet roli nr 2 (Kier) - rozszerzony")},
        {"seller, short name", [](TRuvikDevice &d) { d.BeginSellersPackets(); d.AddSellerPacket('1', 3, "Janek"); },
         "%#00", "D%#00103" + QByteArray(14, ' ') + "Janek\xFF", QStringLiteral("Pakiet sprzedawców nr 3 (Janek)")},
        {"seller, full name", [](TRuvikDevice &d) { d.BeginSellersPackets(); d.AddSellerPacket('1', 3, QByteArray(20, 'x')); },
         "%#00", "D%#00103" + QByteArray(20, 'x'), QString()},
        {"seller, longer name whole", [](TRuvikDevice &d) { d.BeginSellersPackets(); d.AddSellerPacket('1', 3, QByteArray(23, 'x')); },
         "%#00", "D%#00103" + QByteArray(23, 'x'), QString()},
        {"payment", [](TRuvikDevice &d) { d.BeginPaymentsPackets(); d.AddPaymentsPacket('1', 1, 2, 255, "Karta"); },
         "q#00", "Dq#0010002" + R("Karta", 20) + "FF", QStringLiteral("Pakiet płatności nr 1 (Karta)")},
        {"unit", [](TRuvikDevice &d) { d.BeginUnitsPackets(); d.AddUnitPacket(1, "kg"); }, "I#01",
         "DI#0101" + L("kg", 10), QStringLiteral("Pakiet definicji jednostki 1 (kg)")},
        {"HALO", [](TRuvikDevice &d) { d.BeginHALOPackets(); d.AddHALOPacket({money(100), money(0)}); }, "E",
         "DE0000000100" + QByteArray(140, '0'), QStringLiteral("Pakiet HALO")},
        {"message", [](TRuvikDevice &d) { d.BeginMessagesPackets(); d.AddMessagePacket('1', "201412011200", "Witaj"); },
         "A#07", "DA#0700000000201412011200" + L("Witaj", 160), QStringLiteral("Pakiet wiadomości")},
        {"message, longer text whole", [](TRuvikDevice &d) { d.BeginMessagesPackets(); d.AddMessagePacket('1', "201412011200", QByteArray(161, 'm')); },
         "A#07", "DA#0700000000201412011200" + QByteArray(161, 'm'), QString()},
        {"menu", [](TRuvikDevice &d) { d.BeginMenuPackets(); d.AddMenuPacket("DA#02 anything"); }, "A#02",
         "DA#02 anything", QStringLiteral("Programowanie menu podręcznego")},
    };
    // Rows run in order on the same driver and register, so a row that breaks the link can fail
    // the ones after it.
    for (const BuilderRow &row : rows) {
        // Adds the row name to every failure message reported inside the loop.
        SCOPED_TRACE(row.name);
        // Each starter replaces whatever TxPackets held before, which is what makes the size check
        // exactly 2.
        row.build(r.d);
        // ASSERT stops the whole test, since sending a wrongly built list would make every later
        // comparison meaningless.
        ASSERT_EQ(r.d.TxPackets().size(), 2);
        if (!row.info.isEmpty()) {
            // Index 1 is the record packet's description. Index 0 describes the start packet.
            EXPECT_EQ(r.d.TxPacketsInfo().at(1), row.info);
        }
        ASSERT_TRUE(r.d.SendPackets(true, true, false));
        EXPECT_EQ(r.lastTask(), row.task);
        // Every programming exchange here is started with transaction type 1.
        EXPECT_EQ(r.reg.startPackets().last().transType, 1);
        // Matches the starter layout checked in StartersNameTheirTable: "0" right-justified to 18.
        EXPECT_EQ(r.reg.startPackets().last().first, R("0", 18));
        EXPECT_EQ(r.lastRecord(), row.record);
    }
    EXPECT_TRUE(ui.boxes().empty());
}

// Needs no register, because starters only build packets. Each Begin* leaves exactly one start
// packet.
TEST(RuvikProgramming, StartersNameTheirTable)
{
    TRuvikDevice d;
    // A start packet after "S" is the task, the digit 1 and two 18-wide fields each holding "0".
    const auto start = [](const char *task) -> QByteArray { return QByteArray(task) + "1" + R("0", 18) + R("0", 18); };
    d.BeginPLUPackets();
    EXPECT_EQ(d.TxPackets(), QList<QByteArray>{"S" + start("I")});
    EXPECT_EQ(d.TxPacketsInfo(), QStringList{QStringLiteral("Pakiet startowy PLU")});
    EXPECT_EQ(d.ProcessName(), QStringLiteral("Programowanie PLU"));
    d.BeginPLUPacketsEx3();
    EXPECT_EQ(d.TxPackets(), QList<QByteArray>{"S" + start("I#03")});
    d.BeginRebatesPacketsEx();
    EXPECT_EQ(d.TxPackets(), QList<QByteArray>{"S" + start("G#01")});
    EXPECT_EQ(d.ProcessName(), QStringLiteral("Programowanie tabeli rabatów - pakiet podtyp #01"));
    d.BeginDeptPackets();
    EXPECT_EQ(d.TxPackets(), QList<QByteArray>{"S" + start("H")});
    d.BeginPLUListItemsPackets();
    EXPECT_EQ(d.TxPackets(), QList<QByteArray>{"S" + start("I#02")});
}

// Unlike the other starters, BeginClearPacket sends at once. No SendPackets is called, yet one
// start packet reaches the register.
TEST(RuvikProgramming, ClearPacketGoesAtOnceWithTheTableDigit)
{
    HeadlessUi ui;
    Register r;
    r.d.BeginClearPacket(3);
    ASSERT_EQ(r.reg.startPackets().size(), 1);
    const auto sp = r.reg.startPackets().at(0);
    EXPECT_EQ(sp.task, "i");
    EXPECT_EQ(sp.transType, 1);
    // The table digit goes in the first field and the second field stays blank.
    EXPECT_EQ(sp.first, R("3", 18));
    EXPECT_EQ(sp.last, QByteArray(18, ' '));
}

TEST(RuvikSettings, EachSettingsExchangeReachesTheRegister)
{
    HeadlessUi ui;
    ScopedRegionalFormat fmt(RegionalFormat{});
    Register r;
    struct Row
    {
        const char *name;
        std::function<void(TRuvikDevice &)> send;
        QByteArray task;
        QByteArray record;
    };
    // Entry 0 is skipped. Rates are written as rate times 100 in four digits, so "8" becomes
    // "0800". "z" gives "9998" in the plain layout and "FFFF" in the extended one, and empty
    // entries give "9999". Only the extended layout uses the ninth entry, with "7" becoming
    // "0700".
    const QList<QByteArray> ptu = {"header", "23", "8", "5", "0", "z", "", "", "7"};
    // Entry 0 is skipped. Each discount is written as percent times 10 in three digits, so "99,9"
    // becomes "999" and "2.5" becomes "025": comma and dot are both accepted.
    const QList<QByteArray> discounts = {"x", "0", "5", "10", "99,9", "2.5", "0", "0", "0", "0", "1"};
    // Other traces: the euro rate 4.35 becomes "0000043500", and a header of 216 bytes gets 0xFF
    // appended while 300 bytes are cut to 217. In SetConfig, 44 becomes "2C", 255 becomes "FF",
    // and only six of the seven option characters are sent. SetECRId("10") sends "A". Online
    // numbers are zero-padded to ten digits, and twelve digits are sent whole. In the second
    // discount card row, values that do not parse fall back to the ones shown.
    const QList<Row> rows = {
        {"clock", [](TRuvikDevice &d) { d.SetClock("20141231", "2359"); }, "L", "DL201412312359"},
        {"PTU", [&](TRuvikDevice &d) { d.SetPTU(ptu, false); }, "K", "DK2300080005000000999899999999"},
        {"PTU ext", [&](TRuvikDevice &d) { d.SetPTU(ptu, true); }, "0", "D02300080005000000FFFF999999990700"},
        {"discount card", [&](TRuvikDevice &d) { d.SetDiscountCardDefinition(discounts, "3", "4", " AB ", "8", "6", "12", true); },
         "j", "Dj1000050100999025000000000000010" "03" "4" "    AB" "08" "6" "12"},
        {"discount card, the usual layout", [&](TRuvikDevice &d) { d.SetDiscountCardDefinition(discounts, "x", "", "AB", "?", "-", "a1", false); },
         "j", "Dj0000050100999025000000000000010" "00" "3" "    AB" "04" "4" "08"},
        {"header", [](TRuvikDevice &d) { d.SetHeader(QByteArray(216, 'h')); }, "B", "DB" + QByteArray(216, 'h') + "\xFF"},
        {"long header", [](TRuvikDevice &d) { d.SetHeader(QByteArray(300, 'h')); }, "B", "DB" + QByteArray(217, 'h')},
        {"new header", [](TRuvikDevice &d) { d.SetNewHeader("0123456789"); }, "B#00", "DB#00" + R("0123456789", 300)},
        {"footer", [](TRuvikDevice &d) { d.SetFootter("\xA5la"); }, "C", "DC" + L("\xA4la\xFF", 200)},
        {"config", [](TRuvikDevice &d) { d.SetConfig(44, 1, 255, 7, "1010101"); }, "A", "DA2C01FF07101010"},
        {"config system", [](TRuvikDevice &d) { d.SetConfig_System(1, 2, 3, 4, "ABCDEFGHIJK"); }, "s",
         "Ds01020304" + QByteArray(12, '0') + "ABCDEFGHIJ" + QByteArray(10, '0')},
        {"config 7100", [](TRuvikDevice &d) { d.SetConfig_RX7100("opts", 8); }, "A#08", "DA#08opts"},
        {"register number", [](TRuvikDevice &d) { d.SetECRId("10"); }, "P", "DPA"},
        {"register number 5", [](TRuvikDevice &d) { d.SetECRId("5"); }, "P", "DP5"},
        {"NIP", [](TRuvikDevice &d) { d.SetNIP("1234567890"); }, "N", "DN1234567890   "},
        {"discounts", [](TRuvikDevice &d) {
             // The first four amounts take five digits and the last four take ten. fromRaw(125000)
             // equals money(1250) and gives "01250". fromRaw(125099) gives "0000001250": the part
             // below a money() unit is dropped, not rounded and not refused.
             d.SetDiscount(Currency::fromRaw(125000), money(2000), money(0), money(1), Currency::fromRaw(125099),
                           money(99), money(0), money(100000));
         }, "G", "DG01250020000000000001" "0000001250" "0000000099" "0000000000" "0000100000"},
        {"euro", [](TRuvikDevice &d) { d.SetEURRate(4.35); }, "2", "D20000043500"},
        {"alert", [](TRuvikDevice &d) {
             // Only the date of the first QDateTime and only the time of the second are written,
             // as one date-time field.
             d.SetAlert(12, 1, "Przegl\xB9" "d", QDateTime(QDate(2014, 3, 9), QTime()), QDateTime(QDate(), QTime(8, 5)),
                        "nowe", "stare");
         }, "A#01", "DA#01101200" + R("Przegl\xB9" "d", 40) + "09-03-2014 08:0507" + R("nowe", 8) + R("stare", 8)},
        {"ethernet", [](TRuvikDevice &d) { d.SetEthernetPacket("192.168.1.10", "255.255.255.0", "192.168.1.1", "8.8.8.8"); },
         "A#03", "DA#03" + R("192.168.1.10", 15) + R("255.255.255.0", 15) + R("192.168.1.1", 15) + R("8.8.8.8", 15)},
        {"service", [](TRuvikDevice &d) { d.SetEthernetServicePacket(1, 80, "10.0.0.2", 8080, 2, 255); }, "A#04",
         "DA#0401000080" + R("10.0.0.2", 15) + "00808002FF" + QByteArray(32, ' ')},
        {"FTP", [](TRuvikDevice &d) { d.SetFTPManager("ftp.example", 21, "/in", "kasa", "tajne", "01", "02", true); },
         "A#05", "DA#05" + R("ftp.example", 60) + "    211" + R("kasa", 20) + R("tajne", 20) + R("/in", 60) + "0102"},
        {"FTP schedule", [](TRuvikDevice &d) {
             // Times are written as hour and minute, each two wide with space padding, so 8:05
             // becomes " 8 5" and 22:30 becomes "2230". Then 15 is written four wide, 3 two wide
             // and 120 four wide.
             d.SetFTPManagerOptions("1", QDateTime(QDate(2014, 1, 1), QTime(8, 5)), QDateTime(QDate(2014, 1, 1), QTime(22, 30)),
                                    15, 3, 120, "a", "b", "c", "d", "e", "f");
         }, "A#06", "DA#06" + R("1", 8) + " 8 52230" + "  15" + " 3" + " 120" + R("a", 8) + R("b", 8) + R("c", 8) +
                        R("d", 8) + R("e", 8) + R("f", 8)},
        {"command", [](TRuvikDevice &d) { d.SendCommand(7, true, "p1", "p2"); }, ">#00",
         "D>#0000701" + R("p1", 20) + R("p2", 20)},
        {"online number", [](TRuvikDevice &d) { d.SetOnlinePrintoutNo("123"); }, "k", "Dk0000000123"},
        {"online number of 12", [](TRuvikDevice &d) { d.SetOnlinePrintoutNo("123456789012"); }, "k", "Dk123456789012"},
        {"ethernet, longer last address whole", [](TRuvikDevice &d) { d.SetEthernetPacket("1", "2", "3", "dns.example.local"); },
         "A#03", "DA#03" + R("1", 15) + R("2", 15) + R("3", 15) + "dns.example.local"},
        {"currency", [](TRuvikDevice &d) { d.ChangeCurrency("EUR", QDateTime(QDate(2014, 1, 1), QTime(0, 0))); }, "2#00",
         "D2#00 EUR201401010000"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Counting records before the call proves that each setter stores exactly one record, not
        // just that the last one matches.
        const int before = int(r.reg.records().size());
        row.send(r.d);
        ASSERT_EQ(r.reg.records().size(), before + 1);
        EXPECT_EQ(r.lastTask(), row.task);
        EXPECT_EQ(r.lastRecord(), row.record);
        // Each setter builds its own start packet and record, leaving two descriptions behind.
        EXPECT_EQ(r.d.TxPacketsInfo().size(), 2);
    }
    EXPECT_TRUE(ui.boxes().empty());
}

TEST(RuvikSettings, TestReadsTheVerdictAndRefusesAWrongAnswer)
{
    HeadlessUi ui;
    Register r;
    QList<QByteArray> answer = {"c0001"};
    // The handler captures answer by reference, so each later assignment changes what the register
    // replies to the next Test.
    r.reg.setTaskHandler("c", [&](CashRegisterEmulator &, const CashRegisterEmulator::StartPacket &, const QByteArray &) {
        return CashRegisterEmulator::Answer{answer, {}};
    });
    // The reply "c0001" counts as passed, and the test number travels in the first start field
    // with transaction type 0.
    EXPECT_TRUE(r.d.Test(18, true));
    EXPECT_EQ(r.reg.startPackets().last().transType, 0);
    EXPECT_EQ(r.reg.startPackets().last().first, R("18", 18));
    answer = {"c0000"};
    // "c0000" is a plain failure and raises no box.
    EXPECT_FALSE(r.d.Test(18, true));
    answer = {"c0001", "c0001"};
    // Two answer records are a malformed reply. The box must be declared before the call that
    // raises it.
    ui.expectBox(QStringLiteral("Kasa błędnie odesłała wynik testu!"));
    EXPECT_FALSE(r.d.Test(18, true));
}

TEST(RuvikSettings, CheckNewHeaderAnswersWithoutABox)
{
    HeadlessUi ui;
    Register r;
    // The emulator's default handling of "B#00" makes the check pass.
    EXPECT_TRUE(r.d.CheckNewHeader());
    EXPECT_EQ(r.lastTask(), "B#00");
    r.reg.setTaskHandler("B#00", [](CashRegisterEmulator &, const CashRegisterEmulator::StartPacket &, const QByteArray &) {
        // An answer with no records and "01" as its second part makes CheckNewHeader return false.
        // Neither case may raise a box.
        return CashRegisterEmulator::Answer{{}, "01"};
    });
    EXPECT_FALSE(r.d.CheckNewHeader());
    EXPECT_TRUE(ui.boxes().empty());
}

TEST(RuvikSettings, ValuesThatDoNotFitAreRefusedBeforeAnythingIsSent)
{
    HeadlessUi ui;
    ScopedRegionalFormat fmt(RegionalFormat{});
    Register r;
    struct Row
    {
        const char *name;
        std::function<void(TRuvikDevice &)> call;
        // Compared by contains, so an empty message accepts any Exception text.
        QString message; // a part of it; empty: any refusal
    };
    // Eleven entries like the discounts list, all valid, so each row breaks only the entry it
    // changes.
    const QList<QByteArray> goodRates = {"x", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"};
    const QList<Row> rows = {
        {"negative default price", [](TRuvikDevice &d) { d.BeginLinkedPLUPacketsEx(); d.AddLinkedPLUPacketEx('1', "12345", "1", false, money(-1), 1); }, QStringLiteral("kwota ujemna")},
        {"discount card position negative", [&](TRuvikDevice &d) { d.SetDiscountCardDefinition(goodRates, "-1", "1", "", "1", "1", "1", false); }, QStringLiteral("pozycja identyfikatora")},
        {"fraction of a grosz", [](TRuvikDevice &d) { d.BeginChangePLUPackets(); d.AddChangePluPacket("12345", Currency::fromRaw(12345), 0, 0, 0, 0, 0, 1, 0, ""); }, QStringLiteral("ułamek")},
        {"price above 10 digits", [](TRuvikDevice &d) { d.BeginHALOPackets(); d.AddHALOPacket({money(Q_INT64_C(12345678901))}); }, QStringLiteral("10 znakach")},
        {"key number above Z2", [](TRuvikDevice &d) { d.BeginKeyPackets(); d.AddKeyPacket(100, "1"); }, QStringLiteral("numer klawisza")},
        {"negative cashier", [](TRuvikDevice &d) { d.BeginCashierPacketsEx(); d.AddCashierPacketEx(-1, "A", "", 0, 0, 0, false); }, QStringLiteral("ujemna")},
        {"payment number 0", [](TRuvikDevice &d) { d.BeginPaymentsPackets(); d.AddPaymentsPacket('1', 0, 1, 0, "A"); }, QStringLiteral("numer płatności")},
        {"clear index 10", [](TRuvikDevice &d) { d.BeginClearPacket(10); }, QStringLiteral("0-9")},
        {"config above a byte", [](TRuvikDevice &d) { d.SetConfig(300, 0, 0, 0, "000000"); }, QStringLiteral("typ kodu wagowego")},
        {"config bit options short", [](TRuvikDevice &d) { d.SetConfig(1, 0, 0, 0, "000"); }, QStringLiteral("opcje bitowe")},
        {"PTU 99.99", [](TRuvikDevice &d) { d.SetPTU({"h", "99,99", "x"}, false); }, QStringLiteral("Błędna wartość stawki PTU: 99,99")},
        {"PTU abc", [](TRuvikDevice &d) { d.SetPTU({"h", "abc", "x"}, false); }, QStringLiteral("Nieprawidłowa wartość stawki - \"abc\"")},
        {"discount 100", [&](TRuvikDevice &d) { QList<QByteArray> l = goodRates; l[3] = "100"; d.SetDiscountCardDefinition(l, "1", "1", "", "1", "1", "1", false); }, QStringLiteral("nie może przekraczać 100%")},
        {"discount negative", [&](TRuvikDevice &d) { QList<QByteArray> l = goodRates; l[3] = "-1"; d.SetDiscountCardDefinition(l, "1", "1", "", "1", "1", "1", false); }, QStringLiteral("mniejszy od zera")},
        {"register number 100", [](TRuvikDevice &d) { d.SetECRId("100"); }, QStringLiteral("Numer kasy poza dopuszczalnym zakresem (0-99).")},
        {"register number abc", [](TRuvikDevice &d) { d.SetECRId("abc"); }, QStringLiteral("Numer kasy poza dopuszczalnym zakresem (0-99).")},
        {"clock not digits", [](TRuvikDevice &d) { d.SetClock("2014-1-1", "1200"); }, QStringLiteral("data")},
        {"negative discount", [](TRuvikDevice &d) { d.SetDiscount(money(-1), {}, {}, {}, {}, {}, {}, {}); }, QStringLiteral("ujemna")},
        {"negative euro", [](TRuvikDevice &d) { d.SetEURRate(-4.35); }, QStringLiteral("kurs EUR")},
        {"address too long", [](TRuvikDevice &d) { d.SetEthernetPacket("1234.1234.1234.1", "", "", ""); }, QStringLiteral("adres IP")},
        {"FTP password too long", [](TRuvikDevice &d) { d.SetFTPManager("s", 21, "/", "u", QByteArray(21, 'p'), "", "", true); }, QStringLiteral("hasło FTP")},
        {"command code above Z3", [](TRuvikDevice &d) { d.SendCommand(1000, false, "", ""); }, QStringLiteral("kod komendy")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Clears packets left by the previous row, so the size check below sees only what this row
        // built.
        r.d.TxPackets().clear();
        try {
            row.call(r.d);
            // Reached only when the call returned normally, which means nothing was refused.
            ADD_FAILURE() << "not refused";
        } catch (const EConvertError &e) {
            // A conversion error is caught by its own handler and counted as a failure. These
            // values must be refused by the driver's own checks.
            ADD_FAILURE() << e.what();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(row.message)) << e.what();
        }
        // No row may reach the register, not even partly.
        EXPECT_EQ(r.reg.exchanges(), 0);
        // A row that begins a table keeps its start packet, but no record may be added.
        EXPECT_LE(r.d.TxPackets().size(), 1); // at most the start packet of a table
    }
    // An article code of one to four characters must be a number.
    r.d.BeginChangePLUPackets();
    // Short codes are parsed as numbers, so "12a" fails with EConvertError instead of a refusal
    // message.
    EXPECT_THROW(r.d.AddChangePluPacket("12a", money(1), 0, 0, 0, 0, 0, 1, 0, ""), EConvertError);
}

TEST(RuvikSettings, FtpPasswordIsMaskedInTheLog)
{
    HeadlessUi ui;
    Register r;
    // Records the blocks the driver reports while EnableLogging is set. It must exist before the
    // exchange.
    MonitorRecorder monitor;
    r.d.EnableLogging = true;
    r.d.SetFTPManager("s", 21, "/", "u", "SekretneHaslo", "", "", true);
    // The register receives the password; the monitor sees stars in its place.
    EXPECT_TRUE(r.lastRecord().contains("SekretneHaslo"));
    QByteArray sent;
    for (const MonitorRecorder::Block &b : monitor.blocks) {
        if (b.direction == TransmissionMonitor::Sent)
            sent += b.data;
    }
    EXPECT_TRUE(sent.contains("DA#05")) << sent.constData();
    // Even part of the password must not appear in what was logged as sent.
    EXPECT_FALSE(sent.contains("Haslo"));
    // The mask fills the whole 20-wide password field, not just the password's length.
    EXPECT_TRUE(sent.contains(QByteArray(20, '*')));
}

// ---- memory dump and upload ---------------------------------------------------------

namespace {

// Seeded, so every run produces the same bytes and a failure can be reproduced.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, 0);
    for (char &c : b)
        c = char(g.bounded(256));
    return b;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so "missing" and "empty" compare the same.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT in a void helper returns only from the helper. The calling test continues and fails later
// on the missing image.
void writeImage(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Splits the dump header into fields 20, 10, 20, 10, 1, 9 and 9 bytes wide, ending each with CRLF.
// This is how a text dump writes the header before the raw data.
QByteArray headerLines(const QByteArray &header)
{
    static const int parts[7] = {20, 10, 20, 10, 1, 9, 9};
    QByteArray out;
    int at = 0;
    for (int n : parts) {
        out += header.mid(at, n) + "\r\n";
        at += n;
    }
    return out;
}

} // namespace

TEST(RuvikMemory, DumpsATextAndABinaryImageByteForByte)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    Register r;
    const QByteArray data = randomBytes(600, 7);
    // The size in the header, "600", tells the driver how many data bytes to expect.
    const QByteArray header = CashRegisterMemory::dumpHeader("600");
    r.memory.setDump(header, data);

    const QString text = dir.filePath(QStringLiteral("dump.txt"));
    // With false the file is a text dump, meaning header lines followed by the data. With true,
    // below, it holds the data only.
    ASSERT_TRUE(r.d.DumpMemory(4, text, false));
    EXPECT_EQ(readAll(text), headerLines(header) + data);
    // 600 bytes arrive in 256-byte blocks: 256, then 256, then 88.
    EXPECT_EQ(r.memory.dumpBlocksSent(), 3); // 256, 256, 88
    const auto sp = r.reg.startPackets().last();
    EXPECT_EQ(sp.task, "R#99");
    EXPECT_EQ(sp.transType, 0);
    EXPECT_EQ(sp.first, R("4", 18));
    // After a dump the driver is inactive and does not hold the port open.
    EXPECT_FALSE(r.d.Active());
    EXPECT_FALSE(r.d.NoClosePort);

    const QString bin = dir.filePath(QStringLiteral("dump.bin"));
    ASSERT_TRUE(r.d.DumpMemory(4, bin, true));
    EXPECT_EQ(readAll(bin), data);
    EXPECT_TRUE(ui.boxes().empty());
}

// Runs the same dump over each network link kind given at the instantiation below.
class RuvikMemoryOnNetworkLinks : public ::testing::TestWithParam<Kind>
{
};

// Over TCP and the hub the dump closes that link only; a bad block is read again.
TEST_P(RuvikMemoryOnNetworkLinks, DumpRetriesABadBlockOnce)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    Register r(GetParam());
    const QByteArray data = randomBytes(700, 9);
    r.memory.setDump(CashRegisterMemory::dumpHeader("700"), data);
    // Block 2 arrives bad once. The driver NAKs it, the block is read again and arrives good the
    // second time.
    r.memory.setFaults({.badBlock = 2, .badTimes = 1});
    const QString bin = dir.filePath(QStringLiteral("dump.bin"));
    ASSERT_TRUE(r.d.DumpMemory(1, bin, true));
    // Equality with data shows the retried block was written only once.
    EXPECT_EQ(readAll(bin), data); // each block once
    EXPECT_EQ(r.memory.dumpNaks(), 1);
    EXPECT_FALSE(r.d.Active());
    // On these links the serial port stays closed throughout.
    EXPECT_FALSE(r.d.Comm.Active()); // the serial port was never opened
}

INSTANTIATE_TEST_SUITE_P(Links, RuvikMemoryOnNetworkLinks, ::testing::Values(Kind::Tcp, Kind::Hub));

TEST(RuvikMemory, ABrokenDumpIsRefusedAndKeepsWhatArrivedAside)
{
    HeadlessUi ui;
    // Failed dumps raise boxes, and this test checks the thrown Exceptions instead.
    ui.allowAnyBox();
    QTemporaryDir dir;
    Register r;
    const QByteArray data = randomBytes(600, 3);
    r.memory.setDump(CashRegisterMemory::dumpHeader("600"), data);
    const QString bin = dir.filePath(QStringLiteral("dump.bin"));

    // A block that never comes right: NAKed up to the limit, then given up.
    r.d.MaxDumpBlockRetries = 3;
    // With badTimes -1 the block stays bad, so the driver NAKs it exactly MaxDumpBlockRetries
    // times and gives up.
    r.memory.setFaults({.badBlock = 2, .badTimes = -1});
    EXPECT_THROW(r.d.DumpMemory(1, bin, true), Exception);
    EXPECT_EQ(r.memory.dumpNaks(), 3);
    // A failed dump leaves no file under the requested name.
    EXPECT_FALSE(QFile::exists(bin));
    // The first 256-byte block arrived before block 2 failed, and is kept in a file named with the
    // ".czesciowy" suffix.
    EXPECT_EQ(readAll(bin + QStringLiteral(".czesciowy")), data.left(256));
    EXPECT_FALSE(r.d.NoClosePort);

    // A register that falls silent in the middle.
    r.memory.setFaults({.silentAfterBlock = 1});
    // With the faults replaced, the register stops answering after block 1, and the dump must
    // throw instead of hanging or succeeding.
    EXPECT_THROW(r.d.DumpMemory(1, bin, true), Exception);
    EXPECT_FALSE(QFile::exists(bin));

    // A size that is not a number is no empty success.
    r.memory.setFaults({});
    r.memory.setDump(CashRegisterMemory::dumpHeader("abc"), {});
    // A header size that is not a number must throw, even though the data is empty.
    EXPECT_THROW(r.d.DumpMemory(1, bin, false), Exception);
    EXPECT_FALSE(QFile::exists(bin));
}

TEST(RuvikMemory, UploadSendsWholeBlocksAndTheRegisterStoresTheImage)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    Register r;
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    // 300 bytes are sent in 128-byte blocks: three blocks of 384 bytes, so 84 zero bytes pad the
    // last block.
    const QByteArray image = randomBytes(300, 5);
    writeImage(path, image);
    ASSERT_TRUE(r.d.SendMemory(path, false));
    EXPECT_EQ(r.memory.uploadBlocksTaken(), 3);
    EXPECT_EQ(r.memory.uploaded(), image + QByteArray(84, '\0')); // the last block filled with zeros
    const auto sp = r.reg.startPackets().last();
    EXPECT_EQ(sp.task, "R#99");
    EXPECT_EQ(sp.transType, 1);
    EXPECT_EQ(sp.first, R("2", 18));
    // The upload closes with a record holding only the task.
    EXPECT_EQ(r.lastRecord(), "DR#99");
    // A file that does not exist gives false without raising a box.
    EXPECT_FALSE(r.d.SendMemory(dir.filePath(QStringLiteral("missing.bin")), false));
    EXPECT_TRUE(ui.boxes().empty());
}

TEST(RuvikMemory, AnUploadTheRegisterRefusesEndsFalseWithTheBlock)
{
    HeadlessUi ui;
    QTemporaryDir dir;
    Register r;
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    // 512 bytes make four 128-byte blocks.
    writeImage(path, randomBytes(512, 1));
    // The register NAKs block 2, so only block 1 is stored and the error names the block number.
    r.memory.setFaults({.nakBlock = 2});
    EXPECT_FALSE(r.d.SendMemory(path, false));
    EXPECT_TRUE(r.d.LastExchangeError().contains(QStringLiteral("nr 2"))) << r.d.LastExchangeError().toStdString();
    EXPECT_EQ(r.memory.uploadBlocksTaken(), 1);

    // With Debug the upload goes on, but a block not taken still fails it.
    r.memory.setFaults({.nakBlock = 2});
    // Debug lets the upload continue past the NAK, but the result is still false.
    EXPECT_FALSE(r.d.SendMemory(path, true));
    EXPECT_TRUE(r.d.LastExchangeError().contains(QStringLiteral("nr 2")));

    // The register ends the transmission at block 1, and the error names that block.
    r.memory.setFaults({.eotBlock = 1});
    EXPECT_FALSE(r.d.SendMemory(path, false));
    EXPECT_TRUE(r.d.LastExchangeError().contains(QStringLiteral("nr 1")));
    // Closes the port explicitly at the end of the test.
    r.d.CloseComPort();
}

// The euro rate a programming exchange sets is what the rate request reads
// back through the field decoder: the register answers with the same record,
// written by the emulator's own packet writer.
TEST(RuvikSettingsReadBack, TheEuroRateReadsBackAsProgrammed)
{
    HeadlessUi ui;
    RegionalFormat pl;
    ScopedRegionalFormat rf(pl);
    // Makes the driver read answer fields through RuvikFieldDecoder, so ReadEURRate below decodes
    // the emulator's record.
    RuvikFieldDecoder::installInDriver();
    Register r(Kind::Tcp);
    r.d.SetEURRate(4.35);
    const QByteArray programmed = r.lastRecord();
    ASSERT_EQ(programmed, "D20000043500");
    // The encoder's record layout for the euro rate answer. The test stops if that answer type has
    // none.
    const RuvikPacketEncoder::Record *rate = RuvikPacketEncoder::recordFor(kptEURRate);
    ASSERT_NE(rate, nullptr);
    // Encoding "435.00" with the answer layout must give the exact record that SetEURRate sent.
    const QByteArray answer = RuvikPacketEncoder::text(*rate, {{kbfEURO, {"435.00"}}});
    EXPECT_EQ(answer, programmed);
    CashRegisterScenario s = r.reg.scenario();
    // Adds the encoded record as the reply to task "2", which the rate request reads.
    s.add("2", answer);
    r.reg.setScenario(s);
    EXPECT_DOUBLE_EQ(r.d.ReadEURRate(), 4.35);
}

// The network and currency exchanges lay their fields out as the packets the
// register answers with: what was programmed decodes as what was given.
TEST(RuvikSettingsReadBack, NetworkAndCurrencyPacketsReadBackThroughTheirAnswerLayouts)
{
    HeadlessUi ui;
    RegionalFormat pl;
    ScopedRegionalFormat rf(pl);
    Register r(Kind::Pty);
    struct Field
    {
        TRuvikDBField field;
        QByteArray value;
    };
    struct Case
    {
        const char *name;
        std::function<void(TRuvikDevice &)> program;
        TRuvikPacketType answer;
        QList<Field> fields;
    };
    const Case cases[] = {
        {"ethernet", [](TRuvikDevice &d) { d.SetEthernetPacket("192.168.1.10", "255.255.255.0", "192.168.1.1", "8.8.8.8"); },
         kptNetworkSettings,
         {{kbfIP, "192.168.1.10"}, {kbfNetmask, "255.255.255.0"}, {kbfGateway, "192.168.1.1"}, {kbfDNS, "8.8.8.8"}}},
        {"service", [](TRuvikDevice &d) { d.SetEthernetServicePacket(1, 80, "10.0.0.2", 8080, 2, 255); },
         kptNetworkServices,
         {{kbfServiceType, "01"}, {kbfLocalPort, "000080"}, {kbfRemoteHost, "10.0.0.2"}, {kbfRemotePort, "008080"},
          {kbfProtocol, "02"}}},
        {"currency", [](TRuvikDevice &d) { d.ChangeCurrency("EUR", QDateTime(QDate(2014, 1, 1), QTime(0, 0))); },
         kptCurrencyChange, {{kbfName, "EUR"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.program(r.d);
        // Wraps the stored record as a whole packet, since the decoder reads fields from a framed
        // packet.
        const QByteArray packet = CashRegisterEmulator::frame(r.lastRecord());
        for (const Field &f : c.fields)
            EXPECT_EQ(RuvikFieldDecoder::decode(packet, c.answer, f.field), f.value) << int(f.field);
    }
}
