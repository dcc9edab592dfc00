#pragma once
// The physical media types the disc archive names, with the support flag
// each one sets, and how the drive profiles libburn reports map onto them.

#include <QString>

enum class MediaFlag { None, CD, DVD, DualLayer };

struct DiscMediaType
{
    int value;
    const char *name; // UTF-8
    MediaFlag flag;
};

// The row of a media type value; the row of value 0 ("Nieznany rodzaj
// nośnika") for any value outside the table.
const DiscMediaType &discMediaType(int value);
// The media type of an MMC profile number (0 for profiles the table lacks).
// A libburn pseudo-drive (profile 0xffff, a file) counts as DVD-RAM, which
// libburn says it behaves like.
int mediaTypeOfProfile(int profile);
