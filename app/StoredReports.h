#pragma once
// The electronic-copy report files a device folder holds (in its hundreds
// subfolders: "0001/0042.bz"), each read once: its header and whether the
// file is whole (ReadReportFile). A download of new data needs them twice
// as it begins: where "Nowe dane" starts and the list of the window (any
// file), and the reports held whole for the owed-report reckoning. A folder
// polled for years holds thousands of them, read at every tick; one scan
// serves both, so that each file is opened once a download.
//
// A scan is of the folder as it was: current() says whether the folder is
// still the one scanned. A read-out's commit puts a new folder in the
// device folder's place (TStagedFolder swaps the two), this copy's or
// another copy's of the program alike, and an earlier one put back by
// TStagedFolder::removeLeftovers is another folder too.

#include "records/ReportFileHeader.h"

#include <QList>
#include <QString>

#include <sys/types.h>

struct TStoredReportFile
{
    QString path;               // the file, absolute
    QString name;               // its name ("0042.bz")
    TDateTime modified = 0;     // its last write, as the list shows it
    TReportFileHeader header;   // when end.headerRead
    ReportFileEnd end;
    // Neither cut inside its header, before its data nor inside its signature, nor longer than its
    // header announces, and its header read.
    bool whole() const
    {
        return end.headerRead && !end.endsBeforeItsData && !end.endsInsideSignature && !end.goesOnPastItsSignature;
    }
};

class TStoredReports
{
public:
    TStoredReports() = default;
    // Reads every report file of aFolder (none when it does not exist).
    static TStoredReports scan(const QString &aFolder);

    // The folder scanned, absolute and clean.
    const QString &folder() const { return m_folder; }
    // Whether aFolder names the folder scanned.
    bool isOf(const QString &aFolder) const;
    // Whether the folder is still the one scanned (the same folder under its name).
    bool current() const;
    // The files by name (a name in two hundreds subfolders: both, in folder order).
    const QList<TStoredReportFile> &files() const { return m_files; }
    // The daily reports held whole, ascending, each once: a file whose name
    // is a number of 1 to MaxDailyReportNo.
    QList<int> whole() const;

private:
    QString m_folder;
    QList<TStoredReportFile> m_files;
    bool m_existed = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
