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

[[noreturn]] void fail(const QString &what)
{
    throw EFileError(what);
}

// A failure before the staging folder stands: nothing of the device's was touched.
[[noreturn]] void failNotMade(const QString &what)
{
    throw EStagingNotMade(what);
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

// The folder a read-out stages in, beside the device folder: ".<name>" +
// StagingSuffix. The program writes the marker file (MarkerName) into it
// before anything else, and clears or puts back only folders that hold it: a
// folder of the user's that happens to have such a name is left alone.
const QString StagingSuffix = QStringLiteral(".odczyt-w-toku");
const char MarkerName[] = ".znacznik-odczytu";
const char MarkerText[] = "Folder roboczy odczytu urządzenia. Program usuwa go sam.\n";
// Below the staging folder: the new read-out, and (only between the two
// renames of a swap without the atomic exchange) the earlier one.
const QString NewFolder = QStringLiteral("nowy");
const QString OldFolder = QStringLiteral("stary");

QString marker(const QString &folder)
{
    return withSlash(folder) + QLatin1String(MarkerName);
}

bool isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

// A folder the program staged in: a folder of its own (not a link) that
// holds the marker.
bool isMarked(const QString &folder)
{
    if (isLink(withoutSlash(folder)) || !QFileInfo(folder).isDir())
        return false;
    const QFileInfo m(marker(folder));
    return !m.isSymLink() && m.isFile();
}

// Writes the marker into a folder just made, before anything else goes in,
// and makes it durable: a folder that holds anything else holds it too.
bool writeMarker(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(marker(folder)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const ssize_t size = ssize_t(sizeof MarkerText - 1);
    const bool ok = ::write(fd, MarkerText, size_t(size)) == size && ::fsync(fd) == 0;
    ::close(fd);
    return ok && syncFolder(folder);
}

// Removes a marked folder with the marker last, so that a removal stopped at
// any point (a killed program, a full disk) leaves a folder that is still
// marked and is cleared later. False when something of it stays.
bool removeMarkedTree(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root(folder);
    if (!fs::exists(fs::symlink_status(root, ec)))
        return true;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != MarkerName)
            entries.push_back(it->path());
    if (ec)
        return false;
    for (const fs::path &entry : entries) {
        fs::remove_all(entry, ec);
        if (ec)
            return false;
    }
    fs::remove(root / MarkerName, ec);
    fs::remove(root, ec);
    return !ec;
}

bool removeMarkedTree(const QString &folder)
{
    return removeMarkedTree(QFile::encodeName(withoutSlash(folder)).toStdString());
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
            removeMarkedTree(m_current); // what stays is removed by the next read-out of the device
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

// Whether an earlier read-out put aside (".FMData.<name>.usuwany-<pid>-<n>")
// is being removed now: by this process's removal thread, or by the live
// copy of the program that put it there.
static bool asideBeingRemoved(const QString &aPath)
{
    const QString removed = QStringLiteral(".usuwany-");
    const QString name = QFileInfo(aPath).fileName();
    bool isNumber = false;
    const qint64 pid = name.mid(name.lastIndexOf(removed) + removed.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&isNumber);
    return isNumber
        && (pid == ::getpid() ? Removals::instance().pending(QFile::encodeName(aPath).toStdString()) : processRuns(pid));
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
    return containerOf(aTarget) + NewFolder + QLatin1Char('/');
}

QString TStagedFolder::containerOf(const QString &aTarget)
{
    const auto [parent, name] = splitFolder(aTarget);
    return parent + QStringLiteral("/.") + name + StagingSuffix + QLatin1Char('/');
}

TStagedFolder::TStagedFolder(const QString &aTarget) : TStagedFolder(std::make_unique<TDeviceReadLock>(aTarget))
{
}

TStagedFolder::TStagedFolder(std::unique_ptr<TDeviceReadLock> aLock)
    : m_readLock(std::move(aLock)), m_target(m_readLock->target())
{
    // From here on no other copy of the program reads this device, nor
    // clears its staging folder: what this one finds there is a leftover.
    const auto [parent, name] = splitFolder(m_target);
    QDir().mkpath(parent);
    m_lock = std::make_unique<FolderLock>(parent, FolderLock::Shared);
    const QString container = containerOf(m_target);
    m_staging = container + NewFolder + QLatin1Char('/');
    // What a run that ended abruptly left of a read-out of this device: a
    // swap without the atomic exchange stopped between its renames puts the
    // earlier read-out back first; the rest holds nothing of value. A folder
    // of that name that the program did not mark is not ours to clear: an
    // empty one (a run killed before its marker was written) goes, any
    // other stops the read-out before anything is written.
    const QString left = withoutSlash(container);
    if (isMarked(container)) {
        if (!QFileInfo::exists(withoutSlash(m_target)) && !isLink(withoutSlash(m_target))
            && !isLink(container + OldFolder) && QFileInfo(container + OldFolder).isDir())
            QFile::rename(container + OldFolder, withoutSlash(m_target));
        if (!removeMarkedTree(container))
            failNotMade(QStringLiteral("Nie można usunąć katalogu %1").arg(native(left)));
    } else if (QFileInfo::exists(left) || isLink(left)) {
        if (isLink(left) || !QDir().rmdir(left))
            failNotMade(QStringLiteral("W katalogu %1 jest już %2, którego program nie utworzył; odczyt nie zostanie "
                                       "zapisany, dopóki ta nazwa jest zajęta. Usuń go lub zmień jego nazwę.")
                            .arg(native(parent), QFileInfo(left).fileName()));
    }
    if (!QDir().mkpath(m_target))
        failNotMade(QStringLiteral("Nie można utworzyć katalogu %1").arg(native(m_target)));
    // Earlier read-outs of the device put aside whose removal stopped with
    // the run that put them there (one stopped right after its marker went
    // is empty); a live copy removes its own.
    const auto [asideIn, asidePrefix] = asidePrefixOf(m_target);
    for (const QString &aside : QDir(asideIn).entryList({asidePrefix + QLatin1Char('*')},
                                                        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!isMarked(asideIn + aside))
            QDir(asideIn).rmdir(aside); // only when empty
        else if (!asideBeingRemoved(asideIn + aside))
            removeMarkedTree(asideIn + aside);
    }
    // The staging folder is marked before anything else goes in.
    if (!QDir().mkdir(left))
        failNotMade(QStringLiteral("Nie można utworzyć katalogu %1").arg(native(container)));
    m_container = container;
    if (!writeMarker(container) || !QDir().mkdir(withoutSlash(m_staging))) {
        removeMarkedTree(container);
        failNotMade(QStringLiteral("Nie można utworzyć katalogu %1").arg(native(m_staging)));
    }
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
    if (!m_container.isEmpty())
        removeMarkedTree(m_container);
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
        if (topLevel && m_leftOut.contains(rel))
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
    // A file system without the exchange: the earlier folder steps aside into
    // the marked staging folder, the new one takes its name; a run that stops
    // between the two renames has the earlier folder put back (by the next
    // read-out of the device or the next start).
    const QByteArray old = QFile::encodeName(m_container + OldFolder);
    if (::rename(target.constData(), old.constData()) != 0)
        fail(QStringLiteral("Nie można zastąpić katalogu %1").arg(native(m_target)));
    if (::rename(staging.constData(), target.constData()) != 0) {
        ::rename(old.constData(), target.constData());
        fail(QStringLiteral("Nie można zastąpić katalogu %1").arg(native(m_target)));
    }
    syncFolder(parent);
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
    // 3. The swap; the earlier read-out, now in the staging folder, is put
    // aside with it and removed while the caller goes on (a crash before it
    // is gone leaves it, marked, for the next start or the next read-out of
    // the device to remove).
    m_plainWrites.reset();
    // A device folder that went meanwhile (an empty one tidied away by a
    // read-out of another copy that failed before it took the lock) is
    // exchanged as an empty one.
    QDir().mkpath(m_target);
    swap();
    m_committed = true;
    const QByteArray aside = QFile::encodeName(asidePathOf(m_target));
    if (::rename(QFile::encodeName(withoutSlash(m_container)).constData(), aside.constData()) == 0) {
        m_container.clear(); // no longer this object's to remove
        Removals::instance().remove(aside.toStdString());
    } else {
        post([container = m_container] { removeMarkedTree(container); }); // no room beside: removed before the object goes
    }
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

    // The locks of devices whose copy is gone. Those of live copies stay.
    TDeviceReadLock::removeLeftLocks(folder);

    // Staging folders: only those that carry the program's marker. Hidden
    // folders of the user's with names alike, and unmarked staging folders
    // of the program's earlier versions, stay as they are; so does the
    // staging folder of a device that a live copy reads now.
    const auto staged = QDir(folder).entryList({QLatin1Char('.') + QLatin1Char('*') + StagingSuffix},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : staged) {
        const QString path = folder + QLatin1Char('/') + name;
        if (name.size() <= 1 + StagingSuffix.size() || !isMarked(path))
            continue;
        const QString target = folder + QLatin1Char('/') + name.mid(1, name.size() - 1 - StagingSuffix.size());
        const std::unique_ptr<TDeviceReadLock> deviceLock = TDeviceReadLock::tryTake(target);
        if (!deviceLock)
            continue;
        // A swap without the atomic exchange stopped between its renames:
        // the earlier read-out takes its name again.
        const QString old = path + QLatin1Char('/') + OldFolder;
        if (!QFileInfo::exists(target) && !isLink(target) && !isLink(old) && QFileInfo(old).isDir())
            QFile::rename(old, target);
        const QString aside = asidePathOf(target + QLatin1Char('/'));
        if (QFile::rename(path, aside))
            Removals::instance().remove(QFile::encodeName(aside).toStdString());
        // else the next read-out of the device clears it
    }

    // Earlier read-outs put aside beside the folder whose removal stopped
    // with the run that put them there; a running copy removes its own.
    const QFileInfo info(folder);
    const QString asideIn = info.absolutePath() + QLatin1Char('/');
    const QString removed = QStringLiteral(".usuwany-");
    const auto aside = QDir(asideIn).entryList({QLatin1Char('.') + info.fileName() + QStringLiteral(".*") + removed + QLatin1Char('*')},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : aside) {
        if (!isMarked(asideIn + name)) {
            QDir(asideIn).rmdir(name); // only when empty: a removal stopped right after its marker went
            continue;
        }
        if (!asideBeingRemoved(asideIn + name))
            Removals::instance().remove(QFile::encodeName(asideIn + name).toStdString());
    }
}
