#pragma once
// The errors of the disc archive's drive wrappers (TDiscMaster,
// TDiscRecorder, TDiscFormatData), each with its fixed text. Failures of
// the drive itself (no medium, a write error) come as DiscError from the
// platform layer with libburn's words.

#include "platform/PlatformError.h"

#define VX_DISC_ERROR(Name, Text)                                                                                       \
    class Name : public PlatformError                                                                                  \
    {                                                                                                                  \
    public:                                                                                                            \
        Name() : PlatformError(QStringLiteral(Text)) {}                                                                \
    };

VX_DISC_ERROR(EDiscMasterNotInitialized, "IDiscMaster2 nie został zainicjalizowany.")
VX_DISC_ERROR(EDiscMasterInitializeFailed, "Nie powiodła się inicjalizacja IDiscMaster2.")
VX_DISC_ERROR(ENoSupportedEnvironment, "Nie znaleziono napędów CD/DVD.")
VX_DISC_ERROR(EDiscRecorderNotInitialized, "IDiscRecorder2 nie został zainicjalizowany.")
VX_DISC_ERROR(EDiscRecorderInitializeFailed, "Nie powiodła się inicjalizacja IDiscRecorder2.")
VX_DISC_ERROR(EDiscFormatDataNotInitialized, "IDiscFormat2Data nie został zainicjalizowany.")
VX_DISC_ERROR(EDiscFormatDataInitializeFailed, "Nie powiodła się inicjalizacja IDiscFormat2Data.")
// Declared for completeness; nothing raises it.
VX_DISC_ERROR(ECanNotGetPathName, "Nie można odczytać ścieżki napędu.")

#undef VX_DISC_ERROR

// %1: the number of recorders.
class EInvalidDeviceIndex : public PlatformError
{
public:
    explicit EInvalidDeviceIndex(int count)
        : PlatformError(QStringLiteral("Nieprawidłowy indeks urządzenia (musi być mniejszy niż %1).").arg(count))
    {
    }
};

// A drive path index, or (forMediaTypes) a media type index, past the end.
class EInvalidPathNameIndex : public PlatformError
{
public:
    explicit EInvalidPathNameIndex(int count, bool forMediaTypes = false)
        : PlatformError(forMediaTypes
                            ? QStringLiteral("Nieprawidłowy indeks rodzaju nośnika (musi być mniejszy niż %1).").arg(count)
                            : QStringLiteral("Nieprawidłowy indeks nazwy dysku optycznego (musi być mniejszy niż %1).")
                                  .arg(count))
    {
    }
};
