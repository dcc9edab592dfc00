#pragma once
// Every fixed text of the rebuilt printouts, in one table, as the code page
// 1250 bytes the report files are made of (one byte per character, so line
// widths count right). The texts are the devices' own: keep them as they are.

#include <QByteArray>

struct ReportTexts
{
    // Rates and labels
    QByteArray Mix;               // "mix"
    QByteArray Ryczalt;           // "RYCZAŁT"
    QByteArray FreeRate;          // "SP.ZW.PTU"
    QByteArray SaleFree;          // "SP.ZW."
    QByteArray SaleTaxed;         // "SP.OP."
    QByteArray Invoice;           // "FV"
    QByteArray FlatRateSuffix;    // "R-ryczałt"
    QByteArray SaleFlat;          // "SP.OP.R"
    QByteArray PtuPrefix;         // "PTU "
    QByteArray TaxAmount;         // "Kwota PTU "
    QByteArray Amount;            // "Kwota "
    QByteArray Pln;               // "PLN"

    // Periodic report header
    QByteArray Nip;               // "NIP: "
    QByteArray PeriodicTitle;     // "RAPORT FISKALNY OKRESOWY"
    QByteArray RangeNumbers;      // "Podany Zakres nr:"
    QByteArray RangeDates;        // "Podany Zakres dat:"
    QByteArray CoversDates;       // "Obejmuje daty:"
    QByteArray CoversNumbers;     // "Obejmuje numery:"
    QByteArray NoData;            // "Brak danych w zakresie"
    QByteArray ResetLimit;        // "PRZEKROCZONO LIMIT ZEROWAŃ"
    QByteArray DailyTitle;        // "RAPORT FISKALNY DOBOWY"

    // Daily report body
    QByteArray Fiscalisation;     // "FISKALIZACJA"
    QByteArray CurrencyChange;    // "ZMIANA WALUTY"
    QByteArray CurrencyValue;     // "Waluta: "
    QByteArray SaleStart;         // "Rozpoczęcie sprzedaży:"
    QByteArray FirstSaleDate;     // "Data pierwszej sprzedaży:"
    QByteArray SaleEnd;           // "Zakończenie sprzedaży:"
    QByteArray LastSaleDate;      // "Data ostatniej sprzedaży:"
    QByteArray ReportNo;          // "Nr raportu:  "
    QByteArray SaleWithoutTax;    // "SP.NIE PODLEGAJĄCA PTU"
    QByteArray TaxSum;            // "Suma PTU "
    QByteArray TaxSumColon;       // "Suma PTU:"
    QByteArray DueList;           // "Należność:  "
    QByteArray Due;               // "Należność:"
    QByteArray CancelledValue;    // "Wart. anul. paragonów:"
    QByteArray CancelledCount;    // "Ilość anul. paragonów:"
    QByteArray DBChanged;         // "Wykonano zmiany w bazie tow."
    QByteArray DBChangedColon;    // "Wykonano zmiany w bazie tow.:"
    QByteArray ResetsCount;       // "Ilość zerowań RAM:"
    QByteArray ReceiptsCount;     // "Ilość paragonów:"
    QByteArray InvoicesCount;     // "Ilość faktur:"
    QByteArray ItemsCount;        // "Ilość pozycji:"
    QByteArray AccountCurrency;   // "Waluta ewidencyjna:"
    QByteArray Cumulative;        // "NARASTAJĄCO"
    QByteArray Charges;           // "Opłaty razem:"
    QByteArray PricingsCount;     // "Ilość wycen:"
    QByteArray CancelledPricings; // "Ilość anul. wycen:"
    QByteArray Tickets;           // "BILETY"
    QByteArray TicketsNormal;     // "  NORMALNE"
    QByteArray TicketsWithRefund; // "  ULGOWE Z DOPŁATAMI"
    QByteArray TicketsNoRefund;   // "  ULGOWE BEZ DOPŁAT"
    QByteArray TicketsForeign;    // "  ZAGRANICZNE"

    // Tax-rate printout
    QByteArray InitialRates;      // "POCZ. WAR. ST."
    QByteArray RatesChange;       // "ZMIANA STAWEK PTU"

    // Receipt-based summary
    QByteArray FastTitle;         // "Podsumowanie sprzedaży na podstawie paragonów"
    QByteArray FastNumbers;       // "Obejmuje zakres numerów"
    QByteArray FastDates;         // "Obejmuje zakres dat"
    QByteArray From;              // "Od: "
    QByteArray To;                // "Do: "

    // Event printouts
    QByteArray ResetRamAndCache;  // "ZEROWANIE PAMIĘCI RAM I PODRĘCZNEJ"
    QByteArray ResetGoodsDB;      // "ZEROWANIE BAZY TOW."
    QByteArray ResetRam;          // "ZEROWANIE PAMIĘCI RAM"
    QByteArray SaleAfterReset;    // " *"
    QByteArray ReceiptReset;      // " T"
    QByteArray DatePrefix;        // "Data: "
    QByteArray NumberPrefix;      // "Numer: "
    QByteArray Internal;          // "Wewnętrzne"
    QByteArray InternalW;         // "Wewnętrzne (W)"
    QByteArray External;          // "Zewnętrzne"
    QByteArray ExternalZ;         // "Zewnętrzne (Z)"
    QByteArray GoodsDBNotCleared; // "Baza Tow. niezerowana"
    QByteArray MediumClosing;     // "ZAMKNIĘCIE NOŚNIKA"
    QByteArray MediumNo;          // "Nr nośnika: "
    QByteArray MediumLabel;       // " Etykieta: "
    QByteArray MediumCovers;      // "Obejmuje dane z zakresu"
    QByteArray NoPrintouts;       // "Brak wydruków"
    QByteArray PrintoutDates;     // "Daty wydruków:"
    QByteArray PrintoutNumbers;   // "Numery wydruków:"
    QByteArray EndOfFiscalMode;   // "KONIEC TRYBU FISKALNEGO"

    // Sales summary
    QByteArray SummaryTitle;      // "ŁĄCZNY RAPORT OKRESOWY"
    QByteArray SummaryTitle1;     // "ŁĄCZNY RAPORT"
    QByteArray SummaryTitle2;     // "OKRESOWY"
    QByteArray SummaryDates;      // "Zakres dat: "
    QByteArray SummaryNumbers;    // "Zakres nr: "
    QByteArray PeriodCurrency;    // "Waluta:"
    QByteArray NoReports;         // "Brak raportów"
    QByteArray PeriodDates;       // "Zakres dat:"
    QByteArray PeriodNumbers;     // "Zakres nr:"

    static const ReportTexts &get();

private:
    ReportTexts();
};
