// The hub client against the test hub service, which bridges its channels to
// emulators on the loopback.
#include "platform/Deadline.h"
#include "foundation/serial/PortList.h"
#include "platform/HubClient.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/HubService.h"
#include "tests/emulators/ScriptedHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

class HubLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        peer.start();
        hub.addChannel(1, peer.host(), peer.port());
        hub.start();
    }
    // Reads what the device sent, byte by byte, until `count` bytes or 3 s.
    QByteArray readBytes(HubClient &c, const QByteArray &link, int count)
    {
        QByteArray got;
        Deadline limit(3000);
        while (got.size() < count && !limit.expired()) {
            char b;
            if (c.readByte(link, &b))
                got.append(b);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return got;
    }

    QTemporaryDir dir;
    ScriptedHandler script;
    EmulatorPeer peer{script, EmulatorPeer::Transport::Tcp};
    HubService hub{dir.filePath(QStringLiteral("hub.sock"))};
};

} // namespace

TEST(HubClient, NamesTravelAsTokens)
{
    const QByteArray names[] = {"PRNChannel1", "Przegl\xb9" "darka - drukarka", "AUX 1", "100%", "", "a\nb"};
    for (const QByteArray &n : names) {
        const QByteArray token = HubClient::encodeName(n);
        EXPECT_FALSE(token.isEmpty()) << n.constData();
        EXPECT_FALSE(token.contains(' ') || token.contains('\n')) << token.constData();
        bool ok = false;
        EXPECT_EQ(HubClient::decodeName(token, &ok), n);
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(HubClient::encodeName("AUX 1"), "AUX%201");
    bool ok = true;
    HubClient::decodeName("bad%4", &ok);
    EXPECT_FALSE(ok);
}

TEST(HubClient, WithNoServiceConnectingFailsAsAMissingHub)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.sock"));
    EXPECT_FALSE(IsHubAvailable(path));
    HubClient c(path);
    try {
        c.connect(1, "Przegl\xb9" "darka - drukarka", true, "Przegl\xb9" "darka - drukarka");
        FAIL() << "connected without a hub";
    } catch (const EHubError &e) {
        EXPECT_EQ(e.kind(), EHubError::ServiceMissing);
        EXPECT_TRUE(e.message().contains(QStringLiteral("VUXCommHub"))) << e.what();
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
    EXPECT_FALSE(c.isSessionOpen());
}

TEST(HubClient, TheDefaultSocketLivesInAFolderOfTheUsersOwn)
{
    // Without a session's runtime folder the folder is made in the temporary
    // folder: here one of the test's own, so that it goes with the test.
    QTemporaryDir temp;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR"), savedTemp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString path = HubClient::defaultSocketPath();
    qputenv("XDG_RUNTIME_DIR", saved);
    if (saved.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", savedTemp);
    if (savedTemp.isEmpty())
        qunsetenv("TMPDIR");
    const QFileInfo folder(QFileInfo(path).absolutePath());
    EXPECT_FALSE(folder.absoluteFilePath() == QDir(temp.path()).absolutePath()) << path.toStdString();
    ASSERT_TRUE(folder.isDir()) << path.toStdString();
    EXPECT_EQ(folder.ownerId(), uint(::getuid()));
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

namespace {

// The default socket path with TMPDIR as given and no session runtime folder
// (Qt then makes its runtime folder in TMPDIR).
QString defaultSocketPathUnder(const QString &tmpdir)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR"), savedTemp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmpdir));
    const QString path = HubClient::defaultSocketPath();
    qputenv("XDG_RUNTIME_DIR", saved);
    if (saved.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", savedTemp);
    if (savedTemp.isEmpty())
        qunsetenv("TMPDIR");
    return path;
}

} // namespace

// A socket path longer than a socket address holds (108 bytes): a TMPDIR of
// some 80 characters under the runtime folder Qt makes there, or a folder
// deep down; the hub there is reached all the same.
TEST(HubClient, ASocketPathLongerThanASocketAddressIsReachedAllTheSame)
{
    QTemporaryDir temp;
    const QString longTemp = temp.filePath(QString(80, QLatin1Char('t')));
    ASSERT_TRUE(QDir().mkpath(longTemp));
    const QString deep = temp.filePath(QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(120, QLatin1Char('e')));
    ASSERT_TRUE(QDir().mkpath(deep));
    for (const QString &path : QStringList{defaultSocketPathUnder(longTemp), deep + QStringLiteral("/vuxcommhub.sock")}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_GT(QFile::encodeName(path).size(), 108);
        ScriptedHandler script;
        script.on("\x05", "\x60");
        EmulatorPeer peer{script, EmulatorPeer::Transport::Tcp};
        peer.start();
        HubService hub{path};
        hub.addChannel(1, peer.host(), peer.port());
        hub.start();
        EXPECT_TRUE(HubClient::isServiceInstalled(path));
        HubClient c(path);
        const QByteArray link = c.connect(1, "PRNChannel1", true, "PRNLink1");
        c.writeString(link, "\x05");
        QByteArray got;
        for (Deadline limit(3000); got.isEmpty() && !limit.expired();) {
            char b;
            if (c.readByte(link, &b))
                got.append(b);
        }
        EXPECT_EQ(got, "\x60");
    }
}

// Where even that cannot be done (a path past what the system takes at
// all), the error says what failed and names the path's length; a long path
// where no hub listens is a missing hub, as a short one.
TEST(HubClient, ALongSocketPathThatCannotBeReachedSaysWhy)
{
    QTemporaryDir temp;
    const QString tooLong = temp.filePath(QStringLiteral("a/").repeated(2100) + QStringLiteral("vuxcommhub.sock"));
    const QString nobody = temp.filePath(QString(150, QLatin1Char('n')) + QStringLiteral(".sock"));
    const struct
    {
        QString path;
        QString said;
    } cases[] = {
        {tooLong, QStringLiteral("ma %1 bajtów, a adres gniazda mieści najwyżej 107").arg(QFile::encodeName(tooLong).size())},
        {nobody, QStringLiteral("Usługa VUXCommHub nie jest zainstalowana lub nie działa (%1: ").arg(nobody)},
    };
    for (const auto &c : cases) {
        HubClient client(c.path);
        try {
            client.connect(1, "PRNChannel1", true, "PRNLink1");
            FAIL() << "connected without a hub";
        } catch (const EHubError &e) {
            EXPECT_EQ(e.kind(), EHubError::ServiceMissing);
            EXPECT_TRUE(e.message().contains(c.said)) << e.what();
            EXPECT_LT(e.message().size(), 600) << e.what();
        }
        EXPECT_FALSE(client.isSessionOpen());
    }
}

TEST_F(HubLink, ASocketOfAnotherUserIsRefused)
{
    // Someone else's socket in the hub's place: nothing is sent to it.
    if (::chown(QFile::encodeName(hub.socketPath()).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "handing the socket to another user needs root";
    HubClient c(hub.socketPath());
    try {
        c.connect(1, "PRNChannel1", true, "PRNLink1");
        FAIL() << "talked to another user's socket";
    } catch (const EHubError &e) {
        EXPECT_EQ(e.kind(), EHubError::Refused);
        EXPECT_TRUE(e.message().contains(QStringLiteral("innego użytkownika"))) << e.what();
    }
    EXPECT_FALSE(c.isSessionOpen());
    EXPECT_TRUE(hub.connects().isEmpty());
}

TEST_F(HubLink, ConnectWriteReadResetDisconnect)
{
    EXPECT_TRUE(IsHubAvailable(hub.socketPath()));
    script.on("\x05", "\x60");
    HubClient c(hub.socketPath());
    const QByteArray name = "Przegl\xb9" "darka - drukarka";
    const QByteArray link = c.connect(1, name, true, name);
    ASSERT_FALSE(link.isEmpty());
    ASSERT_EQ(hub.connects().size(), 1);
    EXPECT_EQ(hub.connects()[0].channel, 1);
    EXPECT_EQ(hub.connects()[0].channelName, name);
    EXPECT_TRUE(hub.connects()[0].master);
    EXPECT_EQ(hub.connects()[0].linkName, name);

    char b = 0;
    EXPECT_FALSE(c.readByte(link, &b)); // nothing yet
    c.writeString(link, "\x05");
    EXPECT_EQ(readBytes(c, link, 1), "\x60");
    EXPECT_TRUE(peer.waitForReceived(1, 2000));
    EXPECT_EQ(peer.received(), "\x05");

    // Reset drops what the device sent and nobody read.
    peer.send("stale");
    Deadline settle(2000);
    while (peer.sent().size() < 6 && !settle.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.reset(link);
    EXPECT_FALSE(c.readByte(link, &b));

    c.disconnect(link);
    EXPECT_EQ(hub.openLinks(), 0);
    try {
        c.writeString(link, "x");
        FAIL() << "wrote to a disconnected link";
    } catch (const EHubError &e) {
        EXPECT_EQ(e.kind(), EHubError::Refused);
    }
}

TEST_F(HubLink, AChannelTheHubDoesNotServeIsRefused)
{
    HubClient c(hub.socketPath());
    try {
        c.connect(9, "Scanner3", false, "Scanner3");
        FAIL() << "connected to an unknown channel";
    } catch (const EHubError &e) {
        EXPECT_EQ(e.kind(), EHubError::Refused);
        EXPECT_TRUE(e.message().contains(QStringLiteral("9"))) << e.what();
    }
    EXPECT_FALSE(hub.connects().last().master);
    // The session is still good for another request.
    EXPECT_FALSE(c.connect(1, "PRNChannel1", true, "PRNLink1").isEmpty());
}

TEST_F(HubLink, EndingTheSessionEndsItsLinks)
{
    {
        HubClient c(hub.socketPath());
        c.connect(1, "PRNChannel1", true, "PRNLink1");
        c.connect(1, "AUX 1", true, "AUX 1");
        EXPECT_EQ(hub.openLinks(), 2);
    }
    Deadline limit(3000);
    while (hub.openLinks() > 0 && !limit.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(hub.openLinks(), 0);
}

TEST_F(HubLink, AHubThatStopsAnsweringEndsTheWait)
{
    HubClient c(hub.socketPath());
    c.setTimeout(300);
    const QByteArray link = c.connect(1, "PRNChannel1", true, "PRNLink1");
    hub.stop(); // closes the sessions
    EXPECT_THROW(c.writeString(link, "x"), EHubError);
    EXPECT_FALSE(c.isSessionOpen());
}

TEST_F(HubLink, AnAnswerThatComesTooLateEndsTheSession)
{
    HubClient c(hub.socketPath());
    c.setTimeout(300);
    const QByteArray link = c.connect(1, "PRNChannel1", true, "PRNLink1");
    hub.holdAnswers(true);
    try {
        c.reset(link);
        FAIL() << "a silent hub answered";
    } catch (const EHubError &e) {
        EXPECT_EQ(e.kind(), EHubError::Timeout);
    }
    // Its answer may still come: only a new session cannot pair with it.
    EXPECT_FALSE(c.isSessionOpen());
    hub.holdAnswers(false);
}

TEST_F(HubLink, ARequestGivenUpOnLeavesTheNextOneItsOwnAnswer)
{
    HubClient c(hub.socketPath());
    std::atomic<bool> esc{false};
    WaitHooks hooks;
    hooks.cancelled = [&esc] { return esc.load(); };
    c.setWaitHooks(hooks);
    const QByteArray link = c.connect(1, "PRNChannel1", true, "PRNLink1");

    // Esc while the hub has not yet answered: the write was carried out, its
    // "OK" comes only later.
    hub.holdAnswers(true);
    esc = true;
    try {
        c.writeString(link, "Q");
        FAIL() << "the wait was not cancelled";
    } catch (const EHubError &e) {
        EXPECT_EQ(e.kind(), EHubError::Cancelled);
    }
    esc = false;
    EXPECT_TRUE(c.isSessionOpen());
    EXPECT_TRUE(peer.waitForReceived(1, 3000));

    peer.send("Z");
    hub.holdAnswers(false);
    // The late "OK" must not be taken for the answer to READ.
    EXPECT_EQ(readBytes(c, link, 1), "Z");
    EXPECT_FALSE(c.connect(1, "AUX 1", true, "AUX 1").isEmpty());
}
