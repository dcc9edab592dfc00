/*
 * Keeps a note of fiscal-memory records in doubt beside a read-out, and reports what an earlier
 * read-out in a device folder holds.
 */
#include "app/DoubtfulRecords.h"

#include "foundation/CodePage.h"

#include <QDir>
#include <QFile>

const QString kDoubtfulFile = QStringLiteral("niepewne-rekordy.txt");

QByteArray doubtfulFileText(const QStringList &records)
{
    const QString eol = QStringLiteral("\r\n");
    // The fixed first line is the one earlierReadOutIn skips; then each record follows on its own
    // CRLF-ended line.
    return toCp1250(QStringLiteral("Ten odczyt zapisano z rekordami, których nie można było rozstrzygnąć (połączenie "
                                   "z kasą zostało przerwane w trakcie odczytu):")
                    + eol + records.join(eol) + eol);
}

// folder must end with '/', because the file name is appended to it directly.
EarlierReadOut earlierReadOutIn(const QString &folder)
{
    EarlierReadOut e;
    // Other files alone (a device description, leftovers) are no read-out.
    e.records = QDir(folder).entryList({QStringLiteral("????.fmr")}, QDir::Files).size();
    QFile f(folder + kDoubtfulFile);
    if (e.records == 0 || !f.exists())
        return e;
    // An existing file counts as doubtful even when it cannot be opened; doubts is then left
    // empty.
    e.doubtful = true;
    if (f.open(QIODevice::ReadOnly)) {
        const QStringList lines = fromCp1250(f.readAll()).split(QLatin1Char('\n'));
        // Starts at 1 to skip the heading line written by doubtfulFileText.
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (const QString l = lines.at(i).trimmed(); !l.isEmpty())
                e.doubts << l;
    }
    return e;
}
