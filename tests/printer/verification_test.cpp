// Device verification "@EV" end to end against the printer emulator: what
// the printer holds is confirmed and a changed copy denied; the packets on
// the wire; a printer that does not answer is an error, not a denial;
// refused unique numbers and control numbers; a cash register on the link.
#include "foundation/Delphi.h"
#include "printer/PrinterProtocol.h"
#include "records/ReportFileHeader.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace PrinterProtocol;

namespace {

const QByteArray UN = "ABC1234567890";
const QString UNText = QStringLiteral("ABC1234567890");

// A printer holding the sample copy (reports 1 and 2), the main window's
// link set-up, and short read time-outs.
struct VerifyRig
{
    explicit VerifyRig(Link link, bool r58 = false) : l(link, r58), server(l.emulator), openPort(l.printer, 400)
    {
        loadSampleCopy(server, UN, 1, 2);
        l.setReplyTimeout(400);
    }
    TFPrinter &printer() { return l.printer; }
    // The "@EV" requests and status polls from the first "@EV" on, as "ENQ" or the request text without checksum.
    QList<QByteArray> exchange() const
    {
        QList<QByteArray> out;
        for (const auto &r : l.emulator.requests()) {
            if (r.command == CmdVerify) {
                EXPECT_TRUE(r.checksumOk) << r.text.data();
                out << r.text.chopped(2);
            } else if (!out.isEmpty() && r.command == "ENQ") {
                out << r.command;
            }
        }
        return out;
    }

    ConfigTimeoutGuard guard;
    PrinterLink l;
    ECopyServer server;
    TestOpenPort openPort;
};

// The printout data and the signature of a stored file, taken as the
// printouts window takes them: by the file's read-out header.
void payloadOf(const QString &file, QByteArray *data, QByteArray *hash)
{
    TReportFileHeader h;
    ASSERT_TRUE(ReadHeaderFromFile(file, h, true));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    *data = all.mid(h.PrintoutDataPos, h.DataSize);
    const QByteArray tail = all.mid(qsizetype(h.PrintoutDataPos) + h.TotalDataSize, 100);
    const qsizetype colon = tail.indexOf(':');
    *hash = Trim(tail.mid(colon + 1, tail.indexOf('\r', colon) - colon - 1));
}

template<class E>
QString raisedMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const E &e) {
        return e.message();
    }
    return QStringLiteral("<nothing raised>");
}

} // namespace

class Verification : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(Verification, ConfirmsWhatThePrinterHoldsAndDeniesAChangedCopy)
{
    HeadlessUi ui;
    VerifyRig rig(GetParam().link, GetParam().r58);
    TFPrinter &p = rig.printer();
    // The receipt, the invoice and the daily report of the second file.
    const auto docs = rig.server.documents().mid(3, 3);
    ASSERT_EQ(docs.size(), 3);
    for (const auto &d : docs) {
        SCOPED_TRACE(d.text.toStdString());
        EXPECT_TRUE(p.CheckReceipt(d.text, d.hash, d.kind, UNText));
        QByteArray changed = d.text;
        changed[changed.indexOf('0')] = '1'; // one digit of an amount, a number or a date
        EXPECT_FALSE(p.CheckReceipt(changed, d.hash, d.kind, UNText));
    }
    EXPECT_EQ(docs[0].kind, QDW_ECOPY_COM_VERYFICATION_TYPE_RECEIPT);
    EXPECT_FALSE(p.CheckReceipt(docs[0].text, docs[0].hash, QDW_ECOPY_COM_VERYFICATION_TYPE_INVOICE, UNText));
    // A whole file, downloaded and taken apart as the printouts window does.
    QTemporaryDir dir;
    QString file;
    // The printer is in fiscal mode: its report files are asked for as ".bz".
    ASSERT_TRUE(p.ECopyGetFileByNo(2, dir.path() + QLatin1Char('/'), true, file, UN, false));
    QByteArray data, hash;
    payloadOf(file, &data, &hash);
    ASSERT_GT(data.size(), 2 * VerifyFilePiece);
    EXPECT_TRUE(p.CheckFile(data, hash, QDW_ECOPY_COM_VERYFICATION_TYPE_FILE, UNText));
    QByteArray changed = data;
    changed[data.size() / 2] = char(changed.at(data.size() / 2) ^ 1);
    EXPECT_FALSE(p.CheckFile(changed, hash, QDW_ECOPY_COM_VERYFICATION_TYPE_FILE, UNText));
    EXPECT_FALSE(p.CheckFile(data, "0123456789ABCDEF0123456789ABCDEF", QDW_ECOPY_COM_VERYFICATION_TYPE_FILE, UNText));
    EXPECT_EQ(rig.server.verdicts(), QList<bool>({true, false, true, false, true, false, false, true, false, false}));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_P(Verification, APrinterThatDoesNotAnswerIsAnErrorNotADenial)
{
    HeadlessUi ui;
    const QString notDone = QStringLiteral("\r\nWeryfikacja nie została wykonana.");
    struct Case
    {
        const char *what;
        FiscalPrinterEmulator::CommandHandler answer; // of "@EV"
        bool file;
        QString message;
    };
    const Case cases[] = {
        {"no verdict", [](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &) { return QByteArray(); },
         false, QStringLiteral("Drukarka nie odpowiedziała na zapytanie o weryfikację.") + notDone},
        {"an answer of another command",
         [](FiscalPrinterEmulator &, const FiscalPrinterEmulator::Request &) {
             return FiscalPrinterEmulator::replyFrame("1#E17", false);
         },
         false, QStringLiteral("Drukarka odpowiedziała na zapytanie o weryfikację w nieznany sposób.") + notDone},
        {"silent from the first packet on, before the status poll",
         [](FiscalPrinterEmulator &e, const FiscalPrinterEmulator::Request &r) {
             e.addFault(FiscalPrinterEmulator::Fault::Silent, r.index + 1, -1);
             return QByteArray();
         },
         true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VerifyRig rig(GetParam().link, GetParam().r58);
        rig.l.emulator.setCommandHandler(CmdVerify, c.answer, true);
        const auto doc = rig.server.documents().first();
        ui.expectBox(c.message);
        const QString raised = raisedMessage<FiscalPrinter::ECommError>([&] {
            if (c.file)
                rig.printer().CheckFile(QByteArray(300, 'x'), "AB12", QDW_ECOPY_COM_VERYFICATION_TYPE_FILE, UNText);
            else
                rig.printer().CheckReceipt(doc.text, doc.hash, doc.kind, UNText);
        });
        EXPECT_TRUE(raised.endsWith(notDone)) << raised.toStdString();
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        ASSERT_FALSE(ui.boxes().isEmpty());
        EXPECT_EQ(ui.boxes().last().caption, QStringLiteral("Błąd komunikacji z drukarką"));
        EXPECT_EQ(ui.boxes().last().text, raised);
        ui.clearBoxes();
    }
}

TEST_P(Verification, AnEarlierBreakDoesNotTurnALinkFailureIntoAnotherError)
{
    HeadlessUi ui;
    VerifyRig rig(GetParam().link, GetParam().r58);
    // A command the user broke with Esc while the printer kept silent.
    rig.l.emulator.addFault(FiscalPrinterEmulator::Fault::Silent, rig.l.emulator.requestCount() + 1, 1);
    const bool tcp = GetParam().link == Link::Tcp;
    ui.expectBox(tcp ? QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika")
                     : QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"),
                 tcp ? mrOK : mrYes);
    ui.cancel().set();
    EXPECT_ANY_THROW(rig.printer().ReadPrinterUniqueNo());
    ASSERT_TRUE(ui.pendingExpectations().isEmpty());
    ui.clearBoxes();

    // Then a verification the printer stops answering: no verdict, reported as such.
    rig.l.emulator.setCommandHandler(
        CmdVerify,
        [](FiscalPrinterEmulator &e, const FiscalPrinterEmulator::Request &r) {
            e.addFault(FiscalPrinterEmulator::Fault::Silent, r.index + 1, -1);
            return QByteArray();
        },
        true);
    ui.expectBox(QStringLiteral("Weryfikacja nie została wykonana."));
    const QString raised = raisedMessage<FiscalPrinter::ECommError>([&] {
        rig.printer().CheckFile(QByteArray(300, 'x'), "AB12", QDW_ECOPY_COM_VERYFICATION_TYPE_FILE, UNText);
    });
    EXPECT_TRUE(raised.endsWith(QStringLiteral("Weryfikacja nie została wykonana."))) << raised.toStdString();
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, Verification, ::testing::ValuesIn(kAllLinks), linkName);

TEST(VerificationPackets, OnTheWire)
{
    HeadlessUi ui;
    VerifyRig rig(Link::Pty);
    const QByteArray H = "1A2B 3C4D";
    const QByteArray head = "@EV" + UN + "\r";
    struct Case
    {
        const char *what;
        bool file;
        QByteArray data;
        QList<QByteArray> wire;
    };
    const QByteArray a200(200, 'A');
    const QByteArray file129 = QByteArray(128, '\x0F') + '\xFE';
    const Case cases[] = {
        {"empty text: one packet and the closing one", false, "",
         {"1;1" + head + H + "\r3/0/\r", "99" + head + H + "\r3/0/\r"}},
        {"200 bytes: one packet and the closing one", false, a200,
         {"1;1" + head + H + "\r3/200/" + a200 + "\r", "99" + head + H + "\r3/200/\r"}},
        {"201 bytes: two packets", false, a200 + 'B',
         {"1;1" + head + "\r3/200/" + a200 + "\r", "99;1" + head + H + "\r3/1/B\r"}},
        {"401 bytes: three packets", false, a200 + a200 + 'C',
         {"1;1" + head + "\r3/200/" + a200 + "\r", "2;1" + head + "\r3/200/" + a200 + "\r",
          "99;1" + head + H + "\r3/1/C\r"}},
        {"Polish capitals in the printer's code page", false, "\xAF\xD3\xA3\xC6" "1",
         {"1;1" + head + H + "\r3/5/\xA1\xA3\x9C\x95" "1\r", "99" + head + H + "\r3/5/\r"}},
        {"a file of 129 bytes: hex, a status poll between", true, file129,
         {"1;4" + head + "\r2/128/" + QByteArray("0F").repeated(128) + "\r", "ENQ", "99;4" + head + H + "\r2/1/FE\r"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rig.l.emulator.clearRequests();
        const bool confirmed = c.file ? rig.printer().CheckFile(c.data, H, QDW_ECOPY_COM_VERYFICATION_TYPE_FILE, UNText)
                                      : rig.printer().CheckReceipt(c.data, H, QDW_ECOPY_COM_VERYFICATION_TYPE_RECEIPT,
                                                                   UNText);
        EXPECT_FALSE(confirmed); // none of them is the printer's
        EXPECT_EQ(rig.exchange(), c.wire);
    }
    // Every check reopens the link through the main window first.
    EXPECT_EQ(rig.openPort.calls.size(), std::size(cases));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(VerificationRefusals, UnsafeNumbersNeverReachTheCommand)
{
    HeadlessUi ui;
    VerifyRig rig(Link::Pty);
    const auto doc = rig.server.documents().first();
    const QString badNumbers[] = {QString(), QStringLiteral("ABC123456789\r0"), QStringLiteral("ABC/234567890"),
                                  QStringLiteral("ABC;234567890"), QStringLiteral("12C1234567890"),
                                  QStringLiteral("ABC12345678901"), QStringLiteral("ABC 1234567890"),
                                  QStringLiteral("ABC123456"), QStringLiteral("ABĆ1234567890")};
    for (const QString &un : badNumbers) {
        SCOPED_TRACE(un.toStdString());
        const QString m = raisedMessage<EUnsafeText>([&] { rig.printer().CheckReceipt(doc.text, doc.hash, 1, un); });
        EXPECT_TRUE(m.startsWith(QStringLiteral("Numer unikatowy \""))) << m.toStdString();
    }
    // Only what would end the field or the frame early is refused in a control number.
    const QByteArray badHashes[] = {"12\r34", "AB\x1b\\", "AB\nCD", QByteArray("AB\0CD", 5), "\tAB", "AB\x7f"};
    for (const QByteArray &h : badHashes) {
        SCOPED_TRACE(h.toStdString());
        const QString m = raisedMessage<EUnsafeText>([&] { rig.printer().CheckFile("data", h, 4, UNText); });
        EXPECT_TRUE(m.startsWith(QStringLiteral("Numer kontrolny \""))) << m.toStdString();
    }
    // Nor may a document text carry a control byte.
    EXPECT_TRUE(raisedMessage<EUnsafeText>([&] { rig.printer().CheckReceipt("AB\x1b\\CD", "AB", 1, UNText); })
                    .startsWith(QStringLiteral("Tekst dokumentu do weryfikacji")));
    // Nothing went out, not even the printer check.
    EXPECT_EQ(rig.l.emulator.requestCount(), 0);
    EXPECT_TRUE(rig.openPort.calls.isEmpty());
    // The forms that pass: the short form, a number typed in small letters, a hash with blanks;
    // control numbers the printer judges: empty, blank, with a date in it, long, with Polish letters.
    EXPECT_FALSE(rig.printer().CheckReceipt("X", "ab 12", 1, QStringLiteral("ABCV000000")));
    const QByteArray judged[] = {"", "   ", "27-10-2020 21:00", "AB/CD;EF", "\xB9\xEA", QByteArray(300, 'A')};
    for (const QByteArray &h : judged) {
        SCOPED_TRACE(h.toStdString());
        EXPECT_FALSE(rig.printer().CheckFile("data", h, 4, UNText));
        EXPECT_EQ(rig.exchange().last(), "99" + QByteArray(CmdVerify) + UN + "\r" + h + "\r2/4/\r");
    }
    EXPECT_TRUE(rig.printer().CheckReceipt(doc.text, doc.hash.toLower(), doc.kind, QStringLiteral("abc1234567890")));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(VerificationRefusals, ACashRegisterOnTheLink)
{
    HeadlessUi ui;
    VerifyRig rig(Link::Pty);
    rig.l.emulator.setStatusByte(ACK);
    EXPECT_EQ(raisedMessage<EPX280Error>([&] { rig.printer().CheckReceipt("X", "AB", 1, UNText); }),
              QStringLiteral("Weryfikacja możliwa tylko po protokole drukarki oraz w przypadku kas protokole PC2"));
    EXPECT_EQ(raisedMessage<EPX280Error>([&] { rig.printer().CheckFile("X", "AB", 4, UNText); }),
              QStringLiteral("Weryfikacja możliwa tylko na protokole drukarki / PC2"));
    EXPECT_TRUE(rig.exchange().isEmpty());
    EXPECT_TRUE(ui.boxes().isEmpty());
}
