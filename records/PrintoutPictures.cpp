/*
 * Turns tagged picture blocks in printed lines into single picture lines, draws such a line as a
 * BMP, and inserts a copy line under document titles. Each operation is written once as a template
 * over QByteArray and QString, and the specialisations above supply the literal, blank-run and
 * marker values for each string type; the public overloads only forward to those templates. A
 * picture line built by formatPictures holds the tag, a three-digit width, a blank and the hex
 * rows, and GetPictureFromLine reads it back by those same offsets.
 */
#include "records/PrintoutPictures.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "records/ECopyMarkers.h"
#include "records/MonoBitmap.h"

namespace {

// The same walks over bytes and over decoded text; L is QByteArray or QString.
template<class S> S fromAscii(const char *s);
template<> QByteArray fromAscii<QByteArray>(const char *s) { return QByteArray(s); }
template<> QString fromAscii<QString>(const char *s) { return QString::fromLatin1(s); }

template<class S> S blanks(qsizetype n);
template<> QByteArray blanks<QByteArray>(qsizetype n) { return QByteArray(n, ' '); }
template<> QString blanks<QString>(qsizetype n) { return QString(n, QLatin1Char(' ')); }

template<class S> auto graphicMarker();
template<> auto graphicMarker<QByteArray>() { return QDW_ECOPY_MARKER_GRAPHIC; }
template<> auto graphicMarker<QString>() { return QChar(0x201D); } // the marker's byte decoded

// Walks the list once with i as the next unread line; a removed line is not stepped over, so i
// stays put. The data and width carry across iterations until the first line without the marker
// closes the block, and the picture line is then inserted at i, where the block's first line
// stood, with i moved past it.
template<class S>
void formatPictures(QList<S> &aLines)
{
    qsizetype i = 0;
    bool inPicture = false;
    S data;
    qsizetype width = 0;
    while (i < aLines.size()) {
        const qsizetype m = aLines.at(i).indexOf(graphicMarker<S>());
        if (!inPicture) {
            if (m >= 0) {
                // The row width comes from the first marked line only, trimmed; later rows are
                // appended without a check of their length.
                data = Trim(aLines.at(i).mid(m + 1));
                width = data.size();
                inPicture = true;
                aLines.removeAt(i);
            } else {
                ++i;
            }
        } else if (m >= 0) {
            data += Trim(aLines.at(i).mid(m + 1));
            aLines.removeAt(i);
        } else {
            aLines.insert(i, fromAscii<S>(PICTURE_LINE_TAG) + fromAscii<S>(ZeroPadB(width, 3).constData())
                                 + fromAscii<S>(" ") + data);
            inPicture = false;
            ++i;
        }
    }
}

template<class S>
void addKopiaTitle(QList<S> &aStrings)
{
    if (aStrings.isEmpty())
        return;
    static const char *const titles[] = {
        "P A R A G O N   F I S K A L N Y",
        "F I S K A L N Y   D O B O W Y",
        "F A K T U R A",
        "R A P O R T   F I S K A L N Y   D O B O W Y",
    };
    // CenterLine: blanks on the left only, none when the line is not wider than the text.
    const S kopia = fromAscii<S>("K O P I A");
    // Integer division: a 40-character first line and the 9-character text give a pad of 15.
    const qsizetype pad = (aStrings.first().size() - kopia.size()) / 2;
    const S copyLine = pad > 0 ? blanks<S>(pad) + kopia : kopia;
    for (qsizetype i = 0; i < aStrings.size(); ++i) {
        for (const char *t : titles) {
            if (aStrings.at(i).contains(fromAscii<S>(t))) {
                aStrings.insert(i + 1, copyLine);
                ++i; // the copy line holds no title
                // One copy line per line, even when the line holds more than one title.
                break;
            }
        }
    }
}

} // namespace

void FormatPictures(QList<QByteArray> &aLines)
{
    formatPictures(aLines);
}

void FormatPictures(QStringList &aLines)
{
    formatPictures(aLines);
}

bool IsPictureInLine(const QByteArray &aLine)
{
    return aLine.contains(PICTURE_LINE_TAG);
}

bool IsPictureInLine(const QString &aLine)
{
    return aLine.contains(QLatin1String(PICTURE_LINE_TAG));
}

void GetPictureFromLine(const QByteArray &aLine, QByteArray &aPicture)
{
    aPicture.clear();
    const qsizetype tag = Pos(QByteArray(PICTURE_LINE_TAG), aLine);
    // Pos counts from 1, so 0 means no tag. With the tag at 1, the width digits start at 6 and the
    // data at 10, past the tag's five characters, three digits and one blank.
    if (tag == 0)
        return;
    const int width = StrToIntDef(Copy(aLine, tag + 5, 3), 0);
    const QByteArray data = Copy(aLine, tag + 9);
    if (width <= 0)
        return;
    // Example: width 8 and 20 data digits give 2 rows of 8 digits with the last 4 dropped; each
    // row is 4 bytes, so the bitmap is 32 by 2.
    const qsizetype rows = data.size() / width;
    MonoBitmap bmp(4 * width, int(rows));
    for (qsizetype r = 0; r < rows; ++r) {
        const char *row = data.constData() + r * width;
        // With an odd width, the last digit of each row is never read.
        for (qsizetype j = 0; 2 * j + 1 < width; ++j) {
            const int hi = HexDigitValue(uchar(row[2 * j])), lo = HexDigitValue(uchar(row[2 * j + 1]));
            if (hi < 0 || lo < 0)
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value")
                                        .arg(QString::fromLatin1(QByteArray(row + 2 * j, 2))));
            const int byte = hi * 16 + lo;
            // Bit 7 becomes the leftmost of the byte's eight dots, so bit b lands at x = 8j + (7 -
            // b).
            for (int b = 7; b >= 0; --b)
                if (byte & (1 << b))
                    bmp.setBlack(int(8 * j + (7 - b)), int(r));
        }
    }
    aPicture = bmp.toBmp();
}

void GetPictureFromLine(const QString &aLine, QByteArray &aPicture)
{
    // Re-encodes the text as Windows-1250 bytes, so both overloads parse the same bytes.
    GetPictureFromLine(toCp1250(aLine), aPicture);
}

void AddKopiaTitle(QList<QByteArray> &aStrings)
{
    addKopiaTitle(aStrings);
}

void AddKopiaTitle(QStringList &aStrings)
{
    addKopiaTitle(aStrings);
}
