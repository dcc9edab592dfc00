#include "app/DeviceReadLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

QString withSlash(QString p)
{
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

// ".../FMData/ABC/" -> (".../FMData", "ABC")
std::pair<QString, QString> splitFolder(const QString &aFolder)
{
    const QFileInfo info(QDir::cleanPath(aFolder));
    return {info.absolutePath(), info.fileName()};
}

// A failure before anything of the device's was touched.
[[noreturn]] void failNotMade(const QString &what)
{
    throw EStagingNotMade(what);
}

QString native(const QString &p)
{
    return QDir::toNativeSeparators(p);
}

// The device's lock file: ".<name>" + LockSuffix beside the device folder,
// next to its staging folder ".<name>.odczyt-w-toku". It is a file, so no
// listing of folders (device folders, staging folders) meets it.
const QString LockSuffix = QStringLiteral(".odczyt-w-toku.lock");

// A copy takes its lock file's flock right after it makes the file; a file
// younger than this may still be on its way to being held.
constexpr qint64 LockSettleMs = 2000;

// Who wrote a lock file, as the file says; false when it says nothing
// readable (empty: a power cut before its text reached the disk).
bool lockOwner(const QString &path, QString *host)
{
    QLockFile file(path);
    qint64 pid = 0;
    QString app;
    return file.getLockInfo(&pid, host, &app);
}

bool writtenElsewhere(const QString &host)
{
    return !host.isEmpty() && host != QSysInfo::machineHostName();
}

// A lock whose owner is gone though the file does not tell so by itself: one
// left empty by a power cut, or naming a process id that a later process of
// the same name now has (the file's own take-over goes by the id and takes
// neither). An owner holds the file's flock for as long as it holds the lock,
// so a file of this computer older than a few seconds that nobody holds is
// removed, under the removal lock the take-over itself uses. A lock written
// on another computer stays (its flock need not reach this one), and so does
// a file whose text is not a lock's (not the program's to remove).
bool removeDeadLock(const QString &path)
{
    QString host;
    const bool readable = lockOwner(path, &host);
    if (readable ? writtenElsewhere(host) : QFileInfo(path).size() != 0)
        return false;
    QLockFile removal(path + QStringLiteral(".rmlock"));
    if (!removal.tryLock(0))
        return false; // another copy is removing it
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // gone meanwhile: free
    // The checks go by the file held open, so that a lock made anew under
    // the name meanwhile is never the one removed.
    struct stat held{}, named{};
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino
        && (readable || held.st_size == 0)) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 ageMs = (qint64(now.tv_sec) - qint64(held.st_mtim.tv_sec)) * 1000
            + (qint64(now.tv_nsec) - qint64(held.st_mtim.tv_nsec)) / 1000000;
        removed = qAbs(ageMs) >= LockSettleMs && ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

} // namespace

QString TDeviceReadLock::lockPathOf(const QString &aTarget)
{
    const auto [parent, name] = splitFolder(aTarget);
    return parent + QStringLiteral("/.") + name + LockSuffix;
}

TDeviceReadLock::TDeviceReadLock(const QString &aTarget, NoThrow) : m_target(withSlash(aTarget))
{
    QDir().mkpath(splitFolder(m_target).first);
    m_file = std::make_unique<QLockFile>(lockPathOf(m_target));
    // A read-out may run for hours: a lock goes stale only when its owner is
    // gone, never by its age.
    m_file->setStaleLockTime(0);
    take();
}

TDeviceReadLock::TDeviceReadLock(const QString &aTarget) : TDeviceReadLock(aTarget, NoThrow{})
{
    if (m_file->isLocked())
        return;
    const QString path = lockPathOf(m_target);
    const QString device = splitFolder(m_target).second;
    // Something that is no lock of the program's stands in the lock's place:
    // no copy reads the device by it, and the program does not remove it.
    const auto inTheWay = [&](const QString &what, const QString &removeIt) {
        failNotMade(QStringLiteral("W miejscu pliku blokady odczytu urządzenia %1 (%2) stoi %3. Odczyt nie został "
                                   "rozpoczęty. Jeśli żadna inna kopia programu nie odczytuje teraz tego urządzenia, "
                                   "%4 i spróbuj ponownie.")
                        .arg(device, native(path), what, removeIt));
    };
    const QFileInfo standing(path);
    if (standing.isDir())
        inTheWay(QStringLiteral("folder"), QStringLiteral("usuń ten folder"));
    if (standing.exists() && !standing.isFile())
        inTheWay(QStringLiteral("plik specjalny (nie zwykły plik)"), QStringLiteral("usuń go"));
    if (m_file->error() != QLockFile::LockFailedError)
        failNotMade(QStringLiteral("Nie można utworzyć pliku %1").arg(native(path)));
    QString host;
    const bool known = lockOwner(path, &host);
    // An empty file may be a lock a copy is making right now; one with text
    // that is not a lock's is not.
    if (!known && standing.size() > 0) {
        if (!QFile(path).open(QIODevice::ReadOnly))
            inTheWay(QStringLiteral("plik, którego program nie może odczytać, więc nie wiadomo, czy jest blokadą"),
                     QStringLiteral("usuń ten plik"));
        inTheWay(QStringLiteral("plik, który nie jest blokadą programu"), QStringLiteral("usuń ten plik"));
    }
    const QString again = QStringLiteral(" Odczyt nie został rozpoczęty; spróbuj ponownie, gdy tamten odczyt się zakończy.");
    QString text;
    if (known && writtenElsewhere(host)) {
        text = QStringLiteral("Inna kopia programu, na komputerze %1, odczytuje teraz urządzenie %2.").arg(host, device)
            + again
            + QStringLiteral(" Jeśli program na komputerze %1 już nie działa, usuń plik %2.").arg(host, native(path));
    } else {
        text = QStringLiteral("Inna kopia programu odczytuje teraz urządzenie %1.").arg(device) + again;
        if (!known)
            text += QStringLiteral(" Jeśli żadna inna kopia programu nie działa, usuń plik %1.").arg(native(path));
    }
    throw EDeviceBeingRead(text, device);
}

TDeviceReadLock::~TDeviceReadLock() = default; // the lock file goes with the lock

std::unique_ptr<TDeviceReadLock> TDeviceReadLock::tryTake(const QString &aTarget)
{
    std::unique_ptr<TDeviceReadLock> lock(new TDeviceReadLock(aTarget, NoThrow{}));
    if (!lock->m_file->isLocked())
        lock.reset();
    return lock;
}

bool TDeviceReadLock::take()
{
    // A folder or a special file in the lock's place is never a lock (and a
    // pipe would hold the read of its text for ever).
    const QFileInfo standing(lockPathOf(m_target));
    if (standing.exists() && !standing.isFile())
        return false;
    // The file's own take-over removes a lock whose process is gone; what it
    // cannot judge is looked at once more.
    if (m_file->tryLock(0))
        return true;
    return m_file->error() == QLockFile::LockFailedError && removeDeadLock(lockPathOf(m_target)) && m_file->tryLock(0);
}

void TDeviceReadLock::removeLeftLocks(const QString &aDeviceFolders)
{
    // Taken over and released, which removes them.
    const QDir folder(aDeviceFolders);
    const auto locks = folder.entryList({QLatin1Char('.') + QLatin1Char('*') + LockSuffix}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : locks)
        if (name.size() > 1 + LockSuffix.size())
            tryTake(folder.filePath(name.mid(1, name.size() - 1 - LockSuffix.size())));
}
