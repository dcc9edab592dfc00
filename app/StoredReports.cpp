/*
 * Scans a folder of device folders' report files once, keeping for each file its path, name,
 * modification time, header and how it ends, and recording the device and inode the folder's name
 * stands for. current() compares that identity with the one the name stands for now, so a folder
 * swapped in under the same name shows as another. whole() takes the report numbers from the names
 * of the whole files.
 */
#include "app/StoredReports.h"

#include "app/PrinoutsForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace {

QString cleanFolder(const QString &aFolder)
{
    // Absolute first, then cleaned, so two spellings of one path compare equal in isOf().
    return QDir::cleanPath(QDir(aFolder).absolutePath());
}

// The device and inode the folder's name stands for now; false when none.
bool identity(const QString &aFolder, dev_t *aDevice, ino_t *aInode)
{
    struct stat st;
    // A name that exists but is no folder counts as no folder at all.
    if (::stat(QFile::encodeName(aFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *aDevice = st.st_dev;
    *aInode = st.st_ino;
    return true;
}

} // namespace

TStoredReports TStoredReports::scan(const QString &aFolder)
{
    TStoredReports s;
    s.m_folder = cleanFolder(aFolder);
    s.m_existed = identity(s.m_folder, &s.m_device, &s.m_inode);
    // A missing folder still gives a scan with m_existed false, so current() reports one made
    // since as changed.
    if (!s.m_existed)
        return s;
    const QStringList masks = ECopyReportFileMasks();
    for (const QFileInfo &sub : QDir(s.m_folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QFileInfo &f : QDir(sub.absoluteFilePath()).entryInfoList(masks, QDir::Files, QDir::Name)) {
            TStoredReportFile file;
            file.path = f.absoluteFilePath();
            file.name = f.fileName();
            // The listing's own look at the file: no second one a file.
            file.modified = DateTime::fromQDateTime(f.lastModified());
            file.end = ReadReportFile(file.path, file.header);
            s.m_files << file;
        }
    // stable_sort keeps folder order among same-named files of two hundreds subfolders.
    std::stable_sort(s.m_files.begin(), s.m_files.end(),
                     [](const TStoredReportFile &a, const TStoredReportFile &b) { return a.name < b.name; });
    return s;
}

bool TStoredReports::isOf(const QString &aFolder) const
{
    return !m_folder.isEmpty() && cleanFolder(aFolder) == m_folder;
}

bool TStoredReports::current() const
{
    dev_t device = 0;
    ino_t inode = 0;
    const bool exists = identity(m_folder, &device, &inode);
    // Both missing counts as current; a folder put in the old one's place has another inode.
    return exists == m_existed && (!exists || (device == m_device && inode == m_inode));
}

QList<int> TStoredReports::whole() const
{
    QList<int> held;
    for (const TStoredReportFile &f : m_files) {
        bool ok = false;
        // "0042.bz" gives 42; a name whose first four characters are no number fails toInt() and
        // is skipped.
        const int n = f.name.left(4).toInt(&ok);
        if (ok && n >= 1 && n <= MaxDailyReportNo && f.whole())
            held << n;
    }
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    return held;
}
