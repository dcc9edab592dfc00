// The media-list reader over arbitrary bytes: a load either succeeds and ends
// the list with exactly one open medium up to report 2143, or fails and
// leaves the list as it was.
#include "records/IDFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkOpenMedium(const TIDFileReader &r)
{
    if (r.Count() == 0)
        return;
    check(r.Items(r.Count() - 1)->LastReportNo == TIDFileReader::MaxReportNo);
    for (int i = 0; i + 1 < r.Count(); ++i)
        check(r.Items(i)->LastReportNo != TIDFileReader::MaxReportNo || r.Items(i)->CardNo != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("idhist.txt"));
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    f.close();

    for (const bool skipHeader : {false, true}) {
        TIDFileReader r;
        const bool first = r.LoadFromFile(path, skipHeader);
        check(first == (r.Count() > 0));
        checkOpenMedium(r);
        // A second load of the same file keeps one open medium; a failure changes nothing.
        const int count = r.Count();
        const qint32 items = r.ItemsCount;
        if (!r.LoadFromFile(path, skipHeader)) {
            check(r.Count() == count && r.ItemsCount == items);
        }
        checkOpenMedium(r);
        check(r.Items(-1) == nullptr && r.Items(r.Count()) == nullptr);
    }
    return 0;
}
