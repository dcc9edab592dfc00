/*
 * Builds and checks the register's frames, composes start packets, looks up texts for error codes
 * and sent frames, and splits packet text into items. None of these functions keeps any state
 * between calls. The lookup tables in the anonymous namespace are read only by errorCodeMessage,
 * packetInfo and answerIsOneFrame. frameOf, checkFrameCRC and frameLength all compute the check
 * with GetCRC over the same span: the text plus its terminator, never STX. A sender and a receiver
 * therefore agree only while that span stays the same in all three. frameCarriesOwnNumber and
 * answerIsOneFrame decide whether equal frames in a row are copies, and equalFramesText words why
 * the reception ended.
 */
#include "cashregister/RuvikProtocol.h"
#include "cashregister/RuvikFieldDecoder.h"
#include "cashregister/RuvikFields.h"

#include "foundation/CodePage.h"
#include "foundation/KYXStrUtils.h"

#include <algorithm>

namespace Ruvik {

namespace {

// One row of the error table: a register code and its message.
struct ErrorCode
{
    // Must be upper case, because errorCodeMessage upper-cases the code it is given and compares
    // the two exactly.
    const char *code;
    // A null-terminated UTF-16 literal, read with QString::fromUtf16.
    const char16_t *message;
};

// The register's error codes. In B7, BE, C4 and C7 the "\n" is the two
// characters backslash and n, as the register's own display texts have it.
const ErrorCode ErrorCodes[] = {
    {"01", u"Błędny typ zadania"},
    {"02", u"Błędny typ transmisji"},
    {"03", u"Błędne numery początkowy lub końcowy"},
    {"04", u"Napotkano znak nie reprezentujący cyfry w wartości ceny, kodu bądź opcji"},
    {"05", u"Napotkano niedozwolony znak w nazwie lub tekście"},
    {"06", u"Urządzenie już w trybie fiskalnym"},
    {"07", u"Błędne określenie numeru, wartości liczby lub zły kod zadania"},
    {"08", u"Pozycja do usunięcia lub zmiany nie istnieje, błąd kodu lub numeru"},
    {"09", u"Błędna stawka PTU"},
    {"0A", u"Błędny znak reprezentujący precyzję lub którąś z flag"},
    {"0B", u"Błędny indeks w tablicy (HALO lub Opakowań)"},
    {"0C", u"Data lub czas formalnie niepoprawny"},
    {"0D", u"Niewłaściwy tryb pracy - zmień tryb. W kasach RX7100 oraz Belvora należy wyjść z menu."},
    {"0E", u"Błąd wewnętrzny."},
    {"0F", u"Niezerowe totalizery sprzedaży lub totalizery fiskalne"},
    {"10", u"Przekroczony limit programowania"},
    {"11", u"Próba zmiany nazwy, stawki PTU, flagi, tandemu lub precyzji w otwartym paragonie"},
    {"13", u"Błędny typ zadania"},
    {"14", u"Nie zaprogramowany numer unikatowy"},
    {"15", u"Zbyt duża liczba (max 21474836,39)"},
    {"16", u"Błąd zapisu do pamięci fiskalnej"},
    {"17", u"Brak papieru"},
    {"18", u"Baza towarów pełna"},
    {"19", u"Błąd ustawień flagi opakowania"},
    {"1A", u"Błąd wagi lub błędna konfiguracja wagi"},
    {"1B", u"Błąd terminala płatniczego"},
    {"1C", u"Błąd modemu lub nieprawidłowa konfiguracja modemu"},
    {"1D", u"Baza jednostek sprzedaży jest pełna"},
    {"1E", u"Błędny indeks jednostki miar lub nie zaprogramowana jednostka miar"},
    {"20", u"Towar w polu opakowanie nie istnieje"},
    {"21", u"Błąd struktury bazy PLU - należy wyzerować bazę"},
    {"22", u"Błąd sprzętowy pamięci FLASH"},
    {"23", u"Zbyt wiele połączeń między towarami (opakowań)"},
    {"24", u"Brak papieru lub błąd mechanizmu drukującego"},
    {"25", u"Błąd zegara systemowego"},
    {"26", u"Błąd pamięci RAM modułu fiskalnego"},
    {"27", u"Zbyt wiele opakowań"},
    {"28", u"Identyczne stawki już zaprogramowane"},
    {"29", u"Niezdefiniowana rola kasjera"},
    {"2A", u"Numer wydruku poza zakresem"},
    {"2B", u"Bufor paragonów on-line jest pusty"},
    {"2C", u"koniec bufora on-line"},
    {"2D", u"Wymagane logowanie"},
    {"2E", u"Błędne logowanie"},
    {"2F", u"Przepełnienie bufora list"},
    {"30", u"Zbyt wiele kodów dowiązanych"},
    {"31", u"Nie zaprogramowana lista towarów"},
    {"32", u"Błędny kod dowiązany"},
    {"33", u"Złe ustawienie mapy portów komunikacyjnych"},
    {"52", u"Otwarty paragon"},
    {"59", u"Błędna suma kontrolna ramu"},
    {"5F", u"Brak numeru unikatowego"},
    {"6F", u"Rozkaz zakazany w tym trybie"},
    {"83", u"Operacja zabroniona"},
    {"89", u"Błędna definicja karty rabatowej"},
    {"96", u"Trwa raport zmian towarów"},
    {"97", u"Brak prawa do komunikacji"},
    {"9B", u"Wymagane jest wydrukowanie zmian w bazie."},
    {"9C", u"Trwa komunikacja z PC"},
    {"9D", u"Maksymalna sprzedaż przekroczona"},
    {"9E", u"Błąd sumy kontrolnej Pamięci niefiskalnej"},
    {"9F", u"Błąd sumy kontrolnej sprzedaży godzinnej"},
    {"A0", u"Błąd sumy kontrolnej bazy paragonów"},
    {"A1", u"Błąd sumy kontrolnej list towarów"},
    {"A2", u"Błąd sumy kontrolnej kodów dowiązanych"},
    {"A3", u"Błąd sumy kontrolnej pamięci za wyjątkiem bazy towarów"},
    {"A4", u"Reszta tylko w gotówce"},
    {"A5", u"Paragon nie ma pozycji"},
    {"A6", u"Błędne menu podręczne"},
    {"A7", u"Zmiana precyzji zabroniona"},
    {"A8", u"Operacja tworzenia kopii zapasowej zakończyła się niepowodzeniem"},
    {"A9", u"Błędna suma kontrolna kopii zapasowej bazy paragonów"},
    {"AA", u"Kopia zapasowa uszkodzona"},
    {"AB", u"Odtwarzanie kopii zapasowej bazy paragonów zakończyło się niepowodzeniem"},
    {"AC", u"Kopia zapasowa bazy paragonów uszkodzona"},
    {"AD", u"Kopia zapasowa bazy towarów uszkodzona"},
    {"AE", u"Kopia zapasowa kodów dowiązanych uszkodzona"},
    {"B1", u"Kod towaru wymagany"},
    {"B7", u"Niezaprogramowa-\\nny zegar"},
    {"B8", u"Błąd transmisji"},
    {"B9", u"Błędna ilość parametrów"},
    {"BA", u"Błąd parametru"},
    {"BB", u"Błąd zegara"},
    {"BC", u"Błąd modułu fiskalnego"},
    {"BD", u"Błąd daty"},
    {"BE", u"Sprzedaż musi\\nbyć zerowa"},
    {"BF", u"Błąd operacji I/O"},
    {"C0", u"Niedozwolona zmiana czasu"},
    {"C1", u"Zła ilość stawek PTU"},
    {"C2", u"Błąd nagłówka"},
    {"C3", u"Refiskalizacja niedozwolona"},
    {"C4", u"Zmiana nagłówka\\nniedozwolona"},
    {"C5", u"Błąd tekstu paragonu"},
    {"C6", u"Błąd nazwy towaru"},
    {"C7", u"Błąd ilości\\ntowaru"},
    {"C8", u"Błąd stawki PTU towaru"},
    {"C9", u"Błąd ceny towaru"},
    {"CA", u"Błąd wartości towaru"},
    {"CB", u"Wyłączony tryb transakcji"},
    {"CC", u"Błąd operacji STORNO"},
    {"F1", u"Istnieją niezamknięte zmiany kasjerów!"},
    {"F2", u"MenadSer FTP aktywny"},
    {"F3", u"Programowanie dozwolone tylko z FTP"},
    {"F4", u"Błąd komunikacji z serwerem FTP"},
    {"F5", u"Błąd logowania do serwera FTP"},
    {"F6", u"Nieprawidłowy serwer FTP"},
    {"F7", u"Konfiguracja FTP nieprawidłowa"},
    {"F8", u"Brak dostępu do pliku z FTP"},
    {"F9", u"Modem juS połączony!"},
    {"FA", u"Przekroczony poziom bufora online"},
    {"FB", u"Kolejka nadawcza PP1 przepełniona"},
    {"FD", u"Kolejka nadawcza PP2 przepełniona"},
    {"FE", u"Kolejka nadawcza PP3m przepełniona"},
    {"FF", u"Operacja anulowana przez kasę"},
};

// What a sent frame is, by the character at position 3 (the task of a start
// packet). Parts: 1-based positions and lengths of the frame's characters
// named in the text, joined by a blank and read from code page 852.
struct PacketInfoRow
{
    // Every character in this string selects the row. packetInfo tests the frame's third byte
    // against it, case-sensitively.
    const char *chars;
    // Holds %1 when len1 is not zero; the two parts cut from the frame fill it.
    const char16_t *text;
    // len1 == 0 means the text is used as it stands and the positions are ignored.
    int pos1, len1, pos2, len2;
};

// packetInfo searches the rows in order and returns the first row whose chars contain the key, so
// a character listed in two rows would only ever reach the first.
const PacketInfoRow PacketInfos[] = {
    {"0K", u"Stawki PTU", 0, 0, 0, 0},
    {"1M", u"Numer unikatowy", 0, 0, 0, 0},
    {"A", u"Opcje konfiguracyjne", 0, 0, 0, 0},
    {"B", u"Nagłówek", 0, 0, 0, 0},
    {"C", u"Stopka", 0, 0, 0, 0},
    {"D", u"Kasjer - %1", 4, 1, 5, 18},
    {"E", u"Tablica HALO", 0, 0, 0, 0},
    {"G", u"Rabaty i narzuty", 0, 0, 0, 0},
    {"H", u"Dział - %1", 5, 2, 7, 18},
    {"I", u"PLU - %1", 5, 18, 23, 18},
    {"J", u"Klawisz kodu - %1", 4, 2, 6, 18},
    {"L", u"Data i czas", 0, 0, 0, 0},
    {"N", u"Numer NIP", 0, 0, 0, 0},
    {"P", u"Numer kasy", 0, 0, 0, 0},
    {"R", u"Raport kasy", 0, 0, 0, 0},
    {"S", u"Raport sprzedaży kasjerów", 0, 0, 0, 0},
    {"T", u"Raport sprzedaży w działach", 0, 0, 0, 0},
    {"U", u"Raport sprzedaży PLU", 0, 0, 0, 0},
    {"Ww", u"Raport dobowy", 0, 0, 0, 0},
    {"Xx", u"Ostatni raport dobowy", 0, 0, 0, 0},
    {"Yy", u"Raport okresowy wg dat", 0, 0, 0, 0},
    {"Zz", u"Raport okresowy wg numerów", 0, 0, 0, 0},
    {"ab", u"Podsumowanie raportu okresowego", 0, 0, 0, 0},
    {"c", u"Wyniki testów", 0, 0, 0, 0},
    {"d", u"Sprzedaż opakowań", 0, 0, 0, 0},
    {"e", u"Wersja oprogramowania", 0, 0, 0, 0},
    {"f", u"Rozszerzony raport kasy", 0, 0, 0, 0},
    {"g", u"Rozszerzony raport sprzedaży kasjerów", 0, 0, 0, 0},
    {"h", u"Kody dowiązane", 0, 0, 0, 0},
    {"j", u"Definicja karty rabatowej", 0, 0, 0, 0},
    {"k", u"Dane paragonów", 0, 0, 0, 0},
    {"l", u"Godzinowy raport sprzedaży", 0, 0, 0, 0},
    {"n", u"Sprzedaż kasjerów (Mirel System)", 0, 0, 0, 0},
    {"o", u"Raport danych kasy (Mirel System)", 0, 0, 0, 0},
    {"p", u"Status kasy", 0, 0, 0, 0},
    {"s", u"Konfiguracja (Mirel System)", 0, 0, 0, 0},
};

// The requests answered with one frame.
const TRuvikPacketType OneFrameAnswers[] = {
    // Identity, versions and state.
    kptNIP, kptNIPEx, kptFiscalID, kptFiscalIDEx, kptFiscalIDEx00, kptECRID, kptVersionInfo, kptSVersionInfo,
    // Settings handed back whole.
    kptClock, kptPTU, kptPTUEx, kptHeader, kptNewHeader, kptFootter, kptFlags, kptFlagsEx, kptFlagsEx2, kptFlagsEx3,
    kptEURRate,
};

// Characters from 1-based position `pos`, as many as there are up to `len`.
QByteArray copyAt(const QByteArray &s, int pos, int len)
{
    // A position before 1 or past the end gives an empty result. mid() clips the length at the
    // end, so copyAt("ABCDE", 4, 5) gives "DE".
    if (pos < 1 || pos > s.size())
        return {};
    return s.mid(pos - 1, len);
}

// Turns names cut from a sent frame into display text for packetInfo.
QString fromLatinII(const QByteArray &cp852)
{
    return fromCp1250(KYXStrUtils::StrFromLatinII(cp852));
}

bool isBlankOrControl(char ch)
{
    const uchar u = uchar(ch);
    // Byte 0 is not counted, and neither are bytes above 127, which cast to uchar stay above 32.
    // splitItems treats a zero byte on its own.
    return u >= 1 && u <= 32;
}

} // namespace

QByteArray GetCRC(const QByteArray &buff, bool GenerateError)
{
    // Each byte is shifted left by its index mod 9, at most 8 places, so even 0xFF lands within 16
    // bits. For "A\x03": 0x41<<0 XOR 0x03<<1 = 0x41 XOR 0x06 = 0x47, which gives "0047".
    quint16 c = 0;
    for (qsizetype i = 0; i < buff.size(); ++i)
        c ^= quint16(uint(uchar(buff.at(i))) << (i % 9));
    if (GenerateError)
        c = quint16(c + 1);
    // A 16-bit value never needs more than four hex digits, so padding alone fixes the width.
    return QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
}

QByteArray frameOf(const QByteArray &text, bool GenerateError)
{
    // ETX is added before the check is taken, so the check covers it; STX is put in front only
    // afterwards, outside the check.
    const QByteArray body = text + cETX;
    return cSTX + body + GetCRC(body, GenerateError);
}

bool checkFrameCRC(const QByteArray &frame)
{
    // Five bytes is the least a frame can hold: STX and four check characters.
    if (frame.size() < 5)
        return false;
    // Upper-cased because GetCRC returns upper-case digits; "FFFF" is accepted without any
    // computation.
    const QByteArray check = frame.right(4).toUpper();
    if (check == "FFFF")
        return true;
    // mid(1, size - 5) drops STX and the four check characters, leaving the text and its
    // terminator. For a 10-byte frame that is bytes 1 to 5.
    return check == GetCRC(frame.mid(1, frame.size() - 5));
}

qsizetype frameLength(const QByteArray &rest, bool settled, const QByteArray &terminators)
{
    qsizetype first = -1;
    // i + 5 <= size guarantees four check characters after the terminator at i.
    for (qsizetype i = 0; i + 5 <= rest.size(); ++i) {
        if (!terminators.contains(rest.at(i)))
            continue;
        // The first terminator is remembered, in case no terminator ever has a matching check.
        if (first < 0)
            first = i + 5;
        // The check covers the text and its terminator; the frame's first
        // character (STX) is not part of it, nor of `rest`.
        const QByteArray check = rest.mid(i + 1, 4).toUpper();
        // left(i + 1) is the text through the terminator. For rest "AB\x03" plus four check
        // characters, i = 2 and the result is 7.
        if (check == "FFFF" || check == GetCRC(rest.left(i + 1)))
            return i + 5;
    }
    // Unsettled input gives -1 so the caller waits for more bytes. Settled input falls back to the
    // first terminator, or to -1 if there was none.
    return settled ? first : -1;
}

// Electronic-copy requests give true whatever the frame holds. Report requests decide on the
// record type the field decoder reads from the frame. Every other request gives false.
bool frameCarriesOwnNumber(TRuvikPacketType requested, const QByteArray &frame)
{
    switch (requested) {
    case kptECopyByNo:
    case kptECopyByDate:
    case kptECopyByFile:
    case kptECopyFromCache:
        return true;
    case kptDayRep: case kptLastDayRep: case kptTermRep: case kptDateTermRep: case kptNoTermRep: case kptTermRepEx:
    case kptDayRepEx: case kptLastDayRepEx: case kptDateTermRepEx: case kptNoTermRepEx:
    case kptDateTermRepEx00: case kptNoTermRepEx00: case kptDateTermRepEx01: case kptNoTermRepEx01:
    case kptDateTermRepEx02: case kptNoTermRepEx02: case kptDateTermRepEx03: case kptNoTermRepEx03:
    case kptDateTermRepEx04: case kptNoTermRepEx04: {
        // The record type where the report's layout puts it (behind the format marker where there is one).
        const QByteArray r = RuvikFieldDecoder::decode(frame, requested, kbfType);
        return r == "1" || r == "2" || r == "3" || r == "9";
    }
    default:
        return false;
    }
}

bool answerIsOneFrame(TRuvikPacketType requested)
{
    // A linear search of OneFrameAnswers.
    return std::find(std::begin(OneFrameAnswers), std::end(OneFrameAnswers), requested) != std::end(OneFrameAnswers);
}

QString equalFramesText(bool sameFrame, int afterAck, int afterNak)
{
    // total counts the first frame kept plus every later copy. With afterAck 2 and afterNak 1 it
    // is 4, and the last branch writes "2 razy" and "1 raz".
    const int total = 1 + afterAck + afterNak;
    const auto times = [](int n) { return n == 1 ? QStringLiteral("1 raz") : QStringLiteral("%1 razy").arg(n); };
    const QString asked = QStringLiteral("na nasze żądanie (NAK), gdy po potwierdzeniu nie nadeszło nic poprawnego");
    QString text;
    // When the copies cannot be told from records, the wording does not depend on how many came
    // after ACK or after NAK.
    if (!sameFrame)
        text = QStringLiteral("Kasa przesłała %1 jednakowych pakietów z rzędu, każdy następny na nasze żądanie (NAK), "
                              "gdy po potwierdzeniu poprzedniego nie nadeszło nic poprawnego; nie da się odróżnić, czy "
                              "to kolejne rekordy, czy powtórzenia tego samego pakietu.")
                   .arg(total);
    else if (afterNak == 0)
        text = QStringLiteral("Kasa przesłała ten sam pakiet %1 razy z rzędu, mimo potwierdzenia.").arg(total);
    else if (afterAck == 0)
        text = QStringLiteral("Kasa przesłała ten sam pakiet %1 razy z rzędu, powtarzając go %2.").arg(total).arg(asked);
    else
        text = QStringLiteral("Kasa przesłała ten sam pakiet %1 razy z rzędu: %2 mimo potwierdzenia i %3 %4.")
                   .arg(total)
                   .arg(times(afterAck), times(afterNak), asked);
    return text + QStringLiteral(" Komunikacja z kasą została przerwana.");
}

QByteArray startPacketText(char Task, int TransType, const QByteArray &BegNo, const QByteArray &EndNo, int SubType)
{
    // Task 'L', TransType 1, BegNo "0", EndNo "0", SubType -1 gives "SL1", then 17 blanks and "0",
    // then 17 blanks and "0": 39 characters.
    QByteArray s = "S";
    s += Task;
    if (SubType > -1)
        s += '#' + QByteArray::number(SubType).rightJustified(2, '0');
    s += QByteArray::number(TransType);
    // Cut to 18 characters first, then padded with leading blanks to exactly 18.
    s += BegNo.left(18).rightJustified(18, ' ');
    s += EndNo.left(18).rightJustified(18, ' ');
    return s;
}

QString errorCodeMessage(const QByteArray &code)
{
    // Upper-casing lets "0a" match "0A". The table is scanned in order and the first match wins.
    const QByteArray key = code.toUpper();
    for (const ErrorCode &e : ErrorCodes)
        if (key == e.code)
            return QString::fromUtf16(e.message);
    return QStringLiteral("Nieznany błąd");
}

QString errorReportText(const QByteArray &code)
{
    // The code is shown as received next to its message.
    return QStringLiteral("Kasa odesłała kod błędu %1\n%2").arg(fromCp1250(code), errorCodeMessage(code));
}

QString packetInfo(const QByteArray &frame)
{
    // Positions are 1-based with STX at 1, so "D#00" sits at positions 3 to 6. This subtype names
    // the cashier from positions 8 and 9. It is tested before the size check, which is safe
    // because copyAt returns empty for a short frame.
    if (copyAt(frame, 3, 4) == "D#00")
        return QStringLiteral("Kasjer - %1").arg(fromLatinII(copyAt(frame, 8, 2)));
    if (frame.size() < 3)
        return QString();
    // Index 2 is position 3: the task of the start packet.
    const char key = frame.at(2);
    for (const PacketInfoRow &row : PacketInfos) {
        if (!QByteArray(row.chars).contains(key))
            continue;
        const QString text = QString::fromUtf16(row.text);
        if (row.len1 == 0)
            return text;
        // For the "I" row, positions 5 to 22 and 23 to 40 are joined by a blank. A frame shorter
        // than a position gives an empty part.
        const QByteArray named = copyAt(frame, row.pos1, row.len1) + ' ' + copyAt(frame, row.pos2, row.len2);
        return text.arg(fromLatinII(named));
    }
    // A task with no row gives an empty description.
    return QString();
}

QList<QByteArray> splitItems(const QByteArray &s)
{
    QList<QByteArray> items;
    const qsizetype n = s.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && isBlankOrControl(s.at(i)))
            ++i;
    };
    // Leading blanks and control characters, STX and ETX among them, are skipped before the first
    // item.
    skipBlanks();
    while (i < n) {
        QByteArray item;
        // A quoted item runs until its closing quote, or to the end of the text if no quote closes
        // it.
        if (s.at(i) == '"') {
            ++i;
            while (i < n) {
                if (s.at(i) == '"') {
                    // Two quotes in a row put one quote into the item and do not end it.
                    if (i + 1 < n && s.at(i + 1) == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s.at(i++);
            }
        } else {
            const qsizetype start = i;
            // An unquoted item ends at ';', a blank, a control character or a zero byte. Bytes
            // above 127 stay in the item.
            while (i < n && s.at(i) != ';' && uchar(s.at(i)) > 32)
                ++i;
            item = s.mid(start, i - start);
        }
        // An item is appended even when empty. In "x;;y" the second ';' stops the unquoted scan at
        // once and gives "".
        items.append(item);
        skipBlanks();
        // After an item only ';' or a zero byte is consumed. Any other character, such as text
        // right after a closing quote, starts a new item.
        if (i < n && s.at(i) == ';') {
            // A ';' as the very last byte adds a trailing empty item, so "a;" gives two items.
            if (i == n - 1)
                items.append(QByteArray());
            ++i;
            skipBlanks();
        } else if (i < n && uchar(s.at(i)) == 0) {
            ++i; // a zero byte neither starts nor ends an item; step over it
        }
    }
    return items;
}

} // namespace Ruvik
