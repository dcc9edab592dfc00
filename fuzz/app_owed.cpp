// The list of a device folder's owed reports over arbitrary bytes: the
// numbers it gives are daily reports' (1..2143), ascending and each once, a
// stop is counted below the limit at a report not owed, and the text it
// writes reads back as the same list.
#include "app/OwedReports.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const TOwedReports r = TOwedReports::parse(bytes);
    int before = 0;
    for (const int n : r.owed()) {
        if (n <= before || n > 2143)
            std::abort();
        before = n;
    }
    if (r.stoppedAt() < 0 || r.stoppedAt() > 2143 || r.stops() < 0 || r.stops() >= TOwedReports::PassOverAfter
        || (r.stoppedAt() == 0) != (r.stops() == 0) || r.owes(r.stoppedAt()))
        std::abort();
    if (!(TOwedReports::parse(r.text()) == r))
        std::abort();
    return 0;
}
