// The list of a device folder's owed reports as a person may leave it after
// editing it by hand, what a folder is owed against what the device holds,
// the count of the ticks' stops that passes a report over at the third stop
// in a row, and the rests between attempts at a report that keeps failing.
#include "app/OwedReports.h"
#include "app/OwedReportsText.h"
#include "foundation/RegionalFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

TEST(OwedReports, AFileEditedByHandGivesWhatItNamesAndKeepsEveryLineItCannotRead)
{
    const struct
    {
        QByteArray text;
        QList<int> owed;
        int stoppedAt, stops;
        QList<QByteArray> unread;
        QList<int> givenUp = {};
    } cases[] = {
        {"", {}, 0, 0, {}},
        {"zaległe: 12 3 3 7\n", {3, 7, 12}, 0, 0, {}},
        // The words of earlier files, other cases, commas, no colon, CR LF.
        {"zalegle: 3, 4;5\r\nZalegle: 6\nZALEGŁE 8\n", {3, 4, 5, 6, 8}, 0, 0, {}},
        // A byte-order mark and NUL bytes are no part of the line; a text in code page 1250 reads too.
        {"\xEF\xBB\xBFzaleg\xC5\x82" "e: 3\n", {3}, 0, 0, {}},
        {QByteArray("zale\0gle: 4\n", 12), {4}, 0, 0, {}},
        {"zaleg\xB3" "e: 5\n", {5}, 0, 0, {}},
        // One line in code page 1250 is read as such; the UTF-8 lines around it stay as written.
        {"zaległe: 3\nuwaga: \xB3\xF3" "d\x9F\nporzucone: 4\n", {3}, 0, 0, {"uwaga: łódź"}, {4}},
        // Numbers that are no daily report's: the line is kept as it stands, and takes no effect.
        {"zalegle: 0 2143 x9\n# zalegle: 5\n", {}, 0, 0, {"zalegle: 0 2143 x9"}},
        {"raport 5 brakuje\n", {}, 0, 0, {"raport 5 brakuje"}},
        {"zaległe:\r\nzatrzymanie: 40 2\r\n", {}, 40, 2, {}},
        // A count at the limit or past it: the next stop passes the report over.
        {"zatrzymanie: 40 9\n", {}, 40, 2, {}},
        {"zatrzymanie: 40\n", {}, 0, 0, {"zatrzymanie: 40"}},
        // A stop at a report already owed counts for nothing.
        {"zalegle: 40\nzatrzymanie: 40 1\n", {40}, 0, 0, {}},
        // A report given up is owed no more.
        {"zaległe: 3 9\nporzucone: 9\n", {3}, 0, 0, {}, {9}},
        {"próba: 3 2 2026-12-16 10:00:05 brak odpowiedzi\nzaległe: 3\n", {3}, 0, 0, {}},
        {"próba: 3 2 wczoraj\nzaległe: 3\n", {3}, 0, 0, {"próba: 3 2 wczoraj"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.constData());
        const TOwedReports r = TOwedReports::parse(c.text);
        EXPECT_EQ(r.owed(), c.owed);
        EXPECT_EQ(r.stoppedAt(), c.stoppedAt);
        EXPECT_EQ(r.stops(), c.stops);
        EXPECT_EQ(r.unreadLines(), c.unread);
        EXPECT_EQ(r.givenUp(), c.givenUp);
        // Written again, nothing is lost: the unread lines stand in the file as they were.
        EXPECT_TRUE(TOwedReports::parse(r.text()) == r) << r.text().constData();
    }
    const TOwedReports attempt = TOwedReports::parse("zaległe: 3\npróba: 3 2 2026-12-16 10:00:05 brak odpowiedzi\n");
    EXPECT_EQ(attempt.failures(3), 2);
    EXPECT_EQ(attempt.cause(3), QStringLiteral("brak odpowiedzi"));
    // In Polish with its letters.
    EXPECT_TRUE(attempt.text().contains("zaległe: 3\n"));
    // The program's own heading (of this version or an earlier one) is
    // written anew; a person's comment lines stay, also on a file that
    // owes nothing any more.
    TOwedReports noted = TOwedReports::parse("# Raporty kopii elektronicznej, które urządzenie ma, a których folder "
                                             "urządzenia nie ma w całości.\n# zadzwonić do serwisu\nzaległe: 3\n");
    EXPECT_EQ(noted.comments(), QList<QByteArray>{"# zadzwonić do serwisu"});
    noted.remove(3);
    EXPECT_FALSE(noted.isEmpty());
    EXPECT_EQ(TOwedReports::parse(noted.text()).comments(), noted.comments());
    EXPECT_TRUE(TOwedReports::parse(TOwedReports().text()).comments().isEmpty());
}

TEST(OwedReports, TheThirdStopInARowAtOneReportPassesItOver)
{
    TOwedReports r;
    EXPECT_FALSE(r.stopAt(5));
    EXPECT_FALSE(r.stopAt(6)); // another report: counted from one again
    EXPECT_FALSE(r.stopAt(6));
    EXPECT_TRUE(r.stopAt(6, QStringLiteral("brak odpowiedzi")));
    EXPECT_EQ(r.owed(), QList<int>{6});
    EXPECT_EQ(r.cause(6), QStringLiteral("brak odpowiedzi"));
    EXPECT_EQ(r.stoppedAt(), 0);
    EXPECT_FALSE(r.stopAt(6)); // owed: asked for by its own number, not counted
    EXPECT_EQ(r.stops(), 0);
    EXPECT_EQ(TOwedReports::numbersText({3}), QStringLiteral("nr 3"));
    EXPECT_EQ(TOwedReports::numbersText({3, 7, 12}), QStringLiteral("nr 3, 7 i 12"));
    EXPECT_EQ(TOwedReports::numbersText({1, 2, 3, 4}, 2), QStringLiteral("nr 1, 2 i 2 dalszych"));
}

// What a folder is owed comes from what it holds against what the device
// holds, whatever the file said (lost, emptied, edited).
TEST(OwedReports, WhatIsOwedIsWorkedOutFromTheFolderAndTheDevicesLists)
{
    const struct
    {
        const char *name;
        const char *file;
        QList<int> held;
        int deviceTop;
        QList<int> owed, dropped;
    } cases[] = {
        {"nothing held", "", {}, 8, {}, {}},
        {"whole", "", {1, 2, 3}, 3, {}, {}},
        {"a report left out of an answer", "", {1, 2, 4, 5}, 5, {3}, {}},
        {"the list lost", "", {1, 2, 4, 5, 6}, 0, {3}, {}},
        // Above the highest held the reports are new: "Nowe dane" asks for them.
        {"new reports are not owed", "", {1, 2}, 8, {}, {}},
        {"passed over with nothing behind it", "zaległe: 3\n", {1, 2}, 0, {3}, {}},
        {"passed over at the device's last", "zaległe: 3\n", {1, 2}, 3, {3}, {}},
        {"stored since", "zaległe: 3\n", {1, 2, 3}, 3, {}, {}},
        // A number typed past what the device holds is owed no more; one below the folder's lowest widens it.
        {"typed past the device", "zaległe: 3 7\n", {1, 2, 4}, 5, {3}, {7}},
        {"typed within the device", "zaległe: 3 7\n", {1, 2, 4}, 8, {3, 7}, {}},
        {"typed below the lowest held", "zaległe: 2\n", {5, 6}, 6, {2, 3, 4}, {}},
        {"given up", "porzucone: 3\n", {1, 2, 4}, 4, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TOwedReports r = TOwedReports::parse(c.file);
        EXPECT_EQ(r.reckon(c.held, c.deviceTop), c.dropped);
        EXPECT_EQ(r.owed(), c.owed);
    }
    // A stop at a report since stored is forgotten; one above the held ones stays.
    TOwedReports r = TOwedReports::parse("zatrzymanie: 4 2\n");
    r.reckon({1, 2, 3}, 5);
    EXPECT_EQ(r.stoppedAt(), 4);
    r.reckon({1, 2, 3, 4}, 5);
    EXPECT_EQ(r.stoppedAt(), 0);
}

TEST(OwedReports, AReportThatKeepsFailingIsAskedForLessAndLessOften)
{
    TOwedReports r = TOwedReports::parse("zaległe: 3\n");
    const QDateTime t0(QDate(2026, 12, 16), QTime(10, 0));
    EXPECT_TRUE(r.due(3, t0));
    r.failed(3, QStringLiteral("brak odpowiedzi"), t0);
    EXPECT_TRUE(r.due(3, t0.addSecs(1))); // once more at the next tick
    const struct
    {
        int failures;
        qint64 rest;
    } rests[] = {{2, 60}, {3, 120}, {4, 240}, {7, 1920}, {8, 3600}, {30, 3600}};
    int failures = 1;
    for (const auto &c : rests) {
        SCOPED_TRACE(c.failures);
        while (failures < c.failures) {
            r.failed(3, QStringLiteral("brak odpowiedzi"), t0);
            ++failures;
        }
        EXPECT_EQ(TOwedReports::retryDelaySecs(c.failures), c.rest);
        EXPECT_FALSE(r.due(3, t0.addSecs(c.rest - 1)));
        EXPECT_TRUE(r.due(3, t0.addSecs(c.rest)));
    }
    // A clock set back does not hold it.
    EXPECT_TRUE(r.due(3, t0.addSecs(-60)));
    // Stored whole: its attempts go with it.
    EXPECT_TRUE(r.remove(3));
    r.add(3);
    EXPECT_EQ(r.failures(3), 0);
}

// The file as it lies in the folder: read whole, however long (a line past
// the first 256 kB takes effect and is kept); one that cannot be read (a
// folder in its place, far longer than any list) gives nothing owed and says
// why, so that nothing writes over it; none at all is no problem.
TEST(OwedReports, TheFileIsReadWholeOrSaidToBeUnreadable)
{
    QByteArray padding;
    while (padding.size() <= 300 * 1024)
        padding += "# uwagi\n";
    const struct
    {
        const char *name;
        std::optional<QByteArray> file; // none: a folder in its place
        bool exists = true;
        QString problem = {};
        QList<int> givenUp = {};
        QList<QByteArray> unread = {};
    } cases[] = {
        {"none", QByteArray(), false},
        {"a line after the first 256 kB", padding + "porzucone: 3\nuwaga\n", true, {}, {3}, {"uwaga"}},
        {"a folder in its place", std::nullopt, true, QStringLiteral("w jego miejscu jest katalog")},
        {"longer than any list", QByteArray(TOwedReports::MaxFileSize + 1, '#'), true,
         QStringLiteral("ma 4194305 bajtów, więcej niż lista raportów zaległych może mieć (4194304)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        if (!c.file) {
            ASSERT_TRUE(QDir().mkpath(folder + TOwedReports::FileName));
        } else if (c.exists) {
            QFile f(folder + TOwedReports::FileName);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.file);
        }
        QString problem = QStringLiteral("?");
        const TOwedReports r = TOwedReports::load(folder, &problem);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(r.givenUp(), c.givenUp);
        EXPECT_EQ(r.unreadLines(), c.unread);
    }
}

// The user edits the file while a download runs: the download's changes go
// onto the file as the user left it, so what the user wrote meanwhile stands.
TEST(OwedReports, WhatTheUserWroteWhileADownloadRanStands)
{
    const struct
    {
        const char *name;
        const char *start;   // the file as the download read it
        const char *now;     // the file as the user left it meanwhile
        std::function<void(TOwedReports &)> download;
        QList<int> owed, givenUp;
        int failuresOf3;
        QList<QByteArray> unread = {};
        int stoppedAt = 0;
    } cases[] = {
        {"report 3 given up while it failed once more", "zaległe: 3 5\n", "zaległe: 3 5\nporzucone: 3\n",
         [](TOwedReports &r) { r.failed(3, QStringLiteral("brak odpowiedzi"), QDateTime::currentDateTime()); },
         {5}, {3}, 0},
        {"a report typed as owed, one stored meanwhile", "zaległe: 3 5\n", "zaległe: 3 5 7\n",
         [](TOwedReports &r) { r.remove(5); }, {3, 7}, {}, 0},
        {"a report struck out the download did not touch", "zaległe: 3 5\n", "zaległe: 5\n",
         [](TOwedReports &) {}, {5}, {}, 0},
        {"a line of the user's, a stop the download counted", "zaległe: 3\n", "zaległe: 3\nzadzwonić\n",
         [](TOwedReports &r) {
             r.failed(3, QStringLiteral("brak odpowiedzi"), QDateTime::currentDateTime());
             r.stopAt(9);
         },
         {3}, {}, 1, {"zadzwonić"}, 9},
        {"a report given back to the list", "zaległe: 5\nporzucone: 3\n", "zaległe: 3 5\n",
         [](TOwedReports &) {}, {3, 5}, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TOwedReports start = TOwedReports::parse(c.start);
        TOwedReports made = start;
        c.download(made);
        const TOwedReports r = made.withEditsOf(start, TOwedReports::parse(c.now));
        EXPECT_EQ(r.owed(), c.owed);
        EXPECT_EQ(r.givenUp(), c.givenUp);
        EXPECT_EQ(r.failures(3), c.failuresOf3);
        EXPECT_EQ(r.unreadLines(), c.unread);
        EXPECT_EQ(r.stoppedAt(), c.stoppedAt);
    }
}

// What a person is told of each owed report (the automatic download's box,
// the e-copy window): the device's or the link's own words at the last
// attempt, as a clause after a colon; the attempts; and when the ticks ask
// again, which is the report's own rest, not the next tick.
TEST(OwedReports, EachOwedReportIsToldWithWhatTheDeviceSaidAndWhenItIsAskedAgain)
{
    const ScopedRegionalFormat polish{RegionalFormat{}};
    const QDateTime t0(QDate(2026, 12, 16), QTime(10, 0, 5));
    const struct
    {
        const char *name;
        QByteArray file;
        int failedAgain;  // attempts that failed at t0 ("brak odpowiedzi")
        QDateTime now;
        QString why, next;
    } cases[] = {
        {"a gap nobody has asked for yet", "zaległe: 3\n", 0, t0,
         QStringLiteral("folder go nie ma, choć ma raporty przed nim i po nim"), QStringLiteral("przy następnej próbie")},
        {"passed over, its cause kept, no attempt by its number yet",
         "zaległe: 3\npróba: 3 0 - drukarka odpowiada, że nie ma tego pliku\n", 0, t0,
         QStringLiteral("drukarka odpowiada, że nie ma tego pliku"), QStringLiteral("przy następnej próbie")},
        {"a message as the driver says it, its first letter small, no full stop",
         "zaległe: 3\npróba: 3 1 2026-12-16 10:00:05 Drukarka przestała odpowiadać.\n", 0, t0.addSecs(5),
         QStringLiteral("drukarka przestała odpowiadać (nieudane próby z rzędu: 1, ostatnia o 10:00:05)"),
         QStringLiteral("przy następnej próbie")},
        {"an abbreviation keeps its capitals", "zaległe: 3\npróba: 3 2 2026-12-16 10:00:05 TCP: błąd zapisu.\n", 0,
         t0.addSecs(5), QStringLiteral("TCP: błąd zapisu (nieudane próby z rzędu: 2, ostatnia o 10:00:05)"),
         QStringLiteral("nie wcześniej niż o 10:01:05 (po 2 nieudanych próbach z rzędu przerwa 1 min)")},
        {"the rest grows", "zaległe: 3\n", 4, t0.addSecs(30),
         QStringLiteral("brak odpowiedzi (nieudane próby z rzędu: 4, ostatnia o 10:00:05)"),
         QStringLiteral("nie wcześniej niż o 10:04:05 (po 4 nieudanych próbach z rzędu przerwa 4 min)")},
        {"an hour at most, past midnight with its date", "zaległe: 3\n", 12,
         QDateTime(QDate(2026, 12, 16), QTime(23, 30)).addSecs(0),
         QStringLiteral("brak odpowiedzi (nieudane próby z rzędu: 12, ostatnia o 23:30:00)"),
         QStringLiteral("nie wcześniej niż 2026-12-17 o 00:30:00 (po 12 nieudanych próbach z rzędu przerwa 1 godz.)")},
        {"a clock set back holds nothing back", "zaległe: 3\n", 3, t0.addSecs(-600),
         QStringLiteral("brak odpowiedzi (nieudane próby z rzędu: 3, ostatnia o 10:00:05)"),
         QStringLiteral("przy następnej próbie")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TOwedReports r = TOwedReports::parse(c.file);
        ASSERT_EQ(r.owed(), QList<int>{3});
        // The last attempt at the moment the case names (the midnight case at its own).
        const QDateTime at = c.now.time() == QTime(23, 30) ? c.now : t0;
        for (int i = 0; i < c.failedAgain; ++i)
            r.failed(3, QStringLiteral("brak odpowiedzi"), at);
        EXPECT_EQ(OwedReportsText::why(r, 3, c.now).toStdString(), c.why.toStdString());
        EXPECT_EQ(OwedReportsText::nextAsk(r, 3, c.now).toStdString(), c.next.toStdString());
    }
    // This download's own words come before what the list kept.
    const TOwedReports r = TOwedReports::parse("zaległe: 3\n");
    EXPECT_EQ(OwedReportsText::why(r, 3, t0, QStringLiteral("Błąd odczytu.")), QStringLiteral("błąd odczytu"));
}
