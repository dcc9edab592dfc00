// Programming exchanges for the register's tables: the starters and the
// record builders. Each record is written field by field through RuvikField,
// which refuses a value that does not fit before the record is added.
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikFieldFormat.h"

#include "foundation/Delphi.h"

using namespace RuvikField;

namespace {

// One row of kTables, which beginTable receives through the starter macro: the task character and
// subtype go into the start packet, info becomes the start packet's log text and process becomes
// FProcessName.
struct TableStart
{
    char task;
    int subType; // -1: none
    const char16_t *info;
    const char16_t *process;
};

// The start packet of each table exchange: task, subtype, description, process name.
enum TableId {
    // Each enumerator is used as an index into kTables, so the order here must match the row order
    // there. Inserting a row or an enumerator in only one place shifts every starter after it onto
    // the wrong table.
    tPLU, tPLUEx, tPLUEx3, tChangePLU, tLinked, tLinkedEx, tDept, tPLULists, tPLUListItems, tUnits, tCashier,
    tCashierEx, tRole, tRoleEx02, tHALO, tKey, tKeyEx, tKeyEx1, tRebates, tRebatesEx, tMenu, tPayments, tSellers,
    tMessages
};

// Rows can share a task character and differ only in subtype, as the 'I', 'D' and 'J' rows do. The
// prefix of each data record matches its row: "D", then the task, then "#" and the subtype in two
// digits when there is one. For example, the 'h' row with subtype 0 pairs with "Dh#00", and the
// 'E' row with no subtype pairs with "DE".
constexpr TableStart kTables[] = {
    {'I', -1, u"Pakiet startowy PLU", u"Programowanie PLU"},
    {'I', 0, u"Pakiet startowy PLU - dane rozszerzone", u"Programowanie PLU - dane rozszerzone"},
    {'I', 3, u"Pakiet startowy PLU - dane rozszerzone", u"Programowanie PLU - dane rozszerzone"},
    {'r', -1, u"Pakiet startowy PLU - dane rozszerzone", u"Programowanie PLU - dane rozszerzone"},
    {'h', -1, u"Pakiet startowy kodów dowiązanych", u"Programowanie kodów dowiązanych"},
    {'h', 0, u"Pakiet startowy kodów dowiązanych - rozszerzony", u"Programowanie kodów dowiązanych - rozszerzone"},
    {'H', -1, u"Pakiet startowy działów", u"Programowanie działów"},
    {'H', 0, u"Pakiet startowy list PLU", u"Programowanie list PLU"},
    {'I', 2, u"Pakiet startowy pozycji z listy PLU", u"Programowanie pozycji list PLU"},
    {'I', 1, u"Pakiet startowy jednostek miar", u"Programowanie jednostek miar"},
    {'D', -1, u"Pakiet startowy kasjerów", u"Programowanie kasjerów"},
    {'D', 0, u"Pakiet startowy rozszerzony kasjerów", u"Programowanie rozszerzone kasjerów"},
    {'D', 1, u"Pakiet startowy tabeli ról dostępu", u"Programowanie roli dostępu"},
    {'D', 2, u"Pakiet startowy tabeli ról dostępu - rozszerzony", u"Programowanie roli dostępu - rozszerzony"},
    {'E', -1, u"Pakiet startowy HALO", u"Programowanie tablicy HALO"},
    {'J', -1, u"Pakiet startowy klawiszy kodów bezpośrednich", u"Programowanie klawiszy kodów bezpośrednich"},
    {'J', 0, u"Pakiet startowy klawiszy kodów bezpośrednich - pakiet podtyp #00",
     u"Programowanie klawiszy kodów bezpośrednich - pakiet podtyp #00"},
    {'J', 1, u"Pakiet startowy klawiszy kodów bezpośrednich - pakiet podtyp #01",
     u"Programowanie klawiszy kodów bezpośrednich - pakiet podtyp #01"},
    {'G', 0, u"Pakiet startowy rabatów", u"Programowanie tabeli rabatów"},
    {'G', 1, u"Pakiet startowy rabatów - pakiet podtyp #01", u"Programowanie tabeli rabatów - pakiet podtyp #01"},
    {'A', 2, u"Pakiet startowy menu podręcznego", u"Pakiet startowy menu podręcznego"},
    {'q', 0, u"Pakiet startowy płatności", u"Programowanie płatności"},
    {'%', 0, u"Pakiet startowy sprzedawców", u"Programowanie sprzedawców"},
    {'A', 7, u"Pakiet startowy wiadomości", u"Programowanie wiadomości"},
};

// Article codes of one to four characters are numbers the register keeps in
// five digits (12 -> 00012, -5 -> -00005).
QByteArray articleCode(const QByteArray &code)
{
    // Empty codes and codes of five or more characters are returned unchanged, so "12345" and
    // "000012" keep their exact form.
    if (code.isEmpty() || code.size() >= 5)
        return code;
    const int n = StrToInt(code);
    // The value is widened to qint64 before qAbs, so the smallest int still has a positive
    // magnitude. The zero-padding is applied to the digits alone, and the sign is placed in front
    // afterwards.
    const QByteArray digits = QByteArray::number(qAbs(qint64(n))).rightJustified(5, '0');
    return n < 0 ? '-' + digits : digits;
}

// The sign is checked before the cast to quint64, because after the cast -1 would become the
// largest 64-bit value and no longer look negative.
QByteArray nonNegativeHex(qint64 v, int width, const QString &field)
{
    if (v < 0)
        refuse(field, QStringLiteral("liczba ujemna (%1)").arg(v));
    return hex(quint64(v), width, field);
}

// Latin-1 maps each byte to exactly one character, so the log text shows the record bytes one for
// one.
QString text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

// Clears both queues before the start packet is added, so no records from an earlier table remain
// in front of it. startInfo becomes the first entry of FTxPacketsInfo, as the description of that
// start packet.
void TRuvikDevice::beginTable(char task, int subType, const QString &startInfo, const QString &process)
{
    FTxPackets.clear();
    FTxPacketsInfo.clear();
    AddStartPacket(task, 1, "0", "0", subType);
    FTxPacketsInfo.append(startInfo);
    FProcessName = process;
}

// Every record builder below goes through here. The packet and its description are appended
// together, so each data record has its log text at the matching position.
void TRuvikDevice::addData(const QByteArray &packet, const QString &info)
{
    FTxPackets.append(packet);
    FTxPacketsInfo.append(info);
}

// Defines one parameterless starter per table: it reads the table's kTables row by TableId and
// passes it to beginTable. Starters only queue the start packet; nothing is sent here.
#define VX_TABLE_STARTER(name, id)                                                                                  \
    void TRuvikDevice::name()                                                                                       \
    {                                                                                                               \
        const TableStart &t = kTables[id];                                                                          \
        beginTable(t.task, t.subType, QString::fromUtf16(t.info), QString::fromUtf16(t.process));                   \
    }
VX_TABLE_STARTER(BeginPLUPackets, tPLU)
VX_TABLE_STARTER(BeginPLUPacketsEx, tPLUEx)
VX_TABLE_STARTER(BeginPLUPacketsEx3, tPLUEx3)
VX_TABLE_STARTER(BeginChangePLUPackets, tChangePLU)
VX_TABLE_STARTER(BeginLinkedPLUPackets, tLinked)
VX_TABLE_STARTER(BeginLinkedPLUPacketsEx, tLinkedEx)
VX_TABLE_STARTER(BeginDeptPackets, tDept)
VX_TABLE_STARTER(BeginPLUListsPackets, tPLULists)
VX_TABLE_STARTER(BeginPLUListItemsPackets, tPLUListItems)
VX_TABLE_STARTER(BeginUnitsPackets, tUnits)
VX_TABLE_STARTER(BeginCashierPackets, tCashier)
VX_TABLE_STARTER(BeginCashierPacketsEx, tCashierEx)
VX_TABLE_STARTER(BeginRolePackets, tRole)
VX_TABLE_STARTER(BeginRolePacketsEX02, tRoleEx02)
VX_TABLE_STARTER(BeginHALOPackets, tHALO)
VX_TABLE_STARTER(BeginKeyPackets, tKey)
VX_TABLE_STARTER(BeginKeyPacketsEx, tKeyEx)
VX_TABLE_STARTER(BeginKeyPacketsEx1, tKeyEx1)
VX_TABLE_STARTER(BeginRebatesPackets, tRebates)
VX_TABLE_STARTER(BeginRebatesPacketsEx, tRebatesEx)
VX_TABLE_STARTER(BeginMenuPackets, tMenu)
VX_TABLE_STARTER(BeginPaymentsPackets, tPayments)
VX_TABLE_STARTER(BeginSellersPackets, tSellers)
VX_TABLE_STARTER(BeginMessagesPackets, tMessages)
#undef VX_TABLE_STARTER

void TRuvikDevice::BeginClearPacket(int Index)
{
    // The index travels as one character from "0": 10 and above would name
    // another table (":" and on), so they are refused.
    if (Index < 0 || Index > 9)
        refuse(QStringLiteral("numer tabeli"), QStringLiteral("%1 poza zakresem 0-9").arg(Index));
    // Unlike the table starters, this one sends at once. The queues are cleared, a single start
    // packet is built and it is sent; no log text is appended. For example, Index 3 travels as the
    // character '3'.
    FTxPackets.clear();
    FTxPacketsInfo.clear();
    AddStartPacket('i', 1, QByteArray(1, char('0' + Index)), QByteArray());
    SendPackets(true, true, false);
}

void TRuvikDevice::AddChangePluPacket(const QByteArray &Code, Currency Price, int Precission, bool CO, bool CP,
                                      bool AP, bool SP, int Dept, int HALO, const QByteArray &Tandem)
{
    // A code beginning with "-" goes as a single blank (no code).
    const auto noMinus = [](const QByteArray &c) { return c.startsWith('-') ? QByteArray(" ") : c; };
    // Padding comes first and the minus check second, so "-5" becomes "-00005" and is then
    // replaced by a blank. The tandem code is not padded; only a leading minus is checked on it.
    const QByteArray code = noMinus(articleCode(Code));
    const QByteArray tandem = noMinus(Tandem);
    // A negative price is sent as the register's "no price" (blanks).
    const QByteArray packet = "Dr" + right(code, 18) + price(Price, QStringLiteral("cena")) +
                              zeros(Precission, 1, QStringLiteral("precyzja")) + flag(CO) + flag(CP) + flag(AP) +
                              flag(SP) + zeros(Dept, 2, QStringLiteral("dział")) +
                              zeros(HALO, 2, QStringLiteral("HALO")) + right(tandem, 18);
    // The log shows the code as it was sent, after padding or blanking.
    addData(packet, QStringLiteral("Pakiet zmiany PLU ") + text(code));
}

void TRuvikDevice::AddLinkedPLUPacket(char Action, const QByteArray &Code, const QByteArray &LinkedCode, bool Remove)
{
    // The action is ignored. The record always starts with "Dh", and removal is expressed only
    // through the Remove flag.
    Q_UNUSED(Action);
    // On removal the article code field is sent empty, while the linked code is still padded and
    // sent, so the register can tell which link to drop.
    const QByteArray code = Remove ? QByteArray() : articleCode(Code);
    const QByteArray linked = articleCode(LinkedCode);
    addData("Dh" + right(code, 18) + right(linked, 18),
            QStringLiteral("Pakiet kodu dowiązanego %1 <- %2").arg(text(Trim(code)), text(Trim(linked))));
}

void TRuvikDevice::AddLinkedPLUPacketEx(char Action, const QByteArray &Code, const QByteArray &LinkedCode,
                                        bool Remove, Currency DefPrice, int Mul)
{
    Q_UNUSED(Action);
    const QByteArray code = Remove ? QByteArray() : articleCode(Code);
    const QByteArray linked = articleCode(LinkedCode);
    // Identical to AddLinkedPLUPacket apart from the "#00" subtype and the trailing default price
    // and ten-digit multiplier.
    addData("Dh#00" + right(code, 18) + right(linked, 18) + hundredths(DefPrice, QStringLiteral("cena domyślna")) +
                zeros(Mul, 10, QStringLiteral("mnożnik")),
            QStringLiteral("Pakiet kodu dowiązanego %1 <- %2").arg(text(Trim(code)), text(Trim(linked))));
}

void TRuvikDevice::AddCashierPacket(char CashierNo, const QByteArray &Name, const QByteArray &Password)
{
    // The name is converted with latinII before it is fitted, so the width limit applies to the
    // converted bytes. The log also shows the converted name.
    const QByteArray name = latinII(Name);
    // The cashier number is sent as the single character passed in, without a range check.
    addData("DD" + QByteArray(1, CashierNo) + left(name, 18) + left(Password, 4),
            QStringLiteral("Pakiet kasjera nr %1 (%2)")
                .arg(SignToCashierID(QByteArray(1, CashierNo)))
                .arg(text(name)));
}

void TRuvikDevice::AddCashierPacketEx(int CashierNo, const QByteArray &Name, const QByteArray &Password, int Role,
                                      quint32 RightsGiven, quint32 RightsDenied, bool Remove)
{
    const QByteArray name = latinII(Name);
    // The first field is set when the cashier is kept and cleared when Remove is true. The given
    // and denied rights follow as two 8-digit hex fields.
    addData("DD#00" + flag(!Remove) + zeros(CashierNo, 2, QStringLiteral("numer kasjera")) + left(name, 20) +
                left(Password, 8) + zeros(Role, 2, QStringLiteral("rola")) +
                hex(RightsGiven, 8, QStringLiteral("uprawnienia")) +
                hex(RightsDenied, 8, QStringLiteral("zakazy")),
            QStringLiteral("Pakiet kasjera rozszerzony nr %1 (%2)").arg(CashierNo).arg(text(name)));
}

void TRuvikDevice::AddRolePacket(char Action, int Role, const QByteArray &Name, quint32 RightsGiven)
{
    const QByteArray name = latinII(Name);
    // The action character is sent as passed. The rights are 32 bits here; AddRolePacketEX02 sends
    // the same layout with a 64-bit, 16-digit rights field.
    addData("DD#01" + QByteArray(1, Action) + zeros(Role, 2, QStringLiteral("rola")) + left(name, 20) +
                hex(RightsGiven, 8, QStringLiteral("uprawnienia")),
            QStringLiteral("Pakiet roli nr %1 (%2)").arg(Role).arg(text(name)));
}

void TRuvikDevice::AddRolePacketEX02(char Action, int Role, const QByteArray &Name, quint64 RightsGiven)
{
    const QByteArray name = latinII(Name);
    addData("DD#02" + QByteArray(1, Action) + zeros(Role, 2, QStringLiteral("rola")) + left(name, 20) +
                hex(RightsGiven, 16, QStringLiteral("uprawnienia")),
            QStringLiteral("Pakiet roli nr %1 (%2) - rozszerzony").arg(Role).arg(text(name)));
}

void TRuvikDevice::AddSellerPacket(char Action, int Nr, const QByteArray &Nazwa)
{
    const QByteArray name = latinII(Nazwa);
    addData("D%#00" + QByteArray(1, Action) + zeros(Nr, 2, QStringLiteral("numer sprzedawcy")) +
                rightLast(marked(name, 20), 20),
            QStringLiteral("Pakiet sprzedawców nr %1 (%2)").arg(Nr).arg(text(name)));
}

void TRuvikDevice::AddPaymentsPacket(char Action, int Nr, int Typ, int Stan, const QByteArray &Nazwa)
{
    const QByteArray name = latinII(Nazwa);
    // The register counts payment forms from 0.
    addData("Dq#00" + QByteArray(1, Action) + zeros(qint64(Nr) - 1, 2, QStringLiteral("numer płatności")) +
                zeros(Typ, 2, QStringLiteral("typ płatności")) +
                rightWhole(name, 20, QStringLiteral("nazwa płatności")) +
                nonNegativeHex(Stan, 2, QStringLiteral("stan płatności")),
            QStringLiteral("Pakiet płatności nr %1 (%2)").arg(Nr).arg(text(name)));
}

void TRuvikDevice::AddUnitPacket(int Index, const QByteArray &Name)
{
    const QByteArray name = latinII(Name);
    addData("DI#01" + zeros(Index, 2, QStringLiteral("numer jednostki")) + left(name, 10),
            QStringLiteral("Pakiet definicji jednostki %1 (%2)").arg(Index).arg(text(name)));
}

void TRuvikDevice::AddHALOPacket(const QList<Currency> &HALOs)
{
    QByteArray packet = "DE";
    // Exactly 15 slots are always written: entries past the 15th are ignored, and missing ones are
    // filled with ten '0' characters. Any blanks in a supplied value become '0', so real values
    // and the filler are both all digits. For example, a list of 2 values gives 2 converted fields
    // followed by 13 fillers.
    for (int i = 0; i < 15; ++i) {
        // The field name is counted from 1, so the first value is reported as "HALO 1".
        packet += i < HALOs.size() ? hundredths(HALOs.at(i), QStringLiteral("HALO %1").arg(i + 1)).replace(' ', '0')
                                   : QByteArray("0000000000");
    }
    addData(packet, QStringLiteral("Pakiet HALO"));
}

void TRuvikDevice::AddKeyPacket(int KeyNo, const QByteArray &KeyCode)
{
    addData("DJ" + zeros(KeyNo, 2, QStringLiteral("numer klawisza")) + right(KeyCode, 18),
            QStringLiteral("Pakiet klawisza kodu bezpośredniego"));
}

void TRuvikDevice::AddKeyPacketEx(int KeyNo, const QByteArray &KeyCode)
{
    addData("DJ#00" + zeros(KeyNo, 3, QStringLiteral("numer klawisza")) + "00" + right(KeyCode, 18),
            QStringLiteral("Pakiet klawisza kodu bezpośredniego - pakiet podtyp #00"));
}

void TRuvikDevice::AddKeyPacketExF(int KeyNo, const QByteArray &KeyCode)
{
    // The only difference from AddKeyPacketEx is the "01" in place of "00" after the key number;
    // the log text is the same for both.
    addData("DJ#00" + zeros(KeyNo, 3, QStringLiteral("numer klawisza")) + "01" + right(KeyCode, 18),
            QStringLiteral("Pakiet klawisza kodu bezpośredniego - pakiet podtyp #00"));
}

void TRuvikDevice::AddKeyPacketEx1(int KeyNo, const QByteArray &KeyCode, int Options, Currency DefPrice,
                                   int DefCount)
{
    addData("DJ#01" + zeros(KeyNo, 3, QStringLiteral("numer klawisza")) + "00" + right(KeyCode, 18) +
                zeros(Options, 2, QStringLiteral("opcje klawisza")) +
                hundredths(DefPrice, QStringLiteral("cena domyślna")) +
                zeros(DefCount, 10, QStringLiteral("ilość domyślna")),
            QStringLiteral("Pakiet klawisza kodu bezpośredniego - pakiet podtyp #01"));
}

void TRuvikDevice::AddKeyPacketExF1(int KeyNo, const QByteArray &KeyCode)
{
    // Constant zeros take the place of the options, default price and default count fields that
    // AddKeyPacketEx1 fills in, so only the key number and code vary.
    addData("DJ#01" + zeros(KeyNo, 3, QStringLiteral("numer klawisza")) + "01" + right(KeyCode, 18) + "00" +
                "0000000000" + "0000000000",
            QStringLiteral("Pakiet klawisza kodu bezpośredniego - pakiet podtyp #01"));
}

void TRuvikDevice::AddMessagePacket(char Action, const QByteArray &dataczas, const QByteArray &tresc)
{
    // The action is ignored. Every message record carries the same eight-zero field before the
    // date and time.
    Q_UNUSED(Action);
    // The date and time must fit 12 characters as given, while the text is converted with latinII
    // before being fitted to 160.
    addData("DA#07" + QByteArray("00000000") + rightWhole(dataczas, 12, QStringLiteral("data i czas wiadomości")) +
                leftLast(latinII(tresc), 160),
            QStringLiteral("Pakiet wiadomości"));
}

void TRuvikDevice::AddMenuPacket(const QByteArray &packet)
{
    // The packet is queued as given, with no field checks; the caller builds the whole record,
    // prefix included.
    addData(packet, QStringLiteral("Programowanie menu podręcznego"));
}

// Each occurrence of each secret is replaced by the same number of '*' characters, so the log
// keeps its length and field positions. Secrets are applied in list order, so a replacement can
// hide part of a later secret that overlaps it.
QByteArray TRuvikDevice::maskedForLog(const QByteArray &data) const
{
    QByteArray out = data;
    for (const QByteArray &secret : FLogSecrets) {
        // Blank and whitespace-only secrets are skipped. Masking an all-space secret would star
        // every run of spaces in the record.
        if (!secret.trimmed().isEmpty())
            out.replace(secret, QByteArray(secret.size(), '*'));
    }
    return out;
}
