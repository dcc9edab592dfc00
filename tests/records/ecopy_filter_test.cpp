// Loading electronic-copy text: line ends and byte-order marks, attribute
// fields, e-copy-only lines, marker blanking and the one-file cache.
#include "RecordsTestSupport.h"
#include "emulators/ECopyBuilder.h"
#include "foundation/CodePage.h"
#include "foundation/Version.h"
#include "records/DailyReportExtractor.h"
#include "records/ECopyMarkers.h"
#include "records/ReportFileHeader.h"
#include "records/TextFileReader.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

QString write(const QTemporaryDir &dir, const QByteArray &bytes, const char *name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray headerBytes(const char *ecopyVersion, int padTo = 64)
{
    ecopy::ECopyBuilder::Header h;
    h.ecopyVersion = QString::fromLatin1(ecopyVersion);
    h.padTo = padTo;
    return ecopy::ECopyBuilder(h).bytes();
}

const int HeaderLines = 35;

} // namespace

TEST(ClearMarkers, BlanksExactlyTheMarkerBytesAndTheirCasePartners)
{
    const QSet<int> blanked = {0x85, 0x86, 0x91, 0x93, 0x95, 0x9B, 0xA0, 0xA1, 0xA4, 0xA6, 0xA7, 0xA8,
                               0xA9, 0xAB, 0xAC, 0xB0, 0xB1, 0xB2, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xBA,
                               0xBB, 0xBC, 0xBD, 0xF6, 0xF7, 0xF8, 0xAA, 0xBE, 0xD6, 0xD8};
    for (int b = 1; b < 256; ++b) {
        if (b == 0x87)
            continue;
        const QByteArray line = QByteArray("ab") + char(b) + "cd";
        const QByteArray expected = blanked.contains(b) ? QByteArray("ab cd") : line;
        EXPECT_EQ(ClearMarkers(line), expected) << std::hex << b;
        // The decoded form blanks the same characters.
        EXPECT_EQ(ClearMarkers(fromCp1250(line)), fromCp1250(expected)) << std::hex << b;
    }
    // No Polish letter is touched.
    const QByteArray polish = toCp1250(QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"));
    EXPECT_EQ(ClearMarkers(polish), polish);
}

TEST(ClearMarkers, PrintoutCheckMarkerCutsTheLineUnlessItStartsIt)
{
    EXPECT_EQ(ClearMarkers(QByteArray("ab\x87" "cd")), QByteArray(5, ' '));
    EXPECT_EQ(ClearMarkers(QByteArray("\x87" "ab\xA4" "c")), QByteArray("\x87" "ab c"));
    EXPECT_EQ(ClearMarkers(fromCp1250(QByteArray("ab\x87" "cd"))), QString(5, QLatin1Char(' ')));
    EXPECT_EQ(ClearMarkers(QByteArray()), QByteArray());
}

TEST(TextFileReader, LineEndsAndByteOrderMarks)
{
    const QList<QByteArray> abc = {"a", "", "b", "c"};
    EXPECT_EQ(TextFileReader::splitLines("a\r\n\nb\rc\r\n"), abc);
    EXPECT_EQ(TextFileReader::splitLines("a\r\n\nb\rc"), abc);
    EXPECT_TRUE(TextFileReader::splitLines("").isEmpty());

    QTemporaryDir dir;
    const QByteArray zolw = toCp1250(QStringLiteral("żółw"));
    const QString utf8 = write(dir, "\xEF\xBB\xBF" + QStringLiteral("żółw\r\nx").toUtf8(), "u8.txt");
    EXPECT_EQ(TextFileReader::readAllLines(utf8, TextFileReader::DetectByteOrderMark), (QList<QByteArray>{zolw, "x"}));
    QByteArray u16 = "\xFF\xFE";
    for (QChar c : QStringLiteral("żółw\nx"))
        u16 += char(c.unicode() & 0xFF), u16 += char(c.unicode() >> 8);
    const QString utf16 = write(dir, u16, "u16.txt");
    EXPECT_EQ(TextFileReader::readAllLines(utf16, TextFileReader::DetectByteOrderMark), (QList<QByteArray>{zolw, "x"}));

    // A CR LF split by the reader's block boundary is one line end.
    QByteArray big(65535, 'x');
    big += "\r\nnext\r\n";
    const QString bigPath = write(dir, big, "big.txt");
    TextFileReader r(bigPath);
    QByteArray line;
    QList<QByteArray> got;
    while (r.readLine(&line))
        got.append(line);
    EXPECT_EQ(got, (QList<QByteArray>{QByteArray(65535, 'x'), "next"}));
    EXPECT_THROW(TextFileReader(dir.filePath(QStringLiteral("brak.txt"))), EFileError);
}

TEST(TextFileReader, LinesOfAnyLengthWithAnyLineEndSplitAlike)
{
    // Lines from empty to a few kilobytes, so that breaks fall on and around
    // every boundary at which the splitter looks further, each length with
    // each line end.
    const char *const breaks[] = {"\r\n", "\n", "\r"};
    const int lengths[] = {0, 1, 254, 255, 256, 257, 511, 512, 513, 1023, 1024, 1025, 3000, 7, 0, 0};
    QByteArray text;
    QList<QByteArray> want;
    int k = 0;
    for (int len : lengths)
        for (const char *br : breaks) {
            QByteArray line(len, char('a' + k++ % 26));
            want << line;
            text += line + br;
        }
    want << "last without a break";
    text += want.last();

    EXPECT_EQ(TextFileReader::splitLines(text), want);
    QList<QByteArray> views;
    for (const QByteArray &v : TextFileReader::splitLineViews(text))
        views << QByteArray(v.constData(), v.size());
    EXPECT_EQ(views, want);
    QTemporaryDir dir;
    TextFileReader r(write(dir, text, "mixed.txt"));
    QByteArray line;
    QList<QByteArray> streamed;
    while (r.readLine(&line))
        streamed << line;
    EXPECT_EQ(streamed, want);

    // Only CR, as a damaged file may have it.
    const QByteArray crOnly = QByteArray("x\r").repeated(5000);
    EXPECT_EQ(TextFileReader::splitLines(crOnly), QList<QByteArray>(5000, "x"));
}

TEST(FilterECopyFile, AttributeFieldsFromVersion400On)
{
    QTemporaryDir dir;
    const QByteArray body = QByteArray("00000000 Chleb\xA0   1 x3,50 \xA8" "3,50 A\r\n")
                            + "42000000 kopia \xA4 tylko\r\n"
                            + "40000000\r\n"
                            + "12345678kod kreskowy\r\n"
                            + "-0000001 ujemny\r\n"
                            + "$00000FF szesnastkowy\r\n"
                            + " 1234567tekst\r\n"
                            + "1234567 z odstepem\r\n"
                            + "krotka\r\n";
    const QString v400 = write(dir, headerBytes("1.00.400") + body, "0001.txt");
    const QString v399 = write(dir, headerBytes("1.00.399") + body, "0002.txt");

    const QList<QByteArray> plain = TDailyReportExtractor::FilterECopyFile(v400, false, false);
    ASSERT_EQ(plain.size(), HeaderLines + 9);
    EXPECT_TRUE(plain.at(0).startsWith("Plik: 0001.txt")); // header lines stay whole
    const QList<QByteArray> expected = {
        " Chleb\xA0   1 x3,50 \xA8" "3,50 A",
        " kopia \xA4 tylko",
        "",
        "kod kreskowy", // eight digits in front count as an attribute field
        " ujemny",
        " szesnastkowy",
        "tekst",
        "1234567 z odstepem", // a blank inside: no attribute field
        "krotka",
    };
    EXPECT_EQ(plain.mid(HeaderLines), expected);

    const QList<QByteArray> shown = TDailyReportExtractor::FilterECopyFile(v400, true, true);
    EXPECT_EQ(shown.at(HeaderLines), QByteArray(" Chleb    1 x3,50  3,50 A"));
    EXPECT_EQ(shown.at(HeaderLines + 1), QByteArray("42000000 kopia \xA4 tylko")); // whole, markers kept
    EXPECT_EQ(shown.at(HeaderLines + 2), QByteArray("40000000"));

    // Older files come back exactly as read, whatever the flags.
    const QList<QByteArray> old = TDailyReportExtractor::FilterECopyFile(v399, true, false);
    EXPECT_EQ(old, TextFileReader::readAllLines(v399, TextFileReader::Cp1250Only));
}

TEST(FilterECopyFile, BodyTextIsCutToTheFirstLineWidth)
{
    QTemporaryDir dir;
    const QByteArray body = "00000000" + QByteArray(50, 'x') + "\r\n";
    const QString narrow = write(dir, headerBytes("1.00.400", 30) + body, "0003.txt");
    EXPECT_EQ(TDailyReportExtractor::FilterECopyFile(narrow, false, false).last(), QByteArray(30, 'x'));

    // A cache file whose first line is empty: every line with a field becomes empty.
    const QString cache = write(dir, "\r\n00000000abc\r\n" + body, "cache.txt");
    EXPECT_EQ(TDailyReportExtractor::FilterECopyFile(cache, false, false), (QList<QByteArray>{"", "", ""}));
    EXPECT_TRUE(TDailyReportExtractor::FilterECopyFile(write(dir, "", "cache.txt"), true, true).isEmpty());
}

TEST(FilterECopyFile, CacheFileHasNoHeaderOtherFilesMust)
{
    QTemporaryDir dir;
    QTemporaryDir dir2;
    const QByteArray body = "00000000 linia\r\n";
    EXPECT_EQ(TDailyReportExtractor::FilterECopyFile(write(dir, body, "cache.txt"), false, false),
              QList<QByteArray>{" linia"});
    // The same name with a capital letter is a numbered file: no header, no version.
    EXPECT_THROW(TDailyReportExtractor::FilterECopyFile(write(dir2, body, "Cache.txt"), false, false), EVersionConversionError);

    // The header is read as far as its labels go: a bad value after the
    // e-copy version line still leaves the version to decide.
    QByteArray broken = headerBytes("1.00.400");
    broken.replace("Nr raportu: 1 ", "Nr raportu: x ");
    EXPECT_EQ(TDailyReportExtractor::FilterECopyFile(write(dir, broken + body, "0004.txt"), false, false).last(),
              QByteArray(" linia"));
}

TEST(DailyReportExtractor, LoadFileKeepsOneFile)
{
    QTemporaryDir dir;
    const QString a = write(dir, "00000000 pierwszy\r\n", "cache.txt");
    QTemporaryDir dir2;
    const QString b = write(dir2, "00000000 drugi\r\n", "cache.txt");
    TDailyReportExtractor x;
    const QList<QByteArray> *first = &x.LoadFile(a);
    EXPECT_EQ(*first, QList<QByteArray>{" pierwszy"});
    write(dir, "00000000 zmieniony\r\n", "cache.txt");
    EXPECT_EQ(&x.LoadFile(a), first);
    EXPECT_EQ(x.LoadFile(a), QList<QByteArray>{" pierwszy"}); // not read again
    EXPECT_EQ(x.LoadFile(b), QList<QByteArray>{" drugi"});
    EXPECT_EQ(x.LoadFile(a), QList<QByteArray>{" zmieniony"});

    // A file that fails to load leaves nothing cached.
    EXPECT_THROW(x.LoadFile(dir.filePath(QStringLiteral("brak.txt"))), EFileError);
    write(dir, "00000000 trzeci\r\n", "cache.txt");
    EXPECT_EQ(x.LoadFile(a), QList<QByteArray>{" trzeci"});
}

TEST(DailyReportExtractor, TaxiLabelOffset)
{
    const QList<QByteArray> lines = {"Nr rejestr. WX 1", "x", "y", "NR REJESTR: 2", "z"};
    EXPECT_EQ(TDailyReportExtractor::GetTaxiLabelOffset(lines, 0), 0);
    EXPECT_EQ(TDailyReportExtractor::GetTaxiLabelOffset(lines, 1), -1); // lower case found
    EXPECT_EQ(TDailyReportExtractor::GetTaxiLabelOffset(lines, 2), -2);
    EXPECT_EQ(TDailyReportExtractor::GetTaxiLabelOffset(lines, 3), 0);
    EXPECT_EQ(TDailyReportExtractor::GetTaxiLabelOffset(lines, 4), -1);
    EXPECT_EQ(TDailyReportExtractor::GetTaxiLabelOffset(QList<QByteArray>{"x", "NR REJESTR"}, 1), 0);
    EXPECT_EQ(TDailyReportExtractor::StrContain("b", "abc", 2), 2);
    EXPECT_EQ(TDailyReportExtractor::StrContain("a", "abc", 2), 1); // the position is not used
    EXPECT_EQ(TDailyReportExtractor::StrContain("x", "abc", 2), 0);
}

// The search reads a file once: its header (as ReadHeaderFromFile reads it)
// and its lines (as FilterECopyFile gives them, pointing into the text the
// extractor holds). Both readings agree over files of every kind.
TEST(DailyReportExtractor, SearchReadsAsTheGeneralReaders)
{
    QTemporaryDir dir;
    const QByteArray body = QByteArray("00000000 Chleb\xA0   1 x3,50 \xA8" "3,50 A\r\n")
                            + "42000000 kopia \xA4 tylko\r\n40000000\r\n123\r\n12345678kod\rlone\n"
                            + "00000000" + QByteArray(80, 'x') + "\r\n1234567\r\n\xA4\xBB\r\n"
                            + "00000000" + QByteArray(50, 'y') + "\xA8\xB0" + QByteArray(20, 'z') + "\xBB\xA4\r\n"
                            + "krotka \xB7";
    QByteArray broken = headerBytes("1.00.400");
    broken.replace("Nr raportu: 1 ", "Nr raportu: x ");
    QByteArray longLine = headerBytes("1.00.400");
    longLine.replace("Rozmiar linii: 40", "Rozmiar linii: 4000");
    const QStringList files = {
        write(dir, headerBytes("1.00.400") + body, "0001.txt"),
        write(dir, headerBytes("1.00.399") + body, "0002.txt"),
        write(dir, headerBytes("1.00.400", 30) + body, "0003.txt"),
        write(dir, broken + body, "0004.txt"),
        write(dir, longLine + body, "0005.txt"),
        write(dir, "\xEF\xBB\xBF" + headerBytes("1.00.400") + body, "0006.txt"),
        write(dir, headerBytes("1.00.400").left(200), "0007.txt"),
        write(dir, "\r\n00000000abc\r\n" + body, "cache.txt"),
        write(dir, "", "0008.txt"),
        dir.filePath(QStringLiteral("brak.txt")),
    };
    // Each file with an extractor of its own, then all of them, twice over,
    // with one extractor that lets go of each file before the next.
    TDailyReportExtractor shared;
    for (int pass = 0; pass < 3; ++pass) {
        for (const QString &f : files) {
            SCOPED_TRACE(f.toStdString() + " pass " + std::to_string(pass));
            TReportFileHeader general, once;
            const bool ok = ReadHeaderFromFile(f, general, true);
            TDailyReportExtractor own;
            TDailyReportExtractor &x = pass == 0 ? own : shared;
            x.ReleaseSearchFile();
            EXPECT_EQ(x.ReadSearchHeader(f, once), ok);
            EXPECT_EQ(once, general);
            QList<QByteArray> expected;
            QString error;
            try {
                expected = TDailyReportExtractor::FilterECopyFile(f, false, false);
            } catch (const Exception &e) {
                error = e.message();
            }
            try {
                const QList<QByteArray> &lines = x.SearchLines(f);
                EXPECT_EQ(lines, expected);
                EXPECT_TRUE(error.isEmpty());
                // Each line's high bytes, as HighBytes::of finds them in it.
                ASSERT_EQ(x.SearchMarks().size(), size_t(lines.size()));
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    const HighBytes want = HighBytes::of(lines.at(i));
                    EXPECT_EQ(x.SearchMarks()[size_t(i)].bits[0], want.bits[0]) << i;
                    EXPECT_EQ(x.SearchMarks()[size_t(i)].bits[1], want.bits[1]) << i;
                }
            } catch (const Exception &e) {
                EXPECT_EQ(e.message(), error);
            }
        }
    }

    // The text read for the header serves the walk: the file is not read again.
    const QString f = files.first();
    TDailyReportExtractor x;
    TReportFileHeader h;
    ASSERT_TRUE(x.ReadSearchHeader(f, h));
    const QList<QByteArray> before = TDailyReportExtractor::FilterECopyFile(f, false, false);
    write(dir, headerBytes("1.00.400") + "00000000 zmieniony\r\n", "0001.txt");
    EXPECT_EQ(x.SearchLines(f), before);
    // Let go of, the same name is read again.
    x.ReleaseSearchFile();
    EXPECT_EQ(x.SearchLines(f), TDailyReportExtractor::FilterECopyFile(f, false, false));
}

// The lines the search walks are the lines FilterECopyFile gives whatever
// ends them: files of CR LF, of LF alone, of CR alone, of both kinds mixed
// and of empty lines come to more lines than half their line-end bytes.
TEST(DailyReportExtractor, SearchLinesOfEveryLineEnd)
{
    QTemporaryDir dir;
    const QByteArray lines = QByteArray("00000000 Chleb\xA0   1 x3,50 \xA8" "3,50 A\r\n00000000 \xA4\xBB\r\n")
                             .repeated(40);
    const QByteArray crlf = headerBytes("1.00.400") + lines;
    const QList<QByteArray> texts = {crlf, QByteArray(crlf).replace("\r\n", "\n"), QByteArray(crlf).replace("\r\n", "\r"),
                                     QByteArray(crlf).replace("A\r\n", "A\n"), crlf + QByteArray(100, '\n'),
                                     crlf + QByteArray(100, '\r') + "00000000 x", headerBytes("1.00.400") + "\r\n\r\n"};
    TDailyReportExtractor x;
    for (qsizetype k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE(k);
        const QString f = write(dir, texts.at(k), "0001.txt");
        x.ReleaseSearchFile();
        TReportFileHeader h;
        ASSERT_TRUE(x.ReadSearchHeader(f, h));
        EXPECT_EQ(x.SearchLines(f), TDailyReportExtractor::FilterECopyFile(f, false, false));
        EXPECT_EQ(x.SearchMarks().size(), size_t(x.SearchLines(f).size()));
    }
}

// The line ends and high bytes found in one pass over a text cut it as
// TextFileReader does and give each part the high bytes HighBytes::of finds
// in it: texts of every line end (a CR last, a CR LF across a 64-byte
// boundary), long lines, and parts that begin and end anywhere.
TEST(DailyReportExtractor, TextBitsAsTheLineReaders)
{
    std::mt19937 random(20261214);
    const char alphabet[] = "ab \r\n\r\n\xA4\xA8\xBF\xFF\x80\x7F";
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2), length(0, 300);
    QList<QByteArray> texts = {"", "\r", "\n", "a\r", "a\r\n", "\r\r\n\n", QByteArray(63, 'x') + "\r\n" + QByteArray(70, '\xB0'),
                               QByteArray(64, '\xA0'), QByteArray(130, 'y') + "\r",
                               QByteArray("\r\n").repeated(6000), QByteArray("\n\xB0x").repeated(3000)};
    for (int k = 0; k < 400; ++k) {
        QByteArray t;
        for (int n = length(random); n > 0; --n)
            t += alphabet[pick(random)];
        texts << t;
    }
    for (const QByteArray &t : texts) {
        SCOPED_TRACE(t.toHex().toStdString());
        TextBits bits;
        bits.of(t);
        EXPECT_EQ(bits.endCount, t.count('\r') + t.count('\n'));
        QList<QByteArray> lines;
        bits.splitLines(t, lines);
        EXPECT_EQ(lines, TextFileReader::splitLineViews(t));
        std::uniform_int_distribution<qsizetype> at(0, t.size());
        for (int k = 0; k < 20; ++k) {
            qsizetype from = at(random), to = at(random);
            if (from > to)
                std::swap(from, to);
            const HighBytes got = bits.highBytes(t.constData(), from, to - from);
            const HighBytes want = HighBytes::of(t.mid(from, to - from));
            EXPECT_EQ(got.bits[0], want.bits[0]) << from << " " << to;
            EXPECT_EQ(got.bits[1], want.bits[1]) << from << " " << to;
        }
    }
}
