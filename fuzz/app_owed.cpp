// The list of a device folder's owed reports over arbitrary bytes, and what
// a folder is owed worked out from it: the numbers it gives are daily
// reports' (1..2143), ascending and each once, never one given up; a stop is
// counted below the limit at a report not owed; every line that does not
// read is kept, and the text it writes reads back as the same state. The
// reckoning, with a held list and a device top taken from the input, owes
// every gap below the highest held report, never a held or given-up one, and
// nothing past one above what the device holds; the rests between attempts
// grow and stay within their bound.
#include "app/OwedReports.h"

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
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
    require((r.stoppedAt() == 0) == (r.stops() == 0));
    require(!r.owes(r.stoppedAt()));
    require(TOwedReports::parse(r.text()) == r);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TOwedReports r = TOwedReports::parse(bytes);
    checkState(r);
    // Every line the reader kept as unread stands in what it writes.
    const QByteArray written = r.text();
    for (const QByteArray &line : r.unreadLines())
        require(written.contains(line));

    // A folder made of the input's first bytes: a report held for each set bit.
    QList<int> held;
    for (qsizetype i = 0; i < qMin<qsizetype>(size, 32); ++i)
        for (int bit = 0; bit < 8; ++bit)
            if (bytes.at(i) & (1 << bit))
                held << int(i * 8 + bit + 1);
    const int deviceTop = size > 0 ? int(uint8_t(bytes.at(size - 1))) : 0;
    const QList<int> owedBefore = r.owed();
    const QList<int> dropped = r.reckon(held, deviceTop);
    checkState(r);
    const int heldTop = held.isEmpty() ? 0 : held.last();
    const int top = std::max(deviceTop, heldTop);
    for (const int n : r.owed()) {
        require(!held.contains(n));
        require(n <= top + 1);
    }
    for (const int n : dropped)
        require(owedBefore.contains(n) && !r.owes(n) && n > top + 1);
    if (!held.isEmpty())
        for (int n = held.first(); n < heldTop; ++n)
            require(held.contains(n) || r.owes(n) || r.givenUp().contains(n));

    // The rests: never shorter after one more failure, never past the bound.
    qint64 rest = 0;
    for (int failures = 0; failures < 40; ++failures) {
        const qint64 next = TOwedReports::retryDelaySecs(failures);
        require(next >= rest && next <= TOwedReports::LongestRetryDelaySecs);
        rest = next;
    }
    if (!r.owed().isEmpty()) {
        const int n = r.owed().first();
        const QDateTime when(QDate(2026, 1, 1), QTime(0, 0));
        r.failed(n, QStringLiteral("brak odpowiedzi"), when);
        require(r.due(n, when.addSecs(TOwedReports::retryDelaySecs(r.failures(n)))));
        checkState(r);
    }
    return 0;
}
