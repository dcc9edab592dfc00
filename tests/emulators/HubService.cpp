/*
 * Runs the test hub on a thread of its own, which polls an eventfd for wake-ups, the listening
 * Unix socket and every accepted session, cuts each session's input into newline-ended lines and
 * answers each one through answer(). CONNECT opens a TCP connection to the emulator that
 * addChannel registered for the channel and files it under a new numeric link id that belongs to
 * the session. DISCONNECT, RESET, WRITE and READ then act on that link, and READ hands out device
 * bytes one at a time from the link's buffer. All shared state sits under m_mutex. stop() and
 * holdAnswers() write to the eventfd so the poll wakes at once, and answers held per session go
 * out in order on the first pass after release.
 */
#include "tests/emulators/HubService.h"

#include "platform/Deadline.h"
#include "platform/HubClient.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connects to a local emulator (it listens already: this is immediate).
int connectTcp(const QString &host, quint16 port)
{
    const bool v6 = host.contains(QLatin1Char(':'));
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // sockaddr_storage holds either address form; len records which one was filled, so connect
    // reads only that many bytes.
    sockaddr_storage ss{};
    socklen_t len;
    const QByteArray h = host.toLatin1();
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        ::inet_pton(AF_INET6, h.constData(), &a->sin6_addr);
        len = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        ::inet_pton(AF_INET, h.constData(), &a->sin_addr);
        len = sizeof *a;
    }
    if (::connect(fd, reinterpret_cast<sockaddr *>(&ss), len) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Sends all of data within 2000 ms. A partial send advances done, and EAGAIN or EINTR waits up to
// 50 ms for room, never past the limit. Any other error, a zero return or the expired limit gives
// false, possibly after part of the data went out.
bool sendAll(int fd, const QByteArray &data)
{
    Deadline limit(2000);
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a peer that has closed an error return rather than SIGPIPE;
        // MSG_DONTWAIT keeps the hub thread from blocking on a full socket.
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && !limit.expired()) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, limit.slice(50));
            continue;
        }
        return false;
    }
    return true;
}

// Moves what the emulator has sent into `pending` without waiting.
void drain(int fd, QByteArray &pending)
{
    // Reads until recv would block, the emulator closed (0) or another error comes; only EINTR
    // reads again.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            pending.append(buf, n);
        else if (!(n < 0 && errno == EINTR))
            return;
    }
}

} // namespace

HubService::HubService(const QString &socketPath) : m_path(socketPath) {}

HubService::~HubService()
{
    // Joins the thread before members go, since destroying a joinable std::thread terminates the
    // process.
    stop();
}

void HubService::addChannel(int channel, const QString &host, quint16 port)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_channels.insert(channel, {host, port});
}

void HubService::start()
{
    // A second start() while the thread runs does nothing.
    if (m_thread.joinable())
        return;
    const QByteArray path = QFile::encodeName(m_path);
    ::unlink(path.constData());
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        throw std::runtime_error(std::string("hub service: no socket: ") + std::strerror(errno));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path longer than a socket address holds (a long TMPDIR) is bound
    // through a descriptor of its folder, as the client reaches it.
    int folder = -1;
    QByteArray bound = path;
    // sun_path holds about 108 bytes on Linux. A longer path is bound as
    // /proc/self/fd/<folder>/<name>, with the folder opened O_PATH, and the kernel resolves it to
    // the real place.
    if (path.size() >= qsizetype(sizeof addr.sun_path)) {
        const qsizetype slash = path.lastIndexOf('/');
        folder = ::open(slash > 0 ? path.left(slash).constData() : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            throw std::runtime_error("hub service: the folder of " + path.toStdString() + ": " + std::strerror(errno));
        bound = "/proc/self/fd/" + QByteArray::number(folder) + '/' + path.mid(slash + 1);
    }
    // The /proc form can still be too long when the file name alone is long; start then throws.
    if (bound.size() >= qsizetype(sizeof addr.sun_path))
        throw std::runtime_error("hub service: socket name too long: " + path.toStdString());
    // addr was zero-initialised and bound is shorter than sun_path, so the copied name stays
    // NUL-terminated.
    std::memcpy(addr.sun_path, bound.constData(), size_t(bound.size()));
    const bool listening = ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
                        && ::listen(m_listen, 8) == 0;
    // errno is saved before close(folder) can overwrite it, so the exception names the bind or
    // listen failure.
    const int e = errno;
    if (folder >= 0)
        ::close(folder);
    if (!listening)
        throw std::runtime_error("hub service: " + path.toStdString() + ": " + std::strerror(e));
    // run() polls this eventfd; writes to it from stop() and holdAnswers() wake the poll before
    // its 200 ms timeout.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Reset so that a service stopped earlier can be started again.
    m_quit = false;
    m_thread = std::thread([this] { run(); });
}

void HubService::stop()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            // Set under the mutex because run() reads it under the mutex at the top of each pass.
            m_quit = true;
        }
        const quint64 one = 1;
        // Interrupts the poll so that join returns promptly instead of after up to 200 ms.
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    // Once joined, no other thread touches sessions or links, so they close without the lock.
    for (Session &s : m_sessions)
        ::close(s.fd);
    m_sessions.clear();
    for (Link &l : m_links)
        ::close(l.fd);
    m_links.clear();
    // The socket file is unlinked only when a socket was made, so stopping a service that never
    // started removes no file.
    if (m_listen >= 0) {
        ::close(m_listen);
        ::unlink(QFile::encodeName(m_path).constData());
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    // -1 marks the descriptors closed, so the destructor's stop() after an explicit stop() closes
    // nothing a second time.
    m_listen = m_wakeFd = -1;
}

void HubService::holdAnswers(bool hold)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_hold = hold;
    }
    const quint64 one = 1;
    // Wakes run() so held answers go out as soon as hold ends. Before start, m_wakeFd is -1 and
    // only the flag changes.
    if (m_wakeFd >= 0)
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void HubService::setSilent(bool silent)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_silent = silent;
}

QList<QByteArray> HubService::requests() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests;
}

QList<HubService::ConnectRequest> HubService::connects() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_connects;
}

int HubService::openLinks() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return int(m_links.size());
}

// Called with m_mutex held.
void HubService::closeLink(const QByteArray &id)
{
    // An unknown id does nothing, so a link already closed through DISCONNECT can be named again
    // when its session ends.
    const auto it = m_links.find(id);
    if (it == m_links.end())
        return;
    ::close(it->fd);
    m_links.erase(it);
}

// Called with m_mutex held.
QByteArray HubService::answer(Session &s, const QByteArray &line)
{
    // Every line is recorded, ERR answers included.
    m_requests.append(line);
    const QList<QByteArray> t = line.split(' ');
    const QByteArray &cmd = t.value(0);
    if (cmd == "CONNECT") {
        // Four arguments: channel number, encoded channel name, master flag "0" or "1", encoded
        // link name.
        if (t.size() != 5)
            return "ERR Zła liczba argumentów CONNECT";
        bool ok = false, okName = false, okLink = false;
        const int channel = t[1].toInt(&ok);
        const ConnectRequest req{channel, HubClient::decodeName(t[2], &okName), t[3] == "1",
                                 HubClient::decodeName(t[4], &okLink)};
        if (!ok || !okName || !okLink || (t[3] != "0" && t[3] != "1"))
            return "ERR Złe argumenty CONNECT";
        // Recorded as soon as its arguments parse, even when the channel is unknown or its
        // emulator does not answer.
        m_connects.append(req);
        const auto ch = m_channels.constFind(channel);
        if (ch == m_channels.constEnd())
            return "ERR Nieznany kanał " + QByteArray::number(channel);
        const int fd = connectTcp(ch->first, ch->second);
        if (fd < 0)
            return "ERR Kanał " + QByteArray::number(channel) + " nie odpowiada";
        // Link ids count 1, 2, ... across all sessions and are never reused while the service
        // lives.
        const QByteArray id = QByteArray::number(m_nextLink++);
        m_links.insert(id, Link{fd, {}});
        s.links.append(id);
        return "OK " + id;
    }
    const QByteArray &id = t.value(1);
    const auto link = m_links.find(id);
    // A session may use only links it opened; another session's id gets the same error as an
    // unknown one.
    if (link == m_links.end() || !s.links.contains(id))
        return "ERR Nieznane łącze " + id;
    // A known command with the wrong number of words falls through to "ERR Nieznane polecenie".
    if (cmd == "DISCONNECT" && t.size() == 2) {
        closeLink(id);
        s.links.removeAll(id);
        return "OK";
    }
    if (cmd == "RESET" && t.size() == 2) {
        // Pulls in what the emulator has already sent before throwing the buffer away, so later
        // READs see only bytes sent after the RESET.
        drain(link->fd, link->pending);
        link->pending.clear();
        return "OK";
    }
    if (cmd == "WRITE" && t.size() == 3) {
        // fromHex skips characters it cannot read, so the data must re-encode to the same text,
        // case aside, or the request is refused.
        const QByteArray data = QByteArray::fromHex(t[2]);
        if (data.toHex().toUpper() != t[2].toUpper())
            return "ERR Złe dane WRITE";
        return sendAll(link->fd, data) ? QByteArray("OK") : QByteArray("ERR Błąd zapisu do urządzenia");
    }
    if (cmd == "READ" && t.size() == 2) {
        // The socket is read only when the buffer is empty; one byte comes back per READ, "BYTE
        // 1B" say, or "NONE" while nothing has arrived.
        if (link->pending.isEmpty())
            drain(link->fd, link->pending);
        if (link->pending.isEmpty())
            return "NONE";
        const char b = link->pending.at(0);
        link->pending.remove(0, 1);
        return "BYTE " + QByteArray(1, b).toHex().toUpper();
    }
    return "ERR Nieznane polecenie";
}

void HubService::run()
{
    // The poll list is rebuilt each pass because sessions come and go. The lock is released during
    // poll so the test thread's calls do not wait up to 200 ms.
    for (;;) {
        QList<pollfd> fds;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_quit)
                return;
            fds.append({m_wakeFd, POLLIN, 0});
            fds.append({m_listen, POLLIN, 0});
            for (const Session &s : m_sessions)
                fds.append({s.fd, POLLIN, 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), 200) < 0 && errno != EINTR)
            return;
        if (fds[0].revents) {
            quint64 v;
            // Reading until it would block clears the eventfd, so the next poll sleeps again.
            while (::read(m_wakeFd, &v, sizeof v) > 0) {
            }
        }
        std::lock_guard<std::mutex> g(m_mutex);
        // Held answers are flushed before any new input is read, so they stay ahead of answers to
        // later requests.
        if (!m_hold)
            for (Session &s : m_sessions)
                for (; !s.held.isEmpty(); s.held.removeFirst())
                    sendAll(s.fd, s.held.first());
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0)
                m_sessions.append(Session{fd, {}, {}, {}});
        }
        // Entries from index 2 are sessions. Each is found again by fd because erasing a session
        // earlier in this loop shifts m_sessions.
        for (qsizetype i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                                         [&](const Session &s) { return s.fd == fds[i].fd; });
            if (it == m_sessions.end())
                continue;
            char buf[4096];
            const ssize_t n = ::recv(it->fd, buf, sizeof buf, MSG_DONTWAIT);
            // recv 0 (the client closed) or a real error ends the session and closes every link it
            // opened.
            if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
                for (const QByteArray &id : std::as_const(it->links))
                    closeLink(id);
                ::close(it->fd);
                m_sessions.erase(it);
                continue;
            }
            if (n > 0)
                it->in.append(buf, n);
            qsizetype nl;
            // A line may come in pieces over several reads, or several lines in one read; in keeps
            // the unfinished rest, and a CR before the LF is dropped.
            while ((nl = it->in.indexOf('\n')) >= 0) {
                QByteArray line = it->in.left(nl);
                it->in.remove(0, nl + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                // Silent: the line is recorded but neither parsed nor carried out, and no answer
                // goes back.
                if (m_silent) {
                    m_requests.append(line);
                    continue;
                }
                const QByteArray reply = answer(*it, line) + '\n';
                if (m_hold)
                    it->held.append(reply);
                else
                    sendAll(it->fd, reply);
            }
        }
    }
}
