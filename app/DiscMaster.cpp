/*
 * Initialize asks the platform for its drives once per master and also copies the list into a
 * process-wide last scan. Recorders later look drives up there by address through knownDrive.
 */
#include "app/DiscMaster.h"

#include "app/DiscErrors.h"

namespace {

QList<DiscDriveInfo> &lastScan()
{
    static QList<DiscDriveInfo> drives;
    return drives;
}

} // namespace

void TDiscMaster::Initialize()
{
    // A failed scan leaves this empty, so a later call scans again.
    if (FDiscMaster)
        return;
    try {
        FDiscMaster = DiscDrive::scan();
    } catch (const DiscError &) {
        throw EDiscMasterInitializeFailed();
    }
    // Each successful scan replaces what knownDrive sees for every object.
    lastScan() = *FDiscMaster;
}

int TDiscMaster::GetDevicesCount() const
{
    if (!FDiscMaster)
        throw EDiscMasterNotInitialized();
    return int(FDiscMaster->size());
}

QString TDiscMaster::GetDeviceUniqueId(int index) const
{
    const int count = GetDevicesCount();
    if (index < 0 || index >= count)
        throw EInvalidDeviceIndex(count);
    return FDiscMaster->at(index).address;
}

std::optional<DiscDriveInfo> TDiscMaster::knownDrive(const QString &uniqueId)
{
    // A linear search by address; nullopt when no scan has run or the address is absent.
    for (const DiscDriveInfo &d : lastScan())
        if (d.address == uniqueId)
            return d;
    return std::nullopt;
}
