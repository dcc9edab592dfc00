// A report the printer holds is never taken for one it has not got: ticks of
// the automatic download against the printer emulator, on TCP and on a
// pseudo-terminal, with the printer switched off and on again before or
// while the first packet of a report comes, or while its second one does,
// and a report of one packet spoilt on the line. The tick stops at that
// report (or fails, when the link went with the power), stores nothing after
// it and loses nothing before it, and the next tick stores it whole. Only the
// printer's own answer that it has not got the report lets the tick go on
// behind it: inside the medium's list the report is owed, and stored once
// the printer has it again.
#include "app/OwedReports.h"
#include "tests/app/ReadOutHarness.h"

#include "tests/emulators/ECopyBuilder.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"

#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace {

const QByteArray UN = "ABC1234567890";

// Report 3 as a file small enough for one big packet: an unpadded header
// that announces its true sizes, a few lines, the signature.
QByteArray onePacketReport(const QByteArray &name)
{
    ecopy::ECopyBuilder::Header h;
    h.fileName = QString::fromLatin1(name);
    h.uniqueNo = QString::fromLatin1(UN);
    h.reportNo = QStringLiteral("3");
    h.reportDate = h.created = QStringLiteral("04-01-2024 21:00");
    h.firstPrintoutDate = h.firstReceiptDate = QStringLiteral("04-01-2024 08:00");
    h.lastPrintoutDate = h.lastReceiptDate = h.reportDate;
    h.padTo = 0;
    ecopy::ECopyBuilder b(h);
    b.addLine(QStringLiteral("        RAPORT DOBOWY nr 0003"));
    b.addLine(QStringLiteral("Sprzedaż opodatkowana A          0,00"));
    return ECopyServer::signedFile(b);
}

class ReportKept : public ::testing::TestWithParam<Link>
{
protected:
    ReportKept() : h({GetParam(), false}), server(h.emulator)
    {
        Config().AutoDownload = true;
        Config().AutoDownloadInteval = 600;
        Config().DownloadAfterEnabled = false;
        Config().DeviceType = 0;
        Config().Directory = target.path();
        Config().CloseAfterDownload = false;
        Config().CloseIfNoData = false;
        h.main->FTerminate = [] { ADD_FAILURE() << "the program was told to end"; };
        h.main->FClock = [] { return QTime(12, 0, 5); };
        h.main->StartAutoDownload();
        h.shortenReplyTimeout(GetParam() == Link::Pty ? 1000 : 2000);
    }

    QString deviceFolder() const { return target.path() + QLatin1Char('/') + QString::fromLatin1(UN) + QLatin1Char('/'); }
    QString lastStatus() const { return h.ui.statusTexts().isEmpty() ? QString() : h.ui.statusTexts().last(); }
    void tick()
    {
        h.main->FLastBalloonText.clear();
        h.main->AutoDownloadTimerTimer();
    }
    // The stored reports, the media lists left out (each download brings the printer's new ones).
    QMap<QString, QByteArray> storedReports() const
    {
        auto files = ReadOutHarness::snapshot(deviceFolder());
        files.remove(QStringLiteral("id.txt"));
        files.remove(QStringLiteral("idhist.txt"));
        files.remove(TOwedReports::FileName); // the count of stops at a report, not a report
        return files;
    }

    QTemporaryDir target;
    ReadOutHarness h;
    ECopyServer server;
    // The clock of the attempts at owed reports.
    QDateTime now{QDate(2026, 12, 16), QTime(12, 0, 5)};
    const std::function<QDateTime()> realClock = std::exchange(TOwedReports::clock(), [this] { return now; });
    ~ReportKept() override { TOwedReports::clock() = realClock; }
};

} // namespace

TEST_P(ReportKept, AReportThePrinterMayHoldStopsTheTickAndTheNextTickStoresIt)
{
    const bool onALine = GetParam() == Link::Pty;
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    enum class Then { Stops, Fails, Stored, Owed };
    const struct
    {
        const char *name;
        bool onePacket; // report 3 is one big packet long
        std::function<void(const QByteArray &)> fault;
        Then then;   // on a pseudo-terminal; over TCP a switch-off drops the link and the tick fails
        QString said; // in the box
    } cases[] = {
        {"switched off before the first packet", false, [&](const QByteArray &n) { server.switchOffAt(0, 0, n); },
         Then::Stops,
         QStringLiteral("Drukarka nie przekazała raportu nr 3 (drukarka zakończyła przesyłanie, nie podając pliku "
                        "(mogła zostać wyłączona i włączona)), choć może go mieć; pobieranie zatrzymano")},
        {"switched off while the first packet comes", false,
         [&](const QByteArray &n) { server.switchOffAt(0, 0, n, true); }, Then::Stops,
         QStringLiteral("Drukarka nie przekazała raportu nr 3 (drukarka zakończyła przesyłanie, nie podając pliku")},
        {"switched off while the second packet comes", false,
         [&](const QByteArray &n) { server.switchOffAt(1, 0, n, true); }, Then::Stops,
         QStringLiteral("Drukarka zaczęła przesyłać raport nr 3, ale nie przekazała go w całości (drukarka zakończyła "
                        "przesyłanie, nie podając pliku")},
        {"its one packet spoilt every time", true,
         [&](const QByteArray &n) { server.addFault(ECopyServer::Fault::BadChecksum, 0, -1, 0, n); }, Then::Stops,
         QStringLiteral("Drukarka nie przekazała raportu nr 3 (brakujących części pliku nie udało się pobrać "
                        "ponownie), choć może go mieć")},
        {"its one packet spoilt once", true,
         [&](const QByteArray &n) { server.addFault(ECopyServer::Fault::BadChecksum, 0, 1, 0, n); }, Then::Stored,
         QString()},
        {"a report the printer says it has not got, twice", false, [&](const QByteArray &) { server.lackFile(3, 2); },
         Then::Owed, QStringLiteral("Drukarka odpowiada, że nie ma raportu nr 3, choć lista nośnika go obejmuje")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Then then = !onALine && c.then == Then::Stops && !c.onePacket ? Then::Fails : c.then;
        Config().BigPackets = c.onePacket;
        // Reports 1 and 2 stored by a tick of their own; then the printer holds 1 to 5.
        QDir(deviceFolder()).removeRecursively();
        server.clear();
        server.clearFaults();
        loadSampleCopy(server, UN, 1, 2);
        tick();
        server.clear();
        loadSampleCopy(server, UN, 1, 5);
        const QByteArray third = server.reportName(3);
        if (c.onePacket) {
            server.setReportFile(3, onePacketReport(third));
            ASSERT_LT(server.reportFile(3).size(), ECopyServer::BigPacket);
        }
        const auto before = storedReports();
        ASSERT_EQ(before.keys(), (QStringList{QStringLiteral("0001/0001.bz"), QStringLiteral("0001/0002.bz")}));
        c.fault(third);
        if (then == Then::Stops)
            h.ui.expectBox(QStringLiteral("zakończyło się z uwagami"));
        else if (then == Then::Fails)
            h.ui.expectBox(QStringLiteral("Automatyczne pobieranie danych nie powiodło się"));
        else if (then == Then::Owed)
            h.ui.expectBox(c.said);
        tick();
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
        const auto stored = storedReports();
        switch (then) {
        case Then::Stops:
        case Then::Fails: {
            const QString box = h.ui.standingNotice(key);
            if (then == Then::Stops) {
                EXPECT_TRUE(box.contains(c.said)) << box.toStdString();
                EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: nie pobrano raportu nr 3 "
                                                       "(F6). Ostatnio zapisano 2 pliki o 12:00."));
            } else {
                // The link went with the power: the report being asked for is named once a packet of it came.
                EXPECT_TRUE(box.contains(QStringLiteral("Utracono połączenie z drukarką"))) << box.toStdString();
                EXPECT_TRUE(lastStatus().contains(QStringLiteral(": błąd (F6): "))) << lastStatus().toStdString();
            }
            // Nothing after it is stored, nothing before it lost.
            EXPECT_EQ(stored, before);
            // The next tick, the printer as it should be, stores it and those after it.
            server.clearFaults();
            tick();
            EXPECT_FALSE(h.ui.noticeStands(key));
            EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 3."));
            const auto after = storedReports();
            for (int n = 1; n <= 5; ++n)
                EXPECT_EQ(after.value(QStringLiteral("0001/%1.bz").arg(n, 4, 10, QLatin1Char('0'))), server.reportFile(n))
                    << n;
            break;
        }
        case Then::Stored:
            EXPECT_FALSE(h.ui.noticeStands(key));
            EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 3."));
            for (int n = 1; n <= 5; ++n)
                EXPECT_EQ(stored.value(QStringLiteral("0001/%1.bz").arg(n, 4, 10, QLatin1Char('0'))), server.reportFile(n))
                    << n;
            break;
        case Then::Owed:
            // Its copy goes on with 4; report 3 is owed, and stored once the printer has it again.
            EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: "
                                                   "2. Raporty zaległe: nr 3 (F6)."));
            EXPECT_FALSE(stored.contains(QStringLiteral("0001/0003.bz")));
            EXPECT_EQ(stored.value(QStringLiteral("0001/0005.bz")), server.reportFile(5));
            EXPECT_EQ(TOwedReports::load(deviceFolder()).owed(), QList<int>{3});
            tick(); // still without it: asked for again, still owed, nothing said twice
            EXPECT_EQ(TOwedReports::load(deviceFolder()).owed(), QList<int>{3});
            EXPECT_EQ(TOwedReports::load(deviceFolder()).failures(3), 2);
            // The box F6 brings says what the printer said of it (it has
            // not got it, not that it holds it) and when the ticks ask again.
            {
                h.main->AutoDownloadBoxAction->trigger();
                const QString box = h.ui.standingNotice(key);
                EXPECT_TRUE(box.contains(QStringLiteral("Raport zaległy: nr 3. Folder urządzenia nie ma go w całości:\n"
                                                        "– nr 3: drukarka nie ma tego pliku (nieudane próby z rzędu: "
                                                        "2, ostatnia o 12:00:05); pobieranie zapyta o niego nie "
                                                        "wcześniej niż o 12:01:05 (po 2 nieudanych próbach z rzędu "
                                                        "przerwa 1 min).")))
                    << box.toStdString();
                EXPECT_FALSE(box.contains(QStringLiteral("urządzenie go ma"), Qt::CaseInsensitive)) << box.toStdString();
            }
            // Failed twice in a row: it rests a minute before it is asked for again.
            tick();
            EXPECT_FALSE(storedReports().contains(QStringLiteral("0001/0003.bz")));
            now = now.addSecs(60);
            tick();
            EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: "
                                                   "1 (w tym zaległe: nr 3)."));
            EXPECT_FALSE(h.ui.noticeStands(key));
            EXPECT_EQ(storedReports().value(QStringLiteral("0001/0003.bz")), server.reportFile(3));
            EXPECT_FALSE(QFileInfo::exists(deviceFolder() + TOwedReports::FileName));
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ReportKept, ::testing::Values(Link::Pty, Link::Tcp),
                         [](const ::testing::TestParamInfo<Link> &i) {
                             return std::string(i.param == Link::Pty ? "Pty" : "Tcp");
                         });

namespace {

// What the program writes on its error output while it lives.
class StdErr
{
public:
    StdErr() : m_previous(qInstallMessageHandler(&StdErr::handle)) { s_lines.clear(); }
    ~StdErr() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { s_lines << text; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// The daily reports a transfer asked for since the transfer at `from`, each once.
QStringList reportsAsked(const ECopyServer &server, qsizetype from)
{
    QStringList names;
    for (const ECopyServer::Transfer &t : server.transfers().mid(from))
        if (t.kind == 5 && !t.folder.isEmpty() && (names.isEmpty() || names.last() != QString::fromLatin1(t.name)))
            names << QString::fromLatin1(t.name);
    return names;
}

QString reportPath(int n)
{
    return QStringLiteral("0001/%1.bz").arg(n, 4, 10, QLatin1Char('0'));
}

} // namespace

// A report damaged in the printer's memory that hangs the transfer at its
// second packet (over TCP) or before its first (on a pseudo-terminal), the
// printer answering again the next file asked for: every tick fails there,
// not stops. The report before it, whole, is stored by the first failing
// tick; the third passes the damaged one over; the next stores the reports
// behind it although the owed one fails again (its failure, not the tick's);
// it then rests between attempts, and comes whole once the printer has it.
TEST_P(ReportKept, ATickThatFailsInsideAReportKeepsWhatCameWholeAndPassesItOver)
{
    const QString key = TZELKBMainForm::AutoDownloadNotice;
    h.shortenReplyTimeout(300);
    h.ui.allowAnyBox();
    loadSampleCopy(server, UN, 1, 2);
    tick();
    server.clear();
    loadSampleCopy(server, UN, 1, 6);
    server.hangInFile(GetParam() == Link::Tcp ? 1 : 0, server.reportName(4));
    const auto owed = [&] { return TOwedReports::load(deviceFolder()); };

    tick();
    EXPECT_TRUE(h.ui.standingNotice(key).contains(QStringLiteral("Automatyczne pobieranie danych nie powiodło się")))
        << h.ui.standingNotice(key).toStdString();
    EXPECT_TRUE(h.ui.standingNotice(key).contains(QStringLiteral("Przed błędem zapisano nowych plików raportów: 1.")))
        << h.ui.standingNotice(key).toStdString();
    EXPECT_TRUE(lastStatus().contains(QStringLiteral(": błąd (F6): "))) << lastStatus().toStdString();
    EXPECT_EQ(storedReports().value(reportPath(3)), server.reportFile(3));
    EXPECT_FALSE(storedReports().contains(reportPath(4)));
    EXPECT_EQ(owed().stoppedAt(), 4);
    EXPECT_EQ(owed().stops(), 1);

    tick();
    tick();
    EXPECT_EQ(owed().owed(), QList<int>{4});
    EXPECT_TRUE(h.ui.standingNotice(key).contains(QStringLiteral("jest na liście raportów zaległych")))
        << h.ui.standingNotice(key).toStdString();
    EXPECT_FALSE(storedReports().contains(reportPath(5)));

    // The owed report fails again; the new ones come all the same.
    qsizetype from = server.transfers().size();
    tick();
    const auto name = [&](int n) { return QString::fromLatin1(server.reportName(n)); };
    EXPECT_EQ(reportsAsked(server, from), (QStringList{name(4), name(5), name(6)}));
    EXPECT_EQ(storedReports().value(reportPath(6)), server.reportFile(6));
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 2. "
                                           "Raporty zaległe: nr 4 (F6)."));
    EXPECT_EQ(owed().failures(4), 1);

    // Once more at the next tick; then it rests a minute.
    from = server.transfers().size();
    tick();
    EXPECT_EQ(reportsAsked(server, from), QStringList{name(4)});
    from = server.transfers().size();
    tick();
    EXPECT_TRUE(reportsAsked(server, from).isEmpty());
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: brak nowych danych. Ostatnio zapisano "
                                           "2 pliki o 12:00. Raporty zaległe: nr 4 (F6)."));

    server.clearFaults();
    now = now.addSecs(60);
    tick();
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 1 "
                                           "(w tym zaległe: nr 4)."));
    EXPECT_FALSE(h.ui.noticeStands(key));
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(storedReports().value(reportPath(n)), server.reportFile(n)) << n;
    EXPECT_FALSE(QFileInfo::exists(deviceFolder() + TOwedReports::FileName));
}

// The list of owed reports lost, emptied, unreadable or typed by hand: what
// the folder lacks against what the printer holds is asked for all the same,
// by the first tick, and no number on the list makes "Nowe dane" pass a
// report by. A line that does not read is said and kept.
TEST_P(ReportKept, TheListOfOwedReportsCanBeLostOrEditedWithoutLosingAReport)
{
    const struct
    {
        const char *name;
        std::optional<QByteArray> file; // none: no file
        QStringList asked;              // what the tick asks for, in order
        QString status;
        bool listsKnowEight = false;    // the folder's media lists are the printer's new ones (reports 1 to 8)
        // What the tick tells once of what the list lost or could not read,
        // on stderr (written out as config.xml's values are) and in its box.
        QString told = QString();
    } cases[] = {
        {"deleted", std::nullopt, {QStringLiteral("0003.bz"), QStringLiteral("0006.bz"), QStringLiteral("0007.bz"),
                                   QStringLiteral("0008.bz")},
         QStringLiteral("zapisano nowych plików raportów: 4 (w tym zaległe: nr 3).")},
        {"emptied", QByteArray(), {QStringLiteral("0003.bz"), QStringLiteral("0006.bz"), QStringLiteral("0007.bz"),
                                   QStringLiteral("0008.bz")},
         QStringLiteral("zapisano nowych plików raportów: 4 (w tym zaległe: nr 3).")},
        {"a line that does not read", QByteArray("\xEF\xBB\xBFzalegle: 3, x\n"),
         {QStringLiteral("0003.bz"), QStringLiteral("0006.bz"), QStringLiteral("0007.bz"), QStringLiteral("0008.bz")},
         QStringLiteral("zapisano nowych plików raportów: 4 (w tym zaległe: nr 3). Plik raporty-zalegle.txt ma wiersze, "
                        "których program nie odczytał (F6).")},
        // 7 lies past the highest stored: asked for by its number, and 6 is not passed by.
        {"a number typed past the stored ones", QByteArray("zaległe: 7\n"),
         {QStringLiteral("0003.bz"), QStringLiteral("0007.bz"), QStringLiteral("0006.bz"), QStringLiteral("0008.bz")},
         QStringLiteral("zapisano nowych plików raportów: 4 (w tym zaległe: nr 3 i 7)."), true},
        // Past all the printer is known to hold: no report to owe, and none passed by for it.
        {"a number typed past the printer's reports", QByteArray("zaległe: 40\n"),
         {QStringLiteral("0003.bz"), QStringLiteral("0006.bz"), QStringLiteral("0007.bz"), QStringLiteral("0008.bz")},
         QStringLiteral("zapisano nowych plików raportów: 4 (w tym zaległe: nr 3)."), false,
         QStringLiteral("usunięto nr 40: urządzenie nie ma raportów o tak wysokich numerach.")},
        // An escape sequence in a line that does not read reaches no terminal.
        {"a line with a control byte", QByteArray("zalegle: 3, x\x1B[31m\n"),
         {QStringLiteral("0003.bz"), QStringLiteral("0006.bz"), QStringLiteral("0007.bz"), QStringLiteral("0008.bz")},
         QStringLiteral("zapisano nowych plików raportów: 4 (w tym zaległe: nr 3). Plik raporty-zalegle.txt ma wiersze, "
                        "których program nie odczytał (F6)."),
         false, QStringLiteral("program nie odczytał (zostają w nim): „zalegle: 3, x\\x1B[31m”")},
        // A person's note in the file stays when the program writes it anew
        // (and keeps the file, though nothing is owed any more).
        {"a comment of the user's", QByteArray("# Raport 3 usunięty przez pomyłkę, 2026-12-15.\nzaległe: 3\n"),
         {QStringLiteral("0003.bz"), QStringLiteral("0006.bz"), QStringLiteral("0007.bz"), QStringLiteral("0008.bz")},
         QStringLiteral("zapisano nowych plików raportów: 4 (w tym zaległe: nr 3).")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reports 1, 2, 4 and 5 stored (3 went missing from the folder); the printer holds 1 to 8.
        QDir(deviceFolder()).removeRecursively();
        server.clear();
        loadSampleCopy(server, UN, 1, 5);
        tick();
        ASSERT_TRUE(QFile::remove(deviceFolder() + reportPath(3)));
        QFile::remove(deviceFolder() + TOwedReports::FileName);
        if (c.file) {
            QFile f(deviceFolder() + TOwedReports::FileName);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.file);
        }
        server.clear();
        loadSampleCopy(server, UN, 1, 8);
        if (c.listsKnowEight)
            for (const QByteArray &list : {QByteArray("id.txt"), QByteArray("idhist.txt")}) {
                QFile f(deviceFolder() + QString::fromLatin1(list));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(server.rootFile(list));
            }
        const qsizetype from = server.transfers().size();
        const bool boxed = !c.told.isEmpty() && !c.file->contains("x\x1B");
        if (boxed)
            h.ui.expectBox(c.told);
        StdErr warnings;
        tick();
        EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
        EXPECT_EQ(reportsAsked(server, from), c.asked);
        EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: ") + c.status);
        if (!c.told.isEmpty()) {
            const QStringList said = warnings.lines().filter(c.told);
            EXPECT_EQ(said.size(), 1) << warnings.lines().join(QLatin1Char('\n')).toStdString();
        }
        for (const QString &line : warnings.lines())
            EXPECT_FALSE(line.contains(QChar(0x1B))) << line.toStdString();
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(storedReports().value(reportPath(n)), server.reportFile(n)) << n;
        // Nothing owed; the line that did not read stands in the file as it was.
        const TOwedReports left = TOwedReports::load(deviceFolder());
        EXPECT_EQ(left.unreadLines(), c.file && c.file->contains(", x") ? QList<QByteArray>{c.file->trimmed().mid(
                                                                              c.file->startsWith("\xEF") ? 3 : 0)}
                                                                        : QList<QByteArray>{});
        EXPECT_TRUE(left.owed().isEmpty()) << left.text().constData();
        QList<QByteArray> comments;
        for (const QByteArray &l : c.file.value_or(QByteArray()).split('\n'))
            if (l.startsWith('#'))
                comments << l;
        EXPECT_EQ(left.comments(), comments);
        h.ui.closeNotice(TZELKBMainForm::AutoDownloadNotice);
    }
}

// A report file the printer ends one byte into the signature after its
// data: its header's sizes hold, the file is not whole all the same. The tick
// stops there and stores nothing of it; the next one, the file whole, does.
TEST_P(ReportKept, AFileEndedInsideItsSignatureIsNotStored)
{
    loadSampleCopy(server, UN, 1, 2);
    tick();
    server.clear();
    loadSampleCopy(server, UN, 1, 4);
    const QByteArray whole = server.reportFile(3);
    QByteArray data, sign;
    ASSERT_TRUE(ECopyServer::filePayload(whole, &data, &sign));
    ASSERT_FALSE(sign.isEmpty());
    const qsizetype signAt = whole.lastIndexOf("Podpis: ");
    ASSERT_GT(signAt, 0);
    server.setReportFile(3, whole.left(signAt + 1));
    h.ui.expectBox(QStringLiteral("plik urwał się w podpisie po danych wydruku"));
    tick();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    EXPECT_FALSE(storedReports().contains(reportPath(3)));
    EXPECT_FALSE(storedReports().contains(reportPath(4)));
    server.setReportFile(3, whole);
    tick();
    EXPECT_EQ(storedReports().value(reportPath(3)), whole);
    EXPECT_EQ(storedReports().value(reportPath(4)), server.reportFile(4));
}

// A printer late with some of its answers, answering in order all the same:
// every third answer later than the time-out (the program asks "again", and
// the printer answers that too), the same with the answer after the late one
// written in one piece with the answer after it, or the late answer written
// with the next, every answer a little later than the time-out (a printer
// slower than the program waits), and every answer at once. Each tick from an
// empty folder stores every report byte for byte as the printer holds it,
// three packets each, says how many it stored, and the next tick finds
// nothing new.
TEST_P(ReportKept, LateAnswersStoreEveryReportAsThePrinterHoldsIt)
{
    using J = FiscalPrinterEmulator::Joined;
    constexpr int timeout = 300;
    h.shortenReplyTimeout(timeout);
    Config().BigPackets = true;
    const struct
    {
        const char *name;
        int every, lateMs;
        J joined;
    } cases[] = {
        {"every third answer late", 3, timeout * 3 / 2, J::Alone},
        {"every third answer late, the next written with the one after it", 3, timeout * 3 / 2, J::NextWithNext},
        {"every third answer late, written with the next", 3, timeout * 3 / 2, J::WithNext},
        {"every answer a little later than the time-out", 1, timeout + 100, J::Alone},
        {"every answer at once", 0, 0, J::Alone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(deviceFolder()).removeRecursively();
        server.clear();
        server.clearFaults();
        loadSampleCopy(server, UN, 1, 4);
        ASSERT_GT(server.reportFile(1).size(), 2 * ECopyServer::BigPacket);
        server.setLateAnswers(c.every, c.lateMs, c.joined);
        tick();
        EXPECT_FALSE(h.ui.noticeStands(TZELKBMainForm::AutoDownloadNotice))
            << h.ui.standingNotice(TZELKBMainForm::AutoDownloadNotice).toStdString();
        EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 4."));
        const auto stored = storedReports();
        EXPECT_EQ(stored.keys(), (QStringList{reportPath(1), reportPath(2), reportPath(3), reportPath(4)}));
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(stored.value(reportPath(n)), server.reportFile(n)) << n;
        tick();
        EXPECT_TRUE(lastStatus().contains(QStringLiteral(": brak nowych danych."))) << lastStatus().toStdString();
        EXPECT_EQ(storedReports(), stored);
    }
    Config().BigPackets = false;
}

// A report file longer than its header announces (another answer's bytes
// after its signature) is no file the printer wrote: the tick stops there,
// says why, stores nothing of it and counts only what it stored; the next
// one, the file whole, stores it.
TEST_P(ReportKept, AFileLongerThanItsHeaderAnnouncesIsNotStored)
{
    loadSampleCopy(server, UN, 1, 2);
    tick();
    server.clear();
    loadSampleCopy(server, UN, 1, 4);
    const QByteArray whole = server.reportFile(3);
    server.setReportFile(3, whole + whole.mid(100, 300));
    h.ui.expectBox(QStringLiteral("plik jest dłuższy, niż podaje jego nagłówek"));
    tick();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    EXPECT_FALSE(storedReports().contains(reportPath(3)));
    EXPECT_FALSE(storedReports().contains(reportPath(4)));
    EXPECT_TRUE(lastStatus().contains(QStringLiteral("nie pobrano raportu nr 3"))) << lastStatus().toStdString();
    server.setReportFile(3, whole);
    tick();
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 2."));
    EXPECT_EQ(storedReports().value(reportPath(3)), whole);
    EXPECT_EQ(storedReports().value(reportPath(4)), server.reportFile(4));
}

// The e-copy window a person reads the printer into lists under its files
// the reports the folder is owed, and the one selected says why.
TEST_P(ReportKept, TheWindowListsTheReportsTheFolderIsOwed)
{
    h.ui.allowAnyBox();
    loadSampleCopy(server, UN, 1, 2);
    tick();
    server.clear();
    loadSampleCopy(server, UN, 1, 5);
    server.lackFile(3, -1);
    tick();
    ASSERT_EQ(TOwedReports::load(deviceFolder()).owed(), QList<int>{3});

    // "Nowe dane" read by a person into the folder of the ticks.
    const auto readNewData = [&] {
        TZELKBPrinoutsForm *w = h.newWindow();
        w->FSourceIndex = SDCardTransmission;
        w->RangeType = rtFromNumber;
        w->FromNo = 0;
        w->ToNo = MaxDailyReportNo;
        w->OnlyNew = true;
        w->FExternalData = target.path();
        EXPECT_EQ(readOutError(w), QString());
        return w;
    };
    TZELKBPrinoutsForm *w = readNewData();
    EXPECT_TRUE(h.ui.boxTexts().last().contains(QStringLiteral("Raporty zaległe"))) << h.ui.boxTexts().last().toStdString();
    ASSERT_FALSE(w->OwedPanel->isHidden());
    ASSERT_EQ(w->OwedList->count(), 1);
    EXPECT_EQ(w->OwedList->item(0)->text(), QStringLiteral("nr 3"));
    w->OwedList->setCurrentRow(0);
    const QString said = w->PrintoutsEdit->toPlainText();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Raport dobowy nr 3 jest zaległy: folder urządzenia nie ma go w całości.")))
        << said.toStdString();
    // What the printer said, as it said it (it says it has not got it), the
    // attempts, and the report's own rest before the ticks ask again.
    EXPECT_TRUE(said.contains(QStringLiteral("Przyczyna ostatniej próby: drukarka nie ma tego pliku (nieudane próby z "
                                             "rzędu: 2, ostatnia o 12:00:05).\nAutomatyczne pobieranie do tego "
                                             "folderu zapyta o niego nie wcześniej niż o 12:01:05 (po 2 nieudanych "
                                             "próbach z rzędu przerwa 1 min).")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("urządzenie go ma"), Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("od 3 do 3"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("„Nowe dane”"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("w wierszu „porzucone:” pliku raporty-zalegle.txt"))) << said.toStdString();
    // Sentences wrapped to the pane (no "porzucone:" hundreds of characters
    // to the right); a report's printout keeps its lines.
    EXPECT_EQ(w->PrintoutsEdit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    ASSERT_FALSE(w->PrintoutsSet->isEmpty());
    w->ShowFile(w->PrintoutsSet->row(0).File);
    EXPECT_EQ(w->PrintoutsEdit->lineWrapMode(), QPlainTextEdit::NoWrap);

    // The same folder opened from the disc (Plik → Otwórz katalog kopii
    // elektronicznej) lists what it is owed alike, and writes nothing.
    const auto before = ReadOutHarness::snapshot(deviceFolder());
    h.ui.queueFolder(deviceFolder());
    h.main->acOpenECopyData->trigger();
    TZELKBPrinoutsForm *opened = nullptr;
    for (QMdiSubWindow *sub : h.main->mdiArea()->subWindowList())
        if (auto *f = qobject_cast<TZELKBPrinoutsForm *>(sub->widget()); f && f->FSourceIndex == SDCard)
            opened = f;
    ASSERT_NE(opened, nullptr);
    ASSERT_FALSE(opened->OwedPanel->isHidden());
    ASSERT_EQ(opened->OwedList->count(), 1);
    EXPECT_EQ(opened->OwedList->item(0)->text(), QStringLiteral("nr 3"));
    opened->OwedList->setCurrentRow(0);
    EXPECT_EQ(opened->PrintoutsEdit->toPlainText(), said);
    EXPECT_EQ(ReadOutHarness::snapshot(deviceFolder()), before);

    // Stored at last: nothing is owed, and a note the user wrote into the
    // list stays in it (the file stays for it, owing nothing).
    {
        QFile f(deviceFolder() + TOwedReports::FileName);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("# nr 3: zapytać serwis\n");
    }
    server.clearFaults();
    h.ui.clearBoxes();
    w = readNewData();
    EXPECT_TRUE(w->OwedPanel->isHidden());
    const TOwedReports left = TOwedReports::load(deviceFolder());
    EXPECT_TRUE(left.owed().isEmpty()) << left.text().constData();
    EXPECT_EQ(left.comments(), QList<QByteArray>{"# nr 3: zapytać serwis"});
    EXPECT_TRUE(h.ui.boxTexts().filter(QStringLiteral("komentarza")).isEmpty())
        << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

namespace {

// Report `n` of the printer cut short: the half of its file, as a printer
// that ends it after an early packet sends it, at every request.
void cutReport(ECopyServer &server, int n)
{
    const QByteArray whole = server.reportFile(n);
    server.setReportFile(n, whole.left(whole.size() / 2));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The lines the program writes on its error output while it lives.
struct ErrorOutput
{
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    ErrorOutput() : previous(qInstallMessageHandler(&take)) { lines().clear(); }
    ~ErrorOutput() { qInstallMessageHandler(previous); }
    static void take(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg)
            lines() << text;
    }
    QtMessageHandler previous;
};

} // namespace

// Report 3 at the top of the printer's copy, cut short at every request: the
// ticks stop at it twice, the third passes it over, and as an owed report it
// fails twice more, so that it rests a minute. Then the printer makes report
// 4: the next tick asks for 4 alone (not for 3, neither by its number nor in
// the range) and stores it; 3 is asked for by its number once its rest is over.
TEST_P(ReportKept, AnOwedReportRestingAtTheTopHoldsNoNewerReportBack)
{
    h.ui.allowAnyBox();
    loadSampleCopy(server, UN, 1, 2);
    tick();
    server.clear();
    loadSampleCopy(server, UN, 1, 3);
    cutReport(server, 3);
    for (int n = 1; n <= 3; ++n)
        tick();
    ASSERT_EQ(TOwedReports::load(deviceFolder()).owed(), QList<int>{3});
    tick();
    tick();
    ASSERT_EQ(TOwedReports::load(deviceFolder()).failures(3), 2);

    server.clear();
    loadSampleCopy(server, UN, 1, 4);
    cutReport(server, 3);
    qsizetype from = server.transfers().size();
    tick();
    EXPECT_EQ(reportsAsked(server, from), QStringList{QString::fromLatin1(server.reportName(4))});
    EXPECT_EQ(storedReports().value(reportPath(4)), server.reportFile(4));
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 1. "
                                           "Raporty zaległe: nr 3 (F6)."));

    now = now.addSecs(60);
    from = server.transfers().size();
    tick();
    EXPECT_EQ(reportsAsked(server, from), QStringList{QString::fromLatin1(server.reportName(3))});
    EXPECT_FALSE(storedReports().contains(reportPath(3)));
}

// Fifty owed reports at the top, resting after failures (the folder's media
// lists, the printer's, name them): a tick makes one request for a report,
// the new one's, not fifty-one. Once their rest is over each is asked for by
// its number and stored whole.
TEST_P(ReportKept, FiftyOwedReportsRestingAtTheTopCostATickNoRequest)
{
    loadSampleCopy(server, UN, 1, 2);
    tick();
    server.clear();
    loadSampleCopy(server, UN, 1, 53);
    for (const QByteArray &list : {QByteArray("id.txt"), QByteArray("idhist.txt")})
        writeFile(deviceFolder() + QString::fromLatin1(list), server.rootFile(list));
    QByteArray text = "zaległe:";
    for (int n = 3; n <= 52; ++n)
        text += ' ' + QByteArray::number(n);
    text += '\n';
    for (int n = 3; n <= 52; ++n)
        text += "próba: " + QByteArray::number(n) + " 2 2026-12-16 12:00:00 brak odpowiedzi\n";
    writeFile(deviceFolder() + TOwedReports::FileName, text);

    qsizetype from = server.transfers().size();
    tick();
    EXPECT_EQ(reportsAsked(server, from), QStringList{QString::fromLatin1(server.reportName(53))});
    EXPECT_EQ(storedReports().value(reportPath(53)), server.reportFile(53));
    EXPECT_EQ(TOwedReports::load(deviceFolder()).owed().size(), 50);

    now = now.addSecs(60);
    from = server.transfers().size();
    tick();
    EXPECT_EQ(reportsAsked(server, from).size(), 50);
    for (int n = 1; n <= 53; ++n)
        EXPECT_EQ(storedReports().value(reportPath(n)), server.reportFile(n)) << n;
    EXPECT_FALSE(QFileInfo::exists(deviceFolder() + TOwedReports::FileName));
}

// The highest report the folder holds is not whole (cut short, or with a
// header that does not read, as an earlier version or a copy by hand left
// it): the next tick asks for it again at once and stores it whole, rather
// than start after it and leave it until a newer report is stored.
TEST_P(ReportKept, ATopReportThatIsNotWholeIsAskedForAgainAtOnce)
{
    for (const bool headerless : {false, true}) {
        SCOPED_TRACE(headerless ? "no header" : "cut short");
        QDir(deviceFolder()).removeRecursively();
        server.clear();
        loadSampleCopy(server, UN, 1, 3);
        tick();
        const QByteArray whole = server.reportFile(3);
        ASSERT_EQ(storedReports().value(reportPath(3)), whole);
        writeFile(deviceFolder() + reportPath(3), headerless ? QByteArray("raport\r\n") : whole.left(whole.size() / 2));
        const qsizetype from = server.transfers().size();
        tick();
        EXPECT_EQ(reportsAsked(server, from), QStringList{QString::fromLatin1(server.reportName(3))});
        EXPECT_EQ(storedReports().value(reportPath(3)), whole);
        EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 1."));
    }
}

// The list of owed reports is the user's file as much as the program's: a
// report given up while a tick runs stays given up; a list that cannot be
// read (a folder in its place: no permission stops the tests' root user) is
// said on the status line, in the box (F6) and on the error output, and left
// as it is; a line past the first 256 kB is read and kept; one line in code
// page 1250 leaves the program's own lines readable. The folder holds
// reports 1, 2, 4 and 5; the printer holds 1 to 6, report 3 cut short.
TEST_P(ReportKept, TheListOfOwedReportsIsTheUsersFileToo)
{
    const ErrorOutput errors;
    const QString list = deviceFolder() + TOwedReports::FileName;
    const QString sixth = QStringLiteral("0006.bz"), third = QStringLiteral("0003.bz");
    QByteArray padding;
    while (padding.size() <= 300 * 1024)
        padding += "# Lista raportów zaległych, uwagi obsługi serwisowej do przejrzenia w przyszłym tygodniu.\n";
    const struct
    {
        const char *name;
        std::function<void()> prepare;
        std::function<void()> duringTick; // once, as the tick asks for its first report
        QStringList asked;
        std::function<void()> check;
    } cases[] = {
        {"report 3 given up while the tick runs",
         [&] { writeFile(list, "zaległe: 3\n"); },
         [&] { writeFile(list, "zaległe: 3\nporzucone: 3\n"); },
         {third, sixth},
         [&] {
             const TOwedReports left = TOwedReports::load(deviceFolder());
             EXPECT_EQ(left.givenUp(), QList<int>{3});
             EXPECT_TRUE(left.owed().isEmpty()) << left.text().constData();
             const qsizetype from = server.transfers().size();
             tick();
             EXPECT_TRUE(reportsAsked(server, from).isEmpty());
         }},
        {"a folder in the list's place",
         [&] { ASSERT_TRUE(QDir().mkpath(list)); },
         {},
         {third, sixth},
         [&] {
             EXPECT_TRUE(QFileInfo(list).isDir());
             EXPECT_TRUE(lastStatus().endsWith(QStringLiteral(" Pliku raporty-zalegle.txt nie można odczytać (F6).")))
                 << lastStatus().toStdString();
             const QString said = QStringLiteral("program nie może odczytać (w jego miejscu jest katalog) i zostawia "
                                                 "go bez zmian");
             EXPECT_TRUE(std::any_of(ErrorOutput::lines().cbegin(), ErrorOutput::lines().cend(),
                                     [&](const QString &l) { return l.contains(said); }))
                 << ErrorOutput::lines().join(QLatin1Char('|')).toStdString();
             h.ui.expectBox(said);
             h.main->AutoDownloadBoxAction->trigger(); // F6
             EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
         }},
        {"a line after the first 256 kB",
         [&] { writeFile(list, "zatrzymanie: 6 1\n" + padding + "porzucone: 3\nuwaga obsługi\n"); },
         {},
         {sixth},
         [&] {
             // Written again (the stop at 6 is over): the lines past 256 kB
             // stand, and so do the person's comment lines before them.
             const TOwedReports left = TOwedReports::load(deviceFolder());
             EXPECT_EQ(left.givenUp(), QList<int>{3});
             EXPECT_EQ(left.unreadLines(), QList<QByteArray>{"uwaga obsługi"});
             EXPECT_EQ(left.stoppedAt(), 0);
             EXPECT_EQ(left.comments().size(), padding.count('\n'));
         }},
        {"a line in code page 1250",
         [&] {
             writeFile(list, "zaległe: 3\npróba: 3 2 2026-12-16 12:00:00 plik urwał się\n"
                                 + toCp1250(QStringLiteral("uwaga: dzwonić do serwisu, Łódź\n")));
         },
         {},
         {sixth}, // report 3 rests after its two failures
         [&] {
             const TOwedReports left = TOwedReports::load(deviceFolder());
             EXPECT_EQ(left.owed(), QList<int>{3});
             EXPECT_EQ(left.failures(3), 2);
             EXPECT_EQ(left.unreadLines(), QList<QByteArray>{QStringLiteral("uwaga: dzwonić do serwisu, Łódź").toUtf8()});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        h.ui.allowAnyBox(false);
        QDir(deviceFolder()).removeRecursively();
        server.clear();
        loadSampleCopy(server, UN, 1, 5);
        tick();
        ASSERT_TRUE(QFile::remove(deviceFolder() + reportPath(3)));
        server.clear();
        loadSampleCopy(server, UN, 1, 6);
        cutReport(server, 3);
        c.prepare();
        // Report 6 a little late: the program waits for it, and the user's editor writes meanwhile.
        server.setLateness(300, 50);
        server.addFault(ECopyServer::Fault::Late, 0, 1, 0, server.reportName(6));
        ErrorOutput::lines().clear();
        const qsizetype from = server.transfers().size();
        bool edited = !c.duringTick;
        h.ui.setPumpHook([&] {
            if (!edited && !reportsAsked(server, from).isEmpty()) {
                edited = true;
                c.duringTick();
            }
        });
        tick();
        h.ui.setPumpHook({});
        EXPECT_TRUE(edited);
        EXPECT_EQ(reportsAsked(server, from), c.asked);
        EXPECT_EQ(storedReports().value(reportPath(6)), server.reportFile(6));
        c.check();
        h.ui.closeNotice(TZELKBMainForm::AutoDownloadNotice);
    }
}

// A printer switched off and on just after the program asked for the report
// after its last (reports 1 and 2 stored, its history names nothing more, its
// list of the current medium does not read),
// three ticks running: nothing of report 3 came, so it is no report to owe,
// and no stop at it is counted. Once the printer has it, it is stored as a
// new report.
TEST_P(ReportKept, AReportPastThePrintersLastIsNotOwedWhenNothingOfItCame)
{
    h.ui.allowAnyBox();
    loadSampleCopy(server, UN, 1, 2);
    tick();
    // Its list of the current medium does not read: only the history says where its copy ends.
    server.setRootFile("id.txt", QByteArray());
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        server.switchOffAt(0, 0, server.reportName(3));
        const qsizetype from = server.transfers().size();
        tick();
        EXPECT_EQ(reportsAsked(server, from), QStringList{QString::fromLatin1(server.reportName(3))});
        const TOwedReports owed = TOwedReports::load(deviceFolder());
        EXPECT_TRUE(owed.owed().isEmpty()) << owed.text().constData();
        EXPECT_EQ(owed.stoppedAt(), 0);
    }
    EXPECT_FALSE(h.ui.standingNotice(TZELKBMainForm::AutoDownloadNotice).contains(QStringLiteral("Pominięto")));
    server.clearFaults();
    server.clear();
    loadSampleCopy(server, UN, 1, 3);
    tick();
    EXPECT_EQ(storedReports().value(reportPath(3)), server.reportFile(3));
    EXPECT_EQ(lastStatus(), QStringLiteral("Automatyczne pobieranie 12:00:05: zapisano nowych plików raportów: 1."));
}
