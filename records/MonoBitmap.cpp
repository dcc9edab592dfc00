/*
 * Keeps a one-bit-per-dot raster in memory and writes it out as a BMP file. The constructor clamps
 * negative sizes to zero and zero-fills rows padded to four bytes, so every dot starts as palette
 * index 0 (white). setBlack and isBlack find a dot by its row offset plus x/8 and use the
 * high-to-low bit order of that byte. toBmp copies the rows under the headers and palette in
 * reverse row order.
 */
#include "records/MonoBitmap.h"

#include <QtEndian>

// The stride rounds the width up to whole 32-bit words: width 33 gives (33+31)/32 = 2 words, so 8
// bytes per row. A zero or negative size gives an empty buffer.
MonoBitmap::MonoBitmap(int width, int height)
    : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0),
      m_stride(((m_width + 31) / 32) * 4), m_bits(size_t(m_stride) * size_t(m_height), 0)
{
}

void MonoBitmap::setBlack(int x, int y, bool black)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    unsigned char &b = m_bits[size_t(y) * size_t(m_stride) + size_t(x / 8)];
    // The leftmost dot of a byte is its most significant bit, which is what 1-bit BMP rows expect:
    // x = 10 is byte 1 with mask 0x80 >> 2 = 0x20.
    const unsigned char mask = (unsigned char)(0x80u >> (x % 8));
    b = black ? (b | mask) : (b & ~mask);
}

bool MonoBitmap::isBlack(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    return m_bits[size_t(y) * size_t(m_stride) + size_t(x / 8)] & (0x80u >> (x % 8));
}

QByteArray MonoBitmap::toBmp() const
{
    constexpr int FileHeader = 14, InfoHeader = 40, Palette = 8;
    // Pixel data starts at 14 + 40 + 8 = 62 bytes, behind both headers and the two 4-byte palette
    // entries.
    const quint32 offset = FileHeader + InfoHeader + Palette;
    const quint32 imageSize = quint32(m_stride) * quint32(m_height);
    QByteArray out(int(offset + imageSize), '\0');
    uchar *p = reinterpret_cast<uchar *>(out.data());
    p[0] = 'B';
    p[1] = 'M';
    // The total file size goes at byte 2 and the data offset at byte 10. The reserved bytes 6 to 9
    // stay zero from the buffer's fill.
    qToLittleEndian<quint32>(offset + imageSize, p + 2);
    qToLittleEndian<quint32>(offset, p + 10);
    uchar *info = p + FileHeader;
    qToLittleEndian<quint32>(InfoHeader, info);
    qToLittleEndian<qint32>(m_width, info + 4);
    qToLittleEndian<qint32>(m_height, info + 8); // positive: rows stored bottom-up
    qToLittleEndian<quint16>(1, info + 12);      // planes
    qToLittleEndian<quint16>(1, info + 14);      // bits per dot
    qToLittleEndian<quint32>(0, info + 16);      // no compression
    qToLittleEndian<quint32>(imageSize, info + 20);
    qToLittleEndian<qint32>(2835, info + 24);    // 72 dpi
    qToLittleEndian<qint32>(2835, info + 28);
    qToLittleEndian<quint32>(2, info + 32);      // colours used
    qToLittleEndian<quint32>(2, info + 36);
    uchar *pal = info + InfoHeader;
    // Palette entries are blue, green, red and a fourth byte. The fourth bytes (pal[3], pal[7])
    // stay zero from the fill.
    pal[0] = pal[1] = pal[2] = 0xFF; // index 0 white
    pal[4] = pal[5] = pal[6] = 0x00; // index 1 black
    uchar *img = p + offset;
    // Memory row y goes to file row height-1-y. With height 3, row 0 is written last, which
    // matches the positive height in the info header.
    for (int y = 0; y < m_height; ++y)
        std::copy_n(m_bits.begin() + ptrdiff_t(y) * m_stride, m_stride,
                    img + ptrdiff_t(m_height - 1 - y) * m_stride);
    return out;
}
