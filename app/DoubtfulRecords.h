#pragma once
// A register's fiscal-memory read-out stored with records in doubt (the link
// broke, and the register sent a record equal to the one before it: the same
// record again, or the next one alike) names them in a plain file of its
// device folder, kDoubtfulFile; the next read-out, which replaces the
// folder's plain files, takes it away (or writes its own). Before a new
// read-out in doubt takes the place of an earlier one, the user is asked,
// and told what the earlier one holds (earlierReadOutIn).

#include <QByteArray>
#include <QString>
#include <QStringList>

extern const QString kDoubtfulFile; // "niepewne-rekordy.txt"

// The file's text (Windows-1250): a line that says what it is, then one line a record.
QByteArray doubtfulFileText(const QStringList &records);

// What a device folder holds of an earlier fiscal-memory read-out: its record
// files, and the records it was itself stored with in doubt.
struct EarlierReadOut
{
    qsizetype records = 0;
    bool doubtful = false; // it was stored in doubt (the file is there)
    QStringList doubts;    // the lines of the file after its first, blank ones left out, each trimmed
};

// folder ends with '/'. A folder without record files holds no read-out,
// whatever else it holds.
EarlierReadOut earlierReadOutIn(const QString &folder);
