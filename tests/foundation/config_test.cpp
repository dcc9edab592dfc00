// The XML store, the settings file and the program's folders.
#include "foundation/Config.h"
#include "foundation/Paths.h"
#include "foundation/XML.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray configXml(const QByteArray &attributes)
{
    return "<?xml version=\"1.0\"?>\n<Config " + attributes + "/>\n";
}

// Attribute names of the root element in file order, joined by blanks.
std::string attributeOrder(const QByteArray &xml)
{
    QStringList names;
    static const QRegularExpression re(QStringLiteral("\\s([A-Za-z0-9]+)=\""));
    auto it = re.globalMatch(QString::fromUtf8(xml.mid(xml.indexOf("?>") + 2))); // past the declaration
    while (it.hasNext())
        names << it.next().captured(1);
    return names.join(QLatin1Char(' ')).toStdString();
}

// Text in 16-bit characters, after its byte-order mark or with none.
QByteArray utf16(const QString &aText, QStringConverter::Encoding aOrder, bool aMark)
{
    QStringEncoder e(aOrder, aMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return e.encode(aText);
}

// While it lives, this thread meets file rights as any user does, also where
// the tests run as root: the capabilities that pass over them are dropped
// from its effective set, and taken back at the end.
class FileRightsHold
{
public:
    FileRightsHold()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct without[2];
        std::memcpy(without, m_saved, sizeof without);
        without[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = syscall(SYS_capset, &header, without) == 0;
    }
    ~FileRightsHold()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (m_dropped)
            syscall(SYS_capset, &header, m_saved);
    }
    FileRightsHold(const FileRightsHold &) = delete;
    FileRightsHold &operator=(const FileRightsHold &) = delete;

private:
    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
};

const std::string kKeysInOrder =
    "PortName PortSpeed ChannelID ChannelName ImportType ImportRangeType LastDir AutoDownload "
    "AutoDownloadInteval DownloadAfterEnabled DownloadAfterTime BigPackets CloseAfterDownload DeviceType "
    "Directory SaveDirectory PortTypeID TCPHost TCPPort LogEnabled LogFolder Timeout CloseIfNoData R58";

} // namespace

TEST(XmlStore, PutGetLoadSave)
{
    QTemporaryDir tmp;
    TXML x(QStringLiteral("Data"));
    x.Put(QStringLiteral("B"), true);
    x.Put(QStringLiteral("A"), 42);
    x.Put(QStringLiteral("D"), 0.1);
    x.Put(QStringLiteral("T"), QStringLiteral("zażółć \"<&>\"\tx\ny"));
    x.Put(QStringLiteral("A"), -7); // replaced in place, order kept
    x.Put(QStringLiteral("Ctl"), QStringLiteral("a\x01" "b\x1b" "c"));
    x.Put(QStringLiteral("Bytes"), QByteArray("\xb3\xF3" "d\xBF"));
    EXPECT_EQ(x.Get(QStringLiteral("missing"), 5), QVariant(5));

    const QString file = tmp.path() + QStringLiteral("/a/b/c/data.xml");
    ASSERT_TRUE(x.SaveToFile(file)); // missing folders created
    const QByteArray text = readAll(file);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text.constData();
    EXPECT_EQ(attributeOrder(text), "B A D T Ctl Bytes");

    TXML y(QStringLiteral("Other"));
    ASSERT_TRUE(y.LoadFromFile(file));
    EXPECT_EQ(y.rootName(), QStringLiteral("Data"));
    EXPECT_EQ(y.Get(QStringLiteral("B")).toString(), QStringLiteral("true"));
    EXPECT_EQ(y.Get(QStringLiteral("A")).toString(), QStringLiteral("-7"));
    EXPECT_EQ(y.Get(QStringLiteral("D")).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(y.Get(QStringLiteral("T")).toString(), QStringLiteral("zażółć \"<&>\"\tx\ny"));
    // Characters XML cannot carry are left out instead of spoiling the file.
    EXPECT_EQ(y.Get(QStringLiteral("Ctl")).toString(), QStringLiteral("abc"));
    EXPECT_EQ(y.Get(QStringLiteral("Bytes")).toString(), QStringLiteral("łódż"));
}

TEST(XmlStore, LoadFailuresLeaveTheDocument)
{
    QTemporaryDir tmp;
    const QString bad = tmp.path() + QStringLiteral("/bad.xml");
    TXML x(QStringLiteral("Config"));
    x.Put(QStringLiteral("K"), 1);
    const QByteArray cases[] = {"", "not xml", "<Config a=\"1\" a=\"2\"/>", "<Config a=\"1\">", "<?xml version=\"1.0\"?>"};
    for (const QByteArray &c : cases) {
        writeFile(bad, c);
        EXPECT_FALSE(x.LoadFromFile(bad)) << c.constData();
        EXPECT_EQ(x.Get(QStringLiteral("K")).toString(), QStringLiteral("1")) << c.constData();
    }
    EXPECT_FALSE(x.LoadFromFile(tmp.path() + QStringLiteral("/none.xml")));
    EXPECT_FALSE(x.LoadFromFile(tmp.path())); // a folder

    // A file written elsewhere in Windows-1250 reads with its Polish letters.
    writeFile(bad, "<?xml version=\"1.0\" encoding=\"windows-1250\"?><Data NIP=\"\xb3\x9c\"/>");
    ASSERT_TRUE(x.LoadFromFile(bad));
    EXPECT_EQ(x.Get(QStringLiteral("NIP")).toString(), QStringLiteral("łś"));
    EXPECT_FALSE(x.Has(QStringLiteral("K")));
}

TEST(XmlStore, ValueConversions)
{
    struct Case { const char *text; bool intOk; int i; bool boolOk; bool b; bool dblOk; double d; };
    const Case cases[] = {
        {"12", true, 12, true, true, true, 12},
        {" -3", true, -3, true, true, true, -3},
        {"0", true, 0, true, false, true, 0},
        {"TRUE", false, 0, true, true, false, 0},
        {"fAlSe", false, 0, true, false, false, 0},
        {"0,5", false, 0, true, true, true, 0.5},
        {"44140.5625", false, 0, true, true, true, 44140.5625},
        {"abc", false, 0, false, false, false, 0},
        {"", false, 0, false, false, false, 0},
        {"inf", false, 0, false, false, false, 0},
        {"99999999999", false, 0, true, true, true, 99999999999.0},
    };
    for (const Case &c : cases) {
        const QVariant v = QString::fromLatin1(c.text);
        int i = -100;
        bool b = false;
        double d = -100;
        EXPECT_EQ(TXML::toInt(v, &i), c.intOk) << c.text;
        EXPECT_EQ(TXML::toBool(v, &b), c.boolOk) << c.text;
        EXPECT_EQ(TXML::toDouble(v, &d), c.dblOk) << c.text;
        if (c.intOk) {
            EXPECT_EQ(i, c.i) << c.text;
        }
        if (c.boolOk) {
            EXPECT_EQ(b, c.b) << c.text;
        }
        if (c.dblOk) {
            EXPECT_EQ(d, c.d) << c.text;
        }
    }
}

TEST(ConfigFile, DefaultsWithoutFileAndWithEmptyElement)
{
    ScopedTestFolders folders;
    {
        TConfig c; // no config.xml anywhere
        EXPECT_EQ(c.TCPPort, 0);
        EXPECT_FALSE(c.BigPackets);
        EXPECT_EQ(c.Timeout, 11000);
        EXPECT_EQ(c.AutoDownloadInteval, 0);
        EXPECT_EQ(c.LogFolder, QString());
        EXPECT_EQ(c.PortSpeed, 9600);
        EXPECT_EQ(c.ChannelName, QStringLiteral("ZELKBrowser"));
    }
    writeFile(folders.programDir() + QStringLiteral("config.xml"), configXml(""));
    TConfig c(TConfig::NoLoad{});
    ASSERT_TRUE(c.LoadFromFile(folders.programDir() + QStringLiteral("config.xml")));
    EXPECT_EQ(c.TCPPort, 5001);
    EXPECT_TRUE(c.BigPackets);
    EXPECT_EQ(c.Timeout, 10000);
    EXPECT_EQ(c.AutoDownloadInteval, 1);
    EXPECT_EQ(c.LogFolder, QStringLiteral("C:\\"));
    EXPECT_EQ(c.ImportRangeType, 4);
    EXPECT_EQ(c.ChannelID, 1);
}

TEST(ConfigFile, AllAttributesRoundTrip)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/config.xml");
    TConfig a(TConfig::NoLoad{});
    a.PortName = QStringLiteral("VUXCOMMHUBMIREL");
    a.PortSpeed = 115200;
    a.ChannelID = 3;
    a.ChannelName = QStringLiteral("Kanał \"ż\" & <x>");
    a.ImportType = 5;
    a.ImportRangeType = 2;
    a.LastDir = QStringLiteral("/home/ania/Dokumenty/Wydruki");
    a.AutoDownload = true;
    a.AutoDownloadInteval = 120;
    a.DownloadAfterEnabled = true;
    a.DownloadAfterTime = 44140.5625 + 1.0 / 3.0;
    a.BigPackets = true;
    a.CloseAfterDownload = true;
    a.DeviceType = 1;
    a.Directory = QStringLiteral("/srv/e-kopia");
    a.SaveDirectory = QStringLiteral("/srv/dane");
    a.PortTypeID = 1;
    a.TCPHost = QStringLiteral("192.168.1.20");
    a.TCPPort = 6001;
    a.LogEnabled = true;
    a.LogFolder = QStringLiteral("/var/log/ombrix");
    a.Timeout = 25000;
    a.CloseIfNoData = true;
    a.R58Mode = true;
    ASSERT_TRUE(a.SaveToFile(file));

    const QByteArray text = readAll(file);
    EXPECT_EQ(attributeOrder(text), kKeysInOrder);
    EXPECT_TRUE(text.contains(" R58=\"true\"")) << text.constData();
    EXPECT_TRUE(text.contains(" CloseIfNoData=\"true\"")) << text.constData();

    TConfig b(TConfig::NoLoad{});
    ASSERT_TRUE(b.LoadFromFile(file));
    EXPECT_EQ(b.PortName, a.PortName);
    EXPECT_EQ(b.PortSpeed, a.PortSpeed);
    EXPECT_EQ(b.ChannelID, a.ChannelID);
    EXPECT_EQ(b.ChannelName, a.ChannelName);
    EXPECT_EQ(b.ImportType, a.ImportType);
    EXPECT_EQ(b.ImportRangeType, a.ImportRangeType);
    EXPECT_EQ(b.LastDir, a.LastDir);
    EXPECT_EQ(b.AutoDownload, a.AutoDownload);
    EXPECT_EQ(b.AutoDownloadInteval, a.AutoDownloadInteval);
    EXPECT_EQ(b.DownloadAfterEnabled, a.DownloadAfterEnabled);
    EXPECT_EQ(b.DownloadAfterTime, a.DownloadAfterTime); // exact, not rounded
    EXPECT_EQ(b.BigPackets, a.BigPackets);
    EXPECT_EQ(b.CloseAfterDownload, a.CloseAfterDownload);
    EXPECT_EQ(b.DeviceType, a.DeviceType);
    EXPECT_EQ(b.Directory, a.Directory);
    EXPECT_EQ(b.SaveDirectory, a.SaveDirectory);
    EXPECT_EQ(b.PortTypeID, a.PortTypeID);
    EXPECT_EQ(b.TCPHost, a.TCPHost);
    EXPECT_EQ(b.TCPPort, a.TCPPort);
    EXPECT_EQ(b.LogEnabled, a.LogEnabled);
    EXPECT_EQ(b.LogFolder, a.LogFolder);
    EXPECT_EQ(b.Timeout, a.Timeout);
    EXPECT_EQ(b.CloseIfNoData, a.CloseIfNoData);
    EXPECT_EQ(b.R58Mode, a.R58Mode);

    // A copy holds every setting: saved, it gives the same file.
    TConfig c(TConfig::NoLoad{});
    c.CopyFrom(a);
    const QString copyFile = tmp.path() + QStringLiteral("/copy.xml");
    ASSERT_TRUE(c.SaveToFile(copyFile));
    EXPECT_EQ(readAll(copyFile), text);

    // Defaults are written too: all 24 attributes, every time.
    TConfig d(TConfig::NoLoad{});
    ASSERT_TRUE(d.SaveToFile(file));
    EXPECT_EQ(attributeOrder(readAll(file)), kKeysInOrder);
}

TEST(ConfigFile, BadValuesAreSkippedAndTheRestLoads)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/config.xml");
    writeFile(file, configXml("PortName=\"COM3\" PortSpeed=\"szybko\" ChannelID=\"2\" AutoDownload=\"moze\" "
                              "DownloadAfterTime=\"0,75\" TCPPort=\"99999999999\" TCPHost=\"drukarka\" "
                              "Timeout=\"12000\" R58=\"1\""));
    TConfig c(TConfig::NoLoad{});
    c.PortSpeed = 19200; // what a bad value must not leave behind either
    ASSERT_TRUE(c.LoadFromFile(file));
    EXPECT_EQ(c.PortName, QStringLiteral("COM3"));
    EXPECT_EQ(c.PortSpeed, 9600); // as if the key were missing
    EXPECT_EQ(c.ChannelID, 2);
    EXPECT_FALSE(c.AutoDownload);
    EXPECT_EQ(c.DownloadAfterTime, 0.75); // a decimal comma from another locale
    EXPECT_EQ(c.TCPPort, 5001);
    EXPECT_EQ(c.TCPHost, QStringLiteral("drukarka"));
    EXPECT_EQ(c.Timeout, 12000);
    EXPECT_TRUE(c.R58Mode);
}

TEST(ConfigFile, NumbersOutsideTheirRangeAreSkippedLikeBadValues)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/config.xml");
    struct Case
    {
        QByteArray attribute;
        int TConfig::*field;
        int loaded; // the value kept, or the default of a missing key
    };
    const Case cases[] = {
        {"TCPPort=\"70000\"", &TConfig::TCPPort, 5001},
        {"TCPPort=\"-1\"", &TConfig::TCPPort, 5001},
        {"TCPPort=\"65535\"", &TConfig::TCPPort, 65535},
        {"PortSpeed=\"-1\"", &TConfig::PortSpeed, 9600},
        {"PortSpeed=\"115200\"", &TConfig::PortSpeed, 115200},
        // 1 is TCP, any other number a serial port or the hub: all read.
        {"PortTypeID=\"77\"", &TConfig::PortTypeID, 77},
        {"PortTypeID=\"2\"", &TConfig::PortTypeID, 2},
        {"PortTypeID=\"-1\"", &TConfig::PortTypeID, -1},
        {"PortTypeID=\"1\"", &TConfig::PortTypeID, 1},
        {"ChannelID=\"-9\"", &TConfig::ChannelID, 1},
        {"ChannelID=\"0\"", &TConfig::ChannelID, 0}, // no hub channel chosen
        {"ChannelID=\"12\"", &TConfig::ChannelID, 12},
        {"TCPPort=\"0\"", &TConfig::TCPPort, 0}, // none set
        {"Timeout=\"-5\"", &TConfig::Timeout, 10000},
        {"Timeout=\"0\"", &TConfig::Timeout, 10000},
        {"Timeout=\"1\"", &TConfig::Timeout, 10000},
        {"Timeout=\"99\"", &TConfig::Timeout, 10000},
        {"Timeout=\"100\"", &TConfig::Timeout, 100},
        {"Timeout=\"250\"", &TConfig::Timeout, 250},
        {"ImportRangeType=\"-1\"", &TConfig::ImportRangeType, 4},
        {"ImportRangeType=\"0\"", &TConfig::ImportRangeType, 4},
        {"ImportRangeType=\"5\"", &TConfig::ImportRangeType, 4},
        {"ImportRangeType=\"1\"", &TConfig::ImportRangeType, 1},
        {"AutoDownloadInteval=\"-30\"", &TConfig::AutoDownloadInteval, 1},
        {"AutoDownloadInteval=\"0\"", &TConfig::AutoDownloadInteval, 0}, // the timer takes 10
        {"AutoDownloadInteval=\"1000\"", &TConfig::AutoDownloadInteval, 1},
        {"AutoDownloadInteval=\"10\"", &TConfig::AutoDownloadInteval, 10},
        {"AutoDownloadInteval=\"999\"", &TConfig::AutoDownloadInteval, 999},
    };
    for (const Case &c : cases) {
        writeFile(file, configXml(c.attribute + " TCPHost=\"drukarka\""));
        TConfig cfg(TConfig::NoLoad{});
        ASSERT_TRUE(cfg.LoadFromFile(file)) << c.attribute.constData();
        EXPECT_EQ(cfg.*c.field, c.loaded) << c.attribute.constData();
        EXPECT_EQ(cfg.TCPHost, QStringLiteral("drukarka")); // the rest still loads
    }
}

namespace {

// The warnings a load writes on stderr for the values it skips.
class SkippedValues
{
public:
    SkippedValues() { s_seen.clear(); m_previous = qInstallMessageHandler(&SkippedValues::handle); }
    ~SkippedValues() { qInstallMessageHandler(m_previous); }
    const QStringList &seen() const { return s_seen; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (text.startsWith(QStringLiteral("config.xml:")))
            s_seen << text;
    }
    static inline QStringList s_seen;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Whatever the program itself holds in its settings is written so that the
// next start reads it back as it was, without a warning: the values of
// construction (no config.xml yet), those of a file lacking every key, a
// printer with no hub channel chosen, and the bounds the dialog lets through.
TEST(ConfigFile, EveryValueTheProgramHoldsLoadsBackAsItWasSaved)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/config.xml");
    const QString again = tmp.path() + QStringLiteral("/again.xml");
    writeFile(file, configXml(""));
    TConfig missingKeys(TConfig::NoLoad{});
    ASSERT_TRUE(missingKeys.LoadFromFile(file));

    struct Case
    {
        const char *what;
        std::function<void(TConfig &)> set;
    };
    const Case cases[] = {
        {"construction", [](TConfig &) {}},
        {"missing keys", [&](TConfig &c) { c.CopyFrom(missingKeys); }},
        {"no hub channel", [](TConfig &c) { c.ChannelID = 0; c.ChannelName.clear(); }},
        {"hub channel", [](TConfig &c) { c.ChannelID = 3; }},
        {"no TCP port", [](TConfig &c) { c.TCPPort = 0; }},
        {"TCP port bounds", [](TConfig &c) { c.TCPPort = 1; c.Timeout = TConfig::MinTimeoutMs; }},
        {"upper bounds", [](TConfig &c) { c.TCPPort = 65535; c.Timeout = TConfig::MaxTimeoutMs; c.AutoDownloadInteval = 999; }},
        {"interval 10", [](TConfig &c) { c.AutoDownloadInteval = 10; c.ImportRangeType = 1; }},
    };
    for (const Case &c : cases) {
        TConfig a(TConfig::NoLoad{});
        c.set(a);
        ASSERT_TRUE(a.SaveToFile(file)) << c.what;
        SkippedValues skipped;
        TConfig b(TConfig::NoLoad{});
        ASSERT_TRUE(b.LoadFromFile(file)) << c.what;
        EXPECT_TRUE(skipped.seen().isEmpty()) << c.what << ": " << skipped.seen().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(b.UnreadKeys().isEmpty()) << c.what;
        ASSERT_TRUE(b.SaveToFile(again)) << c.what;
        EXPECT_EQ(readAll(again).toStdString(), readAll(file).toStdString()) << c.what;
    }
}

// config.xml as a user edits it: blanks around a number are no fault; a
// value that still does not read is named at start (its line, what it
// holds, what the program takes instead), in the box and on the error
// output alike, the rest loads, and the end of the run leaves the user's
// text in the file.
TEST(ConfigFile, AValueThatDoesNotReadIsNamedAndKeptInTheFile)
{
    ScopedTestFolders folders;
    const QString maker = folders.documentsDir() + QStringLiteral("Vestrak/config.xml");
    struct Case
    {
        QByteArray attribute;                       // on line 3 of the file
        std::function<QVariant(const TConfig &)> field;
        QVariant read;
        QString said;                               // the box's line about it; empty: no box
        QByteArray kept;                            // the attribute in the file after the run
    };
    const Case cases[] = {
        {"PortSpeed=\"19200 \"", [](const TConfig &c) { return c.PortSpeed; }, 19200, {}, "PortSpeed=\"19200\""},
        {"TCPPort=\" 6001&#9;\"", [](const TConfig &c) { return c.TCPPort; }, 6001, {}, "TCPPort=\"6001\""},
        {"BigPackets=\" false \"", [](const TConfig &c) { return c.BigPackets; }, false, {}, "BigPackets=\"false\""},
        {"PortTypeID=\"2\"", [](const TConfig &c) { return c.PortTypeID; }, 2, {}, "PortTypeID=\"2\""},
        // A blank inside is no digit group of ours: which number was meant is not guessed.
        {"Timeout=\"12 345\"", [](const TConfig &c) { return c.Timeout; }, 10000,
         QStringLiteral("Wiersz 3, atrybut „Timeout”: wartość „12 345” nie jest liczbą całkowitą; przyjęto 10000."),
         "Timeout=\"12 345\""},
        {"Timeout=\"50\"", [](const TConfig &c) { return c.Timeout; }, 10000,
         QStringLiteral("Wiersz 3, atrybut „Timeout”: wartość „50” leży poza zakresem od 100 do 3600000; przyjęto 10000."),
         "Timeout=\"50\""},
        {"TCPPort=\"70000\"", [](const TConfig &c) { return c.TCPPort; }, 5001,
         QStringLiteral("Wiersz 3, atrybut „TCPPort”: wartość „70000” leży poza zakresem od 0 do 65535; przyjęto 5001."),
         "TCPPort=\"70000\""},
        // Digits past any integer are a number all the same.
        {"TCPPort=\"99999999999\"", [](const TConfig &c) { return c.TCPPort; }, 5001,
         QStringLiteral("Wiersz 3, atrybut „TCPPort”: wartość „99999999999” leży poza zakresem od 0 do 65535; przyjęto 5001."),
         {}},
        {"DeviceType=\" -99999999999999999999 \"", [](const TConfig &c) { return c.DeviceType; }, 0,
         QStringLiteral("Wiersz 3, atrybut „DeviceType”: wartość „ -99999999999999999999 ” leży poza zakresem od "
                        "-2147483648 do 2147483647; przyjęto 0."),
         {}},
        // A no-break space looks like the blank the program skips: written
        // out, and said to be none.
        {"Timeout=\"\xC2\xA0" "12000\"", [](const TConfig &c) { return c.Timeout; }, 10000,
         QStringLiteral("Wiersz 3, atrybut „Timeout”: wartość „\\u00A012000” nie jest liczbą całkowitą (\\u00A0 to nie "
                        "zwykła spacja: takiego odstępu program nie pomija); przyjęto 10000."),
         "Timeout=\"\xC2\xA0" "12000\""},
        {"BigPackets=\"true\xE2\x80\xAF\"", [](const TConfig &c) { return c.BigPackets; }, true,
         QStringLiteral("Wiersz 3, atrybut „BigPackets”: wartość „true\\u202F” nie jest ani „true”, ani „false” "
                        "(\\u202F to nie zwykła spacja: takiego odstępu program nie pomija); przyjęto true."),
         {}},
        // An interval under 10 s works as 10 s: that is the value named.
        {"AutoDownloadInteval=\"1000\"", [](const TConfig &c) { return c.AutoDownloadInteval; }, 1,
         QStringLiteral("Wiersz 3, atrybut „AutoDownloadInteval”: wartość „1000” leży poza zakresem od 0 do 999; "
                        "przyjęto 10."),
         "AutoDownloadInteval=\"1000\""},
        {"BigPackets=\"tak\"", [](const TConfig &c) { return c.BigPackets; }, true,
         QStringLiteral("Wiersz 3, atrybut „BigPackets”: wartość „tak” nie jest ani „true”, ani „false”; przyjęto true."),
         "BigPackets=\"tak\""},
        // A time of day: the time that stands in is named as the settings show it.
        {"DownloadAfterTime=\"jutro\"", [](const TConfig &c) { return c.DownloadAfterTime; }, 0.0,
         QStringLiteral("Wiersz 3, atrybut „DownloadAfterTime”: wartość „jutro” nie jest liczbą; przyjęto 00:00:00."),
         "DownloadAfterTime=\"jutro\""},
        // A number too large to carry a time of day (its fraction is lost):
        // no date and time, not written back as 1e+23.
        {"DownloadAfterTime=\"99999999999999999999999\"", [](const TConfig &c) { return c.DownloadAfterTime; }, 0.0,
         QStringLiteral("Wiersz 3, atrybut „DownloadAfterTime”: wartość „99999999999999999999999” leży poza zakresem "
                        "od 0 do 2958465,99999 (data i godzina jako liczba dni od 30.12.1899, godzina jako część "
                        "ułamkowa); przyjęto 00:00:00."),
         "DownloadAfterTime=\"99999999999999999999999\""},
        {"DownloadAfterTime=\"-0,25\"", [](const TConfig &c) { return c.DownloadAfterTime; }, 0.0,
         QStringLiteral("Wiersz 3, atrybut „DownloadAfterTime”: wartość „-0,25” leży poza zakresem od 0 do "
                        "2958465,99999 (data i godzina jako liczba dni od 30.12.1899, godzina jako część ułamkowa); "
                        "przyjęto 00:00:00."),
         "DownloadAfterTime=\"-0,25\""},
        // A whole date and time as an older program wrote it reads.
        {"DownloadAfterTime=\"44140,5625\"", [](const TConfig &c) { return c.DownloadAfterTime; }, 44140.5625, {},
         "DownloadAfterTime=\"44140.5625\""},
        // What the box quotes of the file is written out and cut short.
        {"Timeout=\"\xE2\x80\x8B" + QByteArray(60, '9') + "\"", [](const TConfig &c) { return c.Timeout; }, 10000,
         QStringLiteral("Wiersz 3, atrybut „Timeout”: wartość „\\u200B%1…” nie jest liczbą całkowitą; przyjęto 10000.")
             .arg(QString(34, QLatin1Char('9'))),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attribute.constData());
        writeFile(maker, "<?xml version=\"1.0\"?>\n<Config\n  " + c.attribute + "\n  TCPHost=\"kasa\"/>\n");
        {
            SkippedValues errorOutput;
            TConfig cfg;
            EXPECT_EQ(c.field(cfg), c.read);
            EXPECT_EQ(cfg.TCPHost, QStringLiteral("kasa")); // the rest loads
            if (c.said.isEmpty()) {
                EXPECT_EQ(cfg.LoadError(), QString());
                EXPECT_EQ(errorOutput.seen(), QStringList());
            } else {
                EXPECT_EQ(cfg.LoadError(),
                          QStringLiteral("Nie wszystkie ustawienia programu dają się odczytać z pliku:\n%1\n\n%2\n\n"
                                         "Program działa z wartościami przyjętymi w ich miejsce; w pliku zostaje "
                                         "tekst, który w nim był, dopóki ta wartość nie zostanie zatwierdzona w oknie "
                                         "Ustawienia albo zmieniona.")
                              .arg(QDir::toNativeSeparators(maker), c.said));
                // The same words on the error output, for a start nobody watches.
                EXPECT_EQ(errorOutput.seen(),
                          QStringList{QStringLiteral("config.xml: %1, w%2 W pliku zostaje jego tekst.")
                                          .arg(QDir::toNativeSeparators(maker), c.said.mid(1))});
            }
        } // the end of the run saves
        const QByteArray after = readAll(maker);
        EXPECT_EQ(attributeOrder(after), kKeysInOrder);
        if (!c.kept.isEmpty()) {
            EXPECT_TRUE(after.contains(QByteArray(" " + c.kept))) << after.constData();
        }
    }
}

// The user's text stays until the setting is given another value; from then
// on the program's value is written, also when it later returns to the
// value that stood in. Many values that do not read make a box of a few
// lines still.
TEST(ConfigFile, AKeptValueGivesWayToAChosenOne)
{
    ScopedTestFolders folders;
    const QString maker = folders.documentsDir() + QStringLiteral("Vestrak/config.xml");
    writeFile(maker, configXml("Timeout=\"12 345\" PortSpeed=\"szybko\""));
    {
        TConfig c;
        EXPECT_EQ(c.UnreadKeys(), (QStringList{QStringLiteral("PortSpeed"), QStringLiteral("Timeout")}));
        c.Timeout = 20000; // chosen in the settings
        ASSERT_TRUE(c.Save());
        EXPECT_TRUE(readAll(maker).contains(" Timeout=\"20000\""));
        EXPECT_TRUE(readAll(maker).contains(" PortSpeed=\"szybko\""));
        c.Timeout = 10000;
        ASSERT_TRUE(c.Save());
        EXPECT_EQ(c.UnreadKeys(), QStringList{QStringLiteral("PortSpeed")});
    }
    EXPECT_TRUE(readAll(maker).contains(" Timeout=\"10000\""));
    EXPECT_TRUE(readAll(maker).contains(" PortSpeed=\"szybko\""));

    QByteArray all;
    for (const char *key : {"PortSpeed", "ChannelID", "ImportType", "ImportRangeType", "AutoDownload",
                            "AutoDownloadInteval", "DownloadAfterEnabled", "DownloadAfterTime", "BigPackets",
                            "CloseAfterDownload", "DeviceType", "PortTypeID", "TCPPort", "LogEnabled", "Timeout"})
        all += QByteArray("\n  ") + key + "=\"?\"";
    writeFile(maker, configXml(all));
    const QString said = TConfig().LoadError();
    const QStringList lines = said.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2 + 1 + 8 + 1 + 2) << said.toStdString(); // head, path, blank, 8, the rest, blank, tail
    EXPECT_TRUE(said.contains(QStringLiteral("Wiersz 3, atrybut „PortSpeed”"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("\nDalszych takich wartości: 7.\n"))) << said.toStdString();
}

TEST(ConfigFile, OnlyAConfigRootReadsAndWhatLoadsSavesBackTheSame)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/config.xml");
    writeFile(file, "<?xml version=\"1.0\"?>\n<Settings PortName=\"COM3\"/>\n");
    TConfig other(TConfig::NoLoad{});
    EXPECT_FALSE(other.LoadFromFile(file));
    EXPECT_EQ(other.PortName, QString());

    // UTF-7 can declare text no save can carry (a lone surrogate).
    writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<Config ChannelName=\"+9999999u\"/>\n");
    TConfig c(TConfig::NoLoad{});
    if (!c.LoadFromFile(file))
        return; // a Qt without that codec refuses the file, which is sound as well
    const QString again = tmp.path() + QStringLiteral("/again.xml");
    ASSERT_TRUE(c.SaveToFile(again));
    TConfig back(TConfig::NoLoad{});
    ASSERT_TRUE(back.LoadFromFile(again));
    EXPECT_EQ(back.ChannelName, c.ChannelName);
}

TEST(ConfigFile, DeviceTypeIsClamped)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/config.xml");
    const QPair<const char *, int> cases[] = {{"7", 1}, {"-3", 0}, {"1", 1}, {"0", 0}};
    for (const auto &c : cases) {
        writeFile(file, configXml(QByteArray("DeviceType=\"") + c.first + "\""));
        TConfig cfg(TConfig::NoLoad{});
        ASSERT_TRUE(cfg.LoadFromFile(file));
        EXPECT_EQ(cfg.DeviceType, c.second) << c.first;
    }
}

TEST(ConfigFile, LocationBesideTheProgramOrInTheMakersFolder)
{
    ScopedTestFolders folders;
    const QString beside = folders.programDir() + QStringLiteral("config.xml");
    const QString maker = folders.documentsDir() + QStringLiteral("Vestrak/config.xml");

    // Absent beside the program: the maker's folder, created by saving at the end.
    EXPECT_EQ(TConfig::FileName(), maker);
    {
        TConfig c;
        c.TCPHost = QStringLiteral("kasa-1");
    }
    ASSERT_TRUE(QFileInfo::exists(maker));
    EXPECT_FALSE(QFileInfo::exists(beside));
    EXPECT_EQ(TConfig().TCPHost, QStringLiteral("kasa-1"));

    // Present beside the program: read from there and kept there.
    writeFile(beside, configXml("TCPHost=\"obok\""));
    EXPECT_EQ(TConfig::FileName(), beside);
    {
        TConfig c;
        EXPECT_EQ(c.TCPHost, QStringLiteral("obok"));
        c.TCPPort = 7001;
    }
    TConfig check(TConfig::NoLoad{});
    ASSERT_TRUE(check.LoadFromFile(beside));
    EXPECT_EQ(check.TCPPort, 7001);
    ASSERT_TRUE(check.LoadFromFile(maker));
    EXPECT_EQ(check.TCPHost, QStringLiteral("kasa-1")); // the maker's copy was left alone
    EXPECT_EQ(check.TCPPort, 0);
}

TEST(ConfigFile, UnreadableFileIsNotOverwrittenAtTheEnd)
{
    ScopedTestFolders folders;
    const QString maker = folders.documentsDir() + QStringLiteral("Vestrak/config.xml");
    const QByteArray cutShort = "<?xml version=\"1.0\"?>\n<Config TCPHost=\"kasa\" TCPPort=\"6000\"";
    writeFile(maker, cutShort);
    {
        TConfig c;
        EXPECT_EQ(c.TCPPort, 0); // the values of construction
        EXPECT_TRUE(c.LoadError().contains(QDir::toNativeSeparators(maker))) << c.LoadError().toStdString();
    }
    EXPECT_EQ(readAll(maker), cutShort);
    TConfig c;
    c.TCPPort = 6001;
    ASSERT_TRUE(c.Save()); // confirmed settings do replace it
    EXPECT_TRUE(TConfig().LoadError().isEmpty());
    TConfig check(TConfig::NoLoad{});
    ASSERT_TRUE(check.LoadFromFile(maker));
    EXPECT_EQ(check.TCPPort, 6001);
}

// A config.xml that cannot be read is explained in Polish, with the line and
// column where the file goes wrong; the reader's English stays out of the box.
TEST(ConfigFile, AnUnreadableFileIsExplainedWithItsLineAndColumn)
{
    ScopedTestFolders folders;
    const QString maker = folders.documentsDir() + QStringLiteral("Vestrak/config.xml");
    const std::pair<QByteArray, QString> cases[] = {
        {"<?xml version=\"1.0\"?>\n<Config TCPHost=\"kasa\" TCPPort=\"6000\"",
         QStringLiteral("Błąd w wierszu 2, w kolumnie 37: plik kończy się przedwcześnie (dokument jest niepełny).")},
        // The reader stops at the end of the tag; the place told is the repeated name's.
        {"<?xml version=\"1.0\"?>\n<Config\n  Timeout=\"1\"\n  Timeout=\"2\"/>",
         QStringLiteral("Błąd w wierszu 4, w kolumnie 3: atrybut „Timeout” występuje dwa razy.")},
        {"<?xml version=\"1.0\"?>\r\n<Config\r\n  Timeout=\"1\"\r\n  Timeout=\"2\"\r\n  PortName=\"COM1\"/>",
         QStringLiteral("Błąd w wierszu 4, w kolumnie 3: atrybut „Timeout” występuje dwa razy.")},
        {"<Config Timeout=\"1\" PortName=\"a=Timeout\" Timeout = '2'\n/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 42: atrybut „Timeout” występuje dwa razy.")},
        // A byte the encoding does not allow: where it stands, not where the reader noticed it.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config\n TCPHost=\"a\xFF\"/>",
         QStringLiteral("Błąd w wierszu 3, w kolumnie 12: znaki niezgodne z kodowaniem pliku.")},
        {"<Config\n PortName=\"COM1\"\n TCPHost=\"\xC5\x82\xC3\"/>",
         QStringLiteral("Błąd w wierszu 3, w kolumnie 12: znaki niezgodne z kodowaniem pliku.")},
        // The reader's own names of what it met are not the file's text.
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE Config [ x ]>\n<Config/>",
         QStringLiteral("Błąd w wierszu 2, w kolumnie 20: nieoczekiwana litera.")},
        {"<!DOCTYPE Config [ <!-- x --> 1 ]><Config/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 31: nieoczekiwana cyfra.")},
        // Control characters in a quoted name are written out.
        {"<?xml version=\"1.0\" encoding=\"a\x7F\"?><Config/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 31: nieznane kodowanie „a\\x7F”.")},
        {"<Config a=\"&x\xE2\x80\x8B;\"/>", QStringLiteral("Błąd w wierszu 1, w kolumnie 15: nieznana encja „&x\\u200B;”.")},
        {"<Config TCPHost=\"a\x01\"/>", QStringLiteral("Błąd w wierszu 1, w kolumnie 19: niedozwolony znak.")},
        {"<Config TCPHost=\"a<b\"/>", QStringLiteral("Błąd w wierszu 1, w kolumnie 19: nieoczekiwany znak „<”.")},
        {"<Config TCPPort=6000/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 17: plik nie jest poprawnym dokumentem XML.")},
        {"<Config>\n</Konfig>",
         QStringLiteral("Błąd w wierszu 2, w kolumnie 9: znacznik zamykający nie pasuje do otwierającego.")},
        // Content after the root element: where it begins, past what a document may end with.
        {"<Config/>\n<Config/>", QStringLiteral("Błąd w wierszu 2, w kolumnie 1: za elementem głównym jest dalsza treść.")},
        {"<Config></Config>\n<!-- koniec -->\n  <Extra a=\"1\"/>",
         QStringLiteral("Błąd w wierszu 3, w kolumnie 3: za elementem głównym jest dalsza treść.")},
        {"<Config/>\n  abc", QStringLiteral("Błąd w wierszu 2, w kolumnie 3: za elementem głównym jest dalsza treść.")},
        {"PortName=COM1", QStringLiteral("Błąd w wierszu 1, w kolumnie 1: brak znacznika początkowego (to nie jest dokument XML).")},
        {"<?xml version=\"1.0\" encoding=\"klingon\"?><Config/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 31: nieznane kodowanie „klingon”.")},
        // The name the reader does not know is the fault, wherever the declaration goes on.
        {"<?xml version=\"1.0\"\r\n   encoding = 'klingon' standalone=\"yes\"?><Config/>",
         QStringLiteral("Błąd w wierszu 2, w kolumnie 16: nieznane kodowanie „klingon”.")},
        {"<Config\n", QStringLiteral("Błąd na początku wiersza 2: plik kończy się przedwcześnie (dokument jest niepełny).")},
        {"", QStringLiteral("Plik jest pusty.")},
        {QByteArray(" \n\0\0", 5), QStringLiteral("Plik jest pusty.")},
        {"<Data TCPPort=\"6000\"/>",
         QStringLiteral("Plik nie zawiera ustawień programu: jego główny element nie jest elementem „Config”, lecz „Data”.")},
        // Whole files that are not cut short: what is wrong with them.
        {QByteArray(1, '\0') + "<?xml version=\"1.0\"?>\n<Config TCPPort=\"6000\"/>\n",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 1: niedozwolony znak (bajt zerowy) przed początkiem dokumentu.")},
        {QByteArray(3, '\0') + "<Config TCPPort=\"6000\"/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 1: niedozwolony znak (bajt zerowy) przed początkiem dokumentu.")},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Config TCPPort=\"6000\"/>\n",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 31: plik nie jest zapisany w kodowaniu „UTF-16”, które podaje jego "
                        "deklaracja.")},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"\n encoding=\"UTF-32\"?>\n<Config TCPPort=\"6000\"/>\n",
         QStringLiteral("Błąd w wierszu 2, w kolumnie 12: plik nie jest zapisany w kodowaniu „UTF-32”, które podaje jego "
                        "deklaracja.")},
        // And the other way round: a file of 16-bit characters that says it is one of 8-bit ones.
        {utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config TCPPort=\"6000\"/>\n"),
               QStringConverter::Utf16LE, true),
         QStringLiteral("Błąd w wierszu 1, w kolumnie 31: plik nie jest zapisany w kodowaniu „UTF-8”, które podaje jego "
                        "deklaracja.")},
        {utf16(QStringLiteral("<?xml version=\"1.0\"\n encoding=\"windows-1250\"?>\n<Config TCPPort=\"6000\"/>\n"),
               QStringConverter::Utf16BE, false),
         QStringLiteral("Błąd w wierszu 2, w kolumnie 12: plik nie jest zapisany w kodowaniu „windows-1250”, które podaje "
                        "jego deklaracja.")},
        // A name the reader lets through though XML allows no such character in it, in any element.
        {"<Config Port\x01Name=\"COM7\" TCPPort=\"6000\"/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 13: niedozwolony znak w nazwie „Port\\x01Name”.")},
        {"<?xml version=\"1.0\"?>\n<Config TCPPort=\"6000\">\n  <Port a\x7F=\"1\"/>\n</Config>",
         QStringLiteral("Błąd w wierszu 3, w kolumnie 10: niedozwolony znak w nazwie „a\\x7F”.")},
        {"<Config \xC3\x97TCPPort=\"6000\"/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 9: niedozwolony znak w nazwie „×TCPPort”.")},
        // The same in an element's own name, which the reader refuses at the name's end.
        {"<Con\x01" "fig TCPPort=\"6000\"/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 5: niedozwolony znak w nazwie „Con\\x01fig”.")},
        {"<?xml version=\"1.0\"?>\r\n<Config\x7F\r\n TCPPort='1'/>",
         QStringLiteral("Błąd w wierszu 2, w kolumnie 8: niedozwolony znak w nazwie „Config\\x7F”.")},
        {"<Config>\n  <Port\x01/>\n</Config>",
         QStringLiteral("Błąd w wierszu 2, w kolumnie 8: niedozwolony znak w nazwie „Port\\x01”.")},
        // What the message quotes of the file is cut to a readable length.
        {"<?xml version=\"1.0\" encoding=\"" + QByteArray(1000000, 'a') + "\"?><Config/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 31: nieznane kodowanie „%1…”.").arg(QString(40, QLatin1Char('a')))},
        {"<Config " + QByteArray(1000, 'T') + "=\"1\" " + QByteArray(1000, 'T') + "=\"2\"/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 1014: atrybut „%1…” występuje dwa razy.").arg(QString(40, QLatin1Char('T')))},
        {"<Config a=\"&" + QByteArray(1000, 'x') + ";\"/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 1013: nieznana encja „&%1…;”.").arg(QString(40, QLatin1Char('x')))},
        {"<Config a=\"&" + QByteArray("\xE2\x80\x8B").repeated(30) + ";\"/>",
         QStringLiteral("Błąd w wierszu 1, w kolumnie 43: nieznana encja „&%1…;”.").arg(QStringLiteral("\\u200B").repeated(6))},
        {"<" + QByteArray(1000, 'D') + "/>",
         QStringLiteral("Plik nie zawiera ustawień programu: jego główny element nie jest elementem „Config”, lecz „%1…”.")
             .arg(QString(40, QLatin1Char('D')))},
    };
    const auto explained = [&maker] {
        const QString error = TConfig().LoadError();
        const QStringList parts = error.split(QStringLiteral("\n\n"));
        EXPECT_EQ(parts.size(), 3) << error.left(1000).toStdString();
        // A short box whatever the file holds: its lines, and the length of all but the path.
        EXPECT_EQ(error.count(QLatin1Char('\n')), 5) << error.left(1000).toStdString();
        EXPECT_LE(error.size() - QDir::toNativeSeparators(maker).size(), 400) << error.left(1000).toStdString();
        EXPECT_EQ(parts.value(0), QStringLiteral("Nie można odczytać ustawień programu z pliku:\n")
                                      + QDir::toNativeSeparators(maker));
        return parts.value(1);
    };
    for (const auto &[file, said] : cases) {
        writeFile(maker, file);
        EXPECT_EQ(explained(), said) << file.left(100).toStdString();
        TXML xml(QStringLiteral("Config"));
        if (!xml.LoadFromFile(maker)) { // the reader's words are for the log only
            EXPECT_FALSE(xml.errorString().isEmpty());
            EXPECT_FALSE(explained().contains(xml.errorString())) << xml.errorString().toStdString();
        }
        EXPECT_EQ(readAll(maker), file); // left for the user to mend
    }

    // Larger than a settings file can be (a sparse file of 16 MB and a byte).
    QFile::remove(maker);
    {
        QFile big(maker);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(16 * 1024 * 1024 + 1));
    }
    EXPECT_EQ(explained(), QStringLiteral("Plik jest za duży (ponad 16 MB); plik tego rodzaju ma zwykle najwyżej kilka "
                                          "kilobajtów."));
    QFile::remove(maker);

    // A folder in the file's place.
    ASSERT_TRUE(QDir().mkpath(maker));
    EXPECT_EQ(explained(), QStringLiteral("To nie jest zwykły plik, lecz folder lub urządzenie."));
    ASSERT_TRUE(QDir(maker).removeRecursively());

}

// A file its owner may not read: said so, and left as it is (also where the
// tests run as root, who reads any file unless told to meet its rights).
TEST(ConfigFile, AFileThatMayNotBeReadIsSaidSoAndKept)
{
    ScopedTestFolders folders;
    const QString maker = folders.documentsDir() + QStringLiteral("Vestrak/config.xml");
    const QByteArray file = configXml("PortName=\"COM7\" TCPPort=\"6000\"");
    writeFile(maker, file);
    ASSERT_TRUE(QFile::setPermissions(maker, QFileDevice::WriteOwner));
    QString error;
    bool readable = false;
    {
        const FileRightsHold rights;
        readable = QFile(maker).open(QIODevice::ReadOnly);
        if (!readable)
            error = TConfig().LoadError();
    }
    ASSERT_TRUE(QFile::setPermissions(maker, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (readable)
        GTEST_SKIP() << "this thread reads a file whatever its rights say (no way to give that up here)";
    EXPECT_EQ(error.split(QStringLiteral("\n\n")).value(1),
              QStringLiteral("Nie można otworzyć pliku: brak uprawnień do jego odczytu."))
        << error.toStdString();
    EXPECT_EQ(readAll(maker), file);
}

namespace {

// Everything a load writes on the program's error output.
class ErrorOutput
{
public:
    ErrorOutput() { s_lines.clear(); m_previous = qInstallMessageHandler(&ErrorOutput::handle); }
    ~ErrorOutput() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { s_lines << text; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// The reader's own words go to the program's error output, where they quote
// the file: a control character of the file is written out there as the box
// writes it ("\x07", "\x1B"), so an escape sequence in config.xml never
// reaches the terminal the program was started from.
TEST(ConfigFile, TheReadersWordsOnTheErrorOutputCarryNoControlCharacters)
{
    ScopedTestFolders folders;
    const QString maker = folders.documentsDir() + QStringLiteral("Vestrak/config.xml");
    const std::pair<QByteArray, QString> cases[] = {
        {"<?x\x1B ?><Config/>", QStringLiteral("x\\x1B")},
        {"<Config/>\n<?tytu\xC5\x82\x07\x07 ?>", QStringLiteral("tytuł\\x07\\x07")},
        {"<?xml version=\"1.0\" encoding=\"a\x7F\"?><Config/>", QStringLiteral("a\\x7F")},
    };
    for (const auto &[file, quoted] : cases) {
        SCOPED_TRACE(file.toPercentEncoding().toStdString());
        writeFile(maker, file);
        ErrorOutput out;
        EXPECT_FALSE(TConfig().LoadError().isEmpty());
        ASSERT_EQ(out.lines().size(), 1) << out.lines().join(QLatin1Char('|')).toStdString();
        const QString line = out.lines().at(0);
        EXPECT_TRUE(line.contains(quoted)) << line.toStdString();
        EXPECT_FALSE(std::any_of(line.begin(), line.end(),
                                 [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); }))
            << line.toStdString();
    }
}

TEST(ConfigFile, FailedSaveWarnsOncePerRun)
{
    QTemporaryDir tmp;
    const QString blocker = tmp.path() + QStringLiteral("/plik");
    writeFile(blocker, "not a folder");
    const QString target = blocker + QStringLiteral("/config.xml");

    HeadlessUi ui;
    TConfig::resetSaveWarning();
    ui.expectBox(target);
    TConfig c(TConfig::NoLoad{});
    EXPECT_FALSE(c.SaveToFile(target));
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_EQ(ui.boxes()[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(ui.boxes()[0].text.contains(QStringLiteral("Nie można zapisać ustawień"))) << ui.boxes()[0].text.toStdString();
    EXPECT_FALSE(c.SaveToFile(target)); // silent the second time
    EXPECT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    TConfig::resetSaveWarning();
}

// The save at the end of the run fails: the box says what is lost and does
// not say that the program goes on.
TEST(ConfigFile, FailedSaveAtTheEndSaysSo)
{
    ScopedTestFolders folders;
    writeFile(folders.documentsDir() + QStringLiteral("Vestrak"), "not a folder");
    HeadlessUi ui;
    TConfig::resetSaveWarning();
    ui.expectBox(QStringLiteral("Nie można zapisać ustawień"));
    delete new TConfig;
    ASSERT_EQ(ui.boxes().size(), 1);
    EXPECT_TRUE(ui.boxes()[0].text.contains(QStringLiteral("Zmienione ustawienia nie zostały zachowane.")))
        << ui.boxes()[0].text.toStdString();
    EXPECT_FALSE(ui.boxes()[0].text.contains(QStringLiteral("działa dalej"))) << ui.boxes()[0].text.toStdString();
    TConfig::resetSaveWarning();
}

TEST(Paths, Folders)
{
    ScopedTestFolders folders;
    EXPECT_EQ(GetApplicationPath(), folders.programDir());
    EXPECT_EQ(GetConfigPath(), folders.documentsDir() + QStringLiteral("Vestrak/"));
    EXPECT_EQ(GetHelpFileName(), folders.programDir() + QStringLiteral("OmbrixPomoc/"));

    struct Case { const char *saveDirectory; QString expected; };
    const Case cases[] = {
        {"/home/ania/Dane", QStringLiteral("/home/ania/Dane/Vestrak/")},
        {"/home/ania/Dane/", QStringLiteral("/home/ania/Dane/Vestrak/")},
        {"/", QStringLiteral("/Vestrak/")},
        {"", GetConfigPath()},
        {"D:\\Dane", GetConfigPath()}, // a folder of another system means nothing here
        {"dane", GetConfigPath()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dataPathFor(QString::fromLatin1(c.saveDirectory)), c.expected) << c.saveDirectory;

    // The real program folder: the folder of this test program.
    setApplicationPathOverride(QString());
    EXPECT_EQ(GetApplicationPath(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

TEST(Paths, ReportFileNamesAndCacheFiles)
{
    const QPair<const char *, const char *> names[] = {
        {"0045.txt", "0001/0045.txt"}, {"0123.txt", "0100/0123.txt"}, {"2143.txt", "2100/2143.txt"},
        {"0100.txt", "0100/0100.txt"}, {"0099.txt", "0001/0099.txt"}, {"0417.bz", "0400/0417.bz"},
        {"cache.txt", "cache.txt"},    {"abcd.txt", "abcd.txt"},     {"0000.txt", "0000.txt"},
        {"12.txt", "12.txt"},          {"", ""},
    };
    for (const auto &n : names)
        EXPECT_EQ(CreateReportFileName(QString::fromLatin1(n.first)), QString::fromLatin1(n.second)) << n.first;

    const QPair<const char *, bool> cache[] = {
        {"/x/cache.txt", true}, {"cache.txt", true},       {"/x/Cache.txt", false},
        {"/x/cache.txt.bak", false}, {"/cache.txt/0001.txt", false}, {"/x/mycache.txt", false},
    };
    for (const auto &c : cache)
        EXPECT_EQ(IsCacheMemory(QString::fromLatin1(c.first)), c.second) << c.first;
}

TEST(Paths, SafePathComponent)
{
    const QPair<QString, bool> cases[] = {
        {QStringLiteral("ABC12345678"), true},
        {QStringLiteral("0123.txt"), true},
        {QStringLiteral("Kasa żółta"), true},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("..........Q"), false},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../etc"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\nb"), false},
        {QString::fromUtf16(u"a\u202Eb"), false}, // invisible direction override
        {QStringLiteral("C:"), false},
        {QStringLiteral("a*b"), false},
        {QStringLiteral("a?"), false},
        {QStringLiteral(" a"), false},
        {QStringLiteral("a "), false},
        {QStringLiteral("a."), false},
        {QString(255, QLatin1Char('x')), true},
        {QString(256, QLatin1Char('x')), false},
        {QString(128, QChar(0x0142)), false}, // 256 bytes in UTF-8
    };
    for (const auto &c : cases)
        EXPECT_EQ(safePathComponent(c.first), c.second) << c.first.toStdString();
    EXPECT_TRUE(safePathComponent(QByteArray("UN\xa3" "0001")));
    EXPECT_FALSE(safePathComponent(QByteArray("UN\0" "01", 5)));
    EXPECT_FALSE(safePathComponent(QByteArray("..")));
}
