// Port names, device paths, the list of present ports (on a sysfs tree of our
// own) and the transmission monitor hook.
#include "foundation/serial/PortList.h"
#include "platform/SerialDevicePaths.h"
#include "tests/emulators/MonitorRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A /sys/class lookalike: tty devices with or without a driver, a USB
// adapter that names its product, and one printer port.
class SysTree
{
public:
    // Each port needs a class/tty/<name>/device link into the devices tree and a driver link from
    // that device into drivers. Entries missing either link stand for ports the list must skip.
    SysTree()
    {
        mkdir(QStringLiteral("drivers/serial8250"));
        mkdir(QStringLiteral("drivers/ftdi_sio"));
        mkdir(QStringLiteral("drivers/cdc_acm"));
        tty(QStringLiteral("ttyS0"), QStringLiteral("devices/platform/serial8250/ttyS0"), QStringLiteral("serial8250"));
        // ttyS3 is listed as COM4, the device number plus one.
        tty(QStringLiteral("ttyS3"), QStringLiteral("devices/pnp0/00:04/ttyS3"), QStringLiteral("serial8250"));
        tty(QStringLiteral("ttyUSB0"), QStringLiteral("devices/usb1/1-1/1-1:1.0/ttyUSB0"), QStringLiteral("ftdi_sio"));
        // The product text sits two folders above the ttyUSB0 device folder, and its trailing
        // newline must not reach the listing.
        write(QStringLiteral("devices/usb1/1-1/product"), "FT232R USB UART\n");
        // ttyACM0 has no product file, so its driver name becomes the description.
        tty(QStringLiteral("ttyACM0"), QStringLiteral("devices/usb1/1-2/1-2:1.0"), QStringLiteral("cdc_acm"));
        mkdir(QStringLiteral("class/tty/tty1"));      // a console: no device
        mkdir(QStringLiteral("class/tty/ttyS1"));     // no driver behind it
        mkdir(QStringLiteral("class/lp/lp0"));
    }
    QString classRoot() const { return m_dir.filePath(QStringLiteral("class")); }

private:
    void mkdir(const QString &rel) { QDir(m_dir.path()).mkpath(rel); }
    void write(const QString &rel, const QByteArray &text)
    {
        QFile f(m_dir.filePath(rel));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    void tty(const QString &name, const QString &deviceDir, const QString &driver)
    {
        mkdir(deviceDir);
        mkdir(QStringLiteral("class/tty/") + name);
        // QFile::link makes symlinks with absolute targets inside the temporary folder.
        QFile::link(m_dir.filePath(deviceDir), m_dir.filePath(QStringLiteral("class/tty/%1/device").arg(name)));
        QFile::link(m_dir.filePath(QStringLiteral("drivers/") + driver), m_dir.filePath(deviceDir + QStringLiteral("/driver")));
    }
    QTemporaryDir m_dir;
};

} // namespace

// COMn maps to ttyS(n-1) and LPTn to lp(n-1), ignoring letter case. Paths under /dev pass
// unchanged unless they contain "..", an empty component or nothing after "/dev/". COM0 and
// unknown names give an empty path.
TEST(PortList, PortNamesMapToDevices)
{
    const struct
    {
        const char *name, *path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},   {"COM12", "/dev/ttyS11"}, {"com3", "/dev/ttyS2"},    {"LPT2", "/dev/lp1"},
        {"/dev/pts/7", "/dev/pts/7"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COM0", ""}, {"BRAK", ""},
        {"/dev/../etc/passwd", ""},   {"/dev/", ""},   {"/dev//ttyS0", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(devicePathForPort(QString::fromLatin1(c.name)), QString::fromLatin1(c.path)) << c.name;
}

TEST(PortList, ListsThePortsThatHaveADriver)
{
    SysTree sys;
    QStringList r{QStringLiteral("Brak")};
    // EnumPorts appends after the existing entries. Numbered COM ports come first, then
    // device-path entries, here in path order.
    EnumPorts(QStringLiteral("COM"), r, sys.classRoot());
    EXPECT_EQ(r, (QStringList{QStringLiteral("Brak"), QStringLiteral("COM1 - Port szeregowy (COM1)"),
                              QStringLiteral("COM4 - Port szeregowy (COM4)"),
                              QStringLiteral("/dev/ttyACM0 - cdc_acm (/dev/ttyACM0)"),
                              QStringLiteral("/dev/ttyUSB0 - FT232R USB UART (/dev/ttyUSB0)")}));
    QStringList lpt;
    EnumPorts(QStringLiteral("LPT"), lpt, sys.classRoot());
    EXPECT_EQ(lpt, QStringList{QStringLiteral("LPT1 - Port drukarki (LPT1)")});
    QStringList lower;
    // Unlike devicePathForPort, the prefix here is matched with its letter case.
    EnumPorts(QStringLiteral("com"), lower, sys.classRoot()); // letter case counts
    EXPECT_TRUE(lower.isEmpty());

    QTemporaryDir empty;
    QStringList kept{QStringLiteral("x")};
    // A root with no tty tree adds nothing and leaves the list as it was.
    EnumPorts(QStringLiteral("COM"), kept, empty.path());
    EXPECT_EQ(kept, QStringList{QStringLiteral("x")});
}

TEST(PortList, EntriesGiveBackTheirPortName)
{
    // The port name is the text before " - ", whether it is a COM name or a device path.
    EXPECT_EQ(ExtractPortName(QStringLiteral("COM3 - USB Serial Port (COM3)")), QStringLiteral("COM3"));
    EXPECT_EQ(ExtractPortName(QStringLiteral("/dev/ttyUSB0 - FT232R USB UART (/dev/ttyUSB0)")),
              QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ExtractPortName(HubListEntry), QStringLiteral("VUXCommHub"));
    EXPECT_EQ(ExtractPortName(QString()), QString());
    EXPECT_EQ(HubPortNames(), (QStringList{QStringLiteral("VUXCOMMHUB Borsal"), QStringLiteral("VUXCOMMHUB Mirel")}));
}

// transmissionMonitor() returns a silent default whose openMonitor still reports success. A
// MonitorRecorder takes its place while it lives, and the default comes back once the recorder is
// destroyed.
TEST(TransmissionMonitor, SilentUntilARecorderIsAttached)
{
    TransmissionMonitor &silent = transmissionMonitor();
    EXPECT_TRUE(silent.openMonitor("Mirel98"));
    {
        MonitorRecorder recorder;
        EXPECT_EQ(&transmissionMonitor(), &recorder);
        // Data logged through the global accessor reaches the recorder as one block, tagged with
        // its direction.
        transmissionMonitor().logData("\x05", TransmissionMonitor::Sent);
        ASSERT_EQ(recorder.blocks.size(), 1);
        EXPECT_EQ(recorder.blocks[0].direction, TransmissionMonitor::Sent);
    }
    EXPECT_EQ(&transmissionMonitor(), &silent);
}
