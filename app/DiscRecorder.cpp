/*
 * Initialize copies one drive's description from TDiscMaster's most recent scan, so some master
 * must have scanned before. Every getter then reads that copy through drive(), which raises until
 * Initialize has succeeded.
 */
#include "app/DiscRecorder.h"

#include "app/DiscErrors.h"
#include "app/DiscMaster.h"

void TDiscRecorder::Initialize(const QString &uniqueId)
{
    if (FDiscRecorder)
        return;
    FDiscRecorder = TDiscMaster::knownDrive(uniqueId);
    if (!FDiscRecorder)
        throw EDiscRecorderInitializeFailed();
    // The path list holds the address unless it is empty, so its count is 0 or 1.
    FVolumePathNames.clear();
    if (!FDiscRecorder->address.isEmpty())
        FVolumePathNames.append(FDiscRecorder->address);
}

const DiscDriveInfo &TDiscRecorder::drive() const
{
    if (!FDiscRecorder)
        throw EDiscRecorderNotInitialized();
    return *FDiscRecorder;
}

const DiscDriveInfo &TDiscRecorder::GetInterface() const
{
    return drive();
}

QString TDiscRecorder::GetVendorId() const
{
    return drive().vendor;
}

QString TDiscRecorder::GetProductId() const
{
    return drive().product;
}

QString TDiscRecorder::GetProductRevision() const
{
    return drive().revision;
}

QString TDiscRecorder::GetVolumeName() const
{
    return drive().address;
}

int TDiscRecorder::GetLegacyDeviceNumber() const
{
    // Linux numbers drives by their device node, not by a legacy number.
    drive();
    return -1;
}

int TDiscRecorder::GetVolumePathCount() const
{
    drive();
    return int(FVolumePathNames.size());
}

QString TDiscRecorder::GetVolumePath(int index) const
{
    const int count = GetVolumePathCount();
    if (index < 0 || index >= count)
        throw EInvalidPathNameIndex(count);
    return FVolumePathNames.at(index);
}

void TDiscRecorder::EjectMedia()
{
    // The drive is opened just for this call; the eject is asked for when the local DiscDrive is
    // released as the method returns.
    DiscDrive d(drive().address, false);
    d.setEjectOnRelease(true);
}

void TDiscRecorder::CloseTray()
{
    // Opening with true, unlike the false of EjectMedia, is the whole action; the drive is
    // released again on return.
    DiscDrive d(drive().address, true);
}
