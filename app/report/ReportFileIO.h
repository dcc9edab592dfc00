#pragma once
// Whole-file writes and bounded reads of the report layer's files (exports
// and saved previews). A write goes through QSaveFile: when it fails the
// earlier file of that name stays whole. Both raise EFileError naming the file.

#include <QByteArray>
#include <QString>

namespace report {

void saveWholeFile(const QString &fileName, const QByteArray &bytes);
// The file's bytes; a file larger than maxSize is refused.
QByteArray readWholeFile(const QString &fileName, qint64 maxSize);

} // namespace report
