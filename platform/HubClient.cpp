/*
 * Implements the hub client over a nonblocking Unix stream socket. openSession checks the owner of
 * the socket file, connects directly or through /proc/self/fd, then checks the peer's credentials
 * before keeping the descriptor. request sends one line and collects bytes in m_pending until a
 * whole answer line arrives, waiting by poll under one deadline and the WaitHooks. m_fd, m_pending
 * and m_owed make up the session state, and closeSession resets all three together. The public
 * verbs build a line with encodeName or hex, call request, then judge the answer through
 * readAnswer and expectOk; garbled ends the session.
 */
#include "platform/HubClient.h"

#include "platform/Deadline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The service's name, put into every error text.
const QString kHub = QStringLiteral("VUXCommHub");

// A path for a message: one past any reason cut in its middle.
QString elided(const QString &path)
{
    // With kShown 160, a 300-character path shows its first 80 characters, the ellipsis and its
    // last 79: 160 in all.
    constexpr qsizetype kShown = 160;
    if (path.size() <= kShown)
        return path;
    return path.left(kShown / 2) + QChar(0x2026) + path.right(kShown / 2 - 1);
}

// Bytes encodeName passes unchanged: printable ASCII without the blank and without '%', so a '%'
// in the output always starts an escape.
bool plainNameByte(unsigned char c)
{
    return c > 0x20 && c < 0x7F && c != '%';
}

} // namespace

// Only stores the path; the socket is opened by the first request.
HubClient::HubClient(const QString &socketPath) : m_path(socketPath) {}

HubClient::~HubClient()
{
    closeSession();
}

QString HubClient::defaultSocketPath()
{
    // Never a shared folder such as /tmp, where any local user could put up
    // a socket of that name: the runtime folder (Qt makes and checks one of
    // 0700 when the session has none), else a 0700 folder in the user's cache.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // mkdir's result is not checked: an existing folder stays as it is, and a folder that could
    // not be made shows up later when connecting.
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/vuxcommhub");
        const QByteArray native = QFile::encodeName(dir);
        ::mkdir(native.constData(), 0700);
    }
    return dir + QStringLiteral("/vuxcommhub.sock");
}

// Checked twice in openSession: on the socket file's owner before connecting and on the peer's uid
// after.
bool HubClient::trustedOwner(uid_t uid)
{
    // The user's own hub, or one the system runs.
    return uid == ::getuid() || uid == 0;
}

bool HubClient::isServiceInstalled(const QString &socketPath)
{
    // stat follows links, so a link to a socket counts; any other kind of file gives false.
    struct stat st {};
    return ::stat(QFile::encodeName(socketPath).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Example: "a b%" becomes "a%20b%25", and the byte 0x0A becomes "%0A", since number() gives "a",
// padded to "0a" and upper-cased.
QByteArray HubClient::encodeName(const QByteArray &name)
{
    QByteArray out;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (plainNameByte(c)) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(QByteArray::number(c, 16).rightJustified(2, '0').toUpper());
        }
    }
    // A lone '%' (never made otherwise) keeps an empty name a token of its own.
    return out.isEmpty() ? QByteArrayLiteral("%") : out;
}

// The reverse of encodeName: an empty token fails, a lone "%" gives an empty name, and "%2" at the
// end or "%G1" fail because two hex digits must follow each '%'.
QByteArray HubClient::decodeName(const QByteArray &token, bool *ok)
{
    QByteArray out;
    bool good = !token.isEmpty();
    for (qsizetype i = 0; good && token != "%" && i < token.size(); ++i) {
        if (token.at(i) != '%') {
            out.append(token.at(i));
            continue;
        }
        bool hexOk = false;
        const QByteArray digits = token.mid(i + 1, 2);
        const int v = digits.toInt(&hexOk, 16);
        if (!hexOk || digits.size() != 2) {
            good = false;
            break;
        }
        out.append(char(v));
        // Together with the loop's ++i this steps past both hex digits.
        i += 2;
    }
    if (ok)
        *ok = good;
    return out;
}

// Example: pending "OK a\r\nNO" yields the line "OK a" and leaves "NO" for the next call.
bool HubClient::takeLine(QByteArray &pending, QByteArray *line)
{
    const qsizetype nl = pending.indexOf('\n');
    if (nl < 0)
        return false;
    *line = pending.left(nl);
    pending.remove(0, nl + 1);
    if (line->endsWith('\r'))
        line->chop(1);
    return true;
}

// "OK" must stand alone or be followed by a blank, so "OKAY" stays Garbled; a bare "OK" gives an
// empty text. An unmatched line keeps the default kind Garbled.
HubClient::Answer HubClient::readAnswer(const QByteArray &line)
{
    Answer a;
    if (line == "OK" || line.startsWith("OK ")) {
        a.kind = Answer::Ok;
        a.text = line.mid(3).trimmed();
    } else if (line == "NONE") {
        a.kind = Answer::None;
    } else if (line.size() == 7 && line.startsWith("BYTE ") && isxdigit(uchar(line.at(5)))
               && isxdigit(uchar(line.at(6)))) {
        // Two hex digits and nothing else: a sign or a blank is no byte
        // (QByteArray::toInt would take "-1" or " F").
        a.kind = Answer::Byte;
        // Both characters were checked as hex digits, so fromHex yields exactly one byte.
        a.byte = QByteArray::fromHex(line.mid(5)).at(0);
    } else if (line == "ERR" || line.startsWith("ERR ")) {
        a.kind = Answer::Refused;
        a.text = line.mid(4).trimmed();
    }
    return a;
}

// The link is pasted into later request lines as one word, so it may hold no blank or control
// byte.
bool HubClient::isLinkWord(const QByteArray &link)
{
    return !link.isEmpty() && std::all_of(link.cbegin(), link.cend(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// The buffered bytes and the owed answers belong to the closed socket, so they are dropped along
// with it.
void HubClient::closeSession()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    m_owed = 0;
}

// Does nothing while a session is open, so every request can call it.
void HubClient::openSession()
{
    if (m_fd >= 0)
        return;
    const QByteArray path = QFile::encodeName(m_path);
    const auto foreign = [this](int fd) {
        if (fd >= 0)
            ::close(fd);
        return EHubError(EHubError::Refused,
                         QStringLiteral("Gniazdo usługi %1 (%2) należy do innego użytkownika: program z niego nie "
                                        "korzysta.")
                             .arg(kHub, m_path),
                         EACCES);
    };
    struct stat st {};
    // lstat does not follow a link. A missing file passes this check and then fails at connect as
    // a missing service.
    if (::lstat(path.constData(), &st) == 0 && !trustedOwner(st.st_uid))
        throw foreign(-1);
    // Nonblocking, so request can wait through poll with the deadline and hooks instead of
    // blocking in send or recv.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw EHubError(EHubError::Broken, QStringLiteral("Usługa %1: %2").arg(kHub, systemErrorText(errno)), errno);
    const auto missing = [this, fd](int e) {
        ::close(fd);
        return EHubError(EHubError::ServiceMissing,
                         QStringLiteral("Usługa %1 nie jest zainstalowana lub nie działa (%2: %3).")
                             .arg(kHub, m_path, systemErrorText(e)),
                         e);
    };
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed, so a path shorter than sun_path keeps its terminating NUL; with Linux's 108
    // bytes that means at most 107.
    if (path.size() < qsizetype(sizeof addr.sun_path)) {
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        // A local socket connects at once or not at all.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw missing(errno);
    } else {
        // Longer than a socket's address holds (a long TMPDIR under the
        // runtime folder Qt makes): the socket is reached through a
        // descriptor of its file, whose name under /proc is short.
        const int file = ::open(path.constData(), O_PATH | O_CLOEXEC);
        // e holds the errno of open or connect; zero means connected.
        int e = file < 0 ? errno : 0;
        if (file >= 0) {
            const QByteArray viaProc = "/proc/self/fd/" + QByteArray::number(file);
            std::memcpy(addr.sun_path, viaProc.constData(), size_t(viaProc.size()));
            if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
                e = errno;
            ::close(file);
        }
        // No socket there, or nobody listening on it: the service is missing.
        if (e == ENOENT && file < 0)
            throw missing(e);
        // Other errors, including ENOENT from connect, fall through to the message about the
        // path's length below.
        if (e == ECONNREFUSED)
            throw missing(e);
        if (e != 0) {
            ::close(fd);
            throw EHubError(EHubError::ServiceMissing,
                            QStringLiteral("Nie można połączyć się z usługą %1: ścieżka jej gniazda %2 ma %3 bajtów, "
                                           "a adres gniazda mieści najwyżej %4, i dojście do niego z pominięciem "
                                           "tej granicy (przez /proc/self/fd) zawiodło: %5. Gniazdo w krótszej ścieżce (krótsze "
                                           "XDG_RUNTIME_DIR lub TMPDIR) usunie tę przeszkodę.")
                                .arg(kHub, elided(m_path))
                                .arg(path.size())
                                .arg(sizeof addr.sun_path - 1)
                                .arg(systemErrorText(e)),
                            e);
        }
    }
    // Whoever answers must be the user or the system, not a stand-in that
    // took the socket's place after the look above.
    ucred peer{};
    socklen_t len = sizeof peer;
    // SO_PEERCRED gives the credentials of the process at the other end, whatever file led to it.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || !trustedOwner(peer.uid))
        throw foreign(fd);
    // m_pending is cleared so that no bytes from an earlier session pass for an answer.
    m_fd = fd;
    m_pending.clear();
}

// Sends with MSG_NOSIGNAL, so a closed peer shows up as an error from send rather than a signal.
// It then reads until a whole line is in m_pending.
QByteArray HubClient::request(const QByteArray &line)
{
    openSession();
    // One deadline covers both the sending and the waiting for the answer.
    Deadline deadline(m_timeout);
    const auto broken = [this](const QString &why, int err) {
        closeSession();
        return EHubError(EHubError::Broken, QStringLiteral("Połączenie z usługą %1 zostało przerwane (%2).").arg(kHub, why),
                         err);
    };
    const auto wait = [&](short events) {
        if (m_hooks.isCancelled()) {
            // A request given up on half sent leaves the hub a broken line;
            // one sent whole still gets its answer, which must not pass for
            // the answer to the next request.
            if (events == POLLOUT)
                closeSession();
            else
                ++m_owed;
            throw EHubError(EHubError::Cancelled, QStringLiteral("Przerwano oczekiwanie na usługę %1.").arg(kHub));
        }
        if (deadline.expired()) {
            closeSession(); // a late answer would pair with the next request
            throw EHubError(EHubError::Timeout, QStringLiteral("Usługa %1 nie odpowiada.").arg(kHub), ETIMEDOUT);
        }
        pollfd p{m_fd, events, 0};
        // Each poll lasts at most the slice deadline.slice gives, so the cancel hook and the
        // deadline are checked again between waits.
        const int rc = ::poll(&p, 1, deadline.slice(WaitHooks::SliceMs));
        // EINTR and an ordinary timeout both just return, and the caller tries the socket again.
        if (rc < 0 && errno != EINTR)
            throw broken(systemErrorText(errno), errno);
        m_hooks.pumpIfDue();
    };

    const QByteArray out = line + '\n';
    qsizetype sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::send(m_fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            wait(POLLOUT);
        } else {
            throw broken(systemErrorText(errno), errno);
        }
    }
    for (;;) {
        QByteArray answer;
        if (takeLine(m_pending, &answer)) {
            // Owed answers are dropped in order. For example, one READ cancelled while awaiting
            // its answer leaves m_owed at 1, so the first line read for the next request is
            // discarded.
            if (m_owed > 0) { // the late answer to a request given up on
                --m_owed;
                continue;
            }
            return answer;
        }
        char buf[4096];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            m_pending.append(buf, n);
            // Caps the buffered bytes at 1 << 20 = 1,048,576, which ends a hub that sends without
            // line ends.
            if (m_pending.size() > 1 << 20)
                throw broken(QStringLiteral("zbyt długa odpowiedź"), EPROTO);
        } else if (n == 0) {
            throw broken(QStringLiteral("usługa zamknęła połączenie"), ECONNRESET);
        } else if (errno == EAGAIN || errno == EINTR) {
            wait(POLLIN);
        } else {
            throw broken(systemErrorText(errno), errno);
        }
    }
}

// ERR raises Refused but keeps the session, because the answer line was whole. Anything else goes
// to garbled, which never returns.
QByteArray HubClient::expectOk(const QByteArray &answer, const QByteArray &requestWord)
{
    const Answer a = readAnswer(answer);
    if (a.kind == Answer::Ok)
        return a.text;
    if (a.kind == Answer::Refused)
        throw EHubError(EHubError::Refused, QStringLiteral("%1: %2").arg(kHub, QString::fromUtf8(a.text)));
    garbled(answer, requestWord);
}

// After an answer it cannot read, the client cannot tell where the next one begins, so the session
// ends. The message quotes at most 80 bytes of the answer.
void HubClient::garbled(const QByteArray &answer, const QByteArray &requestWord)
{
    closeSession();
    throw EHubError(EHubError::Broken,
                    QStringLiteral("Usługa %1 odpowiedziała niezrozumiale na %2: \"%3\".")
                        .arg(kHub, QString::fromLatin1(requestWord), QString::fromLatin1(answer.left(80))),
                    EPROTO);
}

QByteArray HubClient::connect(qint32 channel, const QByteArray &channelName, bool master, const QByteArray &linkName)
{
    // Example: channel 3, name "COM 1", master, link name "x" give "CONNECT 3 COM%201 1 x".
    const QByteArray line = "CONNECT " + QByteArray::number(channel) + ' ' + encodeName(channelName) + ' '
                          + (master ? "1" : "0") + ' ' + encodeName(linkName);
    const QByteArray link = expectOk(request(line), "CONNECT");
    // A link that is not one word could not be sent back in later requests.
    if (!isLinkWord(link)) {
        closeSession();
        throw EHubError(EHubError::Broken, QStringLiteral("Usługa %1 nie podała łącza kanału %2.").arg(kHub).arg(channel),
                        EPROTO);
    }
    return link;
}

void HubClient::disconnect(const QByteArray &link)
{
    expectOk(request("DISCONNECT " + link), "DISCONNECT");
}

void HubClient::reset(const QByteArray &link)
{
    expectOk(request("RESET " + link), "RESET");
}

void HubClient::writeString(const QByteArray &link, const QByteArray &data)
{
    // Example: the data bytes 0x01 and 'A' travel as "WRITE <link> 0141".
    expectOk(request("WRITE " + link + ' ' + data.toHex().toUpper()), "WRITE");
}

bool HubClient::readByte(const QByteArray &link, char *byte)
{
    const QByteArray answer = request("READ " + link);
    const Answer a = readAnswer(answer);
    // None and Byte are READ's expected answers. ERR goes through expectOk, which raises the hub's
    // refusal; OK and anything else end in garbled.
    switch (a.kind) {
    case Answer::None:
        return false;
    case Answer::Byte:
        *byte = a.byte;
        return true;
    case Answer::Refused:
        expectOk(answer, "READ"); // raises the hub's refusal
        break;
    case Answer::Ok:
    case Answer::Garbled:
        break;
    }
    garbled(answer, "READ");
}
