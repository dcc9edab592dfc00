// The printer's information answers over arbitrary bytes: the status in each
// of its forms, the documents counter and the additional cash information.
// The decoders raise nothing, give every line they promise, and never read
// outside their input.
#include "printer/StatusReply.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

QByteArray errorText(int code)
{
    return code == 0 ? QByteArray() : QByteArray("B\xb3\xb9" "d ") + QByteArray::number(code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool cashInfo : {false, true})
        for (const bool param23 : {false, true})
            for (const bool macedonia : {false, true}) {
                const StatusReply r = ParseStatusAnswer(in, cashInfo, param23, macedonia, errorText);
                // Error, modes, date, receipts, cash and the unique number at the least; 26 letters at most.
                check(r.lines.size() >= 9 && r.lines.size() <= 9 + 2 * 26 + 2);
                check(!r.checksum.checked || r.checksum.received.size() <= 2);
            }
    check(ParseDocumentsAnswer(in).lines.size() == 2);
    check(ParseAdditionalCashAnswer(in, QLatin1Char('-')).lines.size() == 11);
    return 0;
}
