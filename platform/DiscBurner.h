#pragma once
// Optical drives through libburn: the list of drives, one drive taken for a
// write, the medium in it, the write itself with its progress, the read-back
// and the eject.
//
// The drive list is libburn's scan of the system's drives (/dev/sr0, ...)
// followed by the pseudo-drives named in the environment variable
// VX_DISC_DRIVES: addresses "stdio:<path of an image file>" separated by ';'.
// A pseudo-drive writes the disc image into that file (libburn's stdio
// drive); the scan never lists one, so tests and a try-out without a burner
// name it there. Nothing else reaches the program from that variable.
//
// A DiscDrive holds its drive exclusively from construction to destruction.
// write() blocks until the medium is written: call it on a worker thread; it
// reports progress from that thread. All failures raise DiscError with
// libburn's last message where it gave one.

#include "platform/DiscError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace burn {
struct burn_drive;
struct burn_drive_info;
}
class DiscImage;

struct DiscDriveInfo
{
    QString address; // "/dev/sr0", "stdio:/home/jan/archiwum.iso"
    QString vendor;
    QString product;
    QString revision;
};

// Progress of a running write, as libburn reports it.
struct DiscWriteProgress
{
    enum Phase { Preparing, Writing, Finishing };
    Phase phase = Preparing;
    qint64 sectorsTotal = 0;   // 2048-byte sectors of the track
    qint64 sectorsWritten = 0; // sectors the drive has taken so far
    qint64 startSector = 0;
    qint64 bufferCapacity = 0; // drive buffer, bytes
    qint64 bufferFree = 0;
    qint64 elapsedMs = 0;
    qint64 remainingMs = -1;   // estimated from the pace so far; -1 unknown
};

// What a write put on the medium: its size and MD5, taken from the bytes the
// drive was given.
struct DiscWriteResult
{
    qint64 bytes = 0;
    QByteArray md5;
};

class DiscDrive
{
public:
    // Name of the environment variable with the pseudo-drive addresses.
    static const char *const ExtraDrivesVariable;

    // The drives of this system, then the pseudo-drives; none held afterwards.
    static QList<DiscDriveInfo> scan();

    // Takes the drive at `address`; loadMedium closes the tray of a real
    // drive (for a write), without it the drive is only asked what it is.
    explicit DiscDrive(const QString &address, bool loadMedium = true);
    // Releases the drive; ejects the medium when setEjectOnRelease(true).
    ~DiscDrive();
    DiscDrive(const DiscDrive &) = delete;
    DiscDrive &operator=(const DiscDrive &) = delete;

    DiscDriveInfo info() const { return m_info; }
    // A "stdio:" pseudo-drive (a file), not a real drive.
    bool isPseudoDrive() const;

    // MMC profile numbers of the media the drive knows (0xffff: a file).
    QList<int> supportedProfiles() const;
    // Profile of the medium in the drive, 0 when there is none.
    int currentProfile() const;

    enum class Medium { None, Blank, Appendable, Full, Unsuitable, Unknown };
    // A pseudo-drive whose file already holds data counts as Full.
    Medium medium() const;
    // Free bytes on the medium; for a pseudo-drive the free space of its file
    // system, never more than the limit set by limitCapacity().
    qint64 freeBytes() const;
    // Makes the drive report at most `bytes` free (a pseudo-drive standing in
    // for a small medium).
    void limitCapacity(qint64 bytes) { m_capacityLimit = bytes; }

    // Writes `image` as one closed
    // session; an image larger than freeBytes() is refused before anything
    // is written. `progress` is called on the calling thread about every
    // 100 ms; `cancel` set to true stops the write (the medium is then
    // unusable). Raises DiscError on failure or cancel.
    DiscWriteResult write(DiscImage &image, const std::function<void(const DiscWriteProgress &)> &progress = {},
                          const std::atomic_bool *cancel = nullptr);
    // True when the written data can be read back from this drive.
    bool canReadBack() const;
    // Size and MD5 of the first `bytes` bytes of the medium. Raises
    // DiscError when they cannot be read.
    DiscWriteResult readBack(qint64 bytes);

    void setEjectOnRelease(bool eject) { m_eject = eject; }

    // libburn's last error message since the previous call (empty: none).
    static QString takeLastMessage();

private:
    burn::burn_drive_info *m_infos = nullptr;
    burn::burn_drive *m_drive = nullptr;
    DiscDriveInfo m_info;
    qint64 m_capacityLimit = -1;
    qint64 m_startSector = 0; // where the last write began
    bool m_eject = false;
};
