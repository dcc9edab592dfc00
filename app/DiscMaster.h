#pragma once
// TDiscMaster: the list of optical drives the disc archive can write with,
// found by libburn's scan (plus the pseudo-drives the platform layer adds,
// see platform/DiscBurner.h). A drive's unique identifier is its address
// ("/dev/sr0"). Everything but Initialize raises EDiscMasterNotInitialized
// before Initialize.

#include "platform/DiscBurner.h"

#include <QList>
#include <QString>

#include <optional>

class TDiscMaster
{
public:
    TDiscMaster() = default;

    // Scans once. EDiscMasterInitializeFailed when libburn cannot start. A
    // system without drives is no error here: the count is 0.
    void Initialize();
    int GetDevicesCount() const;
    // EInvalidDeviceIndex when index is not below the count.
    QString GetDeviceUniqueId(int index) const;

    int DevicesCount() const { return GetDevicesCount(); }
    QString DeviceUniqueId(int index) const { return GetDeviceUniqueId(index); }

    // What the most recent scan of any master said of the drive with this
    // identifier (the recorders read their vendor and product from it).
    static std::optional<DiscDriveInfo> knownDrive(const QString &uniqueId);

private:
    std::optional<QList<DiscDriveInfo>> FDiscMaster;
};
