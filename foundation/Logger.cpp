#include "foundation/Logger.h"

#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines reach the disc at most this long after they were written.
constexpr qint64 kSyncIntervalMs = 1000;

// STR_DATE_TIME_MASK: the grave accent stands where a colon cannot.
QString nameStamp(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::asprintf("%02d-%02d-%04d %02d`%02d`%02d`%03d", d.day(), d.month(), d.year(), h.hour(),
                             h.minute(), h.second(), h.msec());
}

// STR_TIME_MASK
QByteArray lineStamp(const QTime &h)
{
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03d] ", h.hour(), h.minute(), h.second(),
                                h.msec());
    return QByteArray(buf, n);
}

} // namespace

struct TLogger::File
{
    int fd = -1;
    QElapsedTimer sinceSync;
    bool unsynced = false;
};

TLogger::TLogger()
{
    if (ConfigExists() && Config().LogEnabled)
        Start();
}

TLogger::~TLogger()
{
    Stop();
}

QString TLogger::logFolder()
{
    const QString configured = Config().LogFolder;
    if (configured.startsWith(QLatin1Char('/')))
        return configured.endsWith(QLatin1Char('/')) ? configured : configured + QLatin1Char('/');
    return dataPathFor(Config().SaveDirectory) + QStringLiteral("Logi/");
}

void TLogger::Start()
{
    if (m_file)
        return;
    const QString folder = logFolder();
    m_logName = folder
        + QString::fromLatin1(STR_NAME).replace(QStringLiteral("%s"), nameStamp(QDateTime::currentDateTime()));
    if (!QDir().mkpath(folder))
        return;
    const QByteArray path = QFile::encodeName(m_logName);
    // Appending, not emptying: a file of the same name can only be a log of
    // the same millisecond, and it stays whole.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Not a plain file of ours, or another program writes it.
        ::close(fd);
        return;
    }
    m_file = new File;
    m_file->fd = fd;
}

void TLogger::Stop()
{
    if (!m_file)
        return;
    if (m_file->unsynced)
        ::fdatasync(m_file->fd);
    ::close(m_file->fd);
    delete m_file;
    m_file = nullptr;
}

bool TLogger::isActive() const
{
    return m_file != nullptr;
}

void TLogger::Log(const QByteArray &aLabel, const QByteArray &aText)
{
    if (!m_file)
        return;
    QByteArray line = StrDecoded(lineStamp(QTime::currentTime()));
    line += aLabel;
    line += STR_GAP;
    line += StrDecoded(aText);
    line += STR_EOL;
    writeLine(line);
}

void TLogger::Log(const QString &aLabel, const QString &aText)
{
    if (m_file)
        Log(toCp1250(aLabel), toCp1250(aText));
}

void TLogger::writeLine(const QByteArray &line)
{
    // One write per line, straight to the operating system: nothing waits in
    // a buffer of ours when the program dies. A failed write is not reported;
    // the line is simply incomplete.
    const char *p = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(m_file->fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    m_file->unsynced = true;
    if (!m_file->sinceSync.isValid() || m_file->sinceSync.elapsed() >= kSyncIntervalMs)
        sync();
}

void TLogger::sync()
{
    // A byte-wise read logs one line per byte: a disc flush per line would
    // slow a transfer to a crawl, so lines reach the disc once a second.
    ::fdatasync(m_file->fd);
    m_file->unsynced = false;
    m_file->sinceSync.start();
}

TLogger &Logger()
{
    static TLogger logger;
    return logger;
}

QByteArray StrDecoded(const QByteArray &Str)
{
    static const char *const names[32] = {
        "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
        "<BS>",  "<WCK>", "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
        "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
        "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(Str.size() * 2);
    for (char ch : Str) {
        const uchar b = uchar(ch);
        if (b >= 32 && b < 123) {
            out += char(b);
        } else if (b < 32) {
            out += names[b];
        } else {
            out += "<#$";
            out += hex[b >> 4];
            out += hex[b & 15];
            out += '>';
        }
    }
    return out;
}
