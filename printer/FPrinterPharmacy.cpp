// TFPrinter: the commands of the pharmacy printers (receipts with
// prescriptions, valuations of drugs and prescriptions, orders, descriptions
// of action, the pharmacy cash report). None reads an answer. Patient,
// physician and prescription data reach the transmission log as '*'.
#include "printer/FPrinter.h"

#include "foundation/Delphi.h"
#include "foundation/SeqUtils.h"
#include "printer/CommandText.h"
#include "printer/PrinterCommands.h"
#include "printer/PrinterProtocol.h"

using namespace PrinterProtocol;
namespace PC = PrinterCommands;

namespace {

// Passed as text()'s third argument to mark a field secret. sendCommand then logs the masked text.
constexpr bool Secret = true;

// Entry i of an optional list. Used for the lists that the loops below read side by side.
QByteArray at(const QList<QString> *list, int i)
{
    return CommandText::entry(list, i);
}

} // namespace

void TFPrinter::PharmReceiptOpen(int LinesCount, const QList<QString> *HdrStrings)
{
    // Header lines are counted up to HdrStringsMaxCount. The count is sent first, then exactly
    // that many lines, each read with an empty default.
    const int n = SeqUtils::GetUsedStringsCount(HdrStrings, PC::HdrStringsMaxCount, false);
    CommandText c = command();
    c.number(LinesCount).raw(';').number(n).raw(PC::PharmReceiptOpenCmd);
    for (int i = 0; i < n; ++i)
        c.text(SeqUtils::GetString(i, HdrStrings, QByteArray()), "HdrStrings");
    sendCommand(c);
}

void TFPrinter::PharmReceiptLine(int LineNumber, const QByteArray &Name, const QByteArray &Quantity,
                                 const QByteArray &PTU, const QByteArray &Price, const QByteArray &Amount,
                                 const QByteArray &Prescription, const QByteArray &Oplata, const QByteArray &Plu)
{
    CommandText c = command();
    QByteArray quantity = Quantity;
    // When the leading value of Quantity is below Currency(), '0' is sent instead of the line
    // number. The first character of the trimmed quantity is also dropped, so " -2" is sent as
    // "2".
    if (SeqUtils::GetLeadingValue(Quantity) < Currency()) {
        c.raw('0');
        quantity = Trim(Quantity).mid(1);
    } else {
        c.number(LineNumber);
    }
    // A non-empty Plu selects the PLU variant of the command, and Plu then follows Name.
    c.raw(Plu.isEmpty() ? PC::PharmReceiptLineCmd : PC::PharmReceiptLinePlu).text(Name, "Name");
    if (!Plu.isEmpty())
        c.text(Plu, "Plu");
    // Quantity is the possibly shortened copy, and Prescription is masked in the log.
    c.text(quantity, "Quantity").text(Prescription, "Prescription", Secret).amount(PTU, "PTU");
    c.amount(Price, "Price").amount(Amount, "Amount").amount(Oplata, "Oplata");
    sendCommand(c);
}

void TFPrinter::PharmReceiptClose(const QByteArray &CashierInfo, const QByteArray &Total, const QByteArray &Cash,
                                  const QByteArray &Oplata, const QList<QString> *FtrStrings)
{
    CommandText c = command();
    // With a footer list, "1;0;" plus the used-line count is sent, then the cashier and that many
    // footer lines. Without one, only '1' and the cashier are sent.
    if (FtrStrings) {
        const int n = SeqUtils::GetUsedStringsCount(FtrStrings, PC::FtrStringsMaxCount, false);
        c.raw("1;0;").number(n).raw(PC::ReceiptEnd).text(CashierInfo, "CashierInfo");
        for (int i = 0; i < n; ++i)
            c.text(SeqUtils::GetString(i, FtrStrings, QByteArray()), "FtrStrings");
    } else {
        c.raw('1').raw(PC::ReceiptEnd).text(CashierInfo, "CashierInfo");
    }
    // Cash goes before Total, the reverse of their order in the parameter list. Oplata is sent
    // only when non-empty.
    c.amount(Cash, "Cash").amount(Total, "Total");
    if (!Oplata.isEmpty())
        c.amount(Oplata, "Oplata");
    sendCommand(c);
}

void TFPrinter::PharmWycenaLeku(
    const QByteArray &Nazwa, const QByteArray &PostacDawka, const QByteArray &Opakowanie, const QByteArray &PTU,
    const QByteArray &Ilosc, const QByteArray &KasaNr, const QByteArray &Platne, const QByteArray &Prescription,
    const QByteArray &RefundacjaOpis, const QByteArray &Wydal, const QByteArray &Wartosc, const QByteArray &Cena,
    const QByteArray &VAT, const QByteArray &Oplata, bool NieDrukujLimit, const QByteArray &Limit,
    bool NieDrukujPonadLimit, const QByteArray &PonadLimit, bool NieDrukujDoplata, const QByteArray &Doplata,
    bool NieDrukujOplataPodst, const QByteArray &OplataPodst, bool NieDrukujRefundacja, const QByteArray &Refundacja,
    const QByteArray &data, const QByteArray &IloscLekospis, const QByteArray &Pacjent, const QByteArray &Lekarz,
    const QByteArray &Refundator, const QByteArray &Wojewodztwo, int TrybPracyObcinacza)
{
    CommandText c = command();
    // The cutter mode comes first. Then one ';'-separated flag follows for each of Limit,
    // PonadLimit, Doplata, OplataPodst and Refundacja, in that order.
    c.number(TrybPracyObcinacza);
    for (bool b : {NieDrukujLimit, NieDrukujPonadLimit, NieDrukujDoplata, NieDrukujOplataPodst, NieDrukujRefundacja})
        c.raw(';').flag(b);
    // All text fields are sent before any amount, so the command order differs from the parameter
    // order. Wartosc and Cena, for example, are sent after Wojewodztwo.
    c.raw(PC::DrugValuation).text(Nazwa, "Nazwa").text(PostacDawka, "PostacDawka").text(Opakowanie, "Opakowanie");
    c.text(PTU, "PTU").text(Ilosc, "Ilosc").text(KasaNr, "KasaNr").text(Platne, "Platne");
    c.text(Prescription, "Prescription", Secret).text(RefundacjaOpis, "RefundacjaOpis").text(Wydal, "Wydal");
    c.text(data, "data").text(IloscLekospis, "IloscLekospis").text(Pacjent, "Pacjent", Secret);
    c.text(Lekarz, "Lekarz", Secret).text(Refundator, "Refundator").text(Wojewodztwo, "Wojewodztwo");
    c.amount(Wartosc, "Wartosc").amount(Cena, "Cena").amount(VAT, "VAT").amount(Oplata, "Oplata");
    c.amount(Limit, "Limit").amount(PonadLimit, "PonadLimit").amount(Doplata, "Doplata");
    c.amount(OplataPodst, "OplataPodst").amount(Refundacja, "Refundacja");
    sendCommand(c);
}

void TFPrinter::PharmStornoWyceny(const QByteArray &Nazwa)
{
    CommandText c = command();
    // Only the code and the valuation's name are sent.
    c.raw(PC::ValuationCancel).text(Nazwa, "Nazwa");
    sendCommand(c);
}

void TFPrinter::PharmKasowanieWycen()
{
    CommandText c = command();
    // A bare code with no parameters.
    c.raw(PC::ValuationsErase);
    sendCommand(c);
}

void TFPrinter::PharmZamowienie(const QByteArray &Year1, const QByteArray &Month1, const QByteArray &Day1,
                                const QByteArray &Year2, const QByteArray &Month2, const QByteArray &Day2,
                                const QByteArray &Numer, const QByteArray &Osoba, const QByteArray &Przedplata,
                                const QByteArray &Pacjent, const QByteArray &Lekarz, const QByteArray &CopyCount,
                                bool SkipPrzedplata)
{
    CommandText c = command();
    // Two dates as ';'-separated parameters, then the SkipPrzedplata flag and CopyCount.
    // Przedplata is sent last, after the secret person fields.
    c.param(Year1, "Year1").raw(';').param(Month1, "Month1").raw(';').param(Day1, "Day1").raw(';');
    c.param(Year2, "Year2").raw(';').param(Month2, "Month2").raw(';').param(Day2, "Day2").raw(';');
    c.flag(SkipPrzedplata).raw(';').param(CopyCount, "CopyCount").raw(PC::Order);
    c.text(Numer, "Numer").text(Osoba, "Osoba", Secret).text(Pacjent, "Pacjent", Secret);
    c.text(Lekarz, "Lekarz", Secret).amount(Przedplata, "Przedplata");
    sendCommand(c);
}

void TFPrinter::PharmWycenaRecepty(
    bool PosNet, bool DrukujRefundacje, bool DrukujLimit, bool DrukujDoplate, bool DrukujMarze, bool DrukujTaxaLaborum,
    bool DrukujPacjenta, bool DrukujLekarza, bool DrukujRefundatora, bool DrukujWojewodztwo,
    const QList<QString> *Recepty, const QList<QString> *Nazwy, const QList<QString> *Dawki,
    const QList<QString> *Opakowania, const QList<QString> *Ilosci, const QList<QString> *Ceny,
    const QList<QString> *VATy, const QList<QString> *Wartosci, const QList<QString> *Refundacje,
    const QList<QString> *Limity, const QList<QString> *WartosciLimitow, const QList<QString> *Zaplaty,
    const QByteArray &Recepta, const QByteArray &Numer, const QByteArray &Wartosc, const QByteArray &WartoscDoLimitu,
    const QByteArray &ZaplataDoLimitu, const QByteArray &Kasa, const QByteArray &Wydal, const QByteArray &Refundacja,
    const QByteArray &Doplata, const QByteArray &Oplata, const QByteArray &Marza, const QByteArray &TaxaLaborum,
    const QByteArray &Pacjent, const QByteArray &Lekarz, const QByteArray &Refundator, const QByteArray &Wojewodztwo)
{
    // The count of Nazwy drives every loop below. The other lists are read at the same index
    // through at(), so their length is not checked against k.
    const int k = SeqUtils::GetStringsCount(Nazwy);
    CommandText c = command();
    c.number(k);
    // PosNet sends eight flags starting at DrukujLimit, so DrukujRefundacje is not sent. It has no
    // Numer and seven fields per item. The other branch sends five flags starting at
    // DrukujRefundacje and twelve fields per item.
    if (PosNet) {
        for (bool b : {DrukujLimit, DrukujDoplate, DrukujMarze, DrukujTaxaLaborum, DrukujPacjenta, DrukujLekarza,
                       DrukujRefundatora, DrukujWojewodztwo})
            c.raw(';').flag(b);
        // Compared with the other branch, PosNet leaves out Recepty, VATy, Refundacje,
        // WartosciLimitow, Zaplaty and the two limit totals.
        c.raw(PC::PrescriptionPosNet).text(Recepta, "Recepta", Secret);
        for (int i = 0; i < k; ++i) {
            c.text(at(Nazwy, i), "Nazwy").text(at(Dawki, i), "Dawki").text(at(Opakowania, i), "Opakowania");
            c.text(at(Ilosci, i), "Ilosci").amount(at(Ceny, i), "Ceny").amount(at(Wartosci, i), "Wartosci");
            c.amount(at(Limity, i), "Limity");
        }
        c.amount(Wartosc, "Wartosc").amount(Refundacja, "Refundacja").amount(Doplata, "Doplata");
        c.amount(Oplata, "Oplata").amount(Marza, "Marza").amount(TaxaLaborum, "TaxaLaborum");
        c.text(Kasa, "Kasa").text(Wydal, "Wydal").text(Pacjent, "Pacjent", Secret).text(Lekarz, "Lekarz", Secret);
        c.text(Refundator, "Refundator").text(Wojewodztwo, "Wojewodztwo");
    } else {
        // Here Recepty is sent for each item and masked like the main prescription.
        for (bool b : {DrukujRefundacje, DrukujLimit, DrukujDoplate, DrukujMarze, DrukujTaxaLaborum})
            c.raw(';').flag(b);
        c.raw(PC::Prescription).text(Recepta, "Recepta", Secret).text(Numer, "Numer");
        for (int i = 0; i < k; ++i) {
            c.text(at(Recepty, i), "Recepty", Secret).text(at(Nazwy, i), "Nazwy").text(at(Dawki, i), "Dawki");
            c.text(at(Opakowania, i), "Opakowania").text(at(Ilosci, i), "Ilosci").amount(at(Ceny, i), "Ceny");
            c.amount(at(Wartosci, i), "Wartosci").amount(at(Refundacje, i), "Refundacje");
            c.amount(at(Limity, i), "Limity").amount(at(VATy, i), "VATy");
            c.amount(at(WartosciLimitow, i), "WartosciLimitow").amount(at(Zaplaty, i), "Zaplaty");
        }
        c.amount(Wartosc, "Wartosc").text(Kasa, "Kasa").text(Wydal, "Wydal").amount(Refundacja, "Refundacja");
        c.amount(Doplata, "Doplata").amount(Oplata, "Oplata").amount(Marza, "Marza");
        c.amount(TaxaLaborum, "TaxaLaborum").text(Pacjent, "Pacjent", Secret).text(Lekarz, "Lekarz", Secret);
        c.text(Refundator, "Refundator").text(Wojewodztwo, "Wojewodztwo");
        // These two are converted to the printer's code page, then ended by '/'.
        c.amount(StrPX280(WartoscDoLimitu), "WartoscDoLimitu").amount(StrPX280(ZaplataDoLimitu), "ZaplataDoLimitu");
    }
    sendCommand(c);
}

void TFPrinter::PharmWycenaLekuRobionego(
    int Wersja, bool DrukujPrzyjal, bool DrukujZestawil, bool DrukujWydal, bool DrukujMarze, bool DrukujPacjenta,
    bool DrukujLekarza, bool DrukujRefundatora, bool DrukujWojewodztwo, const QByteArray &Nazwa,
    const QByteArray &Recepta, const QByteArray &Ilosc, const QByteArray &Przyjal, const QByteArray &Zestawil,
    const QByteArray &Wydal, const QList<QString> *Nazwy, const QList<QString> *Ilosci, const QList<QString> *Ceny,
    const QByteArray &PTU, const QByteArray &Wartosc, const QByteArray &VAT, const QByteArray &TaxaLaborum,
    const QByteArray &Oplata, const QByteArray &Pacjent, const QByteArray &Lekarz, const QByteArray &Refundator,
    const QByteArray &Wojewodztwo, const QByteArray &Marza, const QByteArray &StawkaVAT)
{
    // Any version outside 0 to 2 sends nothing.
    if (Wersja < 0 || Wersja > 2)
        return;
    const int k = SeqUtils::GetStringsCount(Nazwy);
    CommandText c = command();
    c.number(k);
    // Version 0 keeps this default code; versions 1 and 2 replace it.
    const char *code = PC::Compounded0;
    if (Wersja == 0) {
        // Version 0 sends one flag. Version 1 sends eight flags, and version 2 sends the four
        // person flags.
        c.raw(';').flag(DrukujMarze);
    } else if (Wersja == 1) {
        for (bool b : {DrukujPrzyjal, DrukujZestawil, DrukujWydal, DrukujMarze, DrukujPacjenta, DrukujLekarza,
                       DrukujRefundatora, DrukujWojewodztwo})
            c.raw(';').flag(b);
        code = PC::Compounded1;
    } else {
        for (bool b : {DrukujPacjenta, DrukujLekarza, DrukujRefundatora, DrukujWojewodztwo})
            c.raw(';').flag(b);
        code = PC::Compounded2;
    }
    c.raw(code).text(Nazwa, "Nazwa").text(Recepta, "Recepta", Secret).text(Ilosc, "Ilosc");
    c.text(Przyjal, "Przyjal").text(Zestawil, "Zestawil").text(Wydal, "Wydal");
    for (int i = 0; i < k; ++i) {
        c.text(at(Nazwy, i), "Nazwy").text(at(Ilosci, i), "Ilosci");
        // Only version 2 sends the item prices as plain lines instead of amounts.
        if (Wersja == 2)
            c.plainLine(at(Ceny, i), "Ceny");
        else
            c.amount(at(Ceny, i), "Ceny");
    }
    // The shared tail of patient, physician, refunder and region, with the first two masked in the
    // log.
    const auto people = [&] {
        c.text(Pacjent, "Pacjent", Secret).text(Lekarz, "Lekarz", Secret);
        c.text(Refundator, "Refundator").text(Wojewodztwo, "Wojewodztwo");
    };
    // Version 0 sends Marza after the person fields, and version 1 sends it before them. Version 2
    // never sends Marza, and it is the only version to send StawkaVAT.
    if (Wersja == 0) {
        c.text(PTU, "PTU").amount(Wartosc, "Wartosc").amount(VAT, "VAT").amount(TaxaLaborum, "TaxaLaborum");
        c.amount(Oplata, "Oplata");
        people();
        c.amount(Marza, "Marza");
    } else if (Wersja == 1) {
        c.amount(Wartosc, "Wartosc").amount(VAT, "VAT").amount(TaxaLaborum, "TaxaLaborum");
        c.amount(Oplata, "Oplata").amount(Marza, "Marza");
        people();
    } else {
        // In version 2, PTU follows Wartosc, VAT is a plain line, and TaxaLaborum and Oplata are
        // sent as text.
        c.amount(Wartosc, "Wartosc").text(PTU, "PTU").plainLine(StawkaVAT, "StawkaVAT").plainLine(VAT, "VAT");
        c.text(TaxaLaborum, "TaxaLaborum").text(Oplata, "Oplata");
        people();
    }
    sendCommand(c);
}

void TFPrinter::PharmOpisDzialania(const QByteArray &Nazwa, const QByteArray &Opis)
{
    CommandText c = command();
    // The description is passed to block(), unlike the single-line text of the name.
    c.raw(PC::ActionDescription).text(Nazwa, "Nazwa").block(Opis, "Opis");
    sendCommand(c);
}

void TFPrinter::PharmKasowanieOpisu(const QByteArray &Nazwa)
{
    CommandText c = command();
    c.raw(PC::DescriptionErase).text(Nazwa, "Nazwa");
    sendCommand(c);
}

void TFPrinter::PharmAdditionalPort(int NoFiscalPrinterType, int OuterPrinterDensity)
{
    CommandText c = command();
    // Two numbers separated by ';', then the code, with no text fields.
    c.number(NoFiscalPrinterType).raw(';').number(OuterPrinterDensity).raw(PC::AdditionalPort);
    sendCommand(c);
}

void TFPrinter::PharmCashReport(
    bool SevenTaxRates, const QByteArray &Year1, const QByteArray &Month1, const QByteArray &Day1,
    const QByteArray &Hour1, const QByteArray &Min1, const QByteArray &Year2, const QByteArray &Month2,
    const QByteArray &Day2, const QByteArray &Hour2, const QByteArray &Min2, const QByteArray &CashInfo,
    const QByteArray &CashierInfo, const QByteArray &ReceiptNumberBeg, const QByteArray &ReceiptNumberEnd,
    const QByteArray &GrossA, const QByteArray &GrossB, const QByteArray &GrossC, const QByteArray &GrossD,
    const QByteArray &GrossE, const QByteArray &GrossF, const QByteArray &GrossG, const QByteArray &GrossTotal,
    const QByteArray &ptuA, const QByteArray &ptuB, const QByteArray &ptuC, const QByteArray &ptuD,
    const QByteArray &ptuE, const QByteArray &ptuF, const QByteArray &PTUG, const QByteArray &PTUTotal,
    const QByteArray &CashBeg, const QByteArray &CashEnd, const QByteArray &Zaliczki, char CharZ, bool SkipVATBlock,
    bool SkipCashBlock)
{
    CommandText c = command();
    c.param(Year1, "Year1").raw(';').param(Month1, "Month1").raw(';').param(Day1, "Day1").raw(';');
    c.param(Hour1, "Hour1").raw(';').param(Min1, "Min1").raw(';');
    c.param(Year2, "Year2").raw(';').param(Month2, "Month2").raw(';').param(Day2, "Day2").raw(';');
    c.param(Hour2, "Hour2").raw(';').param(Min2, "Min2").raw(';');
    // Both skip flags are always sent. ";1" is added only for seven tax rates.
    c.flag(SkipVATBlock).raw(';').flag(SkipCashBlock);
    if (SevenTaxRates)
        c.raw(";1");
    c.raw(PC::PharmCashReportCmd).text(CashInfo, "CashInfo").text(CashierInfo, "CashierInfo");
    c.text(ReceiptNumberBeg, "ReceiptNumberBeg").text(ReceiptNumberEnd, "ReceiptNumberEnd");
    c.amount(GrossA, "GrossA").amount(GrossB, "GrossB").amount(GrossC, "GrossC").amount(GrossD, "GrossD");
    // Gross E and F are sent only with seven rates, but GrossG always follows. The tax-rate
    // amounts E, F and G all depend on SevenTaxRates.
    if (SevenTaxRates)
        c.amount(GrossE, "GrossE").amount(GrossF, "GrossF");
    c.amount(GrossG, "GrossG").amount(GrossTotal, "GrossTotal");
    c.amount(ptuA, "ptuA").amount(ptuB, "ptuB").amount(ptuC, "ptuC").amount(ptuD, "ptuD");
    if (SevenTaxRates)
        c.amount(ptuE, "ptuE").amount(ptuF, "ptuF").amount(PTUG, "PTUG");
    // CharZ becomes a one-byte plain line. Zaliczki then precedes CashBeg and CashEnd.
    c.amount(PTUTotal, "PTUTotal").plainLine(QByteArray(1, CharZ), "CharZ");
    c.amount(Zaliczki, "Zaliczki").amount(CashBeg, "CashBeg").amount(CashEnd, "CashEnd");
    sendCommand(c);
}
