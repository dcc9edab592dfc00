/*
 * Writes a file's whole content, either through QSaveFile or directly when the file lies below a
 * folder that a live PlainWriteFolder registered. The registered folders form one process-wide
 * list behind a mutex, and isPlainWrite searches it by prefix; write() asks on every call, a
 * Writer once when built. A Writer runs open(), then write(), then commit(); without a commit its
 * destructor discards the staged file.
 */
#include "foundation/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>

namespace WholeFile {

namespace {

QMutex &foldersLock()
{
    static QMutex m;
    return m;
}

QStringList &folders()
{
    static QStringList f;
    return f;
}

// The trailing slash keeps a folder from matching its siblings: "/a/run" becomes "/a/run/", which
// "/a/run2/x" does not start with.
QString asFolder(const QString &path)
{
    QString f = QDir::cleanPath(QDir(path).absolutePath());
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

} // namespace

PlainWriteFolder::PlainWriteFolder(const QString &folder) : m_folder(asFolder(folder))
{
    QMutexLocker lock(&foldersLock());
    folders().append(m_folder);
}

PlainWriteFolder::~PlainWriteFolder()
{
    QMutexLocker lock(&foldersLock());
    // Removes one entry only, so a folder registered twice stays plain until both guards are gone.
    folders().removeOne(m_folder);
}

bool isPlainWrite(const QString &path)
{
    const QString file = QDir::cleanPath(QDir(path).absolutePath());
    QMutexLocker lock(&foldersLock());
    for (const QString &f : folders())
        if (file.startsWith(f))
            return true;
    return false;
}

bool write(const QString &path, const QByteArray &data, QString *error)
{
    if (isPlainWrite(path)) {
        QFile f(path);
        // Truncates in place: a failure here leaves a partial file, not the earlier one.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush())
            return true;
        if (error)
            *error = f.errorString();
        return false;
    }
    // The flush before the commit: the commit does not fail on a write cut
    // short in its own flush (a full disc), and would put the part written
    // (or an empty file) in place of the earlier one.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush() && f.commit())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

// The mode is fixed here; a folder registered or dropped later does not change it.
Writer::Writer(const QString &path) : m_path(path), m_plain(isPlainWrite(path)) {}

Writer::~Writer()
{
    if (!m_file || m_committed)
        return;
    if (m_plain) {
        const QString name = m_file->fileName();
        m_file->close();
        QFile::remove(name);
    } else {
        static_cast<QSaveFile *>(m_file.get())->cancelWriting();
    }
}

bool Writer::open(QString *error)
{
    if (m_plain) {
        auto tmp = std::make_unique<QTemporaryFile>(m_path + QStringLiteral(".XXXXXX"));
        // Kept after close so commit() can rename it; when no commit succeeds, the destructor
        // removes it itself.
        tmp->setAutoRemove(false);
        // Replaces the owner-only mode the temporary file is created with, since the rename keeps
        // that mode.
        const bool ok = tmp->open()
            && tmp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ReadOther);
        if (!ok && error)
            *error = tmp->errorString();
        m_file = std::move(tmp);
        return ok;
    }
    auto save = std::make_unique<QSaveFile>(m_path);
    const bool ok = save->open(QIODevice::WriteOnly);
    if (!ok && error)
        *error = save->errorString();
    m_file = std::move(save);
    return ok;
}

bool Writer::write(const QByteArray &data, QString *error)
{
    if (m_file->write(data) == data.size())
        return true;
    if (error)
        *error = m_file->errorString();
    return false;
}

bool Writer::commit(QString *error)
{
    bool ok;
    if (m_plain) {
        ok = m_file->flush();
        const QString name = m_file->fileName();
        m_file->close();
        // The temporary file lies beside the target, so the rename replaces the earlier file in
        // one step, without a sync.
        ok = ok && std::rename(QFile::encodeName(name).constData(), QFile::encodeName(m_path).constData()) == 0;
    } else {
        auto *save = static_cast<QSaveFile *>(m_file.get());
        ok = save->flush() && save->commit(); // flushed first, as in write()
    }
    if (ok) {
        m_committed = true;
        return true;
    }
    if (error)
        *error = m_file->errorString();
    return false;
}

} // namespace WholeFile
