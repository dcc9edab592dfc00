// Arbitrary bytes as config.xml: loading must neither crash nor hang, and
// whatever it loads must save and load back to the same settings.
#include "foundation/Config.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// In memory where the system offers it: every save syncs to disc.
const QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz-config-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz-config-XXXXXX"));
    return dir;
}

bool sameSettings(const TConfig &a, const TConfig &b)
{
    const bool sameTime = a.DownloadAfterTime == b.DownloadAfterTime
                       || (std::isnan(a.DownloadAfterTime) && std::isnan(b.DownloadAfterTime));
    return a.PortName == b.PortName && a.PortSpeed == b.PortSpeed && a.ChannelID == b.ChannelID
        && a.ChannelName == b.ChannelName && a.ImportType == b.ImportType && a.ImportRangeType == b.ImportRangeType
        && a.LastDir == b.LastDir && a.AutoDownload == b.AutoDownload
        && a.AutoDownloadInteval == b.AutoDownloadInteval && a.DownloadAfterEnabled == b.DownloadAfterEnabled
        && sameTime && a.BigPackets == b.BigPackets && a.CloseAfterDownload == b.CloseAfterDownload
        && a.DeviceType == b.DeviceType && a.Directory == b.Directory && a.SaveDirectory == b.SaveDirectory
        && a.PortTypeID == b.PortTypeID && a.TCPHost == b.TCPHost && a.TCPPort == b.TCPPort
        && a.LogEnabled == b.LogEnabled && a.LogFolder == b.LogFolder && a.Timeout == b.Timeout
        && a.CloseIfNoData == b.CloseIfNoData && a.R58Mode == b.R58Mode;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString in = scratch().filePath(QStringLiteral("config.xml"));
    const QString out = scratch().filePath(QStringLiteral("again.xml"));
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TConfig c(TConfig::NoLoad{});
    if (!c.LoadFromFile(in))
        return 0;
    if (c.DeviceType < 0 || c.DeviceType > 1)
        std::abort();
    // Text the file format cannot carry is dropped on save; what loaded from
    // a well-formed file can always be carried.
    if (!c.SaveToFile(out))
        std::abort();
    TConfig again(TConfig::NoLoad{});
    if (!again.LoadFromFile(out) || !sameSettings(c, again))
        std::abort();
    return 0;
}
