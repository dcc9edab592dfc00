// The media lists "id.txt" and "idhist.txt" with their MD5 block signatures.
#include "RecordsTestSupport.h"
#include "emulators/ECopyBuilder.h"
#include "foundation/CodePage.h"
#include "records/IDFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using ecopy::MediaListBuilder;

namespace {

// Adds the hour and minute as a time of day to the date, with zero seconds and milliseconds, so
// the results compare exactly with the dates the reader parses.
TDateTime dt(int y, int mo, int d, int h = 0, int mi = 0)
{
    return DateTime::fromQDate(QDate(y, mo, d)) + DateTime::encodeTime(h, mi, 0, 0);
}

// Each medium gets the same totals and PTU amounts, so tests can check any medium against these
// numbers.
MediaListBuilder::Medium medium(int card, int firstReport, int lastReport, const char *version = "1.00.020")
{
    MediaListBuilder::Medium m;
    m.cardNo = card;
    m.version = QString::fromLatin1(version);
    m.firstReportNo = firstReport;
    m.lastReportNo = lastReport;
    // The year depends on the card number: card 2 gives 19 + 2 = 21, so the text is "31-12-2021
    // 21:00", the date checked for the second medium.
    m.lastReportDate = QStringLiteral("31-12-20%1 21:00").arg(19 + card);
    m.totals = {{'A', amt("123456.78")}, {'B', amt("999.01")}};
    m.ptus = {{'A', amt("23085.40")}, {'B', amt("74.00")}};
    m.invoiceTotals = {{'A', amt("1500.00")}};
    m.invoicePtus = {{'A', amt("280.49")}};
    return m;
}

MediaListBuilder history()
{
    MediaListBuilder b;
    // Two signed media with adjoining report ranges: 1 to 300, then 301 to 655.
    b.media = {medium(1, 1, 300), medium(2, 301, 655)};
    return b;
}

// Returns the full path for LoadFromFile. Writing again under the same name replaces the earlier
// file, which the loops below rely on.
QString write(const QTemporaryDir &dir, const QByteArray &bytes, const char *name = "idhist.txt")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The report ranges of the list, open medium included.
QList<std::pair<int, int>> ranges(const TIDFileReader &r)
{
    QList<std::pair<int, int>> out;
    // Count() includes the open medium after the signed ones, so the last pair is the open range.
    for (int i = 0; i < r.Count(); ++i)
        out.append({r.Items(i)->FirstReportNo, r.Items(i)->LastReportNo});
    return out;
}

} // namespace

TEST(MediaList, TwoSignedMediaAndTheOpenOne)
{
    QTemporaryDir dir;
    TIDFileReader r;
    ASSERT_TRUE(r.LoadFromFile(write(dir, history().bytes()), false));
    // The open medium starts one after the last signed report: 655 + 1 = 656.
    EXPECT_EQ(ranges(r), (QList<std::pair<int, int>>{{1, 300}, {301, 655}, {656, 2143}}));
    // ItemsCount counts only the signed media, so it is one less than Count().
    EXPECT_EQ(r.ItemsCount, 2);
    EXPECT_EQ(r.FileName, QStringLiteral("idhist.txt"));
    EXPECT_EQ(r.Content, QStringLiteral("Historia nośników"));
    EXPECT_EQ(r.FileCreateDate, dt(2021, 2, 1, 10, 0));

    const TIDFileRecord *m = r.Items(1);
    EXPECT_EQ(m->CardNo, 2);
    EXPECT_EQ(m->OpenDate, dt(2020, 1, 1, 8, 0));
    EXPECT_EQ(m->LastReportDate, dt(2021, 12, 31, 21, 0));
    EXPECT_EQ(m->FirstReceiptNo, 1);
    EXPECT_EQ(m->LastInvoiceNo, 40);
    EXPECT_EQ(m->Totals['A'], amt("123456.78"));
    EXPECT_EQ(m->PTUs['A'], amt("23085.40"));
    EXPECT_EQ(m->Totals['B'], amt("999.01"));
    EXPECT_EQ(m->Totals['G'], Currency());
    EXPECT_EQ(m->InvoicesTotals['A'], amt("1500.00"));
    EXPECT_EQ(m->InvoicesPTUs['A'], amt("280.49"));
    EXPECT_EQ(m->CloseDate, dt(2020, 12, 31, 22, 0));
    EXPECT_EQ(m->CloseSign, QStringLiteral("Z1A2B3C4D"));
    EXPECT_EQ(m->HeaderSize, 1024);
    EXPECT_EQ(m->ECopyDataHolder, QStringLiteral("Karta SD"));

    const TIDFileRecord *open = r.Items(2);
    // The open medium starts at the last report date of the signed medium before it.
    EXPECT_EQ(open->FirstReportDate, m->LastReportDate);
    EXPECT_EQ(DateTime::toQDate(open->LastReportDate), QDate(9999, 12, 31));
    // Indexes past the end and negative indexes both give nullptr rather than failing.
    EXPECT_EQ(r.Items(3), nullptr);
    EXPECT_EQ(r.Items(-1), nullptr);
}

TEST(MediaList, ListWithoutHeaderReadsOneMedium)
{
    QTemporaryDir dir;
    MediaListBuilder current = history();
    current.withHeader = false;
    TIDFileReader r;
    // Read without a header, the list yields only its first medium, and the open range follows it
    // from 300 + 1 = 301.
    ASSERT_TRUE(r.LoadFromFile(write(dir, current.bytes(), "id.txt"), true));
    EXPECT_EQ(ranges(r), (QList<std::pair<int, int>>{{1, 300}, {301, 2143}}));
}

TEST(MediaList, SignaturesAndLineEnds)
{
    QTemporaryDir dir;
    MediaListBuilder lower = history();
    lower.lowerCaseSigns = true;
    TIDFileReader r1, r2;
    // Hex digits of the signatures are accepted in lower case as well.
    EXPECT_TRUE(r1.LoadFromFile(write(dir, lower.bytes()), false));
    // The digest is taken over CR LF line ends whatever the file uses.
    EXPECT_TRUE(r2.LoadFromFile(write(dir, history().bytes("\n")), false));
    // Both signed media and the open one survive a file that uses bare LF line ends.
    EXPECT_EQ(r2.Count(), 3);
}

TEST(MediaList, OneChangedByteRejectsTheFile)
{
    QTemporaryDir dir;
    const QByteArray good = history().bytes();
    const QList<QByteArray> changes = {
        QByteArrayLiteral("Nr raportu do: 655"), // inside the second medium
        QByteArrayLiteral("Ilo\x9c\xe6 pozycji listy: 2"), // inside the list header
        QByteArrayLiteral("Sprzeda\xbf A: 123 456,78"),
    };
    for (const QByteArray &line : changes) {
        SCOPED_TRACE(line.constData());
        QByteArray bad = good;
        // Takes the last occurrence, so the sales line changed is the one in the second medium.
        const qsizetype at = bad.lastIndexOf(line);
        ASSERT_GE(at, 0);
        // The last byte of the line always changes: '5' becomes '6' and any other byte becomes
        // '5'. So "655" becomes "656", and "123 456,78" ends in "75".
        bad[at + line.size() - 1] = bad.at(at + line.size() - 1) == '5' ? '6' : '5';
        TIDFileReader r;
        EXPECT_FALSE(r.LoadFromFile(write(dir, bad), false));
        // A rejected file leaves a fresh reader with no media at all.
        EXPECT_EQ(r.Count(), 0);
    }
}

TEST(MediaList, CloseSignLineFollowsTheMediumVersion)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *version;
        bool hasSign;
    };
    // Part by part: the first part that differs decides.
    const Case cases[] = {{"1.00.019", false}, {"1.00.020", true}, {"1.01.021", true}, {"0.99.999", false}, {"2.00.000", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        MediaListBuilder b;
        b.media = {medium(1, 1, 10, c.version)};
        TIDFileReader r;
        ASSERT_TRUE(r.LoadFromFile(write(dir, b.bytes()), false));
        EXPECT_EQ(r.Items(0)->CloseSign.isEmpty(), !c.hasSign);
        // The header size stays 1024 whether or not the close sign line is present.
        EXPECT_EQ(r.Items(0)->HeaderSize, 1024);
    }
    MediaListBuilder bad;
    bad.media = {medium(1, 1, 10, "1.00")};
    TIDFileReader r;
    EXPECT_FALSE(r.LoadFromFile(write(dir, bad.bytes()), false)); // not a three-part version
}

TEST(MediaList, HeaderWithoutMediaLeavesTheListAlone)
{
    QTemporaryDir dir;
    TIDFileReader r;
    ASSERT_TRUE(r.LoadFromFile(write(dir, history().bytes()), false));
    MediaListBuilder none;
    // Only the header is written, announcing zero media.
    none.itemsCount = 0;
    EXPECT_FALSE(r.LoadFromFile(write(dir, none.bytes(), "empty.txt"), false));
    // The failed load keeps the list from the first load: three ranges, two of them signed.
    EXPECT_EQ(r.Count(), 3);
    EXPECT_EQ(r.ItemsCount, 2);
}

// A second list appends its media and keeps one open medium at the end; a
// second list that adds nothing leaves the list as it was.
TEST(MediaList, FurtherListsKeepOneOpenMedium)
{
    QTemporaryDir dir;
    TIDFileReader r;
    ASSERT_TRUE(r.LoadFromFile(write(dir, history().bytes()), false));

    MediaListBuilder current;
    current.withHeader = false;
    current.media = {medium(3, 656, 700)};
    // Loaded with true, as a header-less current list.
    ASSERT_TRUE(r.LoadFromFile(write(dir, current.bytes(), "id.txt"), true));
    // The earlier list holds as many media as the header-less list announces (1).
    EXPECT_EQ(ranges(r), (QList<std::pair<int, int>>{{1, 300}, {301, 655}, {656, 2143}}));

    // A list announcing three media adds one (its first) to the two held.
    MediaListBuilder longer = history();
    // Adds a third medium, so the list now announces three.
    longer.media.append(medium(3, 656, 700));
    ASSERT_TRUE(r.LoadFromFile(write(dir, longer.bytes(), "idhist2.txt"), false));
    EXPECT_EQ(ranges(r), (QList<std::pair<int, int>>{{1, 300}, {301, 655}, {1, 300}, {301, 2143}}));
}

TEST(MediaList, FailedLoadKeepsTheMediaOfEarlierLoads)
{
    QTemporaryDir dir;
    MediaListBuilder first;
    first.fileName = QStringLiteral("pierwsza.txt");
    first.media = {medium(1, 1, 300)};
    TIDFileReader r;
    ASSERT_TRUE(r.LoadFromFile(write(dir, first.bytes()), false));
    QByteArray bad = history().bytes();
    // The date line loses the label the reader looks for, so the medium cannot be parsed.
    bad.replace("Data otwarcia:", "Data otwarta:"); // a date line without its label
    EXPECT_FALSE(r.LoadFromFile(write(dir, bad, "bad.txt"), false));
    // A file that does not exist fails in the same way and changes nothing.
    EXPECT_FALSE(r.LoadFromFile(dir.filePath(QStringLiteral("brak.txt")), false));
    // Both failures leave the single medium from the first load, with its open range starting at
    // 301.
    EXPECT_EQ(ranges(r), (QList<std::pair<int, int>>{{1, 300}, {301, 2143}}));
    EXPECT_EQ(r.FileName, QStringLiteral("pierwsza.txt"));
    EXPECT_EQ(r.ItemsCount, 1);
}
