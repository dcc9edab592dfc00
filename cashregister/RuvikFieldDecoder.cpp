// The field decoder: the layout tables give the place, the field's class the
// conversion. Fields are cut from the frame as it came in, its terminator and
// check characters included; only the electronic copy's data stop at the
// frame's text, so no file ever takes in the frame's end.
#include "cashregister/RuvikFieldDecoder.h"

#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikLayouts.h"
#include "foundation/CodePage.h"
#include "foundation/DateTime.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/KYXStrUtils.h"
#include "foundation/RegionalFormat.h"

namespace RuvikFieldDecoder {

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ETB = 0x17;

// A slice of the text; a place before the text (a negative item index) gives nothing.
QByteArray slice(const QByteArray &text, qint64 pos, qint64 len)
{
    // Positions are 1-based as in Copy. A slice that runs past the end is cut short:
    // slice("ABCDE", 4, 5) gives "DE". A position below 1, which a negative item index produces,
    // gives an empty text.
    if (pos < 1 || len <= 0 || pos > text.size())
        return QByteArray();
    return text.mid(qsizetype(pos - 1), qsizetype(std::min<qint64>(len, text.size() - pos + 1)));
}

[[noreturn]] void notNumber(const QByteArray &text, const char *what)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(Latin1(text), QLatin1String(what)));
}

// The amount reader: surrounding blanks, an optional sign, the regional
// decimal separator; four decimals kept.
Currency readAmount(const QByteArray &text)
{
    Currency v;
    if (!Currency::tryParse(Latin1(text), RegionalFormat::current().decimalSeparator, &v))
        notNumber(text, "floating point value");
    return v;
}

// Hex digits only (1 to maxDigits of them), most significant first; false otherwise.
bool readHex(const QByteArray &text, int maxDigits, quint64 *out)
{
    // For example, "1F" gives 31. An empty text, one longer than maxDigits, or any non-hex
    // character leaves *out untouched and returns false.
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    quint64 v = 0;
    for (const char c : text) {
        const int d = HexDigitValue(uchar(c));
        if (d < 0)
            return false;
        v = v * 16 + quint64(d);
    }
    *out = v;
    return true;
}

// Rounds num / den half to even (den > 0).
qint64 divHalfEven(qint64 num, qint64 den)
{
    // C++ division truncates toward zero, so q is rounded toward zero and r carries num's sign.
    // Only r's size is needed below.
    qint64 q = num / den;
    qint64 r = num % den;
    if (r < 0) {
        r = -r;
    }
    const bool neg = num < 0;
    // A remainder above half rounds away from zero; exactly half rounds to the even quotient.
    // 25/10 gives 2, 35/10 gives 4, and -35/10 gives -4.
    if (2 * r > den || (2 * r == den && (q % 2) != 0))
        q += neg ? -1 : 1;
    return q;
}

QByteArray dateText(int y, int m, int d)
{
    TDateTime v;
    // An impossible date gives an empty text, which the DateTime conversion treats as no value.
    if (!DateTime::tryEncodeDate(y, m, d, &v))
        return QByteArray();
    return toCp1250(DateTime::toQDate(v).toString(RegionalFormat::current().shortDateFormat));
}

int partOf(const QByteArray &s, int pos, int len)
{
    return StrToIntDef(Copy(s, pos, len), 0);
}

// The reserved codes a register writes in place of a tax rate, handed out as
// the markers the report generator knows: 9999 an unused letter (99,99),
// FFFF an exempt letter (100); 9998 is the exempt letter of the programmed
// rate table and the flat rate (99,98) elsewhere.
bool reservedTaxRate(const QByteArray &raw, TRuvikPacketType type, QByteArray *out)
{
    // Only these two codes are caught here. Every other text, including 9999 and 9998 outside
    // kptPTU, goes through the numeric tax-rate conversion.
    if (raw == "FFFF" || (raw == "9998" && type == kptPTU)) {
        *out = QByteArrayLiteral("100");
        return true;
    }
    return false;
}

QByteArray applyRule(const QByteArray &text, const RuvikLayoutRow &row, qint64 pos)
{
    // pos already includes the row's own position, the record's shift and the item step, so every
    // rule starts from the same slice.
    const QByteArray s = slice(text, pos, row.len);
    switch (row.rule) {
    case RuvikRule::Slice:
        return s;
    case RuvikRule::RuvikDate:
        return Trim(s).isEmpty() ? QByteArray() : RuvikDevices::RuvikDateToSysDate(s);
    case RuvikRule::RuvikTime:
        return Trim(s).isEmpty() ? QByteArray() : RuvikDevices::RuvikTimeToSysTime(s);
    case RuvikRule::MinusBefore: {
        const QByteArray v = Trim(s);
        // The sign sits in the byte just before the field, so it is only read, never counted in
        // the field's length.
        return slice(text, pos - 1, 1) == "-" ? '-' + v : v;
    }
    case RuvikRule::SignJoined:
        // The byte before the field is joined as it stands, blank or sign.
        return slice(text, pos - 1, 1) + Trim(s);
    case RuvikRule::LeadingMinus:
        // Only a leading minus triggers the trim; otherwise the slice is returned untouched with
        // its blanks, and finish may trim it later.
        return s.startsWith('-') ? '-' + Trim(s.mid(1)) : s;
    case RuvikRule::CashierSign:
        return IntToStrB(TRuvikDevice::SignToCashierID(s));
    case RuvikRule::ConstZero:
        return QByteArrayLiteral("0");
    case RuvikRule::FlagBit: {
        quint64 word = 0;
        // An unreadable word counts as 0, so the bit reads "0" instead of raising an error.
        if (!readHex(s, 4, &word))
            word = 0;
        return (word & quint64(row.arg)) ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    }
    case RuvikRule::HexToDec:
    case RuvikRule::DayMask:
    case RuvikRule::HourMask: {
        const quint32 v = quint32(KYXStrUtils::HexToInt(Latin1(s), false));
        // Bit 7 of a day mask, or bit 24 of an hour mask, stands for the whole mask and is written
        // as the all-set value.
        if (row.rule == RuvikRule::DayMask && (v & 128u))
            return QByteArrayLiteral("255");
        if (row.rule == RuvikRule::HourMask && (v & 0x1000000u))
            return QByteArrayLiteral("16777215");
        return IntToStrB(v);
    }
    case RuvikRule::DollarHex32: {
        quint64 v = 0;
        // The eight hex digits are read as a signed 32-bit value, so "FFFFFFFF" gives "-1".
        // Unreadable text gives "0".
        return readHex(s, 8, &v) ? IntToStrB(qint32(quint32(v))) : QByteArrayLiteral("0");
    }
    case RuvikRule::DollarHex64: {
        quint64 v = 0;
        return readHex(s, 16, &v) ? IntToStrB(qint64(v)) : QByteArrayLiteral("0");
    }
    case RuvikRule::MenuItems: {
        // The item count is the two characters before the field, and each item takes three
        // characters. A count of "02" returns six characters.
        const int n = StrToIntDef(slice(text, pos - 2, 2), 0);
        return n > 0 ? slice(text, pos, 3 * qint64(n)) : QByteArray();
    }
    case RuvikRule::ECopyData: {
        // A count larger than the data gives the data, never the terminator and check characters.
        const QByteArray data = frameData(text);
        // The length is the six characters before the data. The slice is cut from the frame's data
        // only, so a count past the end stops at the data.
        const int n = StrToIntDef(slice(data, pos - 6, 6), 0);
        return n > 0 ? slice(data, pos, n) : QByteArray();
    }
    case RuvikRule::ScaledQty: {
        const Currency q = readAmount(s);
        // The digit before the value gives the number of decimals. A value of 1234 with a digit of
        // 2 gives a raw amount of 1234 divided by 100, rounded half to even, which is 12.34 in the
        // regional format.
        const int decimals = StrToInt(slice(text, pos - 1, 1));
        if (decimals < 0 || decimals > 18)
            notNumber(slice(text, pos - 1, 1), "number of decimals");
        qint64 den = 1;
        for (int i = 0; i < decimals; ++i)
            den *= 10;
        return generalAmount(Currency::fromRaw(divHalfEven(q.raw(), den)));
    }
    case RuvikRule::KindAfterMarker: {
        const QByteArray marker = "#0" + QByteArray::number(row.arg);
        // markPacket puts "#0"-style markers after the third byte and moves the original fourth
        // byte to position 7. The kind is therefore read from 7 when the marker for row.arg is
        // present, and from 4 when it is not.
        return slice(text, 4, 3) == marker ? slice(text, 7, 1) : slice(text, 4, 1);
    }
    case RuvikRule::Tenths: {
        const int v = StrToInt(s);
        const qint64 a = v < 0 ? -qint64(v) : qint64(v);
        // The last digit becomes the decimal after the regional separator. For example, 125 gives
        // "12,5" and -5 gives "-0,5".
        return (v < 0 ? "-" : "") + IntToStrB(a / 10) + toCp1250(QString(RegionalFormat::current().decimalSeparator))
             + IntToStrB(a % 10);
    }
    case RuvikRule::RawText:
        return s;
    }
    return s;
}

QByteArray finish(const QByteArray &raw, const RuvikPacketLayout *layout, TRuvikPacketType type, TRuvikDBField field);

} // namespace

QByteArray frameData(const QByteArray &packet)
{
    const qsizetype n = packet.size();
    // A frame that starts with STX and has ETX or ETB five bytes from its end loses those final
    // five bytes. Anything else is returned whole.
    if (n >= 6 && packet.startsWith(STX) && (packet.at(n - 5) == ETX || packet.at(n - 5) == ETB))
        return packet.left(n - 5);
    return packet;
}

QByteArray recordType(const QByteArray &packet)
{
    return Trim(slice(packet, 4, 1));
}

QByteArray generalAmount(Currency value)
{
    QByteArray t = toCp1250(value.toString(4, RegionalFormat::current().decimalSeparator));
    const QByteArray sep = toCp1250(QString(RegionalFormat::current().decimalSeparator));
    // Only text with a separator loses trailing zeros, then a bare separator. For example,
    // "12,5000" gives "12,5" and "3,0000" gives "3"; whole numbers without a separator are
    // untouched.
    if (t.contains(sep)) {
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith(sep))
            t.chop(sep.size());
    }
    // A tiny negative amount can print as "-0" after trimming; it is written as "0".
    if (t == "-0")
        t = "0";
    return t;
}

QByteArray convert(RuvikConversion conversion, const QByteArray &raw, TRuvikPacketType type)
{
    switch (conversion) {
    case RuvikConversion::None:
        return raw;
    case RuvikConversion::Name:
    case RuvikConversion::Text: {
        QByteArray t = conversion == RuvikConversion::Name ? Trim(raw) : raw;
        // Text stops at the first 0xFF byte before the Latin II code page is mapped.
        const qsizetype ff = t.indexOf(char(0xFF));
        if (ff >= 0)
            t.truncate(ff);
        return KYXStrUtils::StrFromLatinII(t);
    }
    case RuvikConversion::Number: {
        const QByteArray t = Trim(raw);
        // Numbers of one to five characters lose their padding, so "00042" gives "42". Longer text
        // is kept as it is.
        if (t.size() >= 1 && t.size() <= 5)
            return IntToStrB(StrToInt(t));
        return t;
    }
    case RuvikConversion::Amount:
        // A blank amount reads as "0". Otherwise the register's value is in hundredths, so "12345"
        // gives 123.45.
        if (Trim(raw).isEmpty())
            return QByteArrayLiteral("0");
        return generalAmount(readAmount(raw).divRound(100));
    case RuvikConversion::TaxRate: {
        QByteArray reserved;
        if (reservedTaxRate(raw, type, &reserved))
            return reserved;
        if (Trim(raw).isEmpty())
            notNumber(raw, "tax rate");
        // A blank tax rate is rejected instead of read as zero. The value is in hundredths, like
        // amounts.
        return generalAmount(readAmount(raw).divRound(100));
    }
    case RuvikConversion::Quantity: {
        const Currency q = readAmount(raw);
        // Quantities are in thousandths except in the container report, which sends them unscaled.
        return generalAmount(type == kptContainerRep ? q : q.divRound(1000));
    }
    case RuvikConversion::Date:
        // The raw date is yyyymmdd, read from positions 1, 5 and 7.
        return dateText(partOf(raw, 1, 4), partOf(raw, 5, 2), partOf(raw, 7, 2));
    case RuvikConversion::DateTime: {
        const QByteArray date = dateText(partOf(raw, 1, 4), partOf(raw, 5, 2), partOf(raw, 7, 2));
        TDateTime t;
        if (date.isEmpty() || !DateTime::tryEncodeTime(partOf(raw, 9, 2), partOf(raw, 11, 2), 0, 0, &t))
            return QByteArray();
        // A time of exactly midnight is left out, so the text holds the date alone; dateTimeOrZero
        // in the record reader accepts both forms.
        if (t == 0)
            return date;
        return date + ' ' + toCp1250(DateTime::toQTime(t).toString(RegionalFormat::current().longTimeFormat));
    }
    }
    return raw;
}

namespace {

// The conversion by field and the final trim, which header, footer and
// file-transfer packets and three fields skip.
QByteArray finish(const QByteArray &raw, const RuvikPacketLayout *layout, TRuvikPacketType type, TRuvikDBField field)
{
    const QByteArray result = convert(ruvikFieldConversion(field), raw, type);
    // Trimming is skipped for layouts that keep blanks and for the flag, untrimmed-name and data
    // fields, whose blanks or raw bytes count.
    const bool keepBlanks = (layout && layout->keepBlanks) || field == kbfPLUChgFlg || field == kbfNoTrimName
                         || field == kbfData;
    return keepBlanks ? result : Trim(result);
}

} // namespace

bool isMarkedLayout(TRuvikPacketType type)
{
    const RuvikPacketLayout *layout = RuvikLayouts::packetLayout(type);
    return layout && layout->marking == RuvikMarking::Marked;
}

bool markPacket(QByteArray &packet, TRuvikPacketType type)
{
    // A packet whose fourth byte is already '#' is left alone, so marking twice never inserts a
    // second marker. The return value tells whether the packet changed.
    if (!isMarkedLayout(type) || slice(packet, 4, 1) == "#")
        return false;
    // For example, "ABC1xyz" becomes "ABC#001xyz"; every field after the third byte moves three
    // places right.
    packet = packet.left(3) + "#00" + packet.mid(3);
    return true;
}

QByteArray decode(const QByteArray &packet, TRuvikPacketType type, TRuvikDBField field, int itemIndex)
{
    QByteArray result;
    // The record type is taken directly from the fourth byte, before any marking, and skips the
    // layout lookup below.
    if (field == _kbfRecType)
        result = slice(packet, 4, 1);
    const RuvikPacketLayout *layout = RuvikLayouts::packetLayout(type);
    if (layout && field != _kbfRecType) {
        QByteArray text = packet;
        // Marking works on a copy, so the caller's packet stays as given while the positions
        // follow the marked layout.
        markPacket(text, type);
        // NipShift layouts move every field three places further when the packet holds "N#00".
        const int nipShift = layout->marking == RuvikMarking::NipShift && packet.contains("N#00") ? 3 : 0;
        const QByteArray r = slice(text, RuvikLayouts::recordPosition(*layout), 1);
        int shift = 0;
        // The byte at the layout's record position picks the row for this record kind and may add
        // its own shift.
        if (const RuvikLayoutRow *row = RuvikLayouts::find(*layout, field, r.isEmpty() ? 0 : r.at(0), &shift)) {
            // A repeated field has no item before the first; other fields ignore the index.
            const qint64 item = row->step == 0 ? 0 : itemIndex;
            // A negative item index gives position 0, which slice turns into an empty result.
            const qint64 pos = item < 0 ? 0 : qint64(row->pos) + shift + nipShift + qint64(row->step) * item;
            result = applyRule(text, *row, pos);
            // Tenths and RawText results skip the conversion and trimming in finish.
            if (row->rule == RuvikRule::Tenths || row->rule == RuvikRule::RawText)
                return result;
        }
    }
    // A type without a layout, or a field without a row, still runs through the conversion with an
    // empty raw text. An amount, for example, then reads "0".
    return finish(result, layout, type, field);
}

QByteArray GetResultPacketField(QList<QByteArray> &Packets, TRuvikPacketType PacketType, int PacketNo,
                                TRuvikDBField Field, int ItemIndex, const std::function<QByteArray()> &ftpField)
{
    // The index is checked before any packet is touched; an out-of-range index raises an
    // exception.
    if (PacketNo < 0 || PacketNo >= Packets.size())
        throw Exception(QStringLiteral("Błędny index odebranego pakietu"));
    if (!ftpField) {
        QByteArray &packet = Packets[PacketNo];
        // The packet in the caller's list is marked in place, so later reads of the same list see
        // the marker.
        markPacket(packet, PacketType);
        return decode(packet, PacketType, Field, ItemIndex);
    }
    // File-transfer packets take only the record type from the packet; every other field comes
    // from the callback and is converted without a layout.
    const QByteArray raw = Field == _kbfRecType ? slice(Packets.at(PacketNo), 4, 1) : ftpField();
    return finish(raw, nullptr, kptNone, Field);
}

QByteArray GetResultPacketField(TRuvikDevice &Device, TRuvikPacketType PacketType, int PacketNo,
                                TRuvikDBField Field, int ItemIndex, bool FTPPacket)
{
    if (PacketNo < 0 || PacketNo >= Device.GetPacketsCount())
        throw Exception(QStringLiteral("Błędny index odebranego pakietu"));
    if (!FTPPacket) {
        // A marked report layout leaves the marker in the received packet for every later reader.
        QByteArray packet = Device.Packets().at(PacketNo);
        // The device's copy is replaced only when marking changed it.
        if (markPacket(packet, PacketType))
            Device.ReplaceReceivedPacket(PacketNo, packet);
        return decode(packet, PacketType, Field, ItemIndex);
    }
    // The device's packets are copied into a local list, so marking them on the file-transfer path
    // does not change the device.
    QList<QByteArray> packets = Device.Packets();
    return GetResultPacketField(packets, PacketType, PacketNo, Field, ItemIndex, [&] {
        return Device.GetResultFTPPacketField(PacketType, PacketNo, Field, ItemIndex);
    });
}

void installInDriver()
{
    // Installs this decoder as the device's field hook, so the driver's own field reads go through
    // decode. The registration below runs during static initialisation of this file.
    TRuvikDevice::FieldDecoder() = [](TRuvikDevice &d, TRuvikPacketType type, int no, int field, int item) {
        return GetResultPacketField(d, type, no, TRuvikDBField(field), item);
    };
}

namespace {
// The probes of the driver read through this decoder wherever it is linked.
const bool installed = (installInDriver(), true);
} // namespace

} // namespace RuvikFieldDecoder
