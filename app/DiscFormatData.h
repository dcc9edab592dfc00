#pragma once
// TDiscFormatData: writing a data disc on one drive (a TDiscRecorder): the
// media types the drive supports, with their support flags, and Burn, which
// checks the medium, writes the image as one closed session and reads it
// back. Everything but Initialize and MediaTypeToStr raises
// EDiscFormatDataNotInitialized before Initialize.
//
// Burn blocks until the medium is written and verified: the disc archive
// dialog runs it on a worker thread. It reports its progress through a
// callback on that thread, by write action and a TIMAPIStatus.

#include "platform/DiscBurner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class DiscImage;
class TDiscRecorder;

// Progress of a write; times in seconds, addresses in 2048-byte sectors,
// buffer sizes in bytes.
struct TIMAPIStatus
{
    int ElapsedTime = 0;
    int RemainingTime = 0;
    int TotalTime = 0;
    int StartLba = 0;
    int SectorCount = 0;
    int LastReadLba = 0;
    int LastWrittenLba = 0;
    int TotalSystemBuffer = 0;
    int UsedSystemBuffer = 0;
    int FreeSystemBuffer = 0;
};

// What a write is doing; the numbers are those the progress handler knows.
enum TDiscWriteAction {
    waValidatingMedia = 0, // medium and free space checked
    waWritingData = 4,
    waFinalization = 5,
    waCompleted = 6,
    waVerifying = 7,       // what was written is read back
};

using TDiscBurnProgress = std::function<void(int action, const TIMAPIStatus &status)>;

class TDiscFormatData
{
public:
    TDiscFormatData() = default;

    // Reads the media types the recorder's drive supports (the drive is
    // asked without loading its tray). EDiscFormatDataInitializeFailed when
    // the drive cannot be asked.
    void Initialize(const TDiscRecorder &recorder);
    const DiscDriveInfo &GetInterface() const;
    int GetMediaTypesCount() const;
    // EInvalidPathNameIndex (the media type text) when index is not below the count.
    int GetMediaType(int index) const;
    static QString MediaTypeToStr(int mediaType);
    // "700 MB CD", "4.7 GB DVD", "8.5 GB Dual-Layer DVD" for the flags set.
    void GetMediaStrings(QStringList &list) const;

    bool CDROMIsSupported() const { return FCDROMIsSupported; }
    bool DVDIsSupported() const { return FDVDIsSupported; }
    bool DualLayerDVDIsSupported() const { return FDualLayerDVDIsSupported; }

    // Writes the image to the medium in the drive. A medium that is missing,
    // not blank or too small is refused before anything is written; after
    // the write the image is read back where the drive can read and compared
    // with what was written. Failures raise DiscError.
    void Burn(DiscImage &image, const TDiscBurnProgress &progress = {}, const std::atomic_bool *cancel = nullptr);

private:
    void SetMediaFlag(int mediaType);

    bool FInitialized = false;
    DiscDriveInfo FDiscFormatData;
    QList<int> FSupportedMediaTypes;
    bool FCDROMIsSupported = false;
    bool FDVDIsSupported = false;
    bool FDualLayerDVDIsSupported = false;
};
