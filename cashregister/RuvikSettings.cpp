// One-shot settings exchanges: each builds its start and data packet and
// sends them at once. Every value is checked and formatted before the lists
// are touched, so a refused value sends nothing.
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikFieldFormat.h"

#include "foundation/Delphi.h"
#include "foundation/Messages.h"
#include "foundation/RegionalFormat.h"

#include <cmath>

using namespace RuvikField;

namespace {

// A rate or discount typed in the system's number format ("23", "8,5");
// false when the text is not a number.
bool readNumber(const QByteArray &line, Currency *out)
{
    const QString s = QString::fromLatin1(line);
    const QChar sep = RegionalFormat::current().decimalSeparator;
    // The system separator is tried first, then '.' if the two differ, so "8.5" is still read
    // where the separator is a comma.
    return Currency::tryParse(s, sep, out) || (sep != u'.' && Currency::tryParse(s, u'.', out));
}

// A whole number of a settings parameter; a text that is no number takes the parameter's default.
qint64 parameter(const QByteArray &text, qint64 byDefault)
{
    qint64 v = 0;
    // Text that is not a whole number after trimming, an empty text included, takes byDefault. " 5
    // " gives 5.
    return TryStrToInt64(Trim(text), &v) ? v : byDefault;
}

// Halves to the even neighbour, on ten-thousandths.
qint64 roundHalfEven(qint64 raw, qint64 divisor)
{
    // C++ division truncates toward zero, so a negative remainder is moved to floor division. For
    // raw -1500 and divisor 1000, q = -1 and r = -500 become q = -2 and r = 500.
    qint64 q = raw / divisor, r = raw % divisor;
    if (r < 0) {
        q -= 1;
        r += divisor;
    }
    // A tie goes to the even quotient: 2500/1000 gives 2 and 3500/1000 gives 4. Past the half, it
    // always rounds up.
    if (2 * r > divisor || (2 * r == divisor && (q & 1)))
        ++q;
    return q;
}

QByteArray digitsOnly(const QByteArray &text, int width, const QString &field)
{
    // Wrong length is refused before any character is looked at.
    if (text.size() != width)
        refuse(field, QStringLiteral("oczekiwano %1 cyfr").arg(width));
    for (const char c : text) {
        // Only ASCII digits pass; signs, blanks and separators are refused.
        if (c < '0' || c > '9')
            refuse(field, QStringLiteral("oczekiwano %1 cyfr").arg(width));
    }
    return text;
}

QByteArray configBytes(int a, int b, int c, int d)
{
    // Each option is one byte of the register: a larger value would silently lose its upper bits.
    const auto one = [](int v, const QString &f) {
        // Negative values are refused here, before hex formats the value.
        if (v < 0)
            refuse(f, QStringLiteral("liczba ujemna (%1)").arg(v));
        return hex(quint64(v), 2, f);
    };
    // The order is weight code type, weight type, PLU ageing time, PC speed: eight hex characters
    // in all.
    return one(a, QStringLiteral("typ kodu wagowego")) + one(b, QStringLiteral("typ wagi")) +
           one(c, QStringLiteral("czas starzenia PLU")) + one(d, QStringLiteral("prędkość PC"));
}

QByteArray bitOptions(const QByteArray &options, int width)
{
    // Shorter text is refused; longer text is cut to width, so 8 characters with width 6 send the
    // first 6.
    if (options.size() < width)
        refuse(QStringLiteral("opcje bitowe"), QStringLiteral("oczekiwano co najmniej %1 znaków").arg(width));
    return options.left(width);
}

} // namespace

// beginTable prepares the start packet, addData appends the one data packet with its description,
// and SendPackets sends both. Each caller builds packet completely before calling this, so a
// refused value never leaves half-built lists behind.
void TRuvikDevice::sendOneShot(char task, int subType, const QString &startInfo, const QString &process,
                               const QByteArray &packet, const QString &info)
{
    beginTable(task, subType, startInfo, process);
    addData(packet, info);
    SendPackets(true, true, false);
}

void TRuvikDevice::SetClock(const QByteArray &date, const QByteArray &time)
{
    // The date must be exactly 8 digits and the time exactly 4, so the data packet is "DL" plus 12
    // digits.
    const QByteArray packet = "DL" + digitsOnly(date, 8, QStringLiteral("data")) +
                              digitsOnly(time, 4, QStringLiteral("czas"));
    sendOneShot('L', -1, QStringLiteral("Pakiet startowy programowania zegara"), QStringLiteral("Programowanie zegara"),
                packet,
                QStringLiteral("Pakiet daty i czasu: %1 %2").arg(QString::fromLatin1(date), QString::fromLatin1(time)));
}

void TRuvikDevice::SetPTU(const QList<QByteArray> &PTUs, bool UseExtPackets)
{
    // Line 0 is a heading; without the extended packet the last line is not sent either.
    QByteArray packet = UseExtPackets ? "D0" : "DK";
    const qsizetype last = UseExtPackets ? PTUs.size() - 1 : PTUs.size() - 2;
    for (qsizetype i = 1; i <= last; ++i) {
        const QByteArray &line = PTUs.at(i);
        const QByteArray s = Trim(line);
        // A line starting with z or Z sends a fixed marker in place of a rate, and an empty line
        // sends "9999".
        if (s.startsWith('z') || s.startsWith('Z')) {
            packet += UseExtPackets ? "FFFF" : "9998";
            continue;
        }
        if (s.isEmpty()) {
            packet += "9999";
            continue;
        }
        Currency v;
        // raw()/100 gives hundredths of a percent: 23 becomes 2300 and 8,5 becomes 850. Unparsable
        // text becomes -100, so the negative branch reports it.
        const qint64 rate = readNumber(line, &v) ? v.raw() / 100 : -100;
        // Only rates from 0 to 9998 reach the packet, as four digits.
        if (rate >= 9999)
            throw Exception(QStringLiteral("Błędna wartość stawki PTU: %1").arg(QString::fromLatin1(line)));
        if (rate < 0)
            throw Exception(QStringLiteral("Nieprawidłowa wartość stawki - \"%1\"").arg(QString::fromLatin1(line)));
        packet += zeros(rate, 4, QStringLiteral("stawka PTU"));
    }
    if (UseExtPackets)
        sendOneShot('0', -1, QStringLiteral("Pakiet startowy programowania stawek PTU (0)"),
                    QStringLiteral("Programowanie stawek PTU"), packet, QStringLiteral("Pakiet stawek PTU"));
    else
        sendOneShot('K', -1, QStringLiteral("Pakiet startowy programowania stawek PTU"),
                    QStringLiteral("Programowanie stawek PTU"), packet, QStringLiteral("Pakiet stawek PTU"));
}

void TRuvikDevice::SetDiscountCardDefinition(const QList<QByteArray> &Discounts, const QByteArray &DCIdentPos,
                                             const QByteArray &DCIdentLen, const QByteArray &DCIdentTmpl,
                                             const QByteArray &DCDatePos, const QByteArray &DCDateLen,
                                             const QByteArray &DCIndexPos, bool ClearData)
{
    QByteArray packet = ClearData ? "Dj1" : "Dj0";
    for (int i = 0; i < 10; ++i) {
        Currency v;
        // Discounts[0] is skipped, and 1 to 10 are required, so a list with fewer than 11 entries
        // throws.
        if (i + 1 >= Discounts.size() || !readNumber(Discounts.at(i + 1), &v))
            throw Exception(QStringLiteral("Błędna wartość rabatu w tabeli rabatów."));
        // Rounds to tenths of a percent with ties to even: 12,35 is raw 123500, which gives 123
        // remainder 500 on an odd quotient, so 124.
        const qint64 tenths = roundHalfEven(v.raw(), 1000);
        if (tenths < 0)
            throw Exception(QStringLiteral("Rabat nie może być mniejszy od zera."));
        // 999 tenths, that is 99,9%, is the most three digits can carry; the ten discounts take 30
        // characters.
        if (tenths > 999)
            throw Exception(QStringLiteral("Rabat procentowy nie może przekraczać 100%"));
        packet += zeros(tenths, 3, QStringLiteral("rabat"));
    }
    // Positions and lengths of the card's fields; a text that is no number takes the usual layout.
    packet += zeros(parameter(DCIdentPos, 0), 2, QStringLiteral("pozycja identyfikatora"));
    packet += zeros(parameter(DCIdentLen, 3), 1, QStringLiteral("długość identyfikatora"));
    packet += rightWhole(Trim(DCIdentTmpl), 6, QStringLiteral("wzorzec identyfikatora"));
    packet += zeros(parameter(DCDatePos, 4), 2, QStringLiteral("pozycja daty"));
    packet += zeros(parameter(DCDateLen, 4), 1, QStringLiteral("długość daty"));
    packet += zeros(parameter(DCIndexPos, 8), 2, QStringLiteral("pozycja indeksu"));
    sendOneShot('j', -1, QStringLiteral("Pakiet startowy programowania definicji karty rabatowej"),
                QStringLiteral("Programowanie definicji karty rabatowej"), packet,
                QStringLiteral("Pakiet definicji karty rabatowej"));
}

void TRuvikDevice::SetHeader(const QByteArray &Header)
{
    // Same start task as SetNewHeader but with no subtype; SetNewHeader sends its bytes
    // unconverted, behind "#00", in a 300-character field.
    sendOneShot('B', -1, QStringLiteral("Pakiet startowy nagłówka"), QStringLiteral("Programowanie nagłówka"),
                "DB" + left(marked(latinII(Header), 217), 217), QStringLiteral("Pakiet nagłówka"));
}

void TRuvikDevice::SetNewHeader(const QByteArray &Header)
{
    sendOneShot('B', 0, QStringLiteral("Pakiet startowy nagłówka - pakiet podtyp #00"),
                QStringLiteral("Programowanie nagłówka - pakiet podtyp #00"), "DB#00" + right(Header, 300),
                QStringLiteral("Pakiet nagłówka - pakiet podtyp #00"));
}

void TRuvikDevice::SetFootter(const QByteArray &Footter)
{
    // The footer takes the same path as the plain header, in 200 characters.
    sendOneShot('C', -1, QStringLiteral("Pakiet startowy stopki reklamowej"),
                QStringLiteral("Programowanie stopki reklamowej"), "DC" + left(marked(latinII(Footter), 200), 200),
                QStringLiteral("Pakiet stopki komercyjnej"));
}

void TRuvikDevice::SetConfig(int WeightCodeType, int WeightType, int GetOldTime, int PCSpeed,
                             const QByteArray &BitOptions)
{
    // "DA", then eight hex characters from configBytes and exactly six bit-option characters.
    sendOneShot('A', -1, QStringLiteral("Pakiet startowy opcji konfiguracyjnych"),
                QStringLiteral("Programowanie opcji konfiguracyjnych"),
                "DA" + configBytes(WeightCodeType, WeightType, GetOldTime, PCSpeed) + bitOptions(BitOptions, 6),
                QStringLiteral("Pakiet opcji konfiguracyjnych"));
}

void TRuvikDevice::SetConfig_System(int WeightCodeType, int WeightType, int GetOldTime, int PCSpeed,
                                    const QByteArray &BitOptions)
{
    // Task 's': the config bytes, twelve '0', ten bit options and ten '0', so 42 characters of
    // text in all.
    sendOneShot('s', -1, QStringLiteral("Pakiet startowy opcji konfiguracyjnych - Mirel System"),
                QStringLiteral("Programowanie opcji konfiguracyjnych"),
                "Ds" + configBytes(WeightCodeType, WeightType, GetOldTime, PCSpeed) + QByteArray(12, '0') +
                    bitOptions(BitOptions, 10) + QByteArray(10, '0'),
                QStringLiteral("Pakiet opcji konfiguracyjnych Mirel System"));
}

void TRuvikDevice::SetConfig_RX7100(const QByteArray &opt, int ex)
{
    // ex is both the subtype of the start packet and the two digits after "#" in the data; opt is
    // sent unchecked.
    const QByteArray sub = zeros(ex, 2, QStringLiteral("podtyp"));
    sendOneShot('A', ex, QStringLiteral("Pakiet startowy opcji konfiguracyjnych - Mirel System"),
                QStringLiteral("Programowanie opcji konfiguracyjnych"), "DA#" + sub + opt,
                QStringLiteral("Pakiet opcji konfiguracyjnych Mirel System"));
}

void TRuvikDevice::SetECRId(const QByteArray &EcrID)
{
    int n = -1;
    // The text must be a whole number from 0 to 99 after trimming.
    if (!TryStrToInt(Trim(EcrID), &n) || n < 0 || n > 99)
        throw Exception(QStringLiteral("Numer kasy poza dopuszczalnym zakresem (0-99)."));
    // 0 to 9 are sent as a digit and 10 and up as a letter from 'A': 12 gives 'C'.
    const char sign = n < 10 ? char('0' + n) : char('A' + n - 10);
    // The lists are filled by hand rather than through sendOneShot. The two descriptions are added
    // in packet order: the start packet's first, then the data packet's.
    FTxPackets.clear();
    FTxPacketsInfo.clear();
    AddStartPacket('P', 1, "0", "0");
    FTxPackets.append("DP" + QByteArray(1, sign));
    FTxPacketsInfo.append(QStringLiteral("Pakiet startowy programowania numeru kasy"));
    FTxPacketsInfo.append(QStringLiteral("Pakiet programowania numeru kasy"));
    SendPackets(true, true, false);
}

void TRuvikDevice::SetNIP(const QByteArray &NIP)
{
    // The NIP is formatted into a 13-character field behind "DN".
    sendOneShot('N', -1, QStringLiteral("Pakiet startowy NIP"), QStringLiteral("Programowanie numeru NIP"),
                "DN" + leftWhole(NIP, 13, QStringLiteral("NIP")), QStringLiteral("Pakiet NIP"));
}

void TRuvikDevice::SetDiscount(Currency StdProcDiscount, Currency MaxProcDiscount, Currency StdProcMarkup,
                               Currency MaxProcMarkup, Currency StdCashDiscount, Currency MaxCashDiscount,
                               Currency StdCashMarkup, Currency MaxCashMarkup)
{
    // Hundredths, the fraction of a hundredth dropped.
    const auto field = [](Currency v, int width, const QString &name) {
        // Integer division drops the rest toward zero: 12,345 gives 1234.
        return zeros(v.raw() / 100, width, name);
    };
    // Four 5-digit percentages, then four 10-digit amounts: 62 characters with "DG".
    const QByteArray packet = "DG" + field(StdProcDiscount, 5, QStringLiteral("rabat procentowy")) +
                              field(MaxProcDiscount, 5, QStringLiteral("maksymalny rabat procentowy")) +
                              field(StdProcMarkup, 5, QStringLiteral("narzut procentowy")) +
                              field(MaxProcMarkup, 5, QStringLiteral("maksymalny narzut procentowy")) +
                              field(StdCashDiscount, 10, QStringLiteral("rabat kwotowy")) +
                              field(MaxCashDiscount, 10, QStringLiteral("maksymalny rabat kwotowy")) +
                              field(StdCashMarkup, 10, QStringLiteral("narzut kwotowy")) +
                              field(MaxCashMarkup, 10, QStringLiteral("maksymalny narzut kwotowy"));
    sendOneShot('G', -1, QStringLiteral("Pakiet startowy rabatów i narzutów"),
                QStringLiteral("Programowanie rabatów i narzutów"), packet, QStringLiteral("Pakiet rabatów i narzutów"));
}

void TRuvikDevice::SetEURRate(double NewRate)
{
    // NaN, infinities and negatives are refused, and so is any rate whose ten-thousandths need
    // more than ten digits.
    if (!std::isfinite(NewRate) || NewRate < 0 || NewRate * 10000 > 9999999999.0)
        refuse(QStringLiteral("kurs EUR"), QStringLiteral("%1 poza zakresem").arg(NewRate));
    // 4.3215 becomes 43215 and is sent as "0000043215".
    const qint64 rate = qint64(std::nearbyint(NewRate * 10000)); // the default rounding mode: halves to even
    sendOneShot('2', -1, QStringLiteral("Pakiet startowy kursu EUR"), QStringLiteral("Programowanie kursu EUR"),
                "D2" + zeros(rate, 10, QStringLiteral("kurs EUR")), QStringLiteral("Pakiet kursu EUR"));
}

void TRuvikDevice::SetAlert(int AlertIndex, int ActionIndex, const QByteArray &Msg, const QDateTime &date,
                            const QDateTime &time, const QByteArray &Password, const QByteArray &OldPassword)
{
    // The register reserves ten characters for the date: always day-month-year,
    // whatever short date format this computer uses.
    const QByteArray day = date.date().toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
    // Only the calendar day of date and the hour and minute of time are used. The layout is action
    // (1 digit), alert number (3), "00", message, date, blank, hh:mm, "07", then the new and old
    // passwords.
    const QByteArray packet = "DA#01" + zeros(ActionIndex, 1, QStringLiteral("akcja alertu")) +
                              zeros(AlertIndex, 3, QStringLiteral("numer alertu")) + "00" + right(Msg, 40) + day +
                              ' ' + zeros(time.time().hour(), 2, QStringLiteral("godzina")) + ':' +
                              zeros(time.time().minute(), 2, QStringLiteral("minuta")) + "07" + right(Password, 8) +
                              right(OldPassword, 8);
    // Start subtype 1 matches the "#01" at the head of the data packet.
    sendOneShot('A', 1, QStringLiteral("Pakiet startowy alertu"), QStringLiteral("Pakiet alertu"), packet,
                QStringLiteral("Pakiet alertu"));
}

bool TRuvikDevice::Test(int item, bool ShowDlg)
{
    Q_UNUSED(ShowDlg);
    // The item number is sent as both the first and the last number of the start packet.
    const QByteArray no = QByteArray::number(item);
    FTxPackets.clear();
    FTxPacketsInfo.clear();
    AddStartPacket('c', 0, no, no);
    FTxPacketsInfo.append(QStringLiteral("Pakiet startowy testów"));
    FProcessName = QStringLiteral("Testy");
    SendPackets(true, true, false);
    // Exactly one answer frame is expected; no answer, or more than one, is reported as an error.
    if (FRxPackets.size() != 1) {
        KYXMessageDlg(QStringLiteral("Kasa błędnie odesłała wynik testu!"), mtError, mbOK, 0, 0);
        return false;
    }
    // The sixth character of the answer frame (STX first) is the verdict.
    return FRxPackets.at(0).size() > 5 && FRxPackets.at(0).at(5) == '1';
}

double TRuvikDevice::ReadEURRate()
{
    constexpr int kbfEURO = 147;
    // With no frame loaded the result is 0, and the decoder is not consulted.
    if (LoadPackets(kptEURRate, "0", "0", false, true, false) < 1)
        return 0;
    if (!FieldDecoder())
        throw Exception(QStringLiteral("Dekoder pól pakietów kasy nie jest dostępny."));
    Currency v;
    const QByteArray field = FieldDecoder()(*this, kptEURRate, 0, kbfEURO, 0);
    // A field that does not parse gives 0. Otherwise the value is divided by 100: "432,15", read
    // with a comma as separator, gives 4.3215.
    if (!Currency::tryParse(QString::fromLatin1(field), RegionalFormat::current().decimalSeparator, &v))
        return 0;
    return v.toDouble() / 100;
}
