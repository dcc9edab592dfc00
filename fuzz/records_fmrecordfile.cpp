// A fiscal-memory record file as a stored folder gives it to the program
// (DecodeFMRecordFile, and LoadFromFMRecFromFile from the disc) over
// arbitrary bytes: a record, or EWrongFileFormat naming the file, never
// anything else; the bytes read from a file give what they give in memory;
// a record taken is the one the bare record reader gives, its file can be
// written, and the file written reads back as the same record.
#include "foundation/Exceptions.h"
#include "records/FMRecordFile.h"
#include "records/WrongFileFormat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

void require(bool aCondition)
{
    if (!aCondition)
        std::abort();
}

const QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz-fmrecordfile-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz-fmrecordfile-XXXXXX"));
    return dir;
}

// What a reading gave: the record, or the refusal's message.
struct Reading
{
    std::optional<RFMRecord> record;
    QString refusal;
    bool operator==(const Reading &o) const
    {
        return record.has_value() == o.record.has_value() && (!record || *record == *o.record) && refusal == o.refusal;
    }
};

template<typename Read>
Reading reading(const QString &aFileName, Read aRead)
{
    Reading r;
    try {
        r.record = aRead();
    } catch (const EWrongFileFormat &e) {
        r.refusal = e.message();
        require(r.refusal.contains(aFileName));
    } catch (...) {
        std::abort(); // nothing but the file's refusal may come out of it
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = scratch().filePath(QStringLiteral("0042.fmr"));
    const Reading inMemory = reading(path, [&] { return DecodeFMRecordFile(bytes, path); });
    {
        QFile f(path);
        require(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    }
    require(reading(path, [&] { return LoadFromFMRecFromFile(path); }) == inMemory);
    if (!inMemory.record)
        return 0;

    const RFMRecord &r = *inMemory.record;
    RFMRecord bare;
    try {
        bare = DecodeFMRecord(bytes);
    } catch (...) {
        std::abort(); // the file's reader took what the bare reader refuses
    }
    require(bare == r);
    // Taken from a file, it can be written as one, and that file gives it back.
    require(FMRecordFileFault(r).isEmpty());
    const QString again = scratch().filePath(QStringLiteral("0043.fmr"));
    SaveFMRecToFile(again, r);
    const Reading written = reading(again, [&] { return LoadFromFMRecFromFile(again); });
    require(written.record && *written.record == r);
    return 0;
}
