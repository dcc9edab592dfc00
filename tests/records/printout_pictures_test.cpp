// Picture blocks folded into picture lines and drawn as BMP, and the copy title.
#include "RecordsTestSupport.h"
#include "emulators/ECopyBuilder.h"
#include "foundation/Exceptions.h"
#include "records/DailyReportExtractor.h"
#include "records/ECopyMarkers.h"
#include "records/PrintoutPictures.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage decode(const QByteArray &bmp)
{
    return QImage::fromData(bmp, "BMP");
}

bool black(const QImage &img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 128;
}

} // namespace

TEST(PrintoutPictures, BlocksFoldIntoPictureLines)
{
    // A picture row may have blanks around it and after its 0x94 byte. The three 4-digit rows fold
    // into one line whose count is 004, followed by all their digits.
    QList<QByteArray> lines = {"tekst przed", "\x94" "F0F0", "  \x94 0FF0  ", "\x94" "00FF", "tekst po"};
    FormatPictures(lines);
    EXPECT_EQ(lines, (QList<QByteArray>{"tekst przed", "#!#%$004 F0F00FF000FF", "tekst po"}));

    // Rows of different lengths keep the first row's width.
    QList<QByteArray> uneven = {"\x94" "FF", "\x94" "0000", "x"};
    FormatPictures(uneven);
    // The first row gives width 002, yet the second row's four digits are still appended whole.
    EXPECT_EQ(uneven.first(), QByteArray("#!#%$002 FF0000"));

    // A block that runs to the end of the list goes without a picture line.
    QList<QByteArray> atEnd = {"a", "\x94" "FF", "\x94" "FF"};
    FormatPictures(atEnd);
    EXPECT_EQ(atEnd, QList<QByteArray>{"a"});

    // The text overload takes rows led by U+201D where the byte overload takes the 0x94 byte.
    QStringList text = {QStringLiteral("ż"), QStringLiteral("\u201D") + QStringLiteral("80"), QStringLiteral("ł")};
    FormatPictures(text);
    EXPECT_EQ(text, (QStringList{QStringLiteral("ż"), QStringLiteral("#!#%$002 80"), QStringLiteral("ł")}));
    EXPECT_TRUE(IsPictureInLine(text.at(1)));
    // The prefix alone, without a count and digits, is not a picture line.
    EXPECT_FALSE(IsPictureInLine(QStringLiteral("#!#%")));
}

TEST(PrintoutPictures, PictureLineDrawsDotsMostSignificantBitFirst)
{
    QByteArray bmp;
    // Text before the marker is allowed. With 4 hex digits per row, each of the two rows is 16
    // dots wide.
    GetPictureFromLine(QByteArray("xx#!#%$004 8001ff00"), bmp);
    const QImage img = decode(bmp);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 16);
    EXPECT_EQ(img.height(), 2);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(black(img, x, 0), x == 0 || x == 15) << x; // 80 01
        EXPECT_EQ(black(img, x, 1), x < 8) << x;             // FF 00 (lower case digits too)
    }

    // An odd digit count: the last digit draws nothing; a partial row is left out.
    GetPictureFromLine(QByteArray("#!#%$003 FFFFFF0"), bmp);
    const QImage odd = decode(bmp);
    // With a count of 003, the rows are "FFF" and "FFF", giving 12 columns. The trailing "0" is a
    // partial row, so the height is 2.
    EXPECT_EQ(odd.width(), 12);
    EXPECT_EQ(odd.height(), 2);
    EXPECT_TRUE(black(odd, 7, 0));
    EXPECT_FALSE(black(odd, 8, 0));
}

TEST(PrintoutPictures, UnreadablePictureLinesGiveNoPicture)
{
    // Pre-filling the output shows that each failure empties it rather than leaving old bytes.
    QByteArray bmp = "old";
    GetPictureFromLine(QByteArray("#!#%$000 FFFF"), bmp);
    EXPECT_TRUE(bmp.isEmpty());
    bmp = "old";
    GetPictureFromLine(QByteArray("#!#%$a2b FFFF"), bmp);
    EXPECT_TRUE(bmp.isEmpty());
    bmp = "old";
    GetPictureFromLine(QByteArray("no picture"), bmp);
    EXPECT_TRUE(bmp.isEmpty());
    bmp = "old";
    // Non-hex digits throw EConvertError, and the output has already been emptied.
    EXPECT_THROW(GetPictureFromLine(QByteArray("#!#%$004 FFZZ"), bmp), EConvertError);
    EXPECT_TRUE(bmp.isEmpty());
}

TEST(PrintoutPictures, PictureFromAnElectronicCopyFile)
{
    QTemporaryDir dir;
    ecopy::ECopyBuilder b(ecopy::ECopyBuilder::Header{});
    const QStringList logo = {QStringLiteral("0FF0"), QStringLiteral("3C3C"), QStringLiteral("FFFF")};
    b.addPicture(logo);
    b.addLine(QStringLiteral(" pod logo"));
    const QString path = dir.filePath(QStringLiteral("0001.txt"));
    b.save(path);
    // The preview's road: markers blanked (the picture marker is not), then folded.
    QList<QByteArray> lines = TDailyReportExtractor::FilterECopyFile(path, true, true);
    FormatPictures(lines);
    // The fixed index assumes the builder's default header lines come before the picture.
    ASSERT_TRUE(IsPictureInLine(lines.at(35)));
    QByteArray bmp;
    GetPictureFromLine(lines.at(35), bmp);
    const QImage img = decode(bmp);
    EXPECT_EQ(img.size(), QSize(16, 3));
    // Row "3C3C" has bits 0011 1100 first, so dot 2 is black and dot 0 is white.
    EXPECT_TRUE(black(img, 2, 1));
    EXPECT_FALSE(black(img, 0, 1));
}

TEST(PrintoutPictures, CopyTitleUnderEachDocumentTitle)
{
    const QByteArray first(40, '-');
    QList<QByteArray> lines = {first,
                               "      P A R A G O N   F I S K A L N Y",
                               "R A P O R T   F I S K A L N Y   D O B O W Y",
                               "     F A K T U R A",
                               "   F I S K A L N Y   D O B O W Y",
                               "zwykla linia"};
    AddKopiaTitle(lines);
    // The copy title is centred on the first line's width: (40 − 9) / 2 = 15 blanks.
    const QByteArray copy = QByteArray(15, ' ') + "K O P I A";
    EXPECT_EQ(lines, (QList<QByteArray>{first, lines.at(1), copy, lines.at(3), copy, lines.at(5), copy, lines.at(7),
                                        copy, "zwykla linia"}));

    QList<QByteArray> narrow = {"short", "F A K T U R A"};
    AddKopiaTitle(narrow);
    // When the first line is narrower than the title, no blanks are added.
    EXPECT_EQ(narrow.last(), QByteArray("K O P I A"));
    QList<QByteArray> none;
    AddKopiaTitle(none);
    EXPECT_TRUE(none.isEmpty());

    QStringList text = {QString(40, QChar(0x0105)), QStringLiteral("F A K T U R A")};
    AddKopiaTitle(text);
    // Width is counted in characters, so 40 'ą' still give 15 blanks.
    EXPECT_EQ(text.last(), QString(15, QLatin1Char(' ')) + QStringLiteral("K O P I A"));
}
