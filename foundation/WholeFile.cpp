#include "foundation/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>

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
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush())
            return true;
        if (error)
            *error = f.errorString();
        return false;
    }
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

} // namespace WholeFile
