// A read-out's storage killed at any moment: the device folder holds either
// the earlier read-out or the new one, whole, and the next read-out starts
// from it. The writer is a program of its own (tests/app/programs), killed
// with SIGKILL at random points of its run. Two copies of the program reading
// one device at once: one read-out whole, a message in the other, never a
// mixed or a shortened folder; the lock of a copy that is gone is taken over,
// that of a live one never.
#include "app/StagedFolder.h"
#include "foundation/Exceptions.h"
#include "records/FMRecordFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>

namespace {

using Snapshot = std::map<QString, QByteArray>;

Snapshot snapshot(const QString &folder)
{
    Snapshot s;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s[QDir(folder).relativeFilePath(path)] = f.readAll();
    }
    return s;
}

void put(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

constexpr int kFiles = 200;

// The earlier read-out: its record files, a hidden file and a subfolder that a new read-out keeps.
void makeEarlier(const QString &dev)
{
    QDir(dev).removeRecursively();
    for (int i = 1; i <= kFiles; ++i)
        put(dev + QStringLiteral("%1.fmr").arg(i, 4, 10, QLatin1Char('0')),
            QByteArray("stary ") + QByteArray::number(i) + QByteArray(200, 'x'));
    put(dev + QStringLiteral("range.txt"), "stary okresowy");
    put(dev + QStringLiteral(".ukryty"), "zostaje");
    put(dev + QStringLiteral("0100/0101.txt"), "kopia");
}

// A whole read-out of staged_writer: its `count` files, with what the device folder keeps.
Snapshot expectedNew(const Snapshot &earlier, const QByteArray &tag = "nowy", int count = kFiles)
{
    Snapshot s;
    for (int i = 1; i <= count; ++i)
        s[QStringLiteral("%1.fmr").arg(i, 4, 10, QLatin1Char('0'))] =
            tag + ' ' + QByteArray::number(i) + QByteArray(200, 'x');
    s[QStringLiteral(".ukryty")] = earlier.at(QStringLiteral(".ukryty"));
    s[QStringLiteral("0100/0101.txt")] = earlier.at(QStringLiteral("0100/0101.txt"));
    return s;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void setAge(const QString &path, int seconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

// The message of a read-out refused because another copy reads the device
// (or something that is no lock stands in the lock's place), empty when it went ahead.
QString refusal(const QString &dev)
{
    try {
        TStagedFolder stage(dev);
        put(stage.path() + QStringLiteral("0001.fmr"), "nowy");
        stage.commit();
    } catch (const EDeviceBeingRead &e) {
        return e.message();
    } catch (const EStagingNotMade &e) {
        return e.message();
    }
    return {};
}

const QString kBeingRead = QStringLiteral("Inna kopia programu odczytuje teraz urządzenie ABC1234567890. Odczyt nie "
                                          "został rozpoczęty; spróbuj ponownie, gdy tamten odczyt się zakończy.");

// The next read-out of a device after a run was killed. One killed in the
// moment between making its lock file and writing into it whose lock it is
// leaves a file that cannot say so: it is taken over once it is older than a
// copy needs to hold the file it made.
void nextReadOut(std::optional<TStagedFolder> &stage, const QString &dev, int &waited)
{
    for (int attempt = 0;; ++attempt) {
        try {
            stage.emplace(dev);
            return;
        } catch (const EDeviceBeingRead &e) {
            ASSERT_LT(attempt, 2) << e.what();
            ASSERT_EQ(QFileInfo(TDeviceReadLock::lockPathOf(dev)).size(), 0) << e.what();
            ++waited;
            QThread::msleep(2100);
        }
    }
}

} // namespace

TEST(StagedFolderCrash, KilledAtAnyMomentTheFolderIsTheEarlierOrTheNewOneWhole)
{
    QTemporaryDir tmp;
    const QString dev = tmp.filePath(QStringLiteral("FMData/ABC1234567890/"));
    makeEarlier(dev);
    const Snapshot earlier = snapshot(dev);
    const Snapshot fresh = expectedNew(earlier);
    const QString writer = QStringLiteral(STAGED_WRITER);

    // Runs to their end: the new read-out, and how long a run takes here (the fastest of three).
    qint64 runUs = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        makeEarlier(dev);
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(QProcess::execute(writer, {dev, QString::number(kFiles), QStringLiteral("nowy")}), 0);
        runUs = qMin(runUs, qMax<qint64>(clock.nsecsElapsed() / 1000, 1000));
        ASSERT_EQ(snapshot(dev), fresh);
    }

    int sawEarlier = 0, sawNew = 0, waitedForLock = 0;
    for (int round = 0; round < 30; ++round) {
        makeEarlier(dev);
        QProcess p;
        p.start(writer, {dev, QString::number(kFiles), QStringLiteral("nowy")});
        ASSERT_TRUE(p.waitForStarted());
        QThread::usleep(QRandomGenerator::global()->bounded(runUs + runUs / 4));
        p.kill();
        p.waitForFinished();

        // What a look at the folder finds now, and what the next read-out starts from.
        Snapshot now = snapshot(dev);
        if (now.empty()) {
            // Only between the two renames of a file system without the
            // atomic exchange: the next read-out puts the earlier one back.
            std::optional<TStagedFolder> next;
            nextReadOut(next, dev, waitedForLock);
            next.reset();
            now = snapshot(dev);
        }
        ASSERT_TRUE(now == earlier || now == fresh) << "round " << round << ": " << now.size() << " files";
        (now == earlier ? sawEarlier : sawNew)++;
        {
            std::optional<TStagedFolder> next;
            nextReadOut(next, dev, waitedForLock);
            EXPECT_EQ(snapshot(dev), now) << "round " << round;
        }
        EXPECT_EQ(QDir(tmp.filePath(QStringLiteral("FMData")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("ABC1234567890")});
        // Nor is an earlier read-out left aside (a run killed while removing it).
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("FMData")});
    }
    EXPECT_GT(sawEarlier, 0);
    std::printf("killed runs: %d left the earlier read-out, %d the new one; %d left a lock that could not tell\n",
                sawEarlier, sawNew, waitedForLock);
}

TEST(StagedFolderCrash, AWriteThatFailsLeavesTheEarlierFolder)
{
    QTemporaryDir tmp;
    const QString dev = tmp.filePath(QStringLiteral("FMData/ABC1234567890/"));
    makeEarlier(dev);
    const Snapshot earlier = snapshot(dev);
    try {
        TStagedFolder stage(dev);
        SaveFMRecToFile(stage.path() + QStringLiteral("0001.fmr"), RFMRecord());
        // The disk refuses the next file (a folder stands where it goes).
        QDir().mkpath(stage.path() + QStringLiteral("0002.fmr"));
        SaveFMRecToFile(stage.path() + QStringLiteral("0002.fmr"), RFMRecord());
        stage.commit();
        FAIL() << "the write did not fail";
    } catch (const EFileError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("0002.fmr"))) << e.what();
    }
    EXPECT_EQ(snapshot(dev), earlier);
    EXPECT_FALSE(QFileInfo::exists(TStagedFolder::stagingPathOf(dev)));
}

TEST(StagedFolderCopies, ASecondReadOutOfADeviceBeingReadStopsAndTouchesNothing)
{
    QTemporaryDir tmp;
    const QString fm = tmp.filePath(QStringLiteral("FMData"));
    const QString dev = fm + QStringLiteral("/ABC1234567890/");
    makeEarlier(dev);
    const Snapshot earlier = snapshot(dev);
    {
        TStagedFolder first(dev);
        put(first.path() + QStringLiteral("0001.fmr"), "pierwszy");
        // Twice: a refusal leaves nothing behind that lets a later attempt in.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                TStagedFolder second(dev);
                FAIL() << "a second read-out of a device being read went ahead";
            } catch (const EDeviceBeingRead &e) {
                EXPECT_EQ(e.message(), kBeingRead);
                EXPECT_EQ(e.device(), QStringLiteral("ABC1234567890"));
            }
        }
        EXPECT_EQ(snapshot(first.path()), (Snapshot{{QStringLiteral("0001.fmr"), "pierwszy"}}));
        EXPECT_EQ(snapshot(dev), earlier);
        // Held for a live process: no other lock on the file is granted.
        QLockFile other(TDeviceReadLock::lockPathOf(dev));
        other.setStaleLockTime(0);
        EXPECT_FALSE(other.tryLock(0));
        first.commit();
    }
    Snapshot whole = expectedNew(earlier, "pierwszy", 0);
    whole[QStringLiteral("0001.fmr")] = "pierwszy";
    EXPECT_EQ(snapshot(dev), whole);
    // The lock went with the read-out; the next one goes ahead.
    EXPECT_EQ(entriesOf(fm), QStringList{QStringLiteral("ABC1234567890")});
    EXPECT_EQ(refusal(dev), QString());
    TStagedFolder::waitForRemovals();
}

// Another copy's read-out: its lock (held here by this process, as that copy
// holds it, for an hour already) and its staging folder. Neither a read-out
// nor the start-up clean-up of this copy touches them; once it has released
// the lock, the clean-up clears what it left.
TEST(StagedFolderCopies, NoCleanUpTouchesTheStagingFolderOfADeviceBeingRead)
{
    QTemporaryDir tmp;
    const QString fm = tmp.filePath(QStringLiteral("FMData"));
    const QString dev = fm + QStringLiteral("/ABC1234567890/");
    makeEarlier(dev);
    const Snapshot earlier = snapshot(dev);
    const QString staging = TStagedFolder::stagingPathOf(dev);
    QLockFile other(TDeviceReadLock::lockPathOf(dev));
    other.setStaleLockTime(0);
    ASSERT_TRUE(other.tryLock(0));
    setAge(TDeviceReadLock::lockPathOf(dev), 3600);
    put(staging + QStringLiteral("0001.fmr"), "drugi");
    put(QDir::cleanPath(staging + QStringLiteral("/../.znacznik-odczytu")), "");

    EXPECT_EQ(refusal(dev), kBeingRead);
    TStagedFolder::removeLeftovers(fm);
    TStagedFolder::waitForRemovals();
    EXPECT_EQ(snapshot(staging), (Snapshot{{QStringLiteral("0001.fmr"), "drugi"}}));
    EXPECT_EQ(snapshot(dev), earlier);

    other.unlock();
    TStagedFolder::removeLeftovers(fm);
    TStagedFolder::waitForRemovals();
    EXPECT_EQ(entriesOf(fm), QStringList{QStringLiteral("ABC1234567890")});
    EXPECT_EQ(snapshot(dev), earlier);
}

// A lock file a copy left, and whether the next read-out takes it over: by
// the process it names (gone, or a live one of another name), or, where the
// file cannot tell, by its own lock (nobody holds it, for longer than a copy
// takes to hold it after making it). A lock of another computer, or a file
// that is no lock, is never taken: the message names the file to delete.
TEST(StagedFolderCopies, ALockOfACopyThatIsGoneIsTakenOverAndOnlyThat)
{
    QTemporaryDir tmp;
    const QString fm = tmp.filePath(QStringLiteral("FMData"));
    const QString dev = fm + QStringLiteral("/ABC1234567890/");
    const QString lock = TDeviceReadLock::lockPathOf(dev);
    EXPECT_EQ(lock, fm + QStringLiteral("/.ABC1234567890.odczyt-w-toku.lock"));

    // What a lock of this process says, written where no one holds it: a
    // later process of the same name with the id of a copy that is gone.
    QByteArray ownText;
    {
        QLockFile own(tmp.filePath(QStringLiteral("own.lock")));
        ASSERT_TRUE(own.tryLock(0));
        QFile f(tmp.filePath(QStringLiteral("own.lock")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ownText = f.readAll();
    }
    const auto write = [&](const QByteArray &text, int age) {
        put(lock, text);
        setAge(lock, age);
    };
    const QString deleteIt = QStringLiteral("usuń plik %1").arg(lock);
    const struct
    {
        const char *what;
        std::function<void()> leave;
        bool takenOver;
        QString says; // part of the refusal
    } cases[] = {
        {"killed with SIGKILL in the middle of its read-out",
         [&] {
             QProcess p;
             p.start(QStringLiteral(STAGED_WRITER), {dev, QStringLiteral("500"), QStringLiteral("zabity"), QStringLiteral("slow")});
             ASSERT_TRUE(p.waitForStarted());
             for (int i = 0; i < 500 && !QFileInfo::exists(TStagedFolder::stagingPathOf(dev) + QStringLiteral("0002.fmr")); ++i)
                 QThread::msleep(10);
             p.kill();
             p.waitForFinished();
             ASSERT_TRUE(QFileInfo::exists(lock));
         },
         true, {}},
        {"empty, from a power cut", [&] { write({}, 60); }, true, {}},
        {"empty, just made by a copy starting now", [&] { write({}, 0); }, false, deleteIt},
        {"naming a process id a later process of the same name took", [&] { write(ownText, 60); }, true, {}},
        {"naming a live copy that has just made it", [&] { write(ownText, 0); }, false, kBeingRead},
        {"written on another computer", [&] { write("4242\nprzegladarka\ninny-komputer\n", 3600); }, false,
         QStringLiteral("Inna kopia programu, na komputerze inny-komputer, odczytuje teraz urządzenie ABC1234567890.")},
        {"another computer's, whose copy may be gone", [&] { write("4242\nprzegladarka\ninny-komputer\n", 3600); },
         false, QStringLiteral("Jeśli program na komputerze inny-komputer już nie działa, ") + deleteIt},
        {"no lock at all", [&] { write("moje notatki", 3600); }, false,
         QStringLiteral("stoi plik, który nie jest blokadą programu")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(fm).removeRecursively();
        makeEarlier(dev);
        const Snapshot earlier = snapshot(dev);
        c.leave();
        QFile f(lock);
        const QByteArray left = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        f.close();
        const QString said = refusal(dev);
        if (c.takenOver) {
            EXPECT_EQ(said, QString());
            EXPECT_EQ(snapshot(dev)[QStringLiteral("0001.fmr")], QByteArray("nowy"));
            EXPECT_FALSE(QFileInfo::exists(lock));
        } else {
            EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
            EXPECT_EQ(snapshot(dev), earlier);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), left);
        }
        TStagedFolder::waitForRemovals();
    }
}

// What stands in the lock's place and is no lock (a folder, a file of other
// text, one the program may not read) is named in the refusal with what to
// do, never called another copy's read-out, and left as it is.
TEST(StagedFolderCopies, WhatStandsInTheLocksPlaceIsNamedAndLeftAlone)
{
    QTemporaryDir tmp;
    const QString fm = tmp.filePath(QStringLiteral("FMData"));
    const QString dev = fm + QStringLiteral("/ABC1234567890/");
    const QString lock = TDeviceReadLock::lockPathOf(dev);
    const QString place = QStringLiteral("W miejscu pliku blokady odczytu urządzenia ABC1234567890 (%1) stoi ").arg(lock);
    const QString notBegun = QStringLiteral(". Odczyt nie został rozpoczęty. Jeśli żadna inna kopia programu nie "
                                            "odczytuje teraz tego urządzenia, ");
    const bool root = ::geteuid() == 0; // a file without read rights reads all the same
    const struct
    {
        const char *what;
        std::function<void()> leave;
        QString says;
    } cases[] = {
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(lock + QStringLiteral("/notatki"))); },
         place + QStringLiteral("folder") + notBegun + QStringLiteral("usuń ten folder i spróbuj ponownie.")},
        {"a file of other text", [&] { put(lock, "moje notatki"); },
         place + QStringLiteral("plik, który nie jest blokadą programu") + notBegun
             + QStringLiteral("usuń ten plik i spróbuj ponownie.")},
        {"a file the program may not read",
         [&] {
             put(lock, "4242\nprzegladarka\ninny-komputer\n");
             QFile::setPermissions(lock, QFileDevice::WriteOwner);
         },
         root ? QString()
              : place + QStringLiteral("plik, którego program nie może odczytać, więc nie wiadomo, czy jest blokadą")
                    + notBegun + QStringLiteral("usuń ten plik i spróbuj ponownie.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.says.isEmpty())
            continue;
        QDir(fm).removeRecursively();
        makeEarlier(dev);
        const Snapshot earlier = snapshot(dev);
        c.leave();
        const QStringList around = entriesOf(fm);
        QString said;
        try {
            TStagedFolder stage(dev);
            ADD_FAILURE() << "a read-out went ahead";
        } catch (const EDeviceBeingRead &e) {
            ADD_FAILURE() << "called another copy's read-out: " << e.message().toStdString();
        } catch (const EStagingNotMade &e) {
            said = e.message();
        }
        EXPECT_EQ(said, c.says);
        EXPECT_EQ(snapshot(dev), earlier);
        EXPECT_EQ(entriesOf(fm), around); // what stood there stays, nothing was added
        QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TStagedFolder::waitForRemovals();
    }
}

// Two copies, the second starting while the first reads (at once, or up to a
// second later): one read-out whole, the other refused with the message, the
// earlier read-out replaced by a whole one and never mixed nor shortened. The
// first takes some seconds (a device that sends slowly), the second a moment
// (ten reports).
TEST(StagedFolderCopies, TwoCopiesAtOnceLeaveOneWholeReadOutAndAMessage)
{
    QTemporaryDir tmp;
    const QString fm = tmp.filePath(QStringLiteral("FMData"));
    const QString dev = fm + QStringLiteral("/ABC1234567890/");
    const QString writer = QStringLiteral(STAGED_WRITER);
    int refused = 0;
    for (const int offsetMs : {0, 0, 100, 400, 1000}) {
        SCOPED_TRACE(offsetMs);
        makeEarlier(dev);
        const Snapshot earlier = snapshot(dev);
        QProcess first, second;
        first.start(writer, {dev, QString::number(kFiles), QStringLiteral("pierwszy"), QStringLiteral("slow")});
        ASSERT_TRUE(first.waitForStarted());
        QThread::msleep(offsetMs);
        second.start(writer, {dev, QStringLiteral("10"), QStringLiteral("drugi")});
        ASSERT_TRUE(second.waitForStarted());
        ASSERT_TRUE(first.waitForFinished(60000));
        ASSERT_TRUE(second.waitForFinished(60000));
        const int a = first.exitCode(), b = second.exitCode();
        const QString aSaid = QString::fromUtf8(first.readAllStandardError()).trimmed();
        const QString bSaid = QString::fromUtf8(second.readAllStandardError()).trimmed();
        ASSERT_TRUE((a == 0 || a == 3) && (b == 0 || b == 3)) << a << ' ' << aSaid.toStdString() << " / " << b << ' '
                                                              << bSaid.toStdString();
        ASSERT_FALSE(a == 3 && b == 3);
        const Snapshot now = snapshot(dev);
        const Snapshot wholeFirst = expectedNew(earlier, "pierwszy", kFiles), wholeSecond = expectedNew(earlier, "drugi", 10);
        if (a == 3 || b == 3) {
            ++refused;
            EXPECT_EQ((a == 3 ? aSaid : bSaid).toStdString(), kBeingRead.toStdString());
            EXPECT_TRUE(now == (a == 3 ? wholeSecond : wholeFirst)) << now.size() << " files";
        } else {
            // One ended before the other began.
            EXPECT_TRUE(now == wholeFirst || now == wholeSecond) << now.size() << " files";
        }
        EXPECT_EQ(entriesOf(fm), QStringList{QStringLiteral("ABC1234567890")});
        TStagedFolder::waitForRemovals();
        EXPECT_EQ(entriesOf(tmp.path()), QStringList{QStringLiteral("FMData")});
    }
    // A second that starts while the first sends its hundreds of records always meets it.
    EXPECT_GE(refused, 3);
}
