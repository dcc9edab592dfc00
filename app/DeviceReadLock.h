#pragma once
// The device's lock that a read-out holds from before it touches anything
// until its folder is replaced or given up (see app/StagedFolder.h), and the
// two ways a read-out is refused before it begins.

#include <QString>

#include "foundation/Exceptions.h"

#include <memory>

class QLockFile;

// Another copy of the program reads the device now: the read-out did not
// begin and nothing of the device's was touched. device(): the device
// folder's name (the unique number).
class EDeviceBeingRead : public Exception
{
public:
    EDeviceBeingRead(QString message, QString device) : Exception(std::move(message)), m_device(std::move(device)) {}
    const QString &device() const { return m_device; }

private:
    QString m_device;
};

// The staging folder of a read-out, or the device's lock, could not be made
// (its name is taken by something the program did not make, or the disk
// refused it): the read-out did not begin and the device folder is as it was.
class EStagingNotMade : public EFileError
{
public:
    using EFileError::EFileError;
};

// The lock of one device's read-outs, for every copy of the program on the
// machine (and on others sharing the data folder): a file
// ".<name>.odczyt-w-toku.lock" beside the device folder, made when taken and
// removed when released (the object goes). Held by a process that is gone (a
// copy that was killed or lost its power) it is taken over; held by a live
// one it is never taken, however long its read-out runs. A lock written on
// another computer cannot be judged from here: it holds until that computer's
// copy releases it, and the message names the file to delete if that copy is
// gone.
class TDeviceReadLock
{
public:
    // aTarget: the device folder (need not exist). Raises EDeviceBeingRead
    // while another copy holds the lock, EStagingNotMade when the lock cannot
    // be made (a folder without write access) or something that is no lock
    // stands in its place (a folder, a special file, a file whose text is
    // not a lock's): the message says what stands there and that it may be
    // removed when no other copy reads the device; it is never touched.
    explicit TDeviceReadLock(const QString &aTarget);
    ~TDeviceReadLock();
    TDeviceReadLock(const TDeviceReadLock &) = delete;
    TDeviceReadLock &operator=(const TDeviceReadLock &) = delete;

    // The device folder, ending with '/'.
    QString target() const { return m_target; }
    // The lock file of a device folder.
    static QString lockPathOf(const QString &aTarget);
    // The lock when it is free (or left by a process that is gone), else null.
    static std::unique_ptr<TDeviceReadLock> tryTake(const QString &aTarget);
    // Removes the locks that copies which are gone left in aDeviceFolders (a
    // folder of device folders); those of live copies stay.
    static void removeLeftLocks(const QString &aDeviceFolders);

private:
    struct NoThrow
    {
    };
    TDeviceReadLock(const QString &aTarget, NoThrow);
    bool take();

    QString m_target;
    std::unique_ptr<QLockFile> m_file;
};

