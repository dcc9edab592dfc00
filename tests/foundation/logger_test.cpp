// The transmission log: file name, line layout, permissions, start and stop.
#include "foundation/Config.h"
#include "foundation/Logger.h"
#include "foundation/Paths.h"
#include "support/Fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Points Config().LogFolder at a fresh folder for one test.
class LogFolder
{
public:
    // The configured folder is saved and replaced by a path two levels deep that does not exist
    // yet, so Start() has to create it. path() adds the trailing slash that FileName() is compared
    // with.
    LogFolder() : m_saved(Config().LogFolder) { Config().LogFolder = m_dir.path() + QStringLiteral("/logi/a"); }
    // Config() is shared by every test, so the saved folder is put back.
    ~LogFolder() { Config().LogFolder = m_saved; }
    QString path() const { return m_dir.path() + QStringLiteral("/logi/a/"); }
    QStringList files() const { return QDir(path()).entryList(QDir::Files, QDir::Name); }

private:
    // Removing the temporary folder also deletes the log files a test leaves behind.
    QTemporaryDir m_dir;
    QString m_saved;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The start time is written into the name to the millisecond, with backquotes instead of colons;
// timeOfName parses the captured group back.
const QRegularExpression kFileName(QStringLiteral("^Ombrix (\\d\\d-\\d\\d-\\d{4} \\d\\d`\\d\\d`\\d\\d`\\d{3})\\.log$"));

QDateTime timeOfName(const QString &name)
{
    const QRegularExpressionMatch m = kFileName.match(name);
    // A name that does not match gives an invalid QDateTime.
    return m.hasMatch() ? QDateTime::fromString(m.captured(1), QStringLiteral("dd-MM-yyyy HH`mm`ss`zzz")) : QDateTime();
}

} // namespace

TEST(Logger, LinesAreExact)
{
    LogFolder folder;
    TLogger log;
    EXPECT_FALSE(log.isActive());
    // Before Start() nothing is written and no file exists, which the single-file check below
    // relies on.
    log.Log(QByteArray("x"), QByteArray("nothing while off"));
    log.Start();
    ASSERT_TRUE(log.isActive());
    ASSERT_EQ(folder.files().size(), 1);
    const QString name = folder.files().first();
    EXPECT_TRUE(kFileName.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(log.FileName(), folder.path() + name);

    // LogWrite adds the "->  " prefix and LogRead adds "<-  ". Both render bytes the same way
    // StrDecoded does.
    log.LogWrite(QByteArray("\x1b" "P1#u\x1b\\"));
    // The explicit length 5 keeps the trailing zero byte, which a plain C string literal would
    // drop.
    log.LogRead(QByteArray("\x06{\x7f\xb9\x00", 5));
    log.Log(QByteArray("<\x02>"), QByteArray()); // the label is written raw
    // Each non-ASCII letter comes out as a single <#$..> code. The QString overload therefore
    // narrows the text to one byte per character before encoding, instead of writing UTF-8 pairs.
    log.Log(QStringLiteral("GetDataPath"), QStringLiteral("Result:/dane/Łódź/"));
    log.Stop();
    EXPECT_FALSE(log.isActive());
    // Writes after Stop() are dropped, which the exact line count below proves.
    log.LogWrite(QByteArray("after stop"));

    const QByteArray text = readAll(folder.path() + name);
    const QList<QByteArray> expected = {
        "->  <ESC>P1#u<ESC>\\",
        "<-  <ACK><#$7B><#$7F><#$B9><NUL>",
        "<\x02>  ",
        "GetDataPath  Result:/dane/<#$A3><#$F3>d<#$9F>/",
    };
    // Each line ends in "\r\n". Splitting on '\n' leaves a '\r' on every line and an empty last
    // piece, hence the size plus one.
    QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), expected.size() + 1) << text.constData();
    EXPECT_TRUE(lines.last().isEmpty());
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] $"));
    for (int i = 0; i < expected.size(); ++i) {
        const QByteArray &l = lines[i];
        ASSERT_TRUE(l.endsWith('\r')) << l.constData();
        // The first 15 bytes are the stamp "[hh:mm:ss.zzz] ": 14 characters plus a space. The
        // payload follows, with its '\r' chopped.
        EXPECT_TRUE(stamp.match(QString::fromLatin1(l.left(15))).hasMatch()) << l.constData();
        EXPECT_EQ(l.mid(15).chopped(1), expected[i]);
    }
}

TEST(Logger, FileIsPrivateAndFoldersAreCreated)
{
    LogFolder folder;
    TLogger log;
    log.Start();
    ASSERT_TRUE(log.isActive());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(log.FileName()).constData(), &st), 0);
    // Only the owner read and write bits may be set on the log file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Logger, StartTwiceOneFileStopThenStartAnother)
{
    LogFolder folder;
    TLogger log;
    log.Start();
    const QString first = log.FileName();
    // A second Start() while active keeps the same file and creates no new one.
    log.Start();
    EXPECT_EQ(log.FileName(), first);
    EXPECT_EQ(folder.files().size(), 1);
    log.Log(QByteArray("a"), QByteArray("1"));

    log.Stop();
    log.Stop(); // harmless
    // Names have millisecond resolution, so the pause makes sure the second file gets a different,
    // later name.
    QThread::msleep(3);
    log.Start();
    log.Log(QByteArray("b"), QByteArray("2"));
    log.Stop();
    const QStringList files = folder.files();
    ASSERT_EQ(files.size(), 2);
    EXPECT_NE(log.FileName(), first);
    const QString second = log.FileName().mid(folder.path().size());
    const QString firstName = first.mid(folder.path().size());
    EXPECT_LT(timeOfName(firstName), timeOfName(second));
    EXPECT_TRUE(readAll(first).endsWith("a  1\r\n"));
    EXPECT_TRUE(readAll(log.FileName()).endsWith("b  2\r\n"));
}

// A plain file sits where a folder is needed, so creating the log folder fails. Start() must leave
// logging off, and Log() afterwards must do nothing.
TEST(Logger, UncreatableFolderLeavesLoggingOff)
{
    QTemporaryDir tmp;
    QFile blocker(tmp.path() + QStringLiteral("/plik"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString saved = Config().LogFolder;
    Config().LogFolder = blocker.fileName() + QStringLiteral("/logi");
    TLogger log;
    log.Start();
    EXPECT_FALSE(log.isActive());
    log.Log(QByteArray("x"), QByteArray("y"));
    Config().LogFolder = saved;
}

// An empty setting, a drive root or a relative name all fall back to the log subfolder of the data
// folder. Absolute Unix paths are kept and given a trailing slash.
TEST(Logger, FolderOfAnotherSystemMapsToTheDataFolder)
{
    ScopedTestFolders folders;
    const QString savedLog = Config().LogFolder, savedData = Config().SaveDirectory;
    const QString logi = folders.documentsDir() + QStringLiteral("Vestrak/Logi/");
    const QPair<QString, QString> cases[] = {
        {QString(), logi},
        {QStringLiteral("C:\\"), logi},
        {QStringLiteral("logi"), logi},
        {QStringLiteral("/var/log/ombrix"), QStringLiteral("/var/log/ombrix/")},
        {QStringLiteral("/var/log/ombrix/"), QStringLiteral("/var/log/ombrix/")},
    };
    for (const auto &c : cases) {
        Config().LogFolder = c.first;
        EXPECT_EQ(TLogger::logFolder(), c.second) << c.first.toStdString();
    }
    Config().LogFolder = QString();
    Config().SaveDirectory = QStringLiteral("/srv/dane");
    // With LogFolder empty, the fallback is built from SaveDirectory, so it moves when that
    // setting changes.
    EXPECT_EQ(TLogger::logFolder(), QStringLiteral("/srv/dane/Vestrak/Logi/"));
    Config().LogFolder = savedLog;
    Config().SaveDirectory = savedData;
}

// While the global Logger is active, GetDataPath writes two lines: the setting it read, then the
// resulting path.
TEST(Logger, DataFolderIsLogged)
{
    LogFolder folder;
    const QString saved = Config().SaveDirectory;
    Config().SaveDirectory = QStringLiteral("/srv/dane");
    Logger().Start();
    EXPECT_EQ(GetDataPath(), QStringLiteral("/srv/dane/Vestrak/"));
    const QString file = Logger().FileName();
    Logger().Stop();
    Config().SaveDirectory = saved;
    const QList<QByteArray> lines = readAll(file).split('\n');
    // Two log lines plus the empty piece after the final "\n".
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].mid(15), "GetDataPath  Config.SaveDirectory:/srv/dane\r");
    EXPECT_EQ(lines[1].mid(15), "GetDataPath  Result:/srv/dane/Vestrak/\r");
}

// Named control bytes appear in angle brackets, and other bytes outside plain ASCII appear as
// <#$hex>. Some printable punctuation is also hex-coded, while letters, digits and space pass
// through. Empty input stays empty.
TEST(Logger, StrDecodedTable)
{
    const QPair<QByteArray, QByteArray> cases[] = {
        {QByteArray(), QByteArray()},
        {"\x1bP1#u\x1b\\", "<ESC>P1#u<ESC>\\"},
        {"\x7d", "<#$7D>"},
        {"\x09", "<WCK>"},
        {QByteArray("\x00\x0b\x1f", 3), "<NUL><VT><US>"},
        {" z{", " z<#$7B>"},
        {"\xff\x80", "<#$FF><#$80>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrDecoded(c.first), c.second) << c.first.toHex().constData();
}
