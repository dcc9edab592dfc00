/*
 * Holds one table of the register's packet types and answers questions about it: which task letter
 * and subtype request a type, which description to show for it, and under which type the answers
 * to a request are filed. Each row holds the enum value, its name as text, a task code and a
 * Polish description. A task code is one character, optionally followed by "#" and a two-digit
 * hexadecimal subtype. Every lookup indexes the table by the enum value, and the functions only
 * read it, keeping no state of their own.
 */
#include "cashregister/RuvikPacketType.h"

// The rows must stay in enum order, exactly RuvikPacketTypeCount of them, because
// ruvikPacketTypeInfo returns the row at the value's position without searching; a row out of
// place would give every later type another type's code and description. A null task code marks a
// type for which ruvikTaskOf gives no task, such as kptTermRep. A null or empty description gives
// an empty text.
const RuvikPacketTypeInfo RuvikPacketTypes[RuvikPacketTypeCount] = {
    {kptNone, "kptNone", nullptr, nullptr},
    {kptStart, "kptStart", nullptr, nullptr},
    {kptDiscountCardDef, "kptDiscountCardDef", "j", u"Pobieranie definicji karty rabatowej do PC"},
    {kptCashier, "kptCashier", "D", u"Pobieranie danych kasjerów do PC"},
    {kptHALO, "kptHALO", "E", u"Pobieranie danych tablicy HALO do PC"},
    {kptDepartament, "kptDepartament", "H", u"Pobieranie danych działów do PC"},
    {kptPLU, "kptPLU", "I", u"Pobieranie danych PLU do PC"},
    {kptLinkedPLU, "kptLinkedPLU", "h", u"Pobieranie kodów dowiązanych do PC"},
    {kptLinkedPLUEx, "kptLinkedPLUEx", "h#00", u"Pobieranie kodów dowiązanych do PC"},
    {kptShortcuts, "kptShortcuts", "J", u"Pobieranie danych klawiszy kodów do PC"},
    {kptDiscounts, "kptDiscounts", "G", u"Pobieranie danych rabatów i narzutów do PC"},
    {kptClock, "kptClock", "L", u"Odczyt daty oraz czasu"},
    {kptPTU, "kptPTU", "K", u"Pobieranie stawek PTU do PC"},
    {kptHeader, "kptHeader", "B", u"Pobieranie nagłówka do PC"},
    {kptFootter, "kptFootter", "C", u"Pobieranie stopki reklamowej do PC"},
    {kptNewHeader, "kptNewHeader", "B#00", u"Pobieranie nagłówka do PC - pakiet podtyp #00"},
    {kptFlags, "kptFlags", "A", u"Pobieranie opcji konfiguracyjnych do PC"},
    {kptNIP, "kptNIP", "N", u"Pobieranie numeru NIP do PC"},
    {kptFiscalID, "kptFiscalID", "M", u"Odczyt numeru unikatowego"},
    {kptCashRep, "kptCashRep", "R", u"Pobieranie danych kasy"},
    {kptSCashRep, "kptSCashRep", "o", u"Pobieranie danych kasy (Mirel System)"},
    {kptSCashierRep, "kptSCashierRep", "n", u"Pobieranie danych sprzedaży kasjerów (Mirel System)"},
    {kptCashRepExtended, "kptCashRepExtended", "f", u"Pobieranie rozszerzonych danych kasy (f)"},
    {kptCashierRep, "kptCashierRep", "S", u"Pobieranie danych sprzedaży kasjerów"},
    {kptCashierRepExtended, "kptCashierRepExtended", "g", u"Pobieranie rozszerzonych danych sprzedaży kasjerów"},
    {kptCashierRepEx0, "kptCashierRepEx0", "n#00", u"Pobieranie danych sprzedaży kasjerów (Mirel System) - pakiet rozszerzony 00"},
    {kptCashierRepEx1, "kptCashierRepEx1", "n#01", u"Pobieranie danych sprzedaży kasjerów (Mirel System) - pakiet rozszerzony 01"},
    {kptCashRepEx0, "kptCashRepEx0", "o#00", u"Pobieranie danych kasy (Mirel System) - pakiet rozszerzony 01 "},
    {kptCashRepEx1, "kptCashRepEx1", "o#01", u"Pobieranie danych kasy (Mirel System) - pakiet rozszerzony 01 "},
    {kptDeptRep, "kptDeptRep", "T", u"Pobieranie danych sprzedaży w działach"},
    {kptPLURep, "kptPLURep", "U", u"Pobieranie danych sprzedaży PLU"},
    {kptDayRep, "kptDayRep", "W", u"Pobieranie danych raportu dobowego"},
    {kptLastDayRep, "kptLastDayRep", "X", u"Pobieranie danych ostatniego raportu dobowego"},
    {kptTermRep, "kptTermRep", nullptr, nullptr},
    {kptDateTermRep, "kptDateTermRep", "Y", u"Pobieranie danych raportu okresowego"},
    {kptNoTermRep, "kptNoTermRep", "Z", u"Pobieranie danych raportu okresowego"},
    {kptTermRepEx, "kptTermRepEx", nullptr, nullptr},
    {kptSumTermRep, "kptSumTermRep", nullptr, nullptr},
    {kptSumDateTermRep, "kptSumDateTermRep", "a", u"Pobieranie danych podsumowania raportu okresowego"},
    {kptSumNoTermRep, "kptSumNoTermRep", "b", u"Pobieranie danych podsumowania raportu okresowego"},
    {kptSumTermRepEx, "kptSumTermRepEx", nullptr, nullptr},
    {kptSumDateTermRepEx, "kptSumDateTermRepEx", "u", u""},
    {kptSumNoTermRepEx, "kptSumNoTermRepEx", "v", u""},
    {kptSellersRep, "kptSellersRep", "&#00", u"Pobieranie danych raportu sprzedawców"},
    {kptSaleData, "kptSaleData", nullptr, nullptr},
    {kptDataReset, "kptDataReset", nullptr, nullptr},
    {kptPLUReset, "kptPLUReset", nullptr, nullptr},
    {kptPTUData, "kptPTUData", nullptr, nullptr},
    {kptDeadCodeRep, "kptDeadCodeRep", nullptr, nullptr},
    {kptContainerRep, "kptContainerRep", "d", u"Pobieranie danych sprzedaży opakowań"},
    {kptHourlySaleRep, "kptHourlySaleRep", "l", u"Pobieranie danych sprzedaży godzinowej"},
    {kptVersionInfo, "kptVersionInfo", "e", u"Pobieranie wersji oprogramowania"},
    {kptSVersionInfo, "kptSVersionInfo", "p", u"Pobieranie statusu kasy"},
    {kptOnlineSales, "kptOnlineSales", "O", u"Pobieranie danych sprzedaży online"},
    {kptSOnlineSales, "kptSOnlineSales", "k", u"Pobieranie danych sprzedaży online (mirel system)"},
    {kptOnlineSalesEx0, "kptOnlineSalesEx0", "k#00", u"Pobieranie danych sprzedaży online (RX 7100)"},
    {kptOnlineSalesEx1, "kptOnlineSalesEx1", "k#01", u"Pobieranie danych sprzedaży online (RX 7100)"},
    {kptECRID, "kptECRID", "P", u"Odczyt numeru kasy"},
    {kptDayRepEx, "kptDayRepEx", "w", u"Pobieranie danych raportu dobowego (w)"},
    {kptLastDayRepEx, "kptLastDayRepEx", "x", u"Pobieranie danych ostatniego raportu dobowego (x)"},
    {kptDateTermRepEx, "kptDateTermRepEx", "y", u"Pobieranie danych raportu okresowego (y) wg dat"},
    {kptNoTermRepEx, "kptNoTermRepEx", "z", u"Pobieranie danych raportu okresowego (y) wg numerów"},
    {kptPTUEx, "kptPTUEx", "0", u"Pobieranie zaprogramowanych stawek VAT (0)"},
    {kptFiscalIDEx, "kptFiscalIDEx", "1", u"Pobieranie numeru unikatowego (1)"},
    {kptFlagsEx, "kptFlagsEx", "s", u"Pobieranie opcji konfiguracyjnych do PC (Mirel System)"},
    {kptFlagsEx2, "kptFlagsEx2", "A#00", u"Pobieranie opcji konfiguracyjnych do PC - pakiet podtyp #00"},
    {kptFlagsEx3, "kptFlagsEx3", "A#08", u"Pobieranie opcji konfiguracyjnych do PC - pakiet podtyp #08"},
    {kptShortcutsEx, "kptShortcutsEx", "J#00", u"Pobieranie danych klawiszy kodów do PC - pakiet podtyp #00"},
    {kptShortcutsEx1, "kptShortcutsEx1", "J#01", u"Pobieranie danych klawiszy kodów do PC - pakiet podtyp #00"},
    {kptAlert, "kptAlert", "A#01", u"Pobieranie ustawień alertów - pakiet podtyp #01"},
    {kptEURRate, "kptEURRate", "2", u"Pobieranie kursu EUR"},
    {kptPLUEx, "kptPLUEx", "I#00", u"Pobieranie danych PLU - pakiet podtyp #00"},
    {kptQuantityUnit, "kptQuantityUnit", "I#01", u"Pobieranie danych jednostek miar"},
    {kptCashierEx, "kptCashierEx", "D#00", u"Pobieranie danych kasjerów - pakiet podtyp #00"},
    {kptRole, "kptRole", "D#01", u"Pobieranie danych ról kasjerów"},
    {kptRoleEx, "kptRoleEx", "D#02", u"Pobieranie danych ról kasjerów - pakiet podtyp #02"},
    {kptRebateTable, "kptRebateTable", "G#00", u"Pobieranie tabeli rabatów"},
    {kptRebateTableEx, "kptRebateTableEx", "G#01", u"Pobieranie tabeli rabatów - pakiet podtyp #01"},
    {kptListsTable, "kptListsTable", "H#00", u"Pobieranie list towarów"},
    {kptListItems, "kptListItems", "I#02", u"Pobieranie danych list towarowych"},
    {kptMenu, "kptMenu", "A#02", u"Pobieranie ustawień menu podręcznego - pakiet podtyp #02"},
    {kptNetworkSettings, "kptNetworkSettings", "A#03", u"Pobieranie ustawień sieciowych - pakiet podtyp #03"},
    {kptNetworkServices, "kptNetworkServices", "A#04", u"Pobieranie ustawień sieciowych - pakiet podtyp #03"},
    {kptManager, "kptManager", "A#05", u"Pobieranie ustawień FTP Menadżer - pakiet podtyp #05"},
    {kptManagerSettings, "kptManagerSettings", "A#06", u"Pobieranie konfiguracji (FTP Menadżer) - pakiet podtyp #06"},
    {kptMessage, "kptMessage", "A#07", u"Pobieranie wiadomości"},
    {kptOrder, "kptOrder", "$#00", u"Pobieranie zamówień"},
    {kptOrderNew, "kptOrderNew", "$#01", u"Pobieranie zamówień (nowy pakiet)"},
    {kptPaymet, "kptPaymet", "q#00", u"Pobieranie płatności"},
    {kptSeller, "kptSeller", "%#00", u"Pobieranie sprzedawców"},
    {kptPLUEx03, "kptPLUEx03", "I#03", u"Pobieranie danych PLU - pakiet podtyp #03"},
    {kptCurrencyChange, "kptCurrencyChange", "2#00", u"Pobieranie danych o zmianie waluty"},
    {kptCurrencyChanged, "kptCurrencyChanged", nullptr, nullptr},
    {kptCurrencyDeclaration, "kptCurrencyDeclaration", nullptr, nullptr},
    {kptCurrencyChangeEX00, "kptCurrencyChangeEX00", nullptr, nullptr},
    {kptCurrencyChangedEX00, "kptCurrencyChangedEX00", nullptr, nullptr},
    {kptCurrencyDeclarationEX00, "kptCurrencyDeclarationEX00", nullptr, nullptr},
    {kptECopyByNo, "kptECopyByNo", "@#02", u"Pobieranie danych kopii elektronicznej"},
    {kptECopyByDate, "kptECopyByDate", "@#01", u"Pobieranie danych kopii elektronicznej"},
    {kptECopyByFile, "kptECopyByFile", "@#05", u"Pobieranie danych kopii elektronicznej"},
    {kptDateTermRepEx00, "kptDateTermRepEx00", "y#00", u"Pobieranie danych raportu okresowego (y) wg dat"},
    {kptNoTermRepEx00, "kptNoTermRepEx00", "z#00", u"Pobieranie danych raportu okresowego (y) wg numerów"},
    {kptECopyFromCache, "kptECopyFromCache", "@#27", u"Pobieranie danych kopii elektronicznej"},
    {kptCloseCard, "kptCloseCard", nullptr, nullptr},
    {kptDateTermRepEx01, "kptDateTermRepEx01", "y#01", u"Pobieranie danych raportu okresowego (y) wg dat"},
    {kptNoTermRepEx01, "kptNoTermRepEx01", "z#01", u"Pobieranie danych raportu okresowego (y) wg numerów"},
    {kptCloseCardEX01, "kptCloseCardEX01", nullptr, nullptr},
    {kptNIPEx, "kptNIPEx", "N#00", u"Pobieranie numeru NIP do PC"},
    {kptDateTermRepEx02, "kptDateTermRepEx02", "y#02", u"Pobieranie danych raportu okresowego (y) wg dat"},
    {kptNoTermRepEx02, "kptNoTermRepEx02", "z#02", u"Pobieranie danych raportu okresowego (y) wg numerów"},
    {kptFiscalIDEx00, "kptFiscalIDEx00", "1#00", u"Pobieranie numeru unikatowego (1)"},
    {kptCloseCardEX02, "kptCloseCardEX02", nullptr, nullptr},
    {kptDateTermRepEx03, "kptDateTermRepEx03", "y#03", u"Pobieranie danych raportu okresowego (y) wg dat"},
    {kptNoTermRepEx03, "kptNoTermRepEx03", "z#03", u"Pobieranie danych raportu okresowego (y) wg numerów"},
    {kptDateTermRepEx04, "kptDateTermRepEx04", "y#04", u"Pobieranie danych raportu okresowego (y) wg dat"},
    {kptNoTermRepEx04, "kptNoTermRepEx04", "z#04", u"Pobieranie danych raportu okresowego (y) wg numerów"},
    {kptTaximeters, "kptTaximeters", "N#02", u"Pobieranie informacji o zarejestrowanych taksometrach"},
    {kptTaxiECRs, "kptTaxiECRs", "N#03", u"Pobieranie informacji o zarejestrowanych kasach"},
};

const RuvikPacketTypeInfo *ruvikPacketTypeInfo(int value)
{
    // Negative values and values past the table give null rather than a read outside the array.
    if (value < 0 || value >= RuvikPacketTypeCount)
        return nullptr;
    // The pointer refers to the static table, so it stays valid for the whole run of the program.
    return &RuvikPacketTypes[value];
}

// Callers should use task only when the result is true.
bool ruvikTaskOf(TRuvikPacketType type, RuvikTask &task)
{
    // Going through the bounds check means a value outside the table gives false instead of an
    // out-of-range read.
    const RuvikPacketTypeInfo *info = ruvikPacketTypeInfo(type);
    // A null or empty code gives false, so types such as kptSaleData or kptTermRep have no task.
    if (!info || !info->taskCode || !info->taskCode[0])
        return false;
    // The copy reads the literal up to its terminating zero.
    const QByteArray code(info->taskCode);
    // The first character is the task whatever it is, which can be a digit like "2" or a sign like
    // "$".
    task.task = code.at(0);
    // -1 stands for "no subtype", the case of one-character codes such as "R" or "D".
    task.subtype = -1;
    if (code.size() > 1) {
        bool ok = false;
        // The last two characters are read as hexadecimal, so "A#08" gives task 'A' and subtype 8,
        // and "@#27" gives '@' and 0x27 = 39. Every longer code in the table has the form
        // character, "#", two digits, so right(2) takes the subtype.
        task.subtype = code.right(2).toInt(&ok, 16);
        if (!ok)
            return false;
    }
    // A type with a task code and a valid or absent subtype reaches here with both fields set.
    return true;
}

QString ruvikPacketDescription(TRuvikPacketType type)
{
    const RuvikPacketTypeInfo *info = ruvikPacketTypeInfo(type);
    // Null rows and unknown values give a null QString; the u"" rows of kptSumDateTermRepEx and
    // kptSumNoTermRepEx give an empty one.
    if (!info || !info->description)
        return QString();
    // The descriptions are stored as UTF-16 literals, so the Polish letters need no codec
    // conversion.
    return QString::fromUtf16(info->description);
}

// Maps a requested report type to the type its answer packets are filed under, so several requests
// share one result type. kptLastDayRep answers as kptDayRep, the plain and summed date and number
// ranges answer as kptTermRep, and the two summed Ex ranges answer as kptTermRepEx. Neither result
// type has a task code, so neither can be requested through ruvikTaskOf.
TRuvikPacketType ruvikResultPacketsType(TRuvikPacketType requested)
{
    switch (requested) {
    case kptLastDayRep:
        return kptDayRep;
    case kptDateTermRep:
    case kptNoTermRep:
    // The summary requests "a" and "b" are filed under kptTermRep too, not under kptSumTermRep.
    case kptSumDateTermRep:
    case kptSumNoTermRep:
        return kptTermRep;
    case kptSumDateTermRepEx:
    case kptSumNoTermRepEx:
        return kptTermRepEx;
    default:
        // Every other type, kptDateTermRepEx included, is its own result type.
        return requested;
    }
}
