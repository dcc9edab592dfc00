#pragma once
// A device communication hub for the tests: serves the hub line protocol (see
// platform/HubClient.h) on a Unix socket and bridges each hub channel to a
// device emulator listening on TCP, so the program's hub paths run against
// the same emulators as its serial and TCP paths. Several sessions at a time;
// a session's links end with it. Runs on a thread of its own.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <thread>

class HubService
{
public:
    struct ConnectRequest
    {
        int channel;
        QByteArray channelName;
        bool master;
        QByteArray linkName;
    };

    explicit HubService(const QString &socketPath);
    ~HubService();
    HubService(const HubService &) = delete;
    HubService &operator=(const HubService &) = delete;

    // CONNECT to `channel` opens a TCP connection to the emulator at host:port.
    void addChannel(int channel, const QString &host, quint16 port);
    // std::runtime_error when the socket cannot be made.
    void start();
    void stop();
    const QString &socketPath() const { return m_path; }

    // Every request line received, in order; the CONNECTs decoded.
    QList<QByteArray> requests() const;
    QList<ConnectRequest> connects() const;
    int openLinks() const;
    // While held, requests are carried out but their answers wait; releasing
    // sends them in order (a hub that answers late, or not in time).
    void holdAnswers(bool hold);
    // While silent, the service takes sessions and requests and answers none
    // of them, nor carries them out (a service that hangs); the requests are
    // recorded all the same.
    void setSilent(bool silent);

private:
    struct Link
    {
        int fd = -1;
        QByteArray pending; // device bytes not yet read by the program
    };
    struct Session
    {
        int fd = -1;
        QByteArray in;
        QList<QByteArray> links;
        QList<QByteArray> held; // answer lines not sent yet (holdAnswers)
    };
    void run();
    QByteArray answer(Session &s, const QByteArray &line);
    void closeLink(const QByteArray &id);

    QString m_path;
    int m_listen = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    bool m_quit = false;
    bool m_hold = false;
    bool m_silent = false;
    QHash<int, QPair<QString, quint16>> m_channels;
    QHash<QByteArray, Link> m_links;
    QList<Session> m_sessions;
    QList<QByteArray> m_requests;
    QList<ConnectRequest> m_connects;
    int m_nextLink = 1;
};
