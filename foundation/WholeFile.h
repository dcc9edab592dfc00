#pragma once
// Writing a file's whole content at once. Normally through QSaveFile: the
// bytes go to a temporary file beside it, are made durable and renamed over
// the file, so a failed write leaves the earlier file whole.
//
// A read-out's staging folder needs none of that care for each file: it is
// thrown away when the read-out fails and made durable once, as a whole,
// before it takes the device folder's place. A folder registered as such
// (PlainWriteFolder) gets plain writes: no temporary file, no sync per file.

#include <QByteArray>
#include <QString>

#include <memory>

class QFileDevice;

namespace WholeFile {

// Writes data as the whole content of the file; false with the reason in
// *error on failure.
bool write(const QString &path, const QByteArray &data, QString *error);

// While alive, files written below `folder` are written plainly.
class PlainWriteFolder
{
public:
    explicit PlainWriteFolder(const QString &folder);
    ~PlainWriteFolder();
    PlainWriteFolder(const PlainWriteFolder &) = delete;
    PlainWriteFolder &operator=(const PlainWriteFolder &) = delete;

private:
    QString m_folder;
};

// Whether a file at this path is written plainly.
bool isPlainWrite(const QString &path);

// A file written in parts, for a text too long to be held whole: the parts
// go to a temporary file beside it, which takes the file's name at commit()
// (made durable first, unless the file lies in a plain-write folder). Until
// then the earlier file stays; a writer that goes without commit() leaves
// nothing behind. Every call returns false with the reason in *error on
// failure. One thread.
class Writer
{
public:
    explicit Writer(const QString &path);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool open(QString *error);
    bool write(const QByteArray &data, QString *error);
    bool commit(QString *error);

private:
    QString m_path;
    std::unique_ptr<QFileDevice> m_file;
    bool m_plain = false;
    bool m_committed = false;
};

} // namespace WholeFile
