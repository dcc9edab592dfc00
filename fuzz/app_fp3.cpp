// The saved-preview reader over arbitrary bytes: it either gives pages or
// raises EWrongFileFormat, never anything else, and pages it gives are
// written and read back unchanged.
#include "app/report/Fp3File.h"
#include "records/WrongFileFormat.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    report::PreparedReport r;
    try {
        r = report::readFp3(bytes);
    } catch (const EWrongFileFormat &) {
        return 0;
    }
    const QByteArray again = report::writeFp3(r);
    if (!(report::readFp3(again) == r))
        std::abort();
    if (report::writeFp3(report::readFp3(again)) != again)
        std::abort();
    return 0;
}
