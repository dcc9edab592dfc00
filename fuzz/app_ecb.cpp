// The ".ecb" reader over arbitrary bytes: it either gives lines or raises
// EWrongECBFormat; every line fits the record's text field and holds no NUL,
// and the number of lines follows from the file's length.
#include "app/ECBFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> lines;
    int lineSize = 0;
    try {
        lineSize = ECBLineSize(bytes);
        lines = ReadECBLines(bytes);
    } catch (const EWrongECBFormat &) {
        return 0;
    }
    if (lineSize < 0 || lineSize > 100)
        std::abort();
    const qsizetype record = 4 + lineSize + 1 + 8;
    const qsizetype whole = bytes.size() / record, rest = bytes.size() % record;
    if (lines.size() != whole + (rest > 4 ? 1 : 0))
        std::abort();
    for (const QByteArray &l : lines)
        if (l.size() > lineSize + 1 || l.contains('\0'))
            std::abort();
    return 0;
}
