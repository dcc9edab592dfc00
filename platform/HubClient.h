#pragma once
// Client of the local device communication hub: a service that owns the
// device ports and shares them among programs as numbered channels. We speak
// a small line protocol to it over a Unix socket (by default
// $XDG_RUNTIME_DIR/vuxcommhub.sock); each request is one line and gets one
// answer line:
//
//   CONNECT <channel> <name> <flag> <linkname>  ->  OK <link>
//   RESET <link> | WRITE <link> <hex> | DISCONNECT <link>  ->  OK
//   READ <link>  ->  BYTE <hex> | NONE
//   any failure  ->  ERR <text>
//
// <flag> is 1 for the master side, 0 otherwise; names travel as bytes with
// '%', blanks, control bytes and bytes above 0x7E written as %HH (an empty
// name as a lone '%'); <hex> is two
// upper-case digits per byte. One client holds one session (one socket); the
// links it connects end with the session. Every request waits at most
// timeout() and pumps/cancels through WaitHooks. A request cancelled while
// its answer is awaited keeps the session: that late answer is skipped.
// A timed-out one ends the session. Failures raise EHubError. A socket path
// longer than a socket address holds (108 bytes on Linux; a long TMPDIR under
// the runtime folder makes one) is reached through /proc/self/fd; where that
// fails too, the error says so and names the path's length.

#include "platform/PlatformError.h"
#include "platform/WaitHooks.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

class EHubError : public PlatformError
{
public:
    enum Kind {
        ServiceMissing, // nothing listens on the socket: the hub is not installed or not running
        Refused,        // the hub answered ERR
        Broken,         // the session broke or the answer made no sense
        Timeout,        // no answer in time
        Cancelled,      // the cancel hook asked to stop waiting
    };
    EHubError(Kind kind, QString message, int systemError = 0)
        : PlatformError(std::move(message), systemError), m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class HubClient
{
public:
    static constexpr int DefaultTimeoutMs = 5000;

    explicit HubClient(const QString &socketPath = defaultSocketPath());
    ~HubClient();
    HubClient(const HubClient &) = delete;
    HubClient &operator=(const HubClient &) = delete;

    // vuxcommhub.sock in the user's runtime folder ($XDG_RUNTIME_DIR, or the
    // 0700 folder Qt makes in its place), else in a 0700 folder "vuxcommhub"
    // of the user's cache; never in a folder other users can write to.
    // A socket (or the service behind it) that belongs to another user than
    // this one or the system is refused (EHubError::Refused).
    static QString defaultSocketPath();
    // True when the hub's socket exists (the service is installed); nothing is sent.
    static bool isServiceInstalled(const QString &socketPath = defaultSocketPath());

    const QString &socketPath() const { return m_path; }
    void setTimeout(int ms) { m_timeout = ms; }
    int timeout() const { return m_timeout; }
    void setWaitHooks(const WaitHooks &hooks) { m_hooks = hooks; }

    // Opens the session when needed and connects a link to the channel.
    QByteArray connect(qint32 channel, const QByteArray &channelName, bool master, const QByteArray &linkName);
    void disconnect(const QByteArray &link);
    // Drops what waits on the link in both directions.
    void reset(const QByteArray &link);
    void writeString(const QByteArray &link, const QByteArray &data);
    // One byte if the device has sent one; false (at once) when none is waiting.
    bool readByte(const QByteArray &link, char *byte);

    bool isSessionOpen() const { return m_fd >= 0; }
    // Ends the session (and with it every link); never raises.
    void closeSession();

    // The protocol's encodings, shared with the hub service of the tests.
    static QByteArray encodeName(const QByteArray &name);
    static QByteArray decodeName(const QByteArray &token, bool *ok = nullptr);

    // How the client reads what the hub sends, apart from the socket (the
    // fuzz target feeds these directly). takeLine takes the first whole line
    // off `pending` (without its LF, nor a CR before it); none while no LF
    // has come. readAnswer reads one line: "OK" or "OK <text>", "BYTE HH"
    // (exactly two hex digits), "NONE", "ERR" or "ERR <text>"; anything else
    // is garbled. A link the hub names is a word of printable ASCII: it goes
    // back to the hub in every request on that link.
    struct Answer
    {
        enum Kind { Ok, Byte, None, Refused, Garbled };
        Kind kind = Garbled;
        QByteArray text; // Ok: what follows "OK " (blanks around it dropped); Refused: the hub's words
        char byte = 0;   // Byte
    };
    static bool takeLine(QByteArray &pending, QByteArray *line);
    static Answer readAnswer(const QByteArray &line);
    static bool isLinkWord(const QByteArray &link);

private:
    static bool trustedOwner(uid_t uid);
    void openSession();
    // Sends one request line and returns the answer line (without its end).
    QByteArray request(const QByteArray &line);
    // The answer's text after "OK"; raises on ERR or anything else.
    QByteArray expectOk(const QByteArray &answer, const QByteArray &requestWord);
    [[noreturn]] void garbled(const QByteArray &answer, const QByteArray &requestWord);

    QString m_path;
    int m_fd = -1;
    int m_timeout = DefaultTimeoutMs;
    QByteArray m_pending; // bytes after the last answer line
    int m_owed = 0;       // answers still to come to requests given up on (Esc)
    WaitHooks m_hooks;
};
