/*
 * Builds small device folders for archiving tests, writes them to disc, and reads disc images back
 * through the external xorriso tool. A FileTree maps relative paths to bytes. sampleDeviceFiles
 * makes one, underFolder puts it under a root, and writeFileTree puts it on disc. isoPaths and
 * isoFiles read an image back, as a sorted path list or as a tree to compare with what was
 * written. Both readers need xorriso, which haveXorriso checks for, and each waits at most 30
 * seconds for it.
 */
#include "support/DiscFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// The seed is inserted as decimal text and also changes the lengths and fill bytes, so trees built
// from different seeds differ in both content and size. The 70000-byte report gives the image one
// file much larger than the rest.
FileTree sampleDeviceFiles(int seed)
{
    FileTree files;
    const QByteArray n = QByteArray::number(seed);
    files[QStringLiteral("id.txt")] = "Nosnik nr " + n + "\r\n";
    files[QStringLiteral("idhist.txt")] = "0001 2024-01-0" + n + " 5f1c0a\r\n0002 2024-02-0" + n + " 77ab3e\r\n";
    files[QStringLiteral("cache.txt")] = QByteArray("PARAGON FISKALNY\r\n").repeated(seed + 2);
    files[QStringLiteral("0001/0001.txt")] = QByteArray("RAPORT DOBOWY ") + n + "\r\n" + QByteArray(3000 + seed, 'x');
    files[QStringLiteral("0001/0057.txt")] = QByteArray("\xa3\xf3\xbf\x6b\x6f\r\n") + QByteArray(70000, char('a' + seed));
    // A printer in fiscal mode keeps its daily reports under this name.
    files[QStringLiteral("0001/0058.bz")] = QByteArray("RAPORT DOBOWY 58\r\n") + QByteArray(500 + seed, 'z');
    return files;
}

FileTree underFolder(const QString &root, const FileTree &files)
{
    FileTree out;
    for (auto it = files.begin(); it != files.end(); ++it)
        out[root + QLatin1Char('/') + it.key()] = it.value();
    return out;
}

bool writeFileTree(const QString &folder, const FileTree &files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        // Each file's parent folder is created first, so nested keys such as 0001/0001.txt need no
        // separate folder step.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile f(path);
        // A short write counts as a failure, just like a failed open.
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size())
            return false;
    }
    // This also creates the folder when the tree is empty, where the loop does nothing.
    return QDir().mkpath(folder);
}

bool haveXorriso()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty();
}

QStringList isoPaths(const QString &isoFile)
{
    QProcess p;
    p.start(QStringLiteral("xorriso"), {QStringLiteral("-indev"), isoFile, QStringLiteral("-find"), QStringLiteral("/")});
    // On a timeout or a non-zero exit, the list holds a single entry with the error text instead
    // of any paths.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {QStringLiteral("xorriso failed: ") + QString::fromLocal8Bit(p.readAllStandardError())};
    QStringList paths;
    for (QString line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        // Each path comes back wrapped in single quotes; those are stripped before it is stored.
        if (line.startsWith(QLatin1Char('\'')) && line.endsWith(QLatin1Char('\'')))
            line = line.mid(1, line.size() - 2);
        if (line != QLatin1String("/"))
            paths.append(line);
    }
    paths.sort();
    return paths;
}

FileTree isoFiles(const QString &isoFile)
{
    // The scratch folder is removed when this returns, after every file's bytes have been copied
    // into the map.
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/x");
    QProcess p;
    p.start(QStringLiteral("xorriso"), {QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"), isoFile,
                                        QStringLiteral("-extract"), QStringLiteral("/"), out});
    FileTree files;
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return files;
    QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files[path.mid(out.size() + 1)] = f.readAll();
    }
    return files;
}
