/*
 * Blanks electronic-copy marker characters for display, on raw Windows-1250 bytes and on decoded
 * text alike. A 256-entry lookup built once from BlankedBytes serves the byte form. The same
 * bytes, decoded through fromCp1250, give the character list for the QString form, so both forms
 * blank one set.
 */
#include "records/ECopyMarkers.h"

#include "foundation/CodePage.h"

#include <array>
#include <vector>

namespace {

// The bytes the display blanks, and (second group) their case partners.
constexpr uchar BlankedBytes[] = {
    0x85, 0x86, 0x91, 0x93, 0x95, 0x9B, 0xA0, 0xA1, 0xA4, 0xA6, 0xA7, 0xA8, 0xA9, 0xAB, 0xAC,
    0xB0, 0xB1, 0xB2, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xBA, 0xBB, 0xBC, 0xBD, 0xF6, 0xF7, 0xF8,
    0xAA, 0xBE, 0xD6, 0xD8,
};

const std::array<bool, 256> &blankTable()
{
    // Built on the first call only; the function-local static is initialised once.
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (uchar b : BlankedBytes)
            t[b] = true;
        return t;
    }();
    return table;
}

// The same set as Unicode characters, for decoded lines.
const std::vector<char16_t> &blankChars()
{
    static const std::vector<char16_t> chars = [] {
        std::vector<char16_t> v;
        for (uchar b : BlankedBytes)
            v.push_back(fromCp1250(QByteArray(1, char(b))).at(0).unicode());
        return v;
    }();
    return chars;
}

const char16_t CrcChar = 0x2021; // QDW_ECOPY_MARKER_PRINTOUT_CRC decoded

} // namespace

bool IsBlankedMarker(uchar b)
{
    return blankTable()[b];
}

QByteArray ClearMarkers(const QByteArray &aLine)
{
    const qsizetype crc = aLine.indexOf(QDW_ECOPY_MARKER_PRINTOUT_CRC);
    // The test is > 0, not >= 0: a line whose first byte is the check marker falls through, and
    // that marker is not in the table, so it survives.
    if (crc > 0)
        return QByteArray(aLine.size(), ' ');
    QByteArray out = aLine;
    const auto &t = blankTable();
    for (qsizetype i = 0; i < out.size(); ++i)
        if (t[uchar(out.at(i))])
            out[i] = ' ';
    return out;
}

QString ClearMarkers(const QString &aLine)
{
    const qsizetype crc = aLine.indexOf(QChar(CrcChar));
    if (crc > 0)
        return QString(aLine.size(), QLatin1Char(' '));
    QString out = aLine;
    const auto &chars = blankChars();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        // Every blanked byte is 0x85 or above and decodes to a non-ASCII character, so ASCII
        // characters never match and skip the scan.
        if (c < 0x80)
            continue;
        for (char16_t m : chars)
            if (m == c) {
                out[i] = QLatin1Char(' ');
                break;
            }
    }
    return out;
}
