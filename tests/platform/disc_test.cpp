// The disc layers end to end without windows: device folders made into an
// image by libisofs, written by libburn to its "stdio:" pseudo-drive (a
// file), and the file read back by xorriso, an ISO reader of its own.
#include "platform/DiscBurner.h"
#include "platform/DiscImage.h"
#include "support/DiscFixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every test gets a fresh temporary folder holding two device trees under CDData. Images are
// written through libburn's "stdio:" address to archiwum.iso, so no physical drive is touched.
class DiscWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without xorriso the test stops here, before any disc work.
        ASSERT_TRUE(haveXorriso()) << "xorriso is needed (tools/deps.sh installs it)";
        ASSERT_TRUE(dir.isValid());
        first = sampleDeviceFiles(1);
        second = sampleDeviceFiles(2);
        // The two folders have names of different lengths, and each is filled with its own sample
        // tree.
        ASSERT_TRUE(writeFileTree(data(QStringLiteral("ABC12345678")), first));
        ASSERT_TRUE(writeFileTree(data(QStringLiteral("XYZ1234567890")), second));
    }
    QString data(const QString &name) const { return dir.path() + QStringLiteral("/CDData/") + name; }
    QString iso() const { return dir.path() + QStringLiteral("/archiwum.iso"); }
    QString address() const { return QStringLiteral("stdio:") + iso(); }


    QTemporaryDir dir;
    // The trees as written, later compared with what the image holds.
    FileTree first, second;
};

TEST_F(DiscWrite, OneDeviceFolderLandsUnderItsOwnNameWithEveryByte)
{
    DiscImage image;
    image.addFolderAs(data(QStringLiteral("ABC12345678")), QStringLiteral("ABC12345678"));
    // The size is known before writing; the drive must report exactly this many bytes written.
    const qint64 size = image.size();
    ASSERT_GT(size, 0);

    DiscDrive drive(address());
    EXPECT_TRUE(drive.isPseudoDrive());
    // A stdio address whose file does not exist yet counts as a blank medium.
    EXPECT_EQ(drive.medium(), DiscDrive::Medium::Blank);
    QList<DiscWriteProgress> seen;
    const DiscWriteResult written = drive.write(image, [&](const DiscWriteProgress &p) { seen.append(p); });
    EXPECT_EQ(written.bytes, size);
    ASSERT_FALSE(seen.isEmpty());
    // The last progress report must show every sector written and no time left.
    EXPECT_EQ(seen.last().sectorsWritten, seen.last().sectorsTotal);
    EXPECT_EQ(seen.last().remainingMs, 0);

    // What the drive was given is what lies on the "medium".
    ASSERT_TRUE(drive.canReadBack());
    const DiscWriteResult read = drive.readBack(written.bytes);
    EXPECT_EQ(read.md5, written.md5);
    QFile f(iso());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file may be longer than the bytes written, so only its first written.bytes are hashed.
    ASSERT_GE(bytes.size(), written.bytes);
    EXPECT_EQ(QCryptographicHash::hash(bytes.left(written.bytes), QCryptographicHash::Md5), written.md5);

    // Every folder and file must appear under the folder's own name, at the root of the image.
    EXPECT_EQ(isoPaths(iso()), QStringList({QStringLiteral("/ABC12345678"), QStringLiteral("/ABC12345678/0001"),
                                            QStringLiteral("/ABC12345678/0001/0001.txt"),
                                            QStringLiteral("/ABC12345678/0001/0057.txt"),
                                            QStringLiteral("/ABC12345678/0001/0058.bz"),
                                            QStringLiteral("/ABC12345678/cache.txt"), QStringLiteral("/ABC12345678/id.txt"),
                                            QStringLiteral("/ABC12345678/idhist.txt")}));
    // underFolder prefixes each path with the folder name, so the contents are compared byte for
    // byte.
    EXPECT_EQ(isoFiles(iso()), underFolder(QStringLiteral("ABC12345678"), first));
}

TEST_F(DiscWrite, EveryDeviceFolderAtTheRoot)
{
    DiscImage image;
    image.addFolderAs(data(QStringLiteral("ABC12345678")), QStringLiteral("ABC12345678"));
    image.addFolderAs(data(QStringLiteral("XYZ1234567890")), QStringLiteral("XYZ1234567890"));
    {
        // The drive goes out of scope before the image file is read.
        DiscDrive drive(address());
        drive.write(image);
    }
    FileTree expected = underFolder(QStringLiteral("ABC12345678"), first);
    // The two trees are merged, since both folders sit side by side at the root.
    expected.insert(underFolder(QStringLiteral("XYZ1234567890"), second));
    EXPECT_EQ(isoFiles(iso()), expected);
}

TEST_F(DiscWrite, AnImageTooBigForTheMediumIsRefusedBeforeWriting)
{
    DiscImage image;
    image.addFolderAs(data(QStringLiteral("ABC12345678")), QStringLiteral("ABC12345678"));
    const qint64 size = image.size();
    DiscDrive drive(address());
    // The capacity is one 2048-byte sector short of the image.
    drive.limitCapacity(size - 2048);
    try {
        drive.write(image);
        FAIL() << "an image larger than the medium was written";
    } catch (const DiscError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nie mieszczą się na nośniku"))) << e.what();
    }
    // The refusal comes before writing, so no image file is ever created.
    EXPECT_FALSE(QFile::exists(iso()));
}

TEST(DiscDriveList, PseudoDrivesComeFromTheEnvironmentOnly)
{
    QTemporaryDir dir;
    const QString a = QStringLiteral("stdio:") + dir.path() + QStringLiteral("/a.iso");
    // A relative path, another kind of address and a missing folder are not offered.
    const QString list = a + QStringLiteral(";stdio:rel.iso; /dev/sr9 ;stdio:") + dir.path() + QStringLiteral("/no/such/b.iso");
    qputenv(DiscDrive::ExtraDrivesVariable, list.toLocal8Bit());
    const QList<DiscDriveInfo> drives = DiscDrive::scan();
    // The variable is unset right after scanning so later tests see no extra drives.
    qunsetenv(DiscDrive::ExtraDrivesVariable);
    QStringList pseudo;
    // Only stdio addresses are compared, because the scan may also list real drives.
    for (const DiscDriveInfo &d : drives)
        if (d.address.startsWith(QLatin1String("stdio:")))
            pseudo.append(d.address);
    EXPECT_EQ(pseudo, QStringList{a});
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/a.iso"))) << "listing a drive wrote to it";
}

TEST(DiscDriveList, AnAddressThatIsNoDriveIsAnError)
{
    // Constructing a drive on a path that is no drive throws at once.
    EXPECT_THROW(DiscDrive(QStringLiteral("/nonexistent/sr7")), DiscError);
}

} // namespace
