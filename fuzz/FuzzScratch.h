#pragma once
// The scratch folder of a fuzz target that works with files: one per
// process, in shared memory where there is some
// (/dev/shm/fuzz-<name>-<pid>-XXXXXX), gone when the process ends in a way
// it sees: a normal end, and a finding of the target itself (fail(), which
// removes it before it aborts). A process ended otherwise (a crash a
// sanitizer reports, the fuzzer's own time-out or kill) leaves its folder
// behind; the next scratch folder made on the machine removes those of
// processes that are gone.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

class FuzzScratch
{
public:
    explicit FuzzScratch(const char *name)
    {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString prefix = QStringLiteral("fuzz-%1-").arg(QLatin1StringView(name));
        sweep(base, prefix);
        m_dir = std::make_unique<QTemporaryDir>(base + QLatin1Char('/') + prefix
                                                + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
        if (!m_dir->isValid())
            std::abort();
    }
    ~FuzzScratch() = default;
    FuzzScratch(const FuzzScratch &) = delete;
    FuzzScratch &operator=(const FuzzScratch &) = delete;

    QString path() const { return m_dir->path(); }
    QString filePath(const QString &name) const { return m_dir->filePath(name); }

    // A finding of the target: the folder goes, then the process aborts (the
    // fuzzer keeps the input).
    [[noreturn]] void fail()
    {
        m_dir.reset();
        std::abort();
    }

private:
    // The folders of this target's processes that are gone.
    static void sweep(const QString &base, const QString &prefix)
    {
        const QDir dir(base);
        for (const QString &entry : dir.entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool isPid = false;
            const qint64 pid = entry.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&isPid);
            if (!isPid || pid <= 0 || pid == ::getpid())
                continue;
            if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
                continue; // alive, or not ours to ask
            QDir(dir.filePath(entry)).removeRecursively();
        }
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};
