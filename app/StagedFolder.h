#pragma once
// A read-out writes into a staging folder beside the device folder and the
// device folder changes only when the read-out has succeeded: a read-out that
// fails, or that the user breaks off, leaves the earlier read-out whole.
//
// The staging folder is a hidden sibling ".<name>.odczyt-w-toku" of the
// device folder (so no listing of device folders sees it), on the same file
// system. The program marks it as its own first (a file ".znacznik-odczytu"
// in it, made durable before anything else goes in) and writes the read-out
// into its subfolder "nowy"; the marker never reaches the device folder.
// Files written below path() are written plainly (no sync per file).
// commit() completes the new read-out with what the device folder keeps (its
// hidden files and its subfolders, except files the read-out wrote anew: a
// new read-out replaces the plain top-level files, as it always did), makes
// it durable with one sync of its file system, and swaps it with the device
// folder in one atomic exchange of the two names: a crash at any moment
// leaves either the earlier device folder or the new one, whole. A commit
// that fails leaves the device folder as it was and raises EFileError. The
// staging folder is removed when the object goes. After a commit the earlier
// read-out is put aside with the staging folder, beside the folder of device
// folders (".FMData.<name>.usuwany-..."), and removed on a thread of its own
// while the program goes on; a removal removes the marker last.
//
// What a run that ended abruptly (a killed program, a power cut) left beside
// the device folders (a staging folder, an earlier read-out put aside) is
// cleared when the program next starts (removeLeftovers) and, at the latest,
// by the next read-out of that device; only folders that carry the marker are
// touched. A hidden folder of the user's with a name alike is left alone (one
// that takes the very name a read-out needs stops that read-out with a
// message, before anything is written), and so are the unmarked staging
// folders of the program's earlier versions.
//
// Several copies of the program may run at once, and two of them may be
// asked to read one device (two windows, two users of one data folder, two
// automatic downloads). A read-out holds the device's lock (TDeviceReadLock in
// app/DeviceReadLock.h, a file ".<name>.odczyt-w-toku.lock" beside the staging folder) from before
// it touches anything until its folder is replaced or given up: a second
// read-out of that device stops at once with EDeviceBeingRead and touches
// nothing, and no copy clears a staging folder whose lock a live copy holds.
// A lock left by a copy that was killed is taken over. A staged folder also
// holds a shared lock on the folder of device folders for its life: a copy
// that starts leaves that folder alone while a read-out of any copy stages in
// it.
//
// Storage overlapped with the link: post() hands a job (a file written below
// path()) to the folder's writer thread, which runs the jobs one at a time in
// the order posted while the caller goes on with its next exchange (the
// writer takes them in batches). The first job that fails stops the writer;
// its error (an EFileError naming the file) is raised by raiseWriteError()
// once the writer has met it (a read-out asks between exchanges), by
// finishWrites() (which a read-out calls when its last record is in) and by
// commit(). A folder not committed drops the jobs not yet run when it goes.
// While the writer runs, the file system is synced in the background every
// quarter of a second, so that commit()'s sync has little left to write.
//
// An electronic-copy download commits with TopLevel::Keep: the media lists and
// the cache file at the top of the device folder are replaced only by newer
// ones of the same name, never dropped because this download did not bring
// them (an internal-copy or cache download brings no media lists).

#include <QString>
#include <QStringList>

#include "app/DeviceReadLock.h"
#include "foundation/WholeFile.h"

#include <functional>
#include <memory>
#include <optional>

class TStagedFolder
{
public:
    // aTarget: the device folder (created when missing). Takes the device's
    // lock first (EDeviceBeingRead while another copy reads the device);
    // raises EStagingNotMade when the staging folder cannot be made (or its
    // name is taken by a folder the program did not make).
    explicit TStagedFolder(const QString &aTarget);
    // The same with the device's lock the read-out took at its start (one
    // that asks the device before it knows whether it will write anything).
    explicit TStagedFolder(std::unique_ptr<TDeviceReadLock> aLock);
    ~TStagedFolder();
    TStagedFolder(const TStagedFolder &) = delete;
    TStagedFolder &operator=(const TStagedFolder &) = delete;

    // Where the read-out is written (the staging folder's "nowy"), ending with '/'.
    QString path() const { return m_staging; }
    // The device folder, ending with '/'.
    QString target() const { return m_target; }
    bool committed() const { return m_committed; }

    // Runs aJob on the writer thread after every job posted before it; waits
    // while many jobs are still to run.
    void post(std::function<void()> aJob);
    // Raises the error of a failed job, if one failed.
    void raiseWriteError();
    // Waits for every job posted, then raises the error of a failed one.
    void finishWrites();

    // A top-level file of the device folder that the commit does not carry
    // over (the read-out's own bookkeeping that has nothing left to say).
    void leaveOut(const QString &aFileName) { m_leftOut << aFileName; }

    enum class TopLevel { Replace, Keep };
    // Waits for the jobs posted, raises the error of a failed one, then
    // completes, syncs and swaps the folder (see above).
    void commit(TopLevel aTopLevel = TopLevel::Replace);

    // path() of a staged folder of a device folder.
    static QString stagingPathOf(const QString &aTarget);
    // Waits until the earlier read-outs that commits put aside are removed
    // (the program does so when it ends).
    static void waitForRemovals();
    // Clears what runs that ended abruptly left in aDeviceFolders (a folder
    // of device folders: FMData, CDData, an automatic download's folder) and
    // beside it, marked folders only: staging folders and earlier read-outs
    // put aside go (removed on the removal thread), an earlier read-out that
    // a swap left in a staging folder takes its name again when the device
    // folder is missing; the locks of devices that copies which are gone
    // left go too. Does nothing while a read-out stages there, leaves alone
    // the staging folder of a device whose lock a live copy holds, and does
    // nothing when the folder does not exist.
    static void removeLeftovers(const QString &aDeviceFolders);

private:
    // The staging folder of a device folder, ending with '/'.
    static QString containerOf(const QString &aTarget);
    void carryOver(TopLevel aTopLevel);
    void swap();

    std::unique_ptr<TDeviceReadLock> m_readLock; // first in, last out: held until the staging folder is gone
    class FolderLock;
    std::unique_ptr<FolderLock> m_lock;
    QString m_target;
    QString m_container; // the staging folder while this object owns it
    QString m_staging;   // its "nowy"
    bool m_committed = false;
    QStringList m_leftOut;
    std::optional<WholeFile::PlainWriteFolder> m_plainWrites;
    class Writer;
    std::unique_ptr<Writer> m_writer; // started by the first job
    class BackgroundSync;
    std::unique_ptr<BackgroundSync> m_backgroundSync; // with the writer, until the commit's own sync
};
