#include "app/StagedFolder.h"

#include "foundation/Exceptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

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

// One sync call (fsync, syncfs) on a folder opened for it.
bool syncCall(const QString &folder, int (*call)(int))
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = call(fd) == 0;
    ::close(fd);
    return ok;
}

// fsync of a folder, so that the names in it (a rename, new files) last.
bool syncFolder(const QString &folder)
{
    return syncCall(folder, ::fsync);
}

// Makes everything written below `folder` durable in one call: the folder's
// file system is synced as a whole (its files' data, their names, the folders),
// one journal commit instead of one per file. A read-out writes thousands of
// small files; syncing them one by one costs a disk flush each.
bool syncFileSystemOf(const QString &folder)
{
    return syncCall(folder, ::syncfs);
}

// A file of the device folder that the read-out keeps: linked into the
// staging folder (no bytes copied), or copied where no link can be made.
bool carryFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
        || QFile::copy(from, to);
}

} // namespace

// Earlier read-outs put aside after their swap, removed on one thread of the
// process while the program goes on (removing thousands of files takes a
// while on some disks). The program waits for them when it ends.
class Removals
{
public:
    static Removals &instance()
    {
        static Removals r;
        return r;
    }

    void remove(const std::string &path)
    {
        {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(path);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_changed.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_paths.empty() && m_current.empty(); });
    }

    bool pending(const std::string &path)
    {
        std::lock_guard lock(m_mutex);
        return m_current == path || std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
    }

    ~Removals()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_paths.empty() || m_stop; });
            if (m_paths.empty())
                return;
            m_current = m_paths.front();
            m_paths.pop_front();
            lock.unlock();
            std::error_code ignored; // what stays is removed by the next read-out of the device
            std::filesystem::remove_all(m_current, ignored);
            lock.lock();
            m_current.clear();
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_paths;
    std::string m_current;
    bool m_stop = false;
    std::thread m_thread;
};

// Where an earlier read-out is put aside to be removed: a hidden sibling of
// the folder that holds the device folders, so that no listing of device
// folders (nor the device's own staging name) shows it meanwhile.
// ".../FMData/ABC/" -> (".../", ".FMData.ABC.usuwany-")
std::pair<QString, QString> asidePrefixOf(const QString &aTarget)
{
    const auto [parent, name] = splitFolder(aTarget);
    const QFileInfo parentInfo(parent);
    return {parentInfo.absolutePath() + QLatin1Char('/'),
            QLatin1Char('.') + parentInfo.fileName() + QLatin1Char('.') + name + QStringLiteral(".usuwany-")};
}

// A fresh name under which an earlier read-out of aTarget is put aside.
static QString asidePathOf(const QString &aTarget)
{
    static std::atomic<int> asideCount{0};
    const auto [asideIn, asidePrefix] = asidePrefixOf(aTarget);
    return asideIn + asidePrefix + QString::number(::getpid()) + QLatin1Char('-') + QString::number(++asideCount);
}

// Whether a process of this id runs (one of another user's included).
static bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// A lock on a folder, taken on the folder itself (flock), released when the
// object goes or the process ends, however it ends. Shared: held by every
// read-out staging in the folder, waited for a while when the folder is
// being cleared and then done without. Exclusive: taken only when free. A
// file system without locks gives none.
class TStagedFolder::FolderLock
{
public:
    enum Kind { Shared, ExclusiveIfFree };

    FolderLock(const QString &folder, Kind kind)
    {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        const int operation = kind == Shared ? LOCK_SH | LOCK_NB : LOCK_EX | LOCK_NB;
        // Clearing takes a few renames; a copy of the program stopped in the
        // middle of it must not hold a read-out for ever.
        for (int tries = 0; tries < 200; ++tries) {
            if (::flock(m_fd, operation) == 0) {
                m_held = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || kind != Shared)
                return;
            ::usleep(10 * 1000);
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// The folder's writer thread: jobs run one at a time, in the order posted.
// A read-out posts a small file per record, far quicker than the writer
// writes them when the disk is busy and far slower when it is not: the
// writer is woken once a batch is waiting (or when someone waits for it),
// not once per job, so neither side pays a thread switch per record.
class TStagedFolder::Writer
{
public:
    Writer() : m_thread([this] { run(); }) {}
    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_one();
        m_thread.join();
    }

    void post(std::function<void()> job)
    {
        std::unique_lock lock(m_mutex);
        // Bounded, so that a link faster than the disk cannot pile up the records in memory.
        if (m_jobs.size() >= MaxWaiting && !m_error) {
            wakeWriter(lock);
            ++m_waiters;
            m_done.wait(lock, [this] { return m_jobs.size() < MaxWaiting || m_error; });
            --m_waiters;
        }
        if (m_error)
            return; // the writer has stopped; the error is raised at the next check
        m_jobs.push_back(std::move(job));
        if (m_jobs.size() >= WakeBatch)
            wakeWriter(lock);
    }

    // Waits until every job posted has run (or the first one failed).
    void drain()
    {
        std::unique_lock lock(m_mutex);
        wakeWriter(lock);
        ++m_waiters;
        m_done.wait(lock, [this] { return (m_jobs.empty() && !m_running) || m_error; });
        --m_waiters;
    }

    // Jobs not yet run are dropped (the folder they write into goes).
    void dropWaiting()
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
    }

    std::exception_ptr error()
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    static constexpr size_t MaxWaiting = 256;
    static constexpr size_t WakeBatch = 32;

    // Called with the lock held.
    void wakeWriter(std::unique_lock<std::mutex> &)
    {
        if (m_idle && !m_jobs.empty())
            m_work.notify_one();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_idle = true;
            m_work.wait(lock, [this] { return !m_jobs.empty() || m_stop; });
            m_idle = false;
            if (m_jobs.empty())
                return; // stopped, every job done
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = true;
            lock.unlock();
            std::exception_ptr failed;
            try {
                job();
            } catch (...) {
                failed = std::current_exception();
            }
            job = nullptr; // what the job held goes on this thread, outside the lock
            lock.lock();
            m_running = false;
            if (failed && !m_error) {
                m_error = failed;
                m_jobs.clear();
            }
            if (m_waiters > 0)
                m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work; // the writer waits here for jobs
    std::condition_variable m_done; // post() and drain() wait here for the writer
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_idle = false;
    int m_waiters = 0;
    bool m_stop = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: starts once the rest is in place
};

// Syncs the staging folder's file system in the background while a read-out
// writes into it, at most every SyncEveryMs: what the read-out and anything
// else on the disk has written by then is on the disk before commit() asks
// for its one sync, so that sync finds little left and the read-out's end
// does not wait for a disk's worth of other programs' writes. A failure here
// is of no consequence: commit()'s own sync decides.
class TStagedFolder::BackgroundSync
{
public:
    explicit BackgroundSync(const QString &aFolder)
        : m_fd(::open(QFile::encodeName(aFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0)
            m_thread = std::thread([this] { run(); });
    }
    ~BackgroundSync()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join(); // a sync under way ends first
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BackgroundSync(const BackgroundSync &) = delete;
    BackgroundSync &operator=(const BackgroundSync &) = delete;

private:
    static constexpr int SyncEveryMs = 250;

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_wake.wait_for(lock, std::chrono::milliseconds(SyncEveryMs), [this] { return m_stop; }))
                return;
            lock.unlock();
            ::syncfs(m_fd);
            lock.lock();
        }
    }

    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is in place
};

QString TStagedFolder::stagingPathOf(const QString &aTarget)
{
    const auto [parent, name] = splitFolder(aTarget);
    return parent + QStringLiteral("/.") + name + QStringLiteral(".odczyt/");
}

TStagedFolder::TStagedFolder(const QString &aTarget) : m_target(withSlash(aTarget))
{
    const auto [parent, name] = splitFolder(m_target);
    QDir().mkpath(parent);
    m_lock = std::make_unique<FolderLock>(parent, FolderLock::Shared);
    m_staging = stagingPathOf(m_target);
    m_backup = parent + QStringLiteral("/.") + name + QStringLiteral(".poprzedni/");
    // A program that died between the two renames of a swap left the earlier
    // read-out aside: it goes back first.
    if (!QFileInfo::exists(withoutSlash(m_target)) && QFileInfo(withoutSlash(m_backup)).isDir())
        QFile::rename(withoutSlash(m_backup), withoutSlash(m_target));
    if (!QDir().mkpath(m_target))
        fail(QStringLiteral("Nie można utworzyć katalogu %1").arg(native(m_target)));
    // A staging folder left by a run that ended abruptly holds nothing of
    // value, nor does an earlier read-out it left aside unremoved.
    removeTree(m_staging);
    removeTree(m_backup);
    const auto [asideIn, asidePrefix] = asidePrefixOf(m_target);
    for (const QString &left : QDir(asideIn).entryList({asidePrefix + QLatin1Char('*')},
                                                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!Removals::instance().pending(QFile::encodeName(asideIn + left).toStdString()))
            removeTree(asideIn + left);
    if (!QDir().mkpath(m_staging))
        fail(QStringLiteral("Nie można utworzyć katalogu %1").arg(native(m_staging)));
    m_plainWrites.emplace(m_staging);
}

TStagedFolder::~TStagedFolder()
{
    // Not committed: what was still to be written goes with the folder.
    // Committed: the writer ends with its jobs done (the removal of an
    // earlier read-out that could not be put aside among them).
    if (m_writer && !m_committed)
        m_writer->dropWaiting();
    m_backgroundSync.reset();
    m_writer.reset();
    removeTree(m_staging);
}

void TStagedFolder::post(std::function<void()> aJob)
{
    if (!m_writer) {
        m_writer = std::make_unique<Writer>();
        m_backgroundSync = std::make_unique<BackgroundSync>(m_staging);
    }
    m_writer->post(std::move(aJob));
}

void TStagedFolder::finishWrites()
{
    if (m_writer) {
        m_writer->drain();
        raiseWriteError();
    }
}

void TStagedFolder::raiseWriteError()
{
    if (m_writer)
        if (const std::exception_ptr e = m_writer->error())
            std::rethrow_exception(e);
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
        if (!carryFile(path, m_staging + rel))
            fail(QStringLiteral("Nie można zapisać pliku %1").arg(native(m_staging + rel)));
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
    // 0. Every file posted is written.
    finishWrites();
    // 1. What stays of the device folder joins the staged files.
    carryOver(aTopLevel);
    // 2. The new folder made durable as a whole, once, before it takes the name.
    m_backgroundSync.reset();
    if (!syncFileSystemOf(m_staging))
        fail(QStringLiteral("Nie można zapisać katalogu %1 na dysku").arg(native(m_staging)));
    // 3. The swap; the earlier read-out, now under the staging name, is put
    // aside and removed while the caller goes on (a crash before it is gone
    // leaves it for the next read-out of the device to remove).
    m_plainWrites.reset();
    swap();
    m_committed = true;
    const QByteArray aside = QFile::encodeName(asidePathOf(m_target));
    if (::rename(QFile::encodeName(withoutSlash(m_staging)).constData(), aside.constData()) == 0)
        Removals::instance().remove(aside.toStdString());
    else
        post([staging = m_staging] { removeTree(staging); }); // no room beside: removed before the object goes
}

void TStagedFolder::waitForRemovals()
{
    Removals::instance().wait();
}

void TStagedFolder::removeLeftovers(const QString &aDeviceFolders)
{
    if (aDeviceFolders.isEmpty())
        return;
    const QString folder = QDir::cleanPath(QDir(aDeviceFolders).absolutePath());
    if (!QFileInfo(folder).isDir())
        return;
    const FolderLock lock(folder, FolderLock::ExclusiveIfFree);
    if (!lock.held())
        return; // a read-out stages here now (or the folder takes no locks)

    const QString staging = QStringLiteral(".odczyt");
    const QString backup = QStringLiteral(".poprzedni");
    const auto putAside = [](const QString &target, const QString &path) {
        const QString aside = asidePathOf(target);
        if (QFile::rename(path, aside))
            Removals::instance().remove(QFile::encodeName(aside).toStdString());
        // else the next read-out of the device clears it
    };
    const auto leftovers = QDir(folder).entryList({QStringLiteral(".*")},
                                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : leftovers) {
        const QString path = folder + QLatin1Char('/') + name;
        for (const QString &end : {staging, backup}) {
            if (name.size() <= 1 + end.size() || !name.endsWith(end))
                continue;
            const QString target = folder + QLatin1Char('/') + name.mid(1, name.size() - 1 - end.size());
            // A swap without the atomic exchange stopped between its renames:
            // the earlier read-out takes its name again.
            if (end == backup && !QFileInfo::exists(target) && !QFileInfo(target).isSymLink()
                && QFile::rename(path, target))
                break;
            putAside(target + QLatin1Char('/'), path);
            break;
        }
    }

    // Earlier read-outs put aside beside the folder whose removal stopped
    // with the run that put them there; a running copy removes its own.
    const QFileInfo info(folder);
    const QString asideIn = info.absolutePath() + QLatin1Char('/');
    const QString marker = QStringLiteral(".usuwany-");
    const auto aside = QDir(asideIn).entryList({QLatin1Char('.') + info.fileName() + QStringLiteral(".*") + marker + QLatin1Char('*')},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : aside) {
        const std::string path = QFile::encodeName(asideIn + name).toStdString();
        bool isNumber = false;
        const qint64 pid = name.mid(name.lastIndexOf(marker) + marker.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&isNumber);
        if (isNumber && (pid == ::getpid() ? Removals::instance().pending(path) : processRuns(pid)))
            continue;
        Removals::instance().remove(path);
    }
}
