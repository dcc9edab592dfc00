#pragma once
// An ISO 9660 image of folders on the PC, built with libisofs. The image
// carries Rock Ridge and Joliet names, so every file and folder reads back
// under its own name (lower case, long, with several dots: "idhist.txt") on
// Linux, Windows and macOS alike. Owners and permissions are not recorded
// (everything is readable by everybody); modification times are kept.
//
// Build the tree with addFolderAs()/addFile(), then hand the image to
// DiscDrive::write(): libisofs produces it on a thread of its own while the
// drive takes it. Failures raise DiscError.

#include "platform/DiscError.h"

#include <QString>

struct Iso_Image;

class DiscImage
{
public:
    // volumeId: the disc's label (at most 32 characters of A-Z, 0-9 and '_').
    explicit DiscImage(const QString &volumeId = defaultVolumeId());
    ~DiscImage();
    DiscImage(const DiscImage &) = delete;
    DiscImage &operator=(const DiscImage &) = delete;

    static QString defaultVolumeId();

    // The folder `path` with everything under it, as the folder `name` at the
    // image root.
    void addFolderAs(const QString &path, const QString &name);
    // The file `path` at the image root under its own name.
    void addFile(const QString &path);

    // The size of the finished image in bytes. The first call lays the image
    // out: nothing can be added afterwards.
    qint64 size();

private:
    friend class DiscDrive;
    // The image stream (a libburn data source) for one write; the caller
    // owns it. Raises DiscError when it was taken already.
    void *takeSource();

    Iso_Image *m_image = nullptr;
    void *m_source = nullptr; // laid out, not yet taken
    bool m_taken = false;
};
