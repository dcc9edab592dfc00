#pragma once
// A two-colour picture held in memory and written as a Windows bitmap (BMP,
// one bit per dot), the form the report layer's picture view loads. No GUI
// library is needed to build one.

#include <QByteArray>

#include <vector>

class MonoBitmap
{
public:
    MonoBitmap(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Dots start white; coordinates outside the picture are ignored.
    void setBlack(int x, int y, bool black = true);
    bool isBlack(int x, int y) const;

    // The whole BMP file: file header, info header, a palette of white (0) and
    // black (1), rows bottom-up padded to four bytes.
    QByteArray toBmp() const;

private:
    int m_width;
    int m_height;
    int m_stride; // bytes per row, padded
    std::vector<unsigned char> m_bits;
};
