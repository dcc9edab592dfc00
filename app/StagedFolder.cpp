#include "app/StagedFolder.h"

#include "foundation/Exceptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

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
    QString f = QDir::cleanPath(aFolder);
    const QFileInfo info(f);
    return {info.absolutePath(), info.fileName()};
}

void removeTree(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QDir(path).removeRecursively();
}

bool moveFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::rename(from, to);
}

[[noreturn]] void fail(const QString &what)
{
    throw EFileError(what);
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
    if (!QDir().mkpath(m_target))
        fail(QStringLiteral("Nie można utworzyć katalogu %1").arg(QDir::toNativeSeparators(m_target)));
    // A staging folder left by a run that ended abruptly holds nothing of value.
    removeTree(m_staging);
    if (!QDir().mkpath(m_staging))
        fail(QStringLiteral("Nie można utworzyć katalogu %1").arg(QDir::toNativeSeparators(m_staging)));
}

TStagedFolder::~TStagedFolder()
{
    removeTree(m_staging);
}

void TStagedFolder::commit(TopLevel aTopLevel)
{
    if (m_committed)
        return;
    removeTree(m_backup);
    if (!QDir().mkpath(m_backup))
        fail(QStringLiteral("Nie można utworzyć katalogu %1").arg(QDir::toNativeSeparators(m_backup)));

    // Every move is recorded, so a failure can undo them in reverse order.
    std::vector<std::pair<QString, QString>> done;
    const auto undo = [&done] {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            moveFile(it->second, it->first);
    };
    const auto move = [&](const QString &from, const QString &to) {
        if (!moveFile(from, to)) {
            undo();
            fail(QStringLiteral("Nie można zapisać pliku %1").arg(QDir::toNativeSeparators(to)));
        }
        done.emplace_back(from, to);
    };

    // 1. The top level of the device folder makes way (kept: only where a staged file replaces it, below).
    if (aTopLevel == TopLevel::Replace) {
        const QFileInfoList top = QDir(m_target).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &f : top)
            move(f.absoluteFilePath(), m_backup + f.fileName());
    }

    // 2. The staged files take their places (a file of the same name steps aside first).
    QStringList staged;
    QDirIterator it(m_staging, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        staged << QDir(m_staging).relativeFilePath(it.next());
    staged.sort();
    for (const QString &rel : staged) {
        const QString dest = m_target + rel;
        if (QFileInfo::exists(dest))
            move(dest, m_backup + rel);
        move(m_staging + rel, dest);
    }

    m_committed = true;
    removeTree(m_backup);
    removeTree(m_staging);
}
