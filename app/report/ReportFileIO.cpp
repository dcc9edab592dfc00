#include "app/report/ReportFileIO.h"

#include "foundation/Exceptions.h"

#include <QFile>
#include <QSaveFile>

namespace report {

void saveWholeFile(const QString &fileName, const QByteArray &bytes)
{
    // The flush before the commit: QSaveFile's commit does not fail on a
    // write cut short in its own flush (a full disc, a file-size limit) and
    // would replace the earlier file with the part written.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || !f.commit())
        throw EFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(fileName, f.errorString()));
}

QByteArray readWholeFile(const QString &fileName, qint64 maxSize)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(fileName, f.errorString()));
    if (f.size() > maxSize)
        throw EFileError(QStringLiteral("Plik %1 jest za duży (%2 bajtów).").arg(fileName).arg(f.size()));
    QByteArray bytes = f.read(maxSize + 1);
    if (f.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(fileName, f.errorString()));
    if (bytes.size() > maxSize)
        throw EFileError(QStringLiteral("Plik %1 jest za duży.").arg(fileName));
    return bytes;
}

} // namespace report
