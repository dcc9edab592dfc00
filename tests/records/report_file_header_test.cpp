// The read-out file header at the top of electronic-copy files.
#include "RecordsTestSupport.h"
#include "emulators/ECopyBuilder.h"
#include "emulators/ECopyServer.h"
#include "foundation/CodePage.h"
#include "records/ReportFileHeader.h"
#include "support/HeadlessUi.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TDateTime dt(int y, int mo, int d, int h = 0, int mi = 0)
{
    return DateTime::fromQDate(QDate(y, mo, d)) + DateTime::encodeTime(h, mi, 0, 0);
}

QString write(const QTemporaryDir &dir, const QByteArray &bytes, const char *name = "0057.txt")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Header lines with one line replaced (or, with an empty replacement, the
// file cut before that line).
QByteArray headerWith(int line, const QString &replacement, const QByteArray &eol = "\r\n")
{
    ecopy::ECopyBuilder b(ecopy::ECopyBuilder::Header{});
    QByteArray out;
    for (int i = 0; i < b.lineCount(); ++i) {
        if (i == line) {
            if (replacement.isEmpty())
                break;
            out += toCp1250(replacement) + eol;
        } else {
            out += b.lines().at(i) + eol;
        }
    }
    return out;
}

// A header full of values no file has, to see that a failed read leaves it alone.
TReportFileHeader sentinel()
{
    TReportFileHeader h;
    h.ReportNo = -7;
    h.FileName = QStringLiteral("poprzedni");
    h.ECopyVersion = QStringLiteral("9.9.9");
    h.LastInvoiceNo = 4242;
    h.FileCreateDate = 1234.5;
    return h;
}

} // namespace

TEST(ReportFileHeader, ReadsEveryLabelledValue)
{
    QTemporaryDir dir;
    ecopy::ECopyBuilder::Header hdr;
    hdr.fileName = QStringLiteral("0057.txt");
    hdr.reportNo = QStringLiteral("57");
    hdr.firstPrintout = QStringLiteral("1201");
    hdr.lastPrintout = QStringLiteral("1320");
    hdr.firstInvoice = QStringLiteral("3");
    hdr.lastInvoice = QStringLiteral("5");
    hdr.firstInvoiceDate = QStringLiteral("05-11-2020 10:12");
    hdr.ecopyHolder = QStringLiteral("Nośnik wewnętrzny");
    const QString path = write(dir, ecopy::ECopyBuilder(hdr).bytes());

    HeadlessUi ui;
    TReportFileHeader h;
    ASSERT_TRUE(ReadHeaderFromFile(path, h, false));
    EXPECT_EQ(h.FileName, QStringLiteral("0057.txt"));
    EXPECT_EQ(h.FileType, QStringLiteral("Raport dobowy"));
    EXPECT_EQ(h.Version, QStringLiteral("1.00.000"));
    EXPECT_EQ(h.DeviceType, QStringLiteral("Drukarka fiskalna"));
    EXPECT_EQ(h.LineLen, 40);
    EXPECT_EQ(h.Device, QStringLiteral("VX-1"));
    EXPECT_EQ(h.UniqueNo, QStringLiteral("ABC12345678"));
    EXPECT_EQ(h.ECopyVersion, QStringLiteral("1.00.400"));
    EXPECT_EQ(h.ECopyDataHolder, QStringLiteral("Nośnik wewnętrzny"));
    EXPECT_EQ(h.FileCreateDate, dt(2020, 10, 27, 13, 45));
    EXPECT_EQ(h.ReportNo, 57);
    EXPECT_EQ(h.ReportDate, dt(2020, 10, 27, 21, 0));
    EXPECT_EQ(h.FirstPrintout, 1201);
    EXPECT_EQ(h.LastPrintout, 1320);
    EXPECT_EQ(h.FirstInvoiceDate, dt(2020, 11, 5, 10, 12));
    EXPECT_EQ(h.LastInvoiceDate, 0.0); // "00-00-0000 00:00"
    EXPECT_EQ(h.FirstInvoiceNo, 3);
    EXPECT_EQ(h.LastInvoiceNo, 5);
    EXPECT_EQ(h.FileHeaderSize, 2048);
    EXPECT_EQ(h.DataSize, 10000);
    EXPECT_EQ(h.TotalDataSize, 12000);
    EXPECT_EQ(h.TableOfContentsPos, 12048);
    EXPECT_EQ(h.SignNP, QStringLiteral("7D3B1E0C55AA0F42"));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(ReportFileHeader, LayoutVariantsThatRead)
{
    QTemporaryDir dir;
    ecopy::ECopyBuilder::Header noTotal;
    noTotal.totalDataSize.clear();
    TReportFileHeader h;
    ASSERT_TRUE(ReadHeaderFromFile(write(dir, ecopy::ECopyBuilder(noTotal).bytes()), h, true));
    EXPECT_EQ(h.TotalDataSize, h.DataSize);
    EXPECT_EQ(h.TableOfContentsPos, 12048);

    // LF line ends; a value holding ':' of its own; a label after other text.
    ASSERT_TRUE(ReadHeaderFromFile(write(dir, headerWith(0, QStringLiteral("Plik: C:\\x.txt"), "\n")), h, true));
    EXPECT_EQ(h.FileName, QStringLiteral("C:\\x.txt"));
    ASSERT_TRUE(ReadHeaderFromFile(write(dir, headerWith(6, QStringLiteral("  >> Nr unikatowy:   XYZ 1  "))), h, true));
    EXPECT_EQ(h.UniqueNo, QStringLiteral("XYZ 1"));

    // A value padded with blanks and control bytes of every length (the
    // padding is taken off sixteen bytes at a time), or nothing but padding.
    for (int pad : {0, 1, 15, 16, 17, 31, 32, 33, 60}) {
        for (const QString &value : {QStringLiteral("A B"), QStringLiteral("Zażółć 12345678901234567890"), QString()}) {
            QString line = QStringLiteral("Nr unikatowy: ") + value + QStringLiteral("\t");
            for (int k = 0; k < pad; ++k)
                line += k % 5 == 3 ? QChar(0x1F) : QChar(u' ');
            ASSERT_TRUE(ReadHeaderFromFile(write(dir, headerWith(6, line)), h, true)) << pad;
            EXPECT_EQ(h.UniqueNo, value) << pad;
        }
    }
}

TEST(ReportFileHeader, FailureLeavesTheHeaderAsItWas)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    const QList<Case> cases = {
        {"number that is no number", headerWith(10, QStringLiteral("Nr raportu: abc")),
         "jest uszkodzony: „abc” w wierszu „Nr raportu:” nie jest liczbą."},
        {"empty number", headerWith(14, QStringLiteral("Nr wydruku od:")),
         "jest uszkodzony: „” w wierszu „Nr wydruku od:” nie jest liczbą."},
        {"line width past any printer", headerWith(4, QStringLiteral("Rozmiar linii: 2000000000")),
         "jest uszkodzony: rozmiar linii 2000000000 jest spoza zakresu 0..1000."},
        {"file cut short", headerWith(20, QString()), "jest uszkodzony: niepoprawny format pliku."},
        {"labels out of order", headerWith(1, QStringLiteral("Wersja pliku: 1.00.000")),
         "jest uszkodzony: niepoprawny format pliku."},
        {"label in the wrong case", headerWith(3, QStringLiteral("Typ Urządzenia: x")),
         "jest uszkodzony: niepoprawny format pliku."},
        {"empty file", QByteArray(), "jest uszkodzony: niepoprawny format pliku."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(dir, c.bytes);
        TReportFileHeader h = sentinel();
        {
            HeadlessUi ui;
            ui.expectBox(QString::fromUtf8(c.message));
            EXPECT_FALSE(ReadHeaderFromFile(path, h, false));
            EXPECT_TRUE(ui.pendingExpectations().isEmpty());
            ASSERT_EQ(ui.boxes().size(), 1);
            EXPECT_TRUE(ui.boxes().last().text.startsWith(QStringLiteral("Plik ") + path)) << ui.boxes().last().text.toStdString();
        }
        EXPECT_EQ(h, sentinel());
        HeadlessUi silent;
        EXPECT_FALSE(ReadHeaderFromFile(path, h, true));
        EXPECT_TRUE(silent.boxes().isEmpty());
        EXPECT_EQ(h, sentinel());
    }
    HeadlessUi ui;
    TReportFileHeader h = sentinel();
    EXPECT_FALSE(ReadHeaderFromFile(dir.filePath(QStringLiteral("brak.txt")), h, true));
    EXPECT_EQ(h, sentinel());
}

// A file cut inside its header (the device ended it early) is told from one
// whose header is wrong before its end, and from one that is no read-out file.
TEST(ReportFileHeader, EndsInsideHeaderOnlyForAHeaderCutAtTheFilesEnd)
{
    QTemporaryDir dir;
    const QByteArray whole = headerWith(-1, QString()) + "00000000 Paragon fiskalny\r\n";
    const qsizetype third = whole.indexOf("\r\n", whole.indexOf("\r\n") + 2) + 2; // two lines whole
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool cut;
    } cases[] = {
        {"the whole header and data", whole, false},
        {"cut before a line", headerWith(20, QString()), true},
        {"cut after the first line", headerWith(1, QString()), true},
        {"cut inside a label", whole.left(third + 5), true},
        {"a label wrong before the end", headerWith(1, QStringLiteral("Wersja pliku: 1.00.000")), false},
        {"no read-out file", QByteArray("Paragon nr 4\r\nSuma PLN 12,50\r\n"), false},
        {"a first line cut short", QByteArray("Pli"), false},
        {"empty", QByteArray(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EndsInsideHeader(write(dir, c.bytes)), c.cut);
    }
    EXPECT_FALSE(EndsInsideHeader(dir.filePath(QStringLiteral("brak.txt"))));
}

// What follows a report file's printout data: nothing, the device's one
// signature line ("Podpis: " and 32 hex digits; its line end may be missing),
// padding (00h, FFh; empty lines after the signature), or more than that. A file whose line of signature ends
// before the signature's text is whole was cut; one that holds more than one
// signature line and padding past its data is longer than its header
// announces (answers of the printer taken twice or from another file). Each
// tail after a file whose header announces its true sizes.
TEST(ReportFileHeader, WhatFollowsThePrintoutDataTellsAWholeFileFromACutOrALongerOne)
{
    ecopy::ECopyBuilder::Header hdr;
    hdr.padTo = 0;
    ecopy::ECopyBuilder b(hdr);
    b.addLine(QStringLiteral("        RAPORT DOBOWY nr 0057"));
    b.addLine(QStringLiteral("Sprzedaż opodatkowana A          0,00"));
    const QByteArray signedFile = ECopyServer::signedFile(b);
    const qsizetype signAt = signedFile.lastIndexOf("Podpis: ");
    ASSERT_GT(signAt, 0);
    const QByteArray body = signedFile.left(signAt); // the header and the data, as the header announces them
    const QByteArray sign = signedFile.mid(signAt, 40);
    ASSERT_TRUE(signedFile.endsWith(QByteArray(sign + "\r\n")));
    const QByteArray nuls(300, '\0'), erased(64, '\xff');
    const QByteArray packet = signedFile.mid(signAt / 2, 120); // another answer's bytes
    using T = TDataTail;
    const struct
    {
        const char *name;
        QByteArray tail;
        T kind;
    } cases[] = {
        {"nothing after the data", "", T::Nothing},
        {"the signature line as the device writes it", sign + "\r\n", T::Signature},
        {"the signature without its line end", sign, T::Signature},
        {"the signature ended by CR alone", sign + "\r", T::Signature},
        {"the signature ended by LF alone", sign + "\n", T::Signature},
        {"lower-case hex digits, blanks after them", sign.toLower().replace("podpis", "Podpis") + "  ", T::Signature},
        {"padding with zeros", nuls, T::Padding},
        {"padding of erased memory", erased, T::Padding},
        {"the signature, then padding", sign + "\r\n" + nuls, T::Signature},
        {"the signature without its line end, then padding", sign + erased, T::Signature},
        {"cut inside the label", "Pod", T::CutSignature},
        {"cut after the label", "Podpis: ", T::CutSignature},
        {"cut inside the digits", sign.left(30), T::CutSignature},
        {"one digit short", sign.chopped(1), T::CutSignature},
        {"cut inside the digits, then padding", sign.left(30) + nuls, T::CutSignature},
        {"a packet more after the signature", sign + "\r\n" + packet, T::TooLong},
        {"the signature twice", sign + "\r\n" + sign + "\r\n", T::TooLong},
        {"an empty line after the signature", sign + "\r\n\r\n", T::Signature},
        {"padding between the signature and its line end", sign + nuls + "\r\n", T::Signature},
        {"a packet in place of the signature", packet, T::TooLong},
        {"the file once more", signedFile, T::TooLong},
        {"a line longer than a signature line", QByteArray(SignatureLineMax + 1, 'A') + "\r\n", T::TooLong},
        {"padding, then more", nuls + "Podpis", T::TooLong},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataTailKind(c.tail), c.kind);
        const QString path = write(dir, body + c.tail);
        TReportFileHeader h;
        ASSERT_TRUE(ReadHeaderFromFile(path, h, true));
        ASSERT_EQ(AnnouncedFileSize(h), body.size());
        EXPECT_EQ(DataTailOf(path, h), c.kind);
        EXPECT_EQ(EndsInsideSignature(path, h), c.kind == T::CutSignature);
        EXPECT_EQ(GoesOnPastItsSignature(path, h), c.kind == T::TooLong);
        EXPECT_FALSE(EndsBeforeItsData(path, h));
        // One opening of the file says the same.
        TReportFileHeader once;
        const ReportFileEnd end = ReadReportFile(path, once);
        EXPECT_EQ(end.endsInsideSignature, c.kind == T::CutSignature);
        EXPECT_EQ(end.goesOnPastItsSignature, c.kind == T::TooLong);
    }
    // A file cut before its data's end is the other check's; and a header
    // that says nothing of its sizes tells nothing.
    const QString cut = write(dir, body.chopped(10));
    TReportFileHeader h;
    ASSERT_TRUE(ReadHeaderFromFile(cut, h, true));
    EXPECT_TRUE(EndsBeforeItsData(cut, h));
    EXPECT_EQ(DataTailOf(cut, h), T::Nothing);
    h.PrintoutDataPos = 0;
    EXPECT_EQ(DataTailOf(write(dir, body + packet), h), T::Nothing);
}

// One opening of a stored file says what the four checks say, each of which
// opens it again: its header, a cut inside the header, before the data the
// header announces, inside the signature after them, or none.
TEST(ReportFileHeader, ReadReportFileSaysWhatTheFourChecksSay)
{
    QTemporaryDir dir;
    ecopy::ECopyBuilder::Header h;
    h.padTo = 0;
    ecopy::ECopyBuilder b(h);
    b.addLine(QStringLiteral("        RAPORT DOBOWY nr 0057"));
    b.addLine(QStringLiteral("Sprzedaż opodatkowana A          0,00"));
    const QByteArray whole = ECopyServer::signedFile(b);
    TReportFileHeader announced;
    ASSERT_TRUE(ReadHeaderFromFile(write(dir, whole), announced, true));
    const qsizetype dataEnd = qsizetype(AnnouncedFileSize(announced));
    ASSERT_GT(whole.size(), dataEnd + 10);
    // A header read to its end whose line width is out of bounds.
    ecopy::ECopyBuilder::Header wide = h;
    wide.lineLen = 99999;
    const QByteArray wideHeader = ECopyServer::signedFile(ecopy::ECopyBuilder(wide));
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool header, insideHeader, beforeData, insideSignature;
    } cases[] = {
        {"whole", whole, true, false, false, false},
        {"ending with its data, no signature", whole.left(dataEnd), true, false, false, false},
        {"cut inside the signature", whole.left(dataEnd + 10), true, false, false, true},
        {"longer than its header announces", whole + whole.mid(dataEnd), true, false, false, false},
        {"cut before its data ends", whole.left(dataEnd - 3), true, false, true, false},
        {"cut inside the header", whole.left(whole.indexOf("Offset")), false, true, false, false},
        {"no read-out file", QByteArray("Paragon nr 4\r\nSuma PLN 12,50\r\n"), false, false, false, false},
        {"empty", QByteArray(), false, false, false, false},
        {"a line width out of bounds", wideHeader, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(dir, c.bytes);
        TReportFileHeader read = sentinel(), apart = sentinel();
        const ReportFileEnd end = ReadReportFile(path, read);
        EXPECT_EQ(end.size, c.bytes.size());
        EXPECT_EQ(end.headerRead, c.header);
        EXPECT_EQ(end.endsInsideHeader, c.insideHeader);
        EXPECT_EQ(end.endsBeforeItsData, c.beforeData);
        EXPECT_EQ(end.endsInsideSignature, c.insideSignature);
        // The same as the checks apart.
        EXPECT_EQ(end.headerRead, ReadHeaderFromFile(path, apart, true));
        EXPECT_EQ(read, apart);
        EXPECT_EQ(end.endsInsideHeader, EndsInsideHeader(path));
        if (end.headerRead) {
            EXPECT_EQ(end.endsBeforeItsData, EndsBeforeItsData(path, read));
            EXPECT_EQ(end.endsInsideSignature, EndsInsideSignature(path, read));
            EXPECT_EQ(end.goesOnPastItsSignature, GoesOnPastItsSignature(path, read));
        }
    }
    TReportFileHeader none = sentinel();
    const ReportFileEnd missing = ReadReportFile(dir.filePath(QStringLiteral("brak.txt")), none);
    EXPECT_EQ(missing.size, -1);
    EXPECT_FALSE(missing.headerRead || missing.endsInsideHeader);
    EXPECT_EQ(none, sentinel());
}
