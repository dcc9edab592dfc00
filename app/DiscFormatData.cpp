/*
 * Initialize reads which media types one recorder's drive supports and turns them into a list of
 * unique type values plus three support flags; Burn writes a DiscImage to that drive. Burn checks
 * the medium first, then writes, reporting progress as a TIMAPIStatus built from each
 * DiscWriteProgress. It then confirms the byte count and, where the drive can read back, compares
 * checksums. The reported actions come in the order validating, writing or finalizing, verifying,
 * completed. Initialize must succeed before any other member, because GetInterface is the check
 * they all go through.
 */
#include "app/DiscFormatData.h"

#include "app/DiscErrors.h"
#include "app/DiscMediaTypes.h"
#include "app/DiscRecorder.h"
#include "platform/DiscImage.h"

namespace {

// A negative count (an unknown time) becomes 0; others are truncated to whole seconds, so 2500 ms
// gives 2.
int seconds(qint64 ms)
{
    return ms < 0 ? 0 : int(ms / 1000);
}

TIMAPIStatus statusOf(const DiscWriteProgress &p)
{
    TIMAPIStatus s;
    s.ElapsedTime = seconds(p.elapsedMs);
    s.RemainingTime = seconds(p.remainingMs);
    // Total is 0 while the remaining time is unknown; elapsed 30000 ms with remaining 90000 ms
    // gives 120 s.
    s.TotalTime = p.remainingMs < 0 ? 0 : seconds(p.elapsedMs + p.remainingMs);
    s.StartLba = int(p.startSector);
    s.SectorCount = int(p.sectorsTotal);
    // Both LBAs are set to the sector just past the written ones: start 1000 with 50 written gives
    // 1050.
    s.LastReadLba = int(p.startSector + p.sectorsWritten);
    s.LastWrittenLba = int(p.startSector + p.sectorsWritten);
    s.TotalSystemBuffer = int(p.bufferCapacity);
    s.FreeSystemBuffer = int(p.bufferFree);
    s.UsedSystemBuffer = int(p.bufferCapacity - p.bufferFree);
    return s;
}

} // namespace

void TDiscFormatData::Initialize(const TDiscRecorder &recorder)
{
    // A second call neither asks the drive again nor rebuilds the list.
    if (FInitialized)
        return;
    QList<int> profiles;
    int current = 0;
    try {
        FDiscFormatData = recorder.GetInterface();
        DiscDrive drive(FDiscFormatData.address, false);
        profiles = drive.supportedProfiles();
        current = drive.currentProfile();
    } catch (const DiscError &) {
        // On failure FInitialized stays false, so later calls still refuse and Initialize may be
        // retried.
        throw EDiscFormatDataInitializeFailed();
    }
    // A pseudo-drive lists no profiles, only the one of its "medium".
    if (profiles.isEmpty() && current != 0)
        profiles.append(current);
    FCDROMIsSupported = FDVDIsSupported = FDualLayerDVDIsSupported = false;
    FSupportedMediaTypes.clear();
    for (int profile : profiles) {
        const int type = mediaTypeOfProfile(profile);
        // Profiles the table lacks (type 0) are dropped. Duplicates are dropped too: profiles 0x13
        // and 0x14 both give type 10, which is listed once.
        if (type == 0 || FSupportedMediaTypes.contains(type))
            continue;
        FSupportedMediaTypes.append(type);
        SetMediaFlag(type);
    }
    FInitialized = true;
}

void TDiscFormatData::SetMediaFlag(int mediaType)
{
    // Types whose flag is None (the HD DVD and Blu-ray rows) stay in the type list but set no
    // flag.
    switch (discMediaType(mediaType).flag) {
    case MediaFlag::CD:
        FCDROMIsSupported = true;
        break;
    case MediaFlag::DVD:
        FDVDIsSupported = true;
        break;
    case MediaFlag::DualLayer:
        FDualLayerDVDIsSupported = true;
        break;
    case MediaFlag::None:
        break;
    }
}

const DiscDriveInfo &TDiscFormatData::GetInterface() const
{
    if (!FInitialized)
        throw EDiscFormatDataNotInitialized();
    return FDiscFormatData;
}

int TDiscFormatData::GetMediaTypesCount() const
{
    // Called only for its throw before Initialize.
    GetInterface();
    return int(FSupportedMediaTypes.size());
}

int TDiscFormatData::GetMediaType(int index) const
{
    const int count = GetMediaTypesCount();
    if (index < 0 || index >= count)
        throw EInvalidPathNameIndex(count, true);
    return FSupportedMediaTypes.at(index);
}

QString TDiscFormatData::MediaTypeToStr(int mediaType)
{
    return QString::fromUtf8(discMediaType(mediaType).name);
}

// The texts follow the three flags in a fixed order, not the type list, so several DVD types still
// give one DVD line.
void TDiscFormatData::GetMediaStrings(QStringList &list) const
{
    GetInterface();
    list.clear();
    if (FCDROMIsSupported)
        list.append(QStringLiteral("700 MB CD"));
    if (FDVDIsSupported)
        list.append(QStringLiteral("4,7 GB DVD"));
    if (FDualLayerDVDIsSupported)
        list.append(QStringLiteral("8,5 GB Dual-Layer DVD"));
}

void TDiscFormatData::Burn(DiscImage &image, const TDiscBurnProgress &progress, const std::atomic_bool *cancel)
{
    // The address is taken first, so Burn refuses before Initialize, before anything is reported.
    const QString address = GetInterface().address;
    auto report = [&](int action, const TIMAPIStatus &status = {}) {
        if (progress)
            progress(action, status);
    };
    // Validating is reported with an all-zero status, as are verifying and completed.
    report(waValidatingMedia);
    DiscDrive drive(address);
    switch (drive.medium()) {
    // Only a blank medium goes on; every other state raises before anything is written.
    case DiscDrive::Medium::Blank:
        break;
    case DiscDrive::Medium::None:
        throw DiscError(QStringLiteral("Brak nośnika w napędzie %1.").arg(address));
    case DiscDrive::Medium::Appendable:
    case DiscDrive::Medium::Full:
        throw DiscError(QStringLiteral("Nośnik w napędzie %1 nie jest pusty. Włóż czysty nośnik.").arg(address));
    default:
        throw DiscError(QStringLiteral("Nośnik w napędzie %1 nie nadaje się do nagrania.").arg(address));
    }
    const qint64 size = image.size();
    const DiscWriteResult written = drive.write(
        image,
        [&](const DiscWriteProgress &p) {
            report(p.phase == DiscWriteProgress::Finishing ? waFinalization : waWritingData, statusOf(p));
        },
        cancel);
    // A write that stops short of the image's size is a failure even when the drive raised
    // nothing.
    if (written.bytes != size)
        throw DiscError(QStringLiteral("Nagrano %1 z %2 bajtów danych.").arg(written.bytes).arg(size));
    if (drive.canReadBack()) {
        report(waVerifying);
        // Exactly the bytes written are read back, and their MD5 must match the one the write
        // computed.
        const DiscWriteResult read = drive.readBack(written.bytes);
        if (read.md5 != written.md5)
            throw DiscError(QStringLiteral("Dane odczytane z nośnika w napędzie %1 różnią się od nagranych.").arg(address));
    }
    // Reached only when every check passed, so completed is never reported after a failure.
    report(waCompleted);
}
