#pragma once
// A read-out writes into a staging folder beside the device folder and the
// device folder changes only when the read-out has succeeded: a read-out that
// fails, or that the user breaks off, leaves the earlier read-out whole.
//
// The staging folder is a hidden sibling ".<name>.odczyt" of the device
// folder (so no listing of device folders sees it), on the same file system,
// so that committing only renames files. commit() empties the top level of
// the device folder (its plain, non-hidden files, as a new read-out always
// did) and moves the staged files in; files in its subfolders stay unless a
// staged file of the same name replaces them. A commit that fails part-way
// puts everything back and raises EFileError. The staging folder is removed
// when the object goes, committed or not.
//
// An electronic-copy download commits with KeepTopLevel: the media lists and
// the cache file at the top of the device folder are replaced only by newer
// ones of the same name, never dropped because this download did not bring
// them (an internal-copy or cache download brings no media lists).

#include <QString>
#include <QStringList>

class TStagedFolder
{
public:
    // aTarget: the device folder (created when missing); raises EFileError
    // when the staging folder cannot be made.
    explicit TStagedFolder(const QString &aTarget);
    ~TStagedFolder();
    TStagedFolder(const TStagedFolder &) = delete;
    TStagedFolder &operator=(const TStagedFolder &) = delete;

    // The staging folder, ending with '/'.
    QString path() const { return m_staging; }
    // The device folder, ending with '/'.
    QString target() const { return m_target; }
    bool committed() const { return m_committed; }

    enum class TopLevel { Replace, Keep };
    void commit(TopLevel aTopLevel = TopLevel::Replace);

    // The staging folder that belongs to a device folder.
    static QString stagingPathOf(const QString &aTarget);

private:
    QString m_target;
    QString m_staging;
    QString m_backup;
    bool m_committed = false;
};
