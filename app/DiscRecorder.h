#pragma once
// TDiscRecorder: one optical drive of the disc archive, known by the unique
// identifier TDiscMaster gave it. On Linux a drive has exactly one path, its
// device address, which is also its volume name. Everything but Initialize
// raises EDiscRecorderNotInitialized before Initialize; EjectMedia and
// CloseTray take the drive for a moment and raise DiscError when it is busy.

#include "platform/DiscBurner.h"

#include <QString>
#include <QStringList>

#include <optional>

class TDiscRecorder
{
public:
    TDiscRecorder() = default;

    // EDiscRecorderInitializeFailed for an identifier no scan has listed.
    void Initialize(const QString &uniqueId);
    const DiscDriveInfo &GetInterface() const;
    QString GetVendorId() const;
    QString GetProductId() const;
    QString GetProductRevision() const;
    QString GetVolumeName() const;
    int GetLegacyDeviceNumber() const;
    int GetVolumePathCount() const;
    // EInvalidPathNameIndex when index is not below the path count.
    QString GetVolumePath(int index) const;
    void EjectMedia();
    void CloseTray();
    // libburn tells of a changed medium when asked, not by notification:
    // these two do nothing.
    void EnableMediaChangeNotification() {}
    void DisableMediaChangeNotification() {}

private:
    const DiscDriveInfo &drive() const;

    std::optional<DiscDriveInfo> FDiscRecorder;
    QStringList FVolumePathNames;
};
