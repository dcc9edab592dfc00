// The description of a stored device folder, device.xml.

#include "foundation/Exceptions.h"
#include "records/DeviceInfo.h"
#include "records/WrongFileFormat.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Writes the bytes to the file, replacing anything already there. A failed open ends only this
// helper, because an ASSERT in a void function returns from that function and the calling test
// goes on.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

// A new description has every flag false, NIP empty and both numbers 0. LineLen is 0 here, while a
// load that finds no LineLen key gives 44.
TEST(DeviceInfo, NewDescriptionIsEmpty)
{
    TDeviceInfo d;
    EXPECT_FALSE(d.IsFiscal || d.IsClosed || d.HasInvoices || d.HasTotals || d.TaxiVersion || d.PharmacyVersion
                 || d.TicketVersion || d.NewCalcTax);
    EXPECT_TRUE(d.NIP.isEmpty());
    EXPECT_EQ(d.LineLen, 0);
    EXPECT_EQ(d.DailyReportVersion, 0);
}

TEST(DeviceInfo, SaveAndLoadRoundTripEveryField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FMData/ABC12345678/device.xml")); // folders are created
    TDeviceInfo d;
    d.IsFiscal = true;
    d.IsClosed = true;
    // Bytes above 0x7F in NIP must come back byte for byte, so the round trip covers text outside
    // ASCII too.
    d.NIP = "525-000-10-09 \xA3\xF3\xBF"; // Łóż
    d.HasInvoices = true;
    // HasTotals and PharmacyVersion stay false, so false values are written and read back as well.
    d.HasTotals = false;
    d.LineLen = 40;
    d.TaxiVersion = true;
    d.PharmacyVersion = false;
    d.TicketVersion = true;
    d.NewCalcTax = true;
    d.DailyReportVersion = 3;
    d.SaveToFile(path);

    TDeviceInfo e;
    // LoadFromFile returns true for a readable file whose numbers are all in range.
    ASSERT_TRUE(e.LoadFromFile(path));
    EXPECT_EQ(e.IsFiscal, true);
    EXPECT_EQ(e.IsClosed, true);
    EXPECT_EQ(e.NIP, d.NIP);
    EXPECT_EQ(e.HasInvoices, true);
    EXPECT_EQ(e.HasTotals, false);
    EXPECT_EQ(e.LineLen, 40);
    EXPECT_EQ(e.TaxiVersion, true);
    EXPECT_EQ(e.PharmacyVersion, false);
    EXPECT_EQ(e.TicketVersion, true);
    EXPECT_EQ(e.NewCalcTax, true);
    EXPECT_EQ(e.DailyReportVersion, 3);

    // All eleven keys are written, in their order, defaults included.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    // The keys are listed in the order SaveToFile must write them.
    const char *keys[] = {"IsFiscal=", "IsClosed=", "NIP=", "HasInvoices=", "HasTotals=", "LineLen=",
                          "TaxiVersion=", "PharmacyVersion=", "TicketVersion=", "NewCalcTax=",
                          "DailyReportVersion="};
    qsizetype at = 0;
    for (const char *k : keys) {
        // indexOf gives -1 for an absent key, which fails the check because at starts at 0. A key
        // found before the key ahead of it fails as well.
        const qsizetype p = xml.indexOf(k);
        ASSERT_GE(p, at) << k;
        at = p;
    }
    // A false value is written out as the text false, not left out.
    EXPECT_TRUE(xml.contains("HasTotals=\"false\""));
    EXPECT_TRUE(xml.contains("<Data "));
}

TEST(DeviceInfo, MissingKeysTakeTheirDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.xml"));
    // Any root element name: only its attributes count.
    writeText(path, "<?xml version=\"1.0\"?><Other NIP=\"123\"/>");
    // These values are set before loading to show that a load resets every field that has no key
    // in the file, rather than keeping it.
    TDeviceInfo d;
    d.IsFiscal = true;
    d.DailyReportVersion = 2;
    ASSERT_TRUE(d.LoadFromFile(path));
    EXPECT_EQ(d.LineLen, 44);
    EXPECT_EQ(d.NIP, QByteArray("123"));
    EXPECT_FALSE(d.IsFiscal);
    EXPECT_EQ(d.DailyReportVersion, 0);

    // Values as the store reads them; one it cannot read gives the default.
    writeText(path, "<Data IsClosed=\"True\" PharmacyVersion=\"1\" LineLen=\"x\" DailyReportVersion=\" 2\"/>");
    // True in mixed case and 1 both read as true. The unreadable x gives LineLen its default of
    // 44. The leading blank in " 2" still reads as 2.
    ASSERT_TRUE(d.LoadFromFile(path));
    EXPECT_TRUE(d.IsClosed);
    EXPECT_TRUE(d.PharmacyVersion);
    EXPECT_EQ(d.LineLen, 44);
    EXPECT_EQ(d.DailyReportVersion, 2);
}

TEST(DeviceInfo, NumbersPastWhatADeviceHasNameTheDamagedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.xml"));
    // Each case pairs an out-of-range attribute with the reason the error must carry. LineLen must
    // lie in 1..1000 and DailyReportVersion in 0..1000, so 2000000000 fails even though it fits in
    // an int.
    const struct
    {
        const char *attributes;
        const char *message;
    } cases[] = {
        {"LineLen=\"2000000000\"", "pole LineLen ma wartość 2000000000 spoza zakresu 1..1000."},
        {"LineLen=\"0\"", "pole LineLen ma wartość 0 spoza zakresu 1..1000."},
        {"LineLen=\"-40\"", "pole LineLen ma wartość -40 spoza zakresu 1..1000."},
        {"DailyReportVersion=\"-1\"", "pole DailyReportVersion ma wartość -1 spoza zakresu 0..1000."},
    };
    for (const auto &c : cases) {
        // NIP="9" is valid, yet NIP is still empty after the throw: a range error means no field
        // is taken from the file.
        writeText(path, QByteArray("<Data NIP=\"9\" ") + c.attributes + "/>");
        TDeviceInfo d;
        d.LineLen = 48;
        try {
            d.LoadFromFile(path);
            // Reached only if LoadFromFile returned instead of throwing EWrongFileFormat.
            FAIL() << c.attributes;
        } catch (const EWrongFileFormat &e) {
            // The message names the full path, then the field, its value and the allowed range.
            EXPECT_EQ(e.message(), QStringLiteral("Plik %1 jest uszkodzony: %2").arg(path, QString::fromUtf8(c.message)));
        }
        EXPECT_EQ(d.LineLen, 48); // nothing taken from a damaged file
        EXPECT_TRUE(d.NIP.isEmpty());
    }
}

TEST(DeviceInfo, UnreadableFileLeavesTheDescription)
{
    QTemporaryDir dir;
    TDeviceInfo d;
    d.LineLen = 48;
    d.NIP = "1";
    // A missing file and XML cut off mid-tag both make LoadFromFile return false instead of
    // throwing, unlike the range errors. Both leave LineLen and NIP as they were.
    EXPECT_FALSE(d.LoadFromFile(dir.filePath(QStringLiteral("missing.xml"))));
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    writeText(broken, "<Data LineLen=\"40\"");
    EXPECT_FALSE(d.LoadFromFile(broken));
    EXPECT_EQ(d.LineLen, 48);
    EXPECT_EQ(d.NIP, QByteArray("1"));
}

TEST(DeviceInfo, FailedSaveIsReportedWithTheFileName)
{
    QTemporaryDir dir;
    // A plain file where the folder should be: the description cannot be written.
    writeText(dir.filePath(QStringLiteral("blocked")), "x");
    const QString path = dir.filePath(QStringLiteral("blocked/device.xml"));
    try {
        // SaveToFile cannot create the folder because a plain file already has that name, so it
        // throws EFileError with the full path in its message.
        TDeviceInfo().SaveToFile(path);
        FAIL() << "no error";
    } catch (const EFileError &e) {
        EXPECT_TRUE(e.message().contains(path));
    }
}
