#pragma once
// Small device folders to archive, and what a disc image holds as read back
// by xorriso (an independent reader of ISO 9660 with Rock Ridge).

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// relative path -> contents
using FileTree = QMap<QString, QByteArray>;

// An electronic-copy device folder as a read-out stores it, a little varied
// by `seed`: id.txt, idhist.txt, cache.txt and two daily reports.
FileTree sampleDeviceFiles(int seed);
// The same files with `root` + '/' before every path.
FileTree underFolder(const QString &root, const FileTree &files);
// Writes `files` under `folder` (created). False when a write fails.
bool writeFileTree(const QString &folder, const FileTree &files);

// True when xorriso can be run.
bool haveXorriso();
// Every path in the image (xorriso -find /), "/" left out, sorted.
QStringList isoPaths(const QString &isoFile);
// Every file of the image with its bytes, extracted by xorriso into a
// scratch folder; keys are paths without the leading '/'.
FileTree isoFiles(const QString &isoFile);
