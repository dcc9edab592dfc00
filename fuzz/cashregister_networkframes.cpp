// The cash register's frames over TCP (TRuvikDevice::ReadPacket, the frame
// reader of the TCP and hub links) over arbitrary bytes: a stand-in register
// on the loopback writes the fuzzer's pieces, some at once, some a few
// milliseconds apart (two frames in one read, a frame in many), and the
// driver reads as its reception does, the first character alone, then the
// rest of the frame. Every read takes bytes in their order, none twice, none
// left out and none invented (what follows a frame waits for the next read);
// a frame ends at a terminator with four characters after it, at its own
// check code where one passes; a frame that does not end in time ends the
// reading. Nothing may escape but the program's own exceptions.
//
// Input: one byte of choices (bits 0-3: the pause in milliseconds between
// pieces written apart; bits 4-7: which pieces go together with the one
// before, in turn), then pieces, each a length byte and that many bytes (a
// length of 255 goes on with the next length).
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikProtocol.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"
#include "fuzz/QuietUi.h"
#include "fuzz/StandInDevice.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// A frame's read limit: short, so that a frame that never ends costs little.
// A machine so busy that a piece comes later than this reads it as a frame
// that did not come: the reading ends there, no false finding.
constexpr int kLimitMs = 40;
constexpr int kMaxPieces = 32;

// A register on the loopback that takes one connection and writes the pieces.
class StandInTcp
{
public:
    StandInTcp(QList<QByteArray> writes, int gapMs) : m_writes(std::move(writes)), m_gapMs(gapMs)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        check(m_listen >= 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        check(::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_listen, 1) == 0);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~StandInTcp()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }

private:
    void run()
    {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        for (const QByteArray &w : m_writes) {
            for (qsizetype done = 0; done < w.size();) {
                const ssize_t n = ::send(fd, w.constData() + done, size_t(w.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(m_gapMs));
        }
        // Stays connected until the driver has read what it would: a closed
        // connection is another road.
        char b;
        while (::recv(fd, &b, 1, 0) > 0) {
        }
        ::close(fd);
    }

    QList<QByteArray> m_writes;
    int m_gapMs;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

} // namespace

// Each input costs a connection and a read limit or two.
extern "C" int VxFuzzGeneratedInputs()
{
    return 300;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choices = data[0];
    const QList<QByteArray> pieces = fuzzPieces(data + 1, size - 1, kMaxPieces);
    // Pieces that go in one write with the one before.
    QList<QByteArray> writes;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0 && ((choices >> (4 + i % 4)) & 1))
            writes.back() += pieces.at(i);
        else
            writes.append(pieces.at(i));
    }
    QByteArray sent;
    for (const QByteArray &p : pieces)
        sent += p;

    QuietUi ui;
    UiServices *before = setUiServices(&ui);
    {
        StandInTcp reg(writes, choices & 15);
        TRuvikDevice d;
        d.SetDeviceType(dtTcpConnection);
        d.SetIp("127.0.0.1");
        d.SetRemotePort(reg.port());
        d.SetTimeout(kLimitMs);
        QByteArray got;
        try {
            d.SetActive(true);
            for (int frames = 0; frames < kMaxPieces * 2 && got.size() < sent.size(); ++frames) {
                QByteArray first, rest;
                if (!d.Read(first, 1))
                    break; // nothing more came in time
                check(first.size() == 1);
                got += first;
                check(d.ReadPacket(rest, 1024, QByteArray(Ruvik::ETXETB)));
                if (rest.isEmpty())
                    break; // the frame did not end in time: what came of it is the frame's, not read again
                got += rest;
                // It ends at a terminator and four characters; where one
                // of its terminators has its check code, at the first such.
                check(rest.size() >= 5 && (rest.at(rest.size() - 5) == Ruvik::cETX
                                           || rest.at(rest.size() - 5) == Ruvik::cETB));
                check(Ruvik::frameLength(rest, true) == rest.size());
            }
        } catch (const Exception &) {
            // the program's own: a link that failed
        }
        // In their order, none twice, none invented.
        check(sent.startsWith(got));
        d.CloseComPort();
    }
    setUiServices(before);
    return 0;
}
