#include "app/StagedFolder.h"

#include "foundation/Exceptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

QString withSlash(QString p)
{
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

QString withoutSlash(const QString &p)
{
    return QDir::cleanPath(p);
}

// ".../FMData/ABC/" -> (".../FMData", "ABC")
std::pair<QString, QString> splitFolder(const QString &aFolder)
{
    QString f = QDir::cleanPath(aFolder);
    const QFileInfo info(f);
    return {info.absolutePath(), info.fileName()};
}

void removeTree(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QDir(path).removeRecursively();
}

[[noreturn]] void fail(const QString &what)
{
    throw EFileError(what);
}

QString native(const QString &p)
{
    return QDir::toNativeSeparators(p);
}

// fsync of a folder, so that the names in it (a rename, new files) last.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Makes everything written below `folder` durable in one pass at the end:
// the write-back of every file is started at once, then each is waited for,
// then the folders' names are synced, deepest first. Only this folder's own
// data is waited for, not whatever else the machine is writing; files carried
// over from the device folder (`carried`, by absolute path) are durable
// already and only their new names need the folders' sync.
bool syncTree(const QString &folder, const QSet<QString> &carried)
{
    std::vector<int> files;
    QStringList folders{folder};
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir()) {
            folders << path;
            continue;
        }
        if (carried.contains(QDir::cleanPath(path)))
            continue;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ok = false;
            continue;
        }
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        files.push_back(fd);
    }
    for (int fd : files) {
        ok = ::fdatasync(fd) == 0 && ok;
        ::close(fd);
    }
    for (auto f = folders.crbegin(); f != folders.crend(); ++f)
        ok = syncFolder(*f) && ok;
    return ok;
}

// A file of the device folder that the read-out keeps: linked into the
// staging folder (no bytes copied), or copied where no link can be made.
enum class Carried { Linked, Copied, Failed };
Carried carryFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return Carried::Linked;
    return QFile::copy(from, to) ? Carried::Copied : Carried::Failed;
}

} // namespace

QString TStagedFolder::stagingPathOf(const QString &aTarget)
{
    const auto [parent, name] = splitFolder(aTarget);
    return parent + QStringLiteral("/.") + name + QStringLiteral(".odczyt/");
}

TStagedFolder::TStagedFolder(const QString &aTarget) : m_target(withSlash(aTarget))
{
    const auto [parent, name] = splitFolder(m_target);
    m_staging = stagingPathOf(m_target);
    m_backup = parent + QStringLiteral("/.") + name + QStringLiteral(".poprzedni/");
    // A program that died between the two renames of a swap left the earlier
    // read-out aside: it goes back first.
    if (!QFileInfo::exists(withoutSlash(m_target)) && QFileInfo(withoutSlash(m_backup)).isDir())
        QFile::rename(withoutSlash(m_backup), withoutSlash(m_target));
    if (!QDir().mkpath(m_target))
        fail(QStringLiteral("Nie można utworzyć katalogu %1").arg(native(m_target)));
    // A staging folder left by a run that ended abruptly holds nothing of value.
    removeTree(m_staging);
    removeTree(m_backup);
    if (!QDir().mkpath(m_staging))
        fail(QStringLiteral("Nie można utworzyć katalogu %1").arg(native(m_staging)));
    m_plainWrites.emplace(m_staging);
}

TStagedFolder::~TStagedFolder()
{
    removeTree(m_staging);
}

void TStagedFolder::carryOver(TopLevel aTopLevel)
{
    // The device folder's plain top-level files belong to the earlier read-out
    // and go (unless kept); its hidden files and its subfolders stay, except
    // where the read-out wrote a file of the same name.
    QDirIterator it(m_target, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir target(m_target);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = target.relativeFilePath(path);
        const bool topLevel = !rel.contains(QLatin1Char('/'));
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(m_staging + rel))
                fail(QStringLiteral("Nie można utworzyć katalogu %1").arg(native(m_staging + rel)));
            continue;
        }
        if (topLevel && aTopLevel == TopLevel::Replace && !info.fileName().startsWith(QLatin1Char('.')))
            continue;
        if (QFileInfo::exists(m_staging + rel))
            continue;
        const Carried how = carryFile(path, m_staging + rel);
        if (how == Carried::Failed)
            fail(QStringLiteral("Nie można zapisać pliku %1").arg(native(m_staging + rel)));
        // A linked file's data is on the disk already; a copy is new and is synced with the rest.
        if (how == Carried::Linked)
            m_carried.insert(QDir::cleanPath(m_staging + rel));
    }
}

void TStagedFolder::swap()
{
    const QByteArray staging = QFile::encodeName(withoutSlash(m_staging));
    const QByteArray target = QFile::encodeName(withoutSlash(m_target));
    const QString parent = splitFolder(m_target).first;
    // One atomic exchange of the two folders: at every moment the device
    // folder's name holds either the earlier read-out or the new one.
    if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        syncFolder(parent);
        return;
    }
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EPERM && err != ENOTSUP)
        fail(QStringLiteral("Nie można zastąpić katalogu %1: %2").arg(native(m_target), QString::fromLocal8Bit(std::strerror(err))));
    // A file system without the exchange: the earlier folder steps aside, the
    // new one takes its name; the constructor puts a folder left aside back.
    const QByteArray backup = QFile::encodeName(withoutSlash(m_backup));
    removeTree(m_backup);
    if (::rename(target.constData(), backup.constData()) != 0)
        fail(QStringLiteral("Nie można zastąpić katalogu %1").arg(native(m_target)));
    if (::rename(staging.constData(), target.constData()) != 0) {
        ::rename(backup.constData(), target.constData());
        fail(QStringLiteral("Nie można zastąpić katalogu %1").arg(native(m_target)));
    }
    syncFolder(parent);
    ::rename(backup.constData(), staging.constData());
}

void TStagedFolder::commit(TopLevel aTopLevel)
{
    if (m_committed)
        return;
    // 1. What stays of the device folder joins the staged files.
    carryOver(aTopLevel);
    // 2. The new folder made durable as a whole, once, before it takes the name.
    if (!syncTree(m_staging, m_carried))
        fail(QStringLiteral("Nie można zapisać katalogu %1 na dysku").arg(native(m_staging)));
    // 3. The swap; the earlier read-out, now under the staging name, goes.
    m_plainWrites.reset();
    swap();
    m_committed = true;
    removeTree(m_staging);
}
