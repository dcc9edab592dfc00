// A read-out's storage killed at any moment: the device folder holds either
// the earlier read-out or the new one, whole, and the next read-out starts
// from it. The writer is a program of its own (tests/app/programs), killed
// with SIGKILL at random points of its run.
#include "app/StagedFolder.h"
#include "foundation/Exceptions.h"
#include "records/FMRecordFile.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <limits>
#include <map>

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

Snapshot expectedNew(const Snapshot &earlier)
{
    Snapshot s;
    for (int i = 1; i <= kFiles; ++i)
        s[QStringLiteral("%1.fmr").arg(i, 4, 10, QLatin1Char('0'))] =
            QByteArray("nowy ") + QByteArray::number(i) + QByteArray(200, 'x');
    s[QStringLiteral(".ukryty")] = earlier.at(QStringLiteral(".ukryty"));
    s[QStringLiteral("0100/0101.txt")] = earlier.at(QStringLiteral("0100/0101.txt"));
    return s;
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

    int sawEarlier = 0, sawNew = 0;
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
            TStagedFolder next(dev);
            now = snapshot(dev);
        }
        ASSERT_TRUE(now == earlier || now == fresh) << "round " << round << ": " << now.size() << " files";
        (now == earlier ? sawEarlier : sawNew)++;
        {
            TStagedFolder next(dev);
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
    std::printf("killed runs: %d left the earlier read-out, %d the new one\n", sawEarlier, sawNew);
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
