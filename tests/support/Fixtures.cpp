/*
 * Redirects the program folder, the documents folder and QSettings to temporary test folders, and
 * offers scoped helpers for a file-size limit and a loopback port. initTestFolders records a
 * global root. ScopedTestFolders switches to its own temporary folder and, when destroyed,
 * switches back to that recorded root.
 */
#include "Fixtures.h"

#include "foundation/Paths.h"

#include <QDir>
#include <QSettings>

#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The root given to initTestFolders; ScopedTestFolders returns to it when it ends.
QString g_root;

void pointFoldersAt(const QString &root)
{
    QDir().mkpath(root + QStringLiteral("/program"));
    setApplicationPathOverride(root + QStringLiteral("/program"));
    setDocumentsPathOverride(root + QStringLiteral("/documents"));
}
} // namespace

// Resolves rel against the fixture folder named by the VX_FIXTURES environment variable.
QString fixturePath(const QString &rel)
{
    const QByteArray root = qgetenv("VX_FIXTURES");
    return QDir(QString::fromLocal8Bit(root)).filePath(rel);
}

void initTestFolders(const QString &root)
{
    g_root = root;
    pointFoldersAt(root);
    // Window positions and other QSettings go to the temporary folder too.
    for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope s : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(f, s, root + QStringLiteral("/settings"));
}

ScopedTestFolders::ScopedTestFolders()
{
    pointFoldersAt(m_dir.path());
}

// Goes back to the global root, not to any enclosing scope, so nested scopes each end on that
// root.
ScopedTestFolders::~ScopedTestFolders()
{
    pointFoldersAt(g_root);
}

QString ScopedTestFolders::programDir() const
{
    return m_dir.path() + QStringLiteral("/program/");
}

QString ScopedTestFolders::documentsDir() const
{
    return m_dir.path() + QStringLiteral("/documents/");
}

// Only the soft limit is changed; the hard limit read back here is passed to setrlimit unchanged.
FileSizeLimit::FileSizeLimit(long long aBytes)
{
    rlimit l{};
    getrlimit(RLIMIT_FSIZE, &l);
    m_saved = l.rlim_cur;
    // Past the limit a write fails with EFBIG instead of ending the process.
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    l.rlim_cur = rlim_t(aBytes);
    setrlimit(RLIMIT_FSIZE, &l);
}

// Restores the saved soft limit and the earlier SIGXFSZ handler.
FileSizeLimit::~FileSizeLimit()
{
    rlimit l{};
    getrlimit(RLIMIT_FSIZE, &l);
    l.rlim_cur = rlim_t(m_saved);
    setrlimit(RLIMIT_FSIZE, &l);
    std::signal(SIGXFSZ, m_savedHandler);
}

// Binding to port 0 lets the system pick a free loopback port. The socket is closed without
// listening, so nothing is listening there afterwards. Returns 0 if the socket or bind fails.
quint16 refusingLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        ::close(s);
    return port;
}
