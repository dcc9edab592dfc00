#include "Fixtures.h"

#include "foundation/Paths.h"

#include <QDir>

namespace {
QString g_root;

void pointFoldersAt(const QString &root)
{
    QDir().mkpath(root + QStringLiteral("/program"));
    setApplicationPathOverride(root + QStringLiteral("/program"));
    setDocumentsPathOverride(root + QStringLiteral("/documents"));
}
} // namespace

QString fixturePath(const QString &rel)
{
    const QByteArray root = qgetenv("VX_FIXTURES");
    return QDir(QString::fromLocal8Bit(root)).filePath(rel);
}

void initTestFolders(const QString &root)
{
    g_root = root;
    pointFoldersAt(root);
}

ScopedTestFolders::ScopedTestFolders()
{
    pointFoldersAt(m_dir.path());
}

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
