// The hub client's reading of what the hub service sends, over arbitrary
// bytes, two ways.
//
// Directly: the input as the bytes a session received. Lines are taken off
// it as the client takes them (each ends at LF, one CR before it dropped,
// nothing taken or lost between them, the rest kept until its LF comes), and
// every line reads as exactly one of the protocol's answers: "OK" with its
// text, "BYTE" with exactly two hex digits, "NONE", "ERR" with its words, or
// garbled. A link the client would take is one word of printable ASCII.
//
// Over a socket: a stand-in hub on a Unix socket answers each request of a
// session with the next piece of the input, as a hub or a broken one would
// (a piece may hold no line, several, or rubbish); once the pieces are spent
// it hangs up. The client's calls must each end (with their answer or an
// EHubError; anything else escapes and ends the run), each with what the
// line the hub sent it says (the session's k-th line for its k-th request,
// late lines of requests given up on skipped in turn), unless the hub was
// too slow, Esc was pressed or the hub hung up; a garbled answer or a
// time-out ends the session, a refusal keeps it; a link it takes is a word;
// and every request line the hub hears is one of the protocol's, in
// printable ASCII: nothing the hub sent goes back to it unchecked.
//
// Input over the socket: pieces, each a length byte and that many bytes (a
// length of 255 goes on with the next length). A piece's first byte is the
// call (bits 0-2: connect, reset, write, read, disconnect; bit 3: Esc while
// its answer is awaited), the rest the hub's answer to it.
#include "platform/HubClient.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Every limit of a request: short, so that a piece without a line end costs
// little. A hub slower than this on a busy machine is a hub that did not
// answer in time: another road, no false finding.
constexpr int kLimitMs = 10;
constexpr int kMaxCalls = 12;

bool printable(const QByteArray &s)
{
    return std::all_of(s.cbegin(), s.cend(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool hexDigits(const QByteArray &s)
{
    return std::all_of(s.cbegin(), s.cend(), [](char c) { return isxdigit(uchar(c)); });
}

// ---- directly ---------------------------------------------------------------

void readLines(const QByteArray &in)
{
    QByteArray pending = in;
    QByteArray line;
    qsizetype taken = 0;
    while (HubClient::takeLine(pending, &line)) {
        check(!line.contains('\n'));
        // The line and its end (LF, or CR LF), and nothing else, came off the front.
        const qsizetype end = in.indexOf('\n', taken);
        check(end >= 0 && pending == in.mid(end + 1));
        QByteArray raw = in.mid(taken, end - taken);
        if (raw.endsWith('\r'))
            raw.chop(1);
        check(raw == line);
        taken = end + 1;

        const HubClient::Answer a = HubClient::readAnswer(line);
        switch (a.kind) {
        case HubClient::Answer::Ok:
            check(line == "OK" || line.startsWith("OK "));
            check(a.text == line.mid(3).trimmed());
            break;
        case HubClient::Answer::Byte:
            check(line.size() == 7 && line.startsWith("BYTE ") && hexDigits(line.mid(5)));
            check(QByteArray(1, a.byte).toHex() == line.mid(5).toLower());
            break;
        case HubClient::Answer::None:
            check(line == "NONE");
            break;
        case HubClient::Answer::Refused:
            check(line == "ERR" || line.startsWith("ERR "));
            break;
        case HubClient::Answer::Garbled:
            check(line != "OK" && !line.startsWith("OK ") && line != "NONE" && line != "ERR"
                  && !line.startsWith("ERR ") && !(line.startsWith("BYTE ") && line.size() == 7 && hexDigits(line.mid(5))));
            break;
        }
        if (HubClient::isLinkWord(a.text))
            check(!a.text.isEmpty() && printable(a.text) && !a.text.contains(' '));
    }
    check(!pending.contains('\n') && pending == in.mid(taken));
}

// ---- over a socket ----------------------------------------------------------

// The hub: answers each request line with the next piece; hangs up when none
// is left. One session at a time, as the client holds one; a new one is
// taken when the client opens it.
class StandInHub
{
public:
    explicit StandInHub(QList<QByteArray> pieces) : m_pieces(std::move(pieces))
    {
        // A short path: a socket's name has little room.
        char dir[] = "/tmp/fhub-XXXXXX";
        check(::mkdtemp(dir) != nullptr);
        m_dir = dir;
        m_path = m_dir + "/s";
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, m_path.constData(), size_t(m_path.size()));
        check(m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
              && ::listen(m_listen, 8) == 0);
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    ~StandInHub()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
        for (int fd : {m_session, m_listen, m_wake})
            if (fd >= 0)
                ::close(fd);
        ::unlink(m_path.constData());
        ::rmdir(m_dir.constData());
    }
    StandInHub(const StandInHub &) = delete;
    StandInHub &operator=(const StandInHub &) = delete;

    QString path() const { return QString::fromLocal8Bit(m_path); }
    QList<QByteArray> heard() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_heard;
    }

private:
    void run()
    {
        for (;;) {
            pollfd p[3] = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}, {m_session, POLLIN, 0}};
            ::poll(p, m_session >= 0 ? 3 : 2, 1000);
            if (p[0].revents & POLLIN)
                return;
            if (p[1].revents & POLLIN) {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    // What the client sent on the session it left is heard
                    // first: every request it sent takes its piece, in order.
                    while (m_session >= 0 && take())
                        ;
                    endSession();
                    m_session = fd;
                    m_in.clear();
                    if (m_next >= m_pieces.size())
                        endSession(); // nothing more to say
                }
                continue;
            }
            if (m_session >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR)) && !take())
                endSession(); // the client ended the session
        }
    }

    // Reads what waits on the session and answers each request line; false
    // once the client has ended it (or nothing more waits).
    bool take()
    {
        char buf[512];
        const ssize_t n = ::recv(m_session, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0)
            return false;
        m_in.append(buf, n);
        for (qsizetype nl; m_session >= 0 && (nl = m_in.indexOf('\n')) >= 0;) {
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_heard.append(m_in.left(nl));
            }
            m_in.remove(0, nl + 1);
            answer();
        }
        return m_session >= 0;
    }

    void answer()
    {
        if (m_next >= m_pieces.size()) {
            endSession();
            return;
        }
        const QByteArray piece = m_pieces.at(m_next++);
        // A client that is gone by now has nothing more to hear.
        [[maybe_unused]] const ssize_t n = ::send(m_session, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
    }

    void endSession()
    {
        if (m_session >= 0)
            ::close(m_session);
        m_session = -1;
    }

    QList<QByteArray> m_pieces;
    int m_next = 0;
    QByteArray m_in; // of the session, up to its next line end
    QByteArray m_dir, m_path;
    int m_listen = -1, m_session = -1, m_wake = -1;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_heard;
    std::thread m_thread;
};

// A request line as the client may send it.
bool wellFormed(const QByteArray &line)
{
    static const QRegularExpression form(QStringLiteral(
        "^(CONNECT -?[0-9]+ [!-~]+ [01] [!-~]+|(RESET|READ|DISCONNECT) [!-~]+|WRITE [!-~]+ ([0-9A-F][0-9A-F])*)$"));
    return printable(line) && form.match(QString::fromLatin1(line)).hasMatch();
}

// How a call ends.
struct Outcome
{
    enum Kind { Answered, Refused, Broken, Timeout, Cancelled } kind = Answered;
    bool got = false; // read: a byte came
    char byte = 0;
    bool operator==(const Outcome &) const = default;
};

// What a call gets for the answer line the hub sent it.
Outcome expected(int op, const QByteArray &line)
{
    const HubClient::Answer a = HubClient::readAnswer(line);
    if (a.kind == HubClient::Answer::Refused)
        return {Outcome::Refused};
    switch (op) {
    case 0:
        return {a.kind == HubClient::Answer::Ok && HubClient::isLinkWord(a.text) ? Outcome::Answered : Outcome::Broken};
    case 3:
        if (a.kind == HubClient::Answer::None)
            return {Outcome::Answered};
        if (a.kind == HubClient::Answer::Byte)
            return {Outcome::Answered, true, a.byte};
        return {Outcome::Broken};
    default:
        return {a.kind == HubClient::Answer::Ok ? Outcome::Answered : Outcome::Broken};
    }
}

// The whole lines of a session's bytes.
QList<QByteArray> linesOf(QByteArray bytes)
{
    QList<QByteArray> lines;
    QByteArray line;
    while (HubClient::takeLine(bytes, &line))
        lines.append(line);
    return lines;
}

void session(const QList<QByteArray> &steps)
{
    QList<QByteArray> answers;
    for (const QByteArray &s : steps)
        answers.append(s.mid(1));
    StandInHub hub(answers);
    HubClient client(hub.path());
    client.setTimeout(kLimitMs);
    bool esc = false;
    WaitHooks hooks;
    hooks.cancelled = [&esc] { return esc; };
    client.setWaitHooks(hooks);
    QByteArray link("L0"); // before the hub named one
    // The model: the hub answers the n-th request it hears with piece n, and
    // the client takes the k-th line of a session's bytes as the answer to
    // the session's k-th request (one given up on skips its own line later).
    int next = 0;      // the piece the next request gets
    int first = 0;     // the first piece of the open session
    bool hungUp = false; // the hub ran out of pieces in this session
    for (const QByteArray &step : steps) {
        const int op = step.isEmpty() ? 0 : uchar(step.at(0));
        if (!client.isSessionOpen()) {
            first = next;
            hungUp = false;
        }
        const int k = next - first;
        hungUp = hungUp || next >= answers.size();
        QByteArray bytes;
        for (int i = first; i <= next && i < answers.size(); ++i)
            bytes += answers.at(i);
        const QList<QByteArray> lines = linesOf(bytes);
        next = std::min<int>(next + 1, int(answers.size()));

        esc = op & 8;
        Outcome got;
        try {
            switch (op & 7) {
            case 0:
                link = client.connect(op >> 4, "COM1", op & 0x40, "fuzz");
                check(HubClient::isLinkWord(link));
                break;
            case 1:
                client.reset(link);
                break;
            case 2:
                client.writeString(link, QByteArray("\x10\x1bP", 3));
                break;
            case 3:
                got.got = client.readByte(link, &got.byte);
                break;
            default:
                client.disconnect(link);
                break;
            }
        } catch (const EHubError &e) {
            switch (e.kind()) {
            case EHubError::Refused: got.kind = Outcome::Refused; break;
            case EHubError::Broken: got.kind = Outcome::Broken; break;
            case EHubError::Timeout: got.kind = Outcome::Timeout; break;
            case EHubError::Cancelled: got.kind = Outcome::Cancelled; break;
            case EHubError::ServiceMissing: std::abort(); // the stand-in listens throughout
            }
        }
        // A garbled answer or a time-out ends the session; a refusal keeps it.
        if (got.kind == Outcome::Broken || got.kind == Outcome::Timeout)
            check(!client.isSessionOpen());
        if (got.kind == Outcome::Refused)
            check(client.isSessionOpen());
        // A hub slower than the limit, or Esc while the answer is awaited,
        // may end any call; a hub that hung up may end it as broken.
        if (got.kind == Outcome::Timeout || (esc && got.kind == Outcome::Cancelled)
            || (hungUp && got.kind == Outcome::Broken))
            continue;
        // Otherwise the call got its own line, read as the protocol says.
        check(k < lines.size() && got == expected(op & 7, lines.at(k)));
    }
    client.closeSession();
    for (const QByteArray &line : hub.heard())
        check(wellFormed(line));
}

} // namespace

// Without libFuzzer: an input over the socket may wait out a few short
// limits, so the replay generates fewer inputs than for a parser.
extern "C" int VxFuzzGeneratedInputs()
{
    return 600;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    readLines(in);

    QList<QByteArray> steps;
    for (size_t at = 0; at < size && steps.size() < kMaxCalls;) {
        QByteArray piece;
        for (bool more = true; more && at < size;) {
            const size_t n = std::min<size_t>(data[at], size - at - 1);
            more = data[at] == 255;
            piece.append(reinterpret_cast<const char *>(data + at + 1), qsizetype(n));
            at += 1 + n;
        }
        steps.append(piece);
    }
    session(steps);
    return 0;
}
