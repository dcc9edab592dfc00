#pragma once
// Where the checked-in fixtures live and a scratch folder per test.

#include <QString>
#include <QTemporaryDir>

// tests/fixtures/<rel>
QString fixturePath(const QString &rel);

// A TCP port on this machine that nothing listens on (one the system gave
// and took back): a connection to it is refused. 0 where none was given.
quint16 refusingLoopbackPort();

// Called by main(): the program folder and the documents folder of every test
// program lie under `root`, so nothing touches the real ones.
void initTestFolders(const QString &root);

// Fresh, empty program and documents folders for one test (the program
// folder exists, the documents folder does not yet); the folders of main()
// come back at the end of the scope.
class ScopedTestFolders
{
public:
    ScopedTestFolders();
    ~ScopedTestFolders();
    ScopedTestFolders(const ScopedTestFolders &) = delete;
    ScopedTestFolders &operator=(const ScopedTestFolders &) = delete;

    QString programDir() const;   // ends with '/'
    QString documentsDir() const; // ends with '/'

private:
    QTemporaryDir m_dir;
};

// While it lives, writes beyond aBytes into any file of the process fail
// (EFBIG, root included): a disc that fills up in the middle of a file.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long aBytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    unsigned long long m_saved = 0;
    void (*m_savedHandler)(int) = nullptr;
};
