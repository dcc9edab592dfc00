// The packet-type vocabulary of the cash register: every value with its name,
// task code and recorded description, row by row; the subtype the start
// packet carries; and the layout an answer is read with.
#include "cashregister/RuvikPacketType.h"

#include <gtest/gtest.h>

namespace {

// One expected entry of the packet-type table.
struct Row
{
    int value;
    const char *name;
    const char *taskCode; // "" when the type cannot be requested
    const char *description; // UTF-8; "-" when none is recorded
};

// The rows run in value order from 0 to 117. A "-" description expects a null pointer. An empty
// description, as in rows 41 and 42, expects a recorded but empty text.
const Row kRows[] = {
    {0, "kptNone", "", "-"},
    {1, "kptStart", "", "-"},
    {2, "kptDiscountCardDef", "j", "Pobieranie definicji karty rabatowej do PC"},
    {3, "kptCashier", "D", "Pobieranie danych kasjerów do PC"},
    {4, "kptHALO", "E", "Pobieranie danych tablicy HALO do PC"},
    {5, "kptDepartament", "H", "Pobieranie danych działów do PC"},
    {6, "kptPLU", "I", "Pobieranie danych PLU do PC"},
    {7, "kptLinkedPLU", "h", "Pobieranie kodów dowiązanych do PC"},
    {8, "kptLinkedPLUEx", "h#00", "Pobieranie kodów dowiązanych do PC"},
    {9, "kptShortcuts", "J", "Pobieranie danych klawiszy kodów do PC"},
    {10, "kptDiscounts", "G", "Pobieranie danych rabatów i narzutów do PC"},
    {11, "kptClock", "L", "Odczyt daty oraz czasu"},
    {12, "kptPTU", "K", "Pobieranie stawek PTU do PC"},
    {13, "kptHeader", "B", "Pobieranie nagłówka do PC"},
    {14, "kptFootter", "C", "Pobieranie stopki reklamowej do PC"},
    {15, "kptNewHeader", "B#00", "Pobieranie nagłówka do PC - pakiet podtyp #00"},
    {16, "kptFlags", "A", "Pobieranie opcji konfiguracyjnych do PC"},
    {17, "kptNIP", "N", "Pobieranie numeru NIP do PC"},
    {18, "kptFiscalID", "M", "Odczyt numeru unikatowego"},
    {19, "kptCashRep", "R", "Pobieranie danych kasy"},
    {20, "kptSCashRep", "o", "Pobieranie danych kasy (Mirel System)"},
    {21, "kptSCashierRep", "n", "Pobieranie danych sprzedaży kasjerów (Mirel System)"},
    {22, "kptCashRepExtended", "f", "Pobieranie rozszerzonych danych kasy (f)"},
    {23, "kptCashierRep", "S", "Pobieranie danych sprzedaży kasjerów"},
    {24, "kptCashierRepExtended", "g", "Pobieranie rozszerzonych danych sprzedaży kasjerów"},
    {25, "kptCashierRepEx0", "n#00", "Pobieranie danych sprzedaży kasjerów (Mirel System) - pakiet rozszerzony 00"},
    {26, "kptCashierRepEx1", "n#01", "Pobieranie danych sprzedaży kasjerów (Mirel System) - pakiet rozszerzony 01"},
    {27, "kptCashRepEx0", "o#00", "Pobieranie danych kasy (Mirel System) - pakiet rozszerzony 01 "},
    {28, "kptCashRepEx1", "o#01", "Pobieranie danych kasy (Mirel System) - pakiet rozszerzony 01 "},
    {29, "kptDeptRep", "T", "Pobieranie danych sprzedaży w działach"},
    {30, "kptPLURep", "U", "Pobieranie danych sprzedaży PLU"},
    {31, "kptDayRep", "W", "Pobieranie danych raportu dobowego"},
    {32, "kptLastDayRep", "X", "Pobieranie danych ostatniego raportu dobowego"},
    {33, "kptTermRep", "", "-"},
    {34, "kptDateTermRep", "Y", "Pobieranie danych raportu okresowego"},
    {35, "kptNoTermRep", "Z", "Pobieranie danych raportu okresowego"},
    {36, "kptTermRepEx", "", "-"},
    {37, "kptSumTermRep", "", "-"},
    {38, "kptSumDateTermRep", "a", "Pobieranie danych podsumowania raportu okresowego"},
    {39, "kptSumNoTermRep", "b", "Pobieranie danych podsumowania raportu okresowego"},
    {40, "kptSumTermRepEx", "", "-"},
    {41, "kptSumDateTermRepEx", "u", ""},
    {42, "kptSumNoTermRepEx", "v", ""},
    {43, "kptSellersRep", "&#00", "Pobieranie danych raportu sprzedawców"},
    {44, "kptSaleData", "", "-"},
    {45, "kptDataReset", "", "-"},
    {46, "kptPLUReset", "", "-"},
    {47, "kptPTUData", "", "-"},
    {48, "kptDeadCodeRep", "", "-"},
    {49, "kptContainerRep", "d", "Pobieranie danych sprzedaży opakowań"},
    {50, "kptHourlySaleRep", "l", "Pobieranie danych sprzedaży godzinowej"},
    {51, "kptVersionInfo", "e", "Pobieranie wersji oprogramowania"},
    {52, "kptSVersionInfo", "p", "Pobieranie statusu kasy"},
    {53, "kptOnlineSales", "O", "Pobieranie danych sprzedaży online"},
    {54, "kptSOnlineSales", "k", "Pobieranie danych sprzedaży online (mirel system)"},
    {55, "kptOnlineSalesEx0", "k#00", "Pobieranie danych sprzedaży online (RX 7100)"},
    {56, "kptOnlineSalesEx1", "k#01", "Pobieranie danych sprzedaży online (RX 7100)"},
    {57, "kptECRID", "P", "Odczyt numeru kasy"},
    {58, "kptDayRepEx", "w", "Pobieranie danych raportu dobowego (w)"},
    {59, "kptLastDayRepEx", "x", "Pobieranie danych ostatniego raportu dobowego (x)"},
    {60, "kptDateTermRepEx", "y", "Pobieranie danych raportu okresowego (y) wg dat"},
    {61, "kptNoTermRepEx", "z", "Pobieranie danych raportu okresowego (y) wg numerów"},
    {62, "kptPTUEx", "0", "Pobieranie zaprogramowanych stawek VAT (0)"},
    {63, "kptFiscalIDEx", "1", "Pobieranie numeru unikatowego (1)"},
    {64, "kptFlagsEx", "s", "Pobieranie opcji konfiguracyjnych do PC (Mirel System)"},
    {65, "kptFlagsEx2", "A#00", "Pobieranie opcji konfiguracyjnych do PC - pakiet podtyp #00"},
    {66, "kptFlagsEx3", "A#08", "Pobieranie opcji konfiguracyjnych do PC - pakiet podtyp #08"},
    {67, "kptShortcutsEx", "J#00", "Pobieranie danych klawiszy kodów do PC - pakiet podtyp #00"},
    {68, "kptShortcutsEx1", "J#01", "Pobieranie danych klawiszy kodów do PC - pakiet podtyp #00"},
    {69, "kptAlert", "A#01", "Pobieranie ustawień alertów - pakiet podtyp #01"},
    {70, "kptEURRate", "2", "Pobieranie kursu EUR"},
    {71, "kptPLUEx", "I#00", "Pobieranie danych PLU - pakiet podtyp #00"},
    {72, "kptQuantityUnit", "I#01", "Pobieranie danych jednostek miar"},
    {73, "kptCashierEx", "D#00", "Pobieranie danych kasjerów - pakiet podtyp #00"},
    {74, "kptRole", "D#01", "Pobieranie danych ról kasjerów"},
    {75, "kptRoleEx", "D#02", "Pobieranie danych ról kasjerów - pakiet podtyp #02"},
    {76, "kptRebateTable", "G#00", "Pobieranie tabeli rabatów"},
    {77, "kptRebateTableEx", "G#01", "Pobieranie tabeli rabatów - pakiet podtyp #01"},
    {78, "kptListsTable", "H#00", "Pobieranie list towarów"},
    {79, "kptListItems", "I#02", "Pobieranie danych list towarowych"},
    {80, "kptMenu", "A#02", "Pobieranie ustawień menu podręcznego - pakiet podtyp #02"},
    {81, "kptNetworkSettings", "A#03", "Pobieranie ustawień sieciowych - pakiet podtyp #03"},
    {82, "kptNetworkServices", "A#04", "Pobieranie ustawień sieciowych - pakiet podtyp #03"},
    {83, "kptManager", "A#05", "Pobieranie ustawień FTP Menadżer - pakiet podtyp #05"},
    {84, "kptManagerSettings", "A#06", "Pobieranie konfiguracji (FTP Menadżer) - pakiet podtyp #06"},
    {85, "kptMessage", "A#07", "Pobieranie wiadomości"},
    {86, "kptOrder", "$#00", "Pobieranie zamówień"},
    {87, "kptOrderNew", "$#01", "Pobieranie zamówień (nowy pakiet)"},
    {88, "kptPaymet", "q#00", "Pobieranie płatności"},
    {89, "kptSeller", "%#00", "Pobieranie sprzedawców"},
    {90, "kptPLUEx03", "I#03", "Pobieranie danych PLU - pakiet podtyp #03"},
    {91, "kptCurrencyChange", "2#00", "Pobieranie danych o zmianie waluty"},
    {92, "kptCurrencyChanged", "", "-"},
    {93, "kptCurrencyDeclaration", "", "-"},
    {94, "kptCurrencyChangeEX00", "", "-"},
    {95, "kptCurrencyChangedEX00", "", "-"},
    {96, "kptCurrencyDeclarationEX00", "", "-"},
    {97, "kptECopyByNo", "@#02", "Pobieranie danych kopii elektronicznej"},
    {98, "kptECopyByDate", "@#01", "Pobieranie danych kopii elektronicznej"},
    {99, "kptECopyByFile", "@#05", "Pobieranie danych kopii elektronicznej"},
    {100, "kptDateTermRepEx00", "y#00", "Pobieranie danych raportu okresowego (y) wg dat"},
    {101, "kptNoTermRepEx00", "z#00", "Pobieranie danych raportu okresowego (y) wg numerów"},
    {102, "kptECopyFromCache", "@#27", "Pobieranie danych kopii elektronicznej"},
    {103, "kptCloseCard", "", "-"},
    {104, "kptDateTermRepEx01", "y#01", "Pobieranie danych raportu okresowego (y) wg dat"},
    {105, "kptNoTermRepEx01", "z#01", "Pobieranie danych raportu okresowego (y) wg numerów"},
    {106, "kptCloseCardEX01", "", "-"},
    {107, "kptNIPEx", "N#00", "Pobieranie numeru NIP do PC"},
    {108, "kptDateTermRepEx02", "y#02", "Pobieranie danych raportu okresowego (y) wg dat"},
    {109, "kptNoTermRepEx02", "z#02", "Pobieranie danych raportu okresowego (y) wg numerów"},
    {110, "kptFiscalIDEx00", "1#00", "Pobieranie numeru unikatowego (1)"},
    {111, "kptCloseCardEX02", "", "-"},
    {112, "kptDateTermRepEx03", "y#03", "Pobieranie danych raportu okresowego (y) wg dat"},
    {113, "kptNoTermRepEx03", "z#03", "Pobieranie danych raportu okresowego (y) wg numerów"},
    {114, "kptDateTermRepEx04", "y#04", "Pobieranie danych raportu okresowego (y) wg dat"},
    {115, "kptNoTermRepEx04", "z#04", "Pobieranie danych raportu okresowego (y) wg numerów"},
    {116, "kptTaximeters", "N#02", "Pobieranie informacji o zarejestrowanych taksometrach"},
    {117, "kptTaxiECRs", "N#03", "Pobieranie informacji o zarejestrowanych kasach"},
};

} // namespace

TEST(RuvikPacketType, EveryRowMatches)
{
    // The count is checked first, so a missing or extra row fails before any row is compared.
    ASSERT_EQ(std::size(kRows), size_t(RuvikPacketTypeCount));
    for (const Row &r : kRows) {
        SCOPED_TRACE(r.name);
        const RuvikPacketTypeInfo *info = ruvikPacketTypeInfo(r.value);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(int(info->type), r.value);
        EXPECT_STREQ(info->name, r.name);
        // A null task code compares as "", which lets rows that cannot be requested match.
        EXPECT_STREQ(info->taskCode ? info->taskCode : "", r.taskCode);
        // Rows marked "-" must have no description. Every other row compares the description as a
        // QString decoded from UTF-8, so a "" row expects an empty string rather than null.
        if (QByteArray(r.description) == "-")
            EXPECT_EQ(info->description, nullptr);
        else
            EXPECT_EQ(ruvikPacketDescription(info->type), QString::fromUtf8(r.description));
        RuvikTask task;
        // ruvikTaskOf must succeed exactly for rows with a non-empty task code.
        EXPECT_EQ(ruvikTaskOf(info->type, task), r.taskCode[0] != 0);
    }
    // 118 is one past the last value and -1 lies below the first; both must give no entry.
    EXPECT_EQ(ruvikPacketTypeInfo(118), nullptr);
    EXPECT_EQ(ruvikPacketTypeInfo(-1), nullptr);
}

TEST(RuvikPacketType, TaskAndSubtype)
{
    // Each case holds the task character and the subtype parsed from the code. A code without "#"
    // gives -1. The digits after "#" are read as hexadecimal: "A#08" gives 8 and "@#27" gives
    // 0x27.
    struct Case
    {
        TRuvikPacketType type;
        char task;
        int subtype;
    } cases[] = {
        {kptFiscalID, 'M', -1},
        {kptNIPEx, 'N', 0},
        {kptSellersRep, '&', 0},
        {kptFlagsEx3, 'A', 8},
        {kptECopyByFile, '@', 5},
        {kptECopyFromCache, '@', 0x27}, // goes out as the subtype 39
        {kptTaxiECRs, 'N', 3},
    };
    for (const Case &c : cases) {
        RuvikTask t;
        ASSERT_TRUE(ruvikTaskOf(c.type, t));
        EXPECT_EQ(t.task, c.task);
        EXPECT_EQ(t.subtype, c.subtype);
    }
    RuvikTask t;
    // Both types have empty task codes, so neither yields a task.
    EXPECT_FALSE(ruvikTaskOf(kptTermRep, t));
    EXPECT_FALSE(ruvikTaskOf(kptNone, t));
}

TEST(RuvikPacketType, ResultLayouts)
{
    // Each pair maps a requested type to the type its answer is read with. kptLastDayRep reads as
    // kptDayRep and the term reports share kptTermRep, while kptLastDayRepEx and kptECopyFromCache
    // read with their own layouts.
    const std::pair<TRuvikPacketType, TRuvikPacketType> cases[] = {
        {kptLastDayRep, kptDayRep},           {kptDateTermRep, kptTermRep},
        {kptNoTermRep, kptTermRep},           {kptSumDateTermRep, kptTermRep},
        {kptSumNoTermRep, kptTermRep},        {kptSumDateTermRepEx, kptTermRepEx},
        {kptSumNoTermRepEx, kptTermRepEx},    {kptDayRep, kptDayRep},
        {kptECopyFromCache, kptECopyFromCache}, {kptLastDayRepEx, kptLastDayRepEx},
    };
    // The numeric value of the requested type identifies any failing pair.
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ruvikResultPacketsType(in), out) << int(in);
}
