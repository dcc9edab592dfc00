// The electronic-copy packets of the printer driver over arbitrary bytes: the
// frame checksum test, the split of a packet into its fields, the data field
// in both encodings, and the checks that keep outside text out of commands
// and paths. Decoders may raise only their conversion errors; the mixed
// encoding undoes the printer's escaping and the hex encoding its digits.
#include "foundation/Exceptions.h"
#include "foundation/Paths.h"
#include "printer/ECopyPackets.h"
#include "printer/FPrinter.h"
#include "printer/FieldChecks.h"
#include "printer/PrinterProtocol.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// As a printer escapes a data field: every byte below 0x20 and the escape byte.
QByteArray escaped(const QByteArray &raw)
{
    QByteArray out;
    for (const char c : raw) {
        if (uchar(c) < 0x20 || c == PrinterProtocol::ECopyEscape) {
            out += PrinterProtocol::ECopyEscape;
            out += char(c ^ PrinterProtocol::ECopyEscapeXor);
        } else {
            out += c;
        }
    }
    return out;
}

bool clean(const QByteArray &s, const char *forbidden)
{
    for (const char *f = forbidden; *f; ++f)
        if (s.contains(*f))
            return false;
    for (const char c : s)
        if (uchar(c) < 0x20)
            return false;
    return true;
}

void decodeField(const QByteArray &field)
{
    const QByteArray mixed = TFPrinter::ExtractData(field, dfMixed);
    check(mixed.size() <= field.size());
    try {
        const QByteArray hex = TFPrinter::ExtractData(field, dfHex);
        check(hex.size() == field.size() / 2);
    } catch (const EConvertError &) {
        // a pair that is no hex number
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));

    // Both encodings give back what a printer put in.
    check(TFPrinter::ExtractData(escaped(in), dfMixed) == in);
    check(TFPrinter::ExtractData(in.toHex(), dfHex) == in);
    check(TFPrinter::ExtractData(in.toHex().toUpper(), dfHex) == in);
    decodeField(in);

    const bool crc = TFPrinter::CheckPacketCRC(in);
    check(!crc || in.size() >= 7);
    try {
        const ECopyPackets::Packet p = ECopyPackets::parse(in);
        check(p.fileName.size() <= in.size() && p.data.size() <= in.size());
        check(!p.fileName.contains('\r') && !p.data.contains('\r'));
        decodeField(p.data);
        // A name that passes may stand in a path as one plain name.
        if (FieldChecks::isFileName(p.fileName))
            check(safePathComponent(p.fileName) && clean(p.fileName, "/\\"));
    } catch (const EConvertError &) {
        // the packet number or the end mark is no number
    }

    // What passes the checks cannot shift a command's fields or end its frame.
    if (FieldChecks::isUniqueNo(in))
        check(clean(in, "/;\\:"));
    // A control number travels in a field ended by CR: any byte but a control byte.
    if (FieldChecks::isFrameSafe(in))
        check(clean(in, "\x7f"));
    if (FieldChecks::isDeviceFolder(in))
        check(clean(in, "/;"));
    return 0;
}
