// Whole files: a write that does not go through leaves the earlier file as it was.
#include "foundation/WholeFile.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A disc that fills up in the middle of a write, or before it: the write
// fails, saying why, and the earlier file is as it was (not cut, not
// empty), with nothing left beside it; written at once and in parts alike.
TEST(WholeFile, ADiscThatFillsUpKeepsTheEarlierFile)
{
    using Write = std::function<bool(const QString &, const QByteArray &, QString *)>;
    const struct
    {
        const char *name;
        Write write;
    } ways[] = {
        {"at once", [](const QString &p, const QByteArray &d, QString *e) { return WholeFile::write(p, d, e); }},
        {"in parts",
         [](const QString &p, const QByteArray &d, QString *e) {
             WholeFile::Writer w(p);
             return w.open(e) && w.write(d.left(1000), e) && w.write(d.mid(1000), e) && w.commit(e);
         }},
    };
    const QByteArray data(3000, 'n');
    for (const auto &way : ways) {
        for (const long long room : {0LL, 2000LL}) {
            SCOPED_TRACE(std::string(way.name) + ", room " + std::to_string(room));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("config.xml"));
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("earlier");
            }
            QString error;
            bool written;
            {
                const FileSizeLimit discFull(room);
                written = way.write(path, data, &error);
            }
            EXPECT_FALSE(written);
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(contents(path), QByteArray("earlier"));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("config.xml")});
            // With room again it goes through.
            EXPECT_TRUE(way.write(path, data, &error)) << error.toStdString();
            EXPECT_EQ(contents(path), data);
        }
    }
}
