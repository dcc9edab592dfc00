/*
 * Takes one electronic-copy reply packet apart with ReplyTokens, reading each field up to its
 * separator, and decodes the data field from its escaped or hex form.
 */
#include "printer/ECopyPackets.h"

#include "foundation/Delphi.h"
#include "foundation/SeqUtils.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"

using namespace PrinterProtocol;

namespace ECopyPackets {

Packet parse(const QByteArray &packet)
{
    ReplyTokens t(packet);
    t.next(CmdECopy);
    Packet p;
    p.number = StrToInt(t.next('/'));
    p.endMark = StrToInt(t.next('/'));
    p.fileName = t.next(CR);
    t.next('/');
    t.next('/');
    p.data = t.next(CR);
    return p;
}

QByteArray extractData(const QByteArray &field, TDataFormat format)
{
    QByteArray out;
    if (format == dfMixed) {
        out.reserve(field.size());
        bool escaped = false;
        for (const char c : field) {
            if (escaped) {
                // The escape byte itself is never output; the byte after it is restored by XOR.
                out += char(c ^ ECopyEscapeXor);
                escaped = false;
            } else if (c == ECopyEscape) {
                escaped = true;
            } else {
                out += c;
            }
        }
    } else if (format == dfHex) {
        out.reserve(field.size() / 2);
        // The i + 1 < size test stops before an unpaired last digit, so "4A5" yields one byte.
        for (qsizetype i = 0; i + 1 < field.size(); i += 2)
            out += char((SeqUtils::HexToByte(field.at(i)) << 4) | SeqUtils::HexToByte(field.at(i + 1)));
    }
    return out;
}

} // namespace ECopyPackets
