#pragma once
// Two things printed lines need beyond text. A picture printed by the device is
// kept as a block of lines, one hexadecimal row of dots per line, each tagged
// with QDW_ECOPY_MARKER_GRAPHIC; FormatPictures folds every block into one
// picture line ("#!#%$", the row width as "%3.3d ", the rows) and
// GetPictureFromLine draws that line as a BMP. AddKopiaTitle marks a printout
// printed again from the PC: a centred "K O P I A" under each document title.
//
// Lines are Windows-1250 bytes; the QStringList forms take decoded text.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The tag that starts a picture line.
inline constexpr char PICTURE_LINE_TAG[] = "#!#%$";

// Folds every picture block into a picture line at the place of its first line.
// A block that runs to the end of the list is removed without a picture line.
void FormatPictures(QList<QByteArray> &aLines);
void FormatPictures(QStringList &aLines);

bool IsPictureInLine(const QByteArray &aLine);
bool IsPictureInLine(const QString &aLine);

// Clears aPicture and, when aLine holds a picture line of a width above 0,
// writes the picture into it as a BMP: 4 x width dots across, one row per
// width digits of data (a partial last row is ignored), a set bit black, the
// first dot of a byte its most significant bit. A pair of digits that is not
// hexadecimal raises EConvertError and leaves aPicture empty.
void GetPictureFromLine(const QByteArray &aLine, QByteArray &aPicture);
void GetPictureFromLine(const QString &aLine, QByteArray &aPicture);

// Inserts the copy line under each line holding a document title
// ("P A R A G O N   F I S K A L N Y", "F I S K A L N Y   D O B O W Y",
// "F A K T U R A", "R A P O R T   F I S K A L N Y   D O B O W Y"), once per
// line, centred to the width of the list's first line.
void AddKopiaTitle(QList<QByteArray> &aStrings);
void AddKopiaTitle(QStringList &aStrings);
