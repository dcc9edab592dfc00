// The list of a device folder's owed reports read from its file, over
// arbitrary bytes: the state read is the one the file's text holds, with the
// numbers in order (daily reports 1..2143, each once, none given up), and
// what it writes back into the folder reads back as the same state, file for
// file. A folder without the file owes nothing.
#include "app/OwedReports.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool aCondition)
{
    if (!aCondition)
        std::abort();
}

void checkState(const TOwedReports &r)
{
    int before = 0;
    for (const int n : r.owed()) {
        require(n > before && n <= 2143);
        require(!r.givenUp().contains(n));
        before = n;
    }
    require(r.stoppedAt() >= 0 && r.stoppedAt() <= 2143 && r.stops() >= 0
            && r.stops() < TOwedReports::PassOverAfter);
}

// A device folder of this run (in shared memory where there is one: a file a run).
const QString &folder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz-owedfile-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz-owedfile-XXXXXX"));
    static const QString path = dir.path() + QLatin1Char('/');
    return path;
}

void put(const QString &aPath, const QByteArray &aBytes)
{
    QFile f(aPath);
    require(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(f.write(aBytes) == aBytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString dir = folder();
    const QString file = dir + TOwedReports::FileName;

    QFile::remove(file);
    require(TOwedReports::load(dir).isEmpty());

    put(file, bytes);
    const TOwedReports read = TOwedReports::load(dir);
    checkState(read);
    // The file says what its text says.
    require(read == TOwedReports::parse(bytes));
    // Every line the reader could not read stands in what it writes.
    const QByteArray text = read.text();
    for (const QByteArray &line : read.unreadLines())
        require(text.contains(line));

    // Written back into the folder, the file holds that text and reads as the same state.
    QString error;
    require(read.save(file, &error));
    QFile written(file);
    require(written.open(QIODevice::ReadOnly) && written.readAll() == text);
    require(TOwedReports::load(dir) == read);
    return 0;
}
