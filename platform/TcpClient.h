#pragma once
// A TCP client for devices on the network, on POSIX sockets (IPv4 and IPv6,
// whatever the host name resolves to). Every blocking call has an explicit
// time-out, waits in slices, pumps and checks the cancel hook between them
// (WaitHooks). Bytes that arrive after a read has timed out stay buffered and
// are handed out by the next read. Failures raise ETcpError or one of its
// kinds; a send never fails silently.

#include "platform/PlatformError.h"
#include "platform/WaitHooks.h"

#include <QByteArray>
#include <QString>

class ETcpError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};
// A read did not get its bytes in time (what came stays buffered).
class ETcpReadTimeout : public ETcpError
{
public:
    using ETcpError::ETcpError;
};
// The peer closed the connection before the bytes asked for came.
class ETcpConnectionClosed : public ETcpError
{
public:
    using ETcpError::ETcpError;
};
// The cancel hook asked to stop waiting (Esc).
class ETcpCancelled : public ETcpError
{
public:
    using ETcpError::ETcpError;
};

class TcpClient
{
public:
    static constexpr int DefaultConnectTimeoutMs = 3000;

    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    void setHost(const QString &host) { m_host = host; }
    const QString &host() const { return m_host; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // 0 (the start value) means DefaultConnectTimeoutMs.
    void setConnectTimeout(int ms) { m_connectTimeout = ms; }
    int connectTimeout() const { return m_connectTimeout; }
    void setWaitHooks(const WaitHooks &hooks) { m_hooks = hooks; }

    // Closes an earlier connection, resolves the host and connects within the
    // connect time-out (name look-up included). ETcpError names host and port.
    void connectToHost();
    // Never raises; drops what was buffered.
    void disconnect();
    bool isConnected() const { return m_fd >= 0; }

    // Sends every byte within timeoutMs or raises.
    void write(const QByteArray &data, int timeoutMs = 5000);
    // Exactly `count` bytes within timeoutMs. ETcpReadTimeout or
    // ETcpConnectionClosed leave what did come in the buffer.
    QByteArray readExactly(int count, int timeoutMs);
    // What is buffered or arrives within waitMs, at most maxCount bytes (may be
    // empty). ETcpConnectionClosed once the peer has closed and nothing is left.
    QByteArray readSome(int maxCount, int waitMs);
    // Bytes received and not yet handed out (after taking in what the socket holds).
    int bytesAvailable();
    void clearBuffer() { m_buffer.clear(); }

private:
    // Waits at most `ms` for the socket to become readable/writable; raises on cancel.
    bool waitFor(short events, int ms);
    // Moves what the socket holds into the buffer without waiting; false once the peer closed.
    bool drainSocket();
    [[noreturn]] void raiseClosed(const char *what);

    QString m_host;
    quint16 m_port = 0;
    int m_connectTimeout = 0;
    int m_fd = -1;
    bool m_peerClosed = false;
    QByteArray m_buffer;
    WaitHooks m_hooks;
};
