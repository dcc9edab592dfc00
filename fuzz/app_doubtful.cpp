// The earlier read-out a register's device folder holds, and the list of its
// records in doubt ("niepewne-rekordy.txt"), over arbitrary bytes. The
// input: its first byte the record files the folder holds (0..3), its second
// whether the list is there (odd: there), the rest the list's bytes. A
// folder without record files holds no read-out; one with them is in doubt
// exactly when the list is there. Each record read is a line of the list
// after its first, trimmed, never blank; the records read, written as the
// program writes the list, read back the same, and so does any set of
// records the input's lines give (as the register's read-out would write them).
#include "app/DoubtfulRecords.h"
#include "foundation/CodePage.h"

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

const QString &folder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz-doubtful-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz-doubtful-XXXXXX"));
    static const QString path = dir.path() + QLatin1Char('/');
    return path;
}

void put(const QString &aPath, const QByteArray &aBytes)
{
    QFile f(aPath);
    require(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(f.write(aBytes) == aBytes.size());
}

// The list written with aRecords: read back, the same records.
void readsBack(const QString &aDir, const QStringList &aRecords)
{
    put(aDir + kDoubtfulFile, doubtfulFileText(aRecords));
    const EarlierReadOut again = earlierReadOutIn(aDir);
    require(again.doubtful && again.doubts == aRecords);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = folder();
    const int records = size > 0 ? data[0] % 4 : 0;
    const bool listed = size > 1 && (data[1] & 1);
    const QByteArray list =
        size > 2 ? QByteArray(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2)) : QByteArray();

    QDir here(dir);
    for (const QString &f : here.entryList(QDir::Files | QDir::Hidden))
        here.remove(f);
    for (int i = 1; i <= records; ++i)
        put(dir + QStringLiteral("%1.fmr").arg(i, 4, 10, QLatin1Char('0')), QByteArray("rekord"));
    put(dir + QStringLiteral("device.xml"), QByteArray("<Device/>")); // no record file
    if (listed)
        put(dir + kDoubtfulFile, list);

    const EarlierReadOut e = earlierReadOutIn(dir);
    require(e.records == records);
    require(e.doubtful == (records > 0 && listed));
    if (!e.doubtful) {
        require(e.doubts.isEmpty());
        return 0;
    }
    const qsizetype lines = list.count('\n');
    require(e.doubts.size() <= lines);
    for (const QString &d : e.doubts)
        require(!d.isEmpty() && d == d.trimmed() && !d.contains(QLatin1Char('\n')));
    readsBack(dir, e.doubts);

    // Records as a read-out names them, from the input's lines: what the
    // list keeps of each is what a list of Windows-1250 text can hold.
    QStringList named;
    for (const QString &l : fromCp1250(list).split(QLatin1Char('\n')))
        if (const QString t = fromCp1250(toCp1250(l)).trimmed(); !t.isEmpty())
            named << t;
    readsBack(dir, named);
    return 0;
}
