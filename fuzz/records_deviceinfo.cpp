// A stored folder's device.xml over arbitrary bytes. A file that does not
// load leaves the description as it was, whether it is no XML at all (false)
// or holds a line width or report version the generator cannot lay out
// (EWrongFileFormat naming the file): never a description half read. One
// that loads gives widths and versions in their ranges, loads the same a
// second time, and what it gave is saved and read back unchanged.
#include "records/DeviceInfo.h"
#include "records/WrongFileFormat.h"

#include <QDir>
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

bool same(const TDeviceInfo &a, const TDeviceInfo &b)
{
    return a.IsFiscal == b.IsFiscal && a.IsClosed == b.IsClosed && a.NIP == b.NIP && a.HasInvoices == b.HasInvoices
        && a.HasTotals == b.HasTotals && a.LineLen == b.LineLen && a.TaxiVersion == b.TaxiVersion
        && a.PharmacyVersion == b.PharmacyVersion && a.TicketVersion == b.TicketVersion
        && a.NewCalcTax == b.NewCalcTax && a.DailyReportVersion == b.DailyReportVersion;
}

// Values no file gives together: whatever a refused load changed shows.
TDeviceInfo marked()
{
    TDeviceInfo i;
    i.IsFiscal = true;
    i.IsClosed = false;
    i.NIP = "\x01marker";
    i.HasInvoices = true;
    i.HasTotals = false;
    i.LineLen = -7;
    i.TaxiVersion = true;
    i.PharmacyVersion = false;
    i.TicketVersion = true;
    i.NewCalcTax = false;
    i.DailyReportVersion = -3;
    return i;
}

// In memory where the system offers it.
const QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz-device-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz-device-XXXXXX"));
    return dir;
}

enum class Outcome { Loaded, NotLoaded, Damaged };

Outcome load(TDeviceInfo &info, const QString &path)
{
    try {
        return info.LoadFromFile(path) ? Outcome::Loaded : Outcome::NotLoaded;
    } catch (const EWrongFileFormat &e) {
        check(e.message().contains(path)); // the user learns which folder is damaged
        return Outcome::Damaged;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = scratch().filePath(QStringLiteral("device.xml"));
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TDeviceInfo info = marked();
    const Outcome outcome = load(info, path);
    if (outcome != Outcome::Loaded) {
        check(same(info, marked()));
        return 0;
    }
    check(info.LineLen >= 1 && info.LineLen <= 1000);
    check(info.DailyReportVersion >= 0 && info.DailyReportVersion <= 1000);
    // Over a description that held other values, the file gives the same.
    TDeviceInfo again;
    check(load(again, path) == Outcome::Loaded && same(again, info));

    const QString saved = scratch().filePath(QStringLiteral("saved.xml"));
    info.SaveToFile(saved);
    TDeviceInfo back = marked();
    check(load(back, saved) == Outcome::Loaded && same(back, info));
    return 0;
}
