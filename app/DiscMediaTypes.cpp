/*
 * Two constant tables: the media types with their names and flags, and MMC profile numbers mapped
 * onto those type values. Both lookups search linearly by value rather than by index.
 */
#include "app/DiscMediaTypes.h"

#include <iterator>

namespace {

// Row 0 is the fallback that discMediaType returns, so it must stay first.
constexpr DiscMediaType kMediaTypes[] = {
    {0, "Nieznany rodzaj nośnika", MediaFlag::None},
    {1, "CD-ROM lub CD-R/RW", MediaFlag::CD},
    {2, "CD-R", MediaFlag::CD},
    {3, "CD-RW", MediaFlag::CD},
    {4, "DVD ROM", MediaFlag::DVD},
    {5, "DVD-RAM", MediaFlag::DVD},
    {6, "DVD+R", MediaFlag::DVD},
    {7, "DVD+RW", MediaFlag::DVD},
    {8, "DVD+R dwuwarstowy", MediaFlag::DualLayer},
    {9, "DVD-R", MediaFlag::DVD},
    {10, "DVD-RW", MediaFlag::DVD},
    {11, "DVD-R dwuwarstowy", MediaFlag::DualLayer},
    {12, "random-access writes", MediaFlag::None},
    {13, "DVD+RW dwuwarstowy", MediaFlag::DualLayer},
    {14, "HD DVD-ROM", MediaFlag::None},
    {15, "HD DVD-R", MediaFlag::None},
    {16, "HD DVD-RAM", MediaFlag::None},
    {17, "Blu-ray DVD (BD-ROM)", MediaFlag::None},
    {18, "Blu-ray", MediaFlag::None},
    {19, "Blu-ray wielokrotnego zapisu", MediaFlag::None},
};

// MMC profile number -> media type value.
constexpr struct
{
    int profile;
    int type;
} kProfiles[] = {
    {0x08, 1},  {0x09, 2},  {0x0a, 3},  {0x10, 4},  {0x11, 9},  {0x12, 5},  {0x13, 10}, {0x14, 10},
    {0x15, 11}, {0x16, 11}, {0x1a, 7},  {0x1b, 6},  {0x2a, 13}, {0x2b, 8},  {0x40, 17}, {0x41, 18},
    {0x42, 18}, {0x43, 19}, {0x50, 14}, {0x51, 15}, {0x52, 16}, {0xffff, 5},
};

} // namespace

const DiscMediaType &discMediaType(int value)
{
    for (const DiscMediaType &t : kMediaTypes)
        if (t.value == value)
            return t;
    // The table is static, so the returned reference stays valid for the whole run.
    return kMediaTypes[0];
}

int mediaTypeOfProfile(int profile)
{
    for (const auto &p : kProfiles)
        if (p.profile == profile)
            return p.type;
    // TDiscFormatData::Initialize skips type 0, so an unlisted profile never reaches the supported
    // types.
    return 0;
}
