// TZELKBPrinoutsForm: a stored fiscal-memory folder read back, and the
// periodic report tab ("Raport okresowy") with its filter.
//
// Reading a stored folder never writes into it: the report generator is fed
// the folder's record files and builds its texts in the window's own scratch
// folder; the list and the periodic report show the texts the read-out
// stored, and the rebuilt ones only where the folder lacks them. A taximeter
// read-out builds the same texts from the same records into its staging
// folder, so that they are stored with the records.
#include "app/PrinoutsForm.h"

#include "app/FileChoice.h"
#include "app/PrintoutPrinting.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/Messages.h"
#include "foundation/RegionalFormat.h"
#include "foundation/UiServices.h"
#include "records/DailyReportFormatter.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"
#include "records/IDFileReader.h"
#include "records/TextFileReader.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

QString withSlash(QString p)
{
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

QByteArray shortDate(TDateTime d)
{
    return toCp1250(DateTime::toQDate(d).toString(RegionalFormat::current().shortDateFormat));
}

QByteArray dmy(TDateTime d)
{
    return DateTime::toQDate(d).toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
}

// Format("%*s", width, text): right-aligned, a longer text stays whole.
QByteArray rightAligned(const QByteArray &text, int width)
{
    return text.size() >= width ? text : QByteArray(width - text.size(), ' ') + text;
}

// The record files of a folder in reading order: "????.fmr" by name, then the
// numbers past 9999 a read-out of a longer fiscal memory names its files by
// ("10000.fmr" and on), in numeric order; they would be lost on reopening
// otherwise, or read out of order.
QStringList recordFileNames(const QString &aFolder)
{
    QStringList names = QDir(aFolder).entryList({QStringLiteral("*.fmr")}, QDir::Files, QDir::Name);
    const auto longNumber = [](const QString &name) {
        const QStringView base = QStringView(name).chopped(4);
        return base.size() > 4 && std::all_of(base.begin(), base.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    names.removeIf([&](const QString &name) { return name.size() != 8 && !longNumber(name); });
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.size() < b.size(); });
    return names;
}

} // namespace

bool TZELKBPrinoutsForm::listStoredFMFolder(const QString &aFolder)
{
    const QDir dir(aFolder);
    if (dir.entryList({QStringLiteral("????.fmr")}, QDir::Files).isEmpty()) {
        if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            QDir().rmdir(aFolder);
        return false;
    }
    DeviceFolder = aFolder;
    OpenDataFromFMFiles();
    return true;
}

void TZELKBPrinoutsForm::OpenDataFromFMFiles()
{
    const QString folder = withSlash(DeviceFolder);
    const QStringList names = recordFileNames(folder);
    if (names.isEmpty()) {
        // A folder opened by the user says why the window stays empty; after
        // a taximeter read-out that failed its own message has been shown.
        if (FSourceIndex == FMData)
            ShowInfo(QStringLiteral("Katalog %1 nie zawiera odczytu pamięci fiskalnej.")
                         .arg(QDir::toNativeSeparators(DeviceFolder)));
        return;
    }
    try {
        const QString built = scratchFolder();
        const QStringList texts = QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files);
        const QSet<QString> storedTexts(texts.cbegin(), texts.cend());
        buildFMReports(folder, names, built, [&](const QString &aText) {
            return (storedTexts.contains(aText) ? folder : built) + aText;
        });
        const QString stored = folder + QStringLiteral("range.txt");
        loadRangeReport(QFileInfo::exists(stored) ? stored : FDailyReportFormatter->ReportFileName);
    } catch (const std::exception &e) {
        const QString cause = dynamic_cast<const Exception *>(&e)
            ? static_cast<const Exception &>(e).message()
            : QString::fromUtf8(e.what());
        ShowError(QStringLiteral("Otwarcie katalogu pamięci fiskalnej nie powiodło się") + QStringLiteral("\n\n")
                  + cause);
    }
}

void TZELKBPrinoutsForm::buildFMReports(const QString &aFolder, const QStringList &aNames, const QString &aTextFolder,
                                        const std::function<QString(const QString &)> &aRowFile)
{
    TDeviceInfo info;
    const bool described = info.LoadFromFile(aFolder + QStringLiteral("device.xml"));
    beginFMReports(described ? &info : nullptr);
    // One pass: every record read, handed to the generator and let go (a
    // fiscal memory of thousands of records is never held whole), one row
    // per daily report. The rows are listed when every file has been read:
    // a damaged file ends the opening before the list changes.
    FMReportRows rows;
    for (const QString &name : aNames) {
        RFMRecord r = LoadFromFMRecFromFile(aFolder + name);
        addFMReportRecord(r, rows, aRowFile);
    }
    endFMReports(rows, aTextFolder);
}

void TZELKBPrinoutsForm::setFMReportDevice(const TDeviceInfo *aInfo)
{
    TDailyReportFormatter &F = *FDailyReportFormatter;
    F.NIP.clear();
    if (!aInfo)
        return;
    F.IsFiscal = aInfo->IsFiscal;
    F.IsClosed = aInfo->IsClosed;
    F.NIP = aInfo->NIP;
    F.AddTotals = aInfo->HasTotals;
    F.AddInvoice = aInfo->HasInvoices;
    F.LineLen = aInfo->LineLen;
    F.TaxiVersion = aInfo->TaxiVersion;
    F.PharmacyVersion = aInfo->PharmacyVersion;
    F.TicketVersion = aInfo->TicketVersion;
    F.NewTaxCalc = aInfo->NewCalcTax;
    F.DailyReportVersion = aInfo->DailyReportVersion;
}

void TZELKBPrinoutsForm::beginFMReports(const TDeviceInfo *aInfo)
{
    setFMReportDevice(aInfo);
    FDailyReportFormatter->Init();
}

void TZELKBPrinoutsForm::addFMReportRecord(RFMRecord &aRecord, FMReportRows &aRows,
                                           const std::function<QString(const QString &)> &aRowFile)
{
    TDailyReportFormatter &F = *FDailyReportFormatter;
    if (aRecord.RecordType == fmrtPTUChange)
        F.AddTaxChange(aRecord);
    F.Add(aRecord);
    F.AdvanceDailyTexts(); // a read-out that builds its texts as the records come
    if (TDailyReportFormatter::IsDailyReportRecord(aRecord.RecordType)) {
        const qint32 n = StrToInt(Trim(aRecord.ReportNumber));
        aRows.lowest = qMin(aRows.lowest, n);
        aRows.highest = qMax(aRows.highest, n);
        TPrintoutRow row;
        row.PrintoutNo = n;
        row.File = aRowFile(ZeroPad(n, 4) + QStringLiteral(".txt"));
        row.Date = aRecord.Date;
        aRows.rows.append(row);
    }
}

void TZELKBPrinoutsForm::endFMReports(const FMReportRows &aRows, const QString &aTextFolder,
                                      const std::function<void(const QString &, const QByteArray &)> &aSink)
{
    TDailyReportFormatter &F = *FDailyReportFormatter;
    const bool wasLoading = FLoading;
    const auto loadingBack = qScopeGuard([&] { FLoading = wasLoading; });
    F.AddHeader(QByteArray::number(aRows.lowest), QByteArray::number(aRows.highest).rightJustified(11, ' '), true);
    FromNo = aRows.lowest;
    ToNo = aRows.highest;
    RangeType = rtFromNumber;

    FLoading = true;
    if (FClearData)
        clearFileList();
    for (const TPrintoutRow &row : aRows.rows)
        PrintoutsSet->append(row);
    F.ReportFileName = aTextFolder + QStringLiteral("range.txt");
    const auto sinkBefore = F.DailyFileSink;
    F.DailyFileSink = aSink;
    const auto sinkBack = qScopeGuard([&] { F.DailyFileSink = sinkBefore; });
    F.SaveAll(aTextFolder, fullDataView());
}

qint32 LastStoredDailyReport(const QString &aFolder)
{
    const QString folder = withSlash(aFolder);
    const QStringList names = recordFileNames(folder);
    // The last daily report stands near the end: only the events after it are read besides.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        try {
            const RFMRecord r = LoadFromFMRecFromFile(folder + names.at(i));
            if (TDailyReportFormatter::IsDailyReportRecord(r.RecordType))
                return StrToIntDef(Trim(r.ReportNumber), 0);
        } catch (const std::exception &) {
            // A damaged record file says nothing; the one before it may.
        }
    }
    return 0;
}

// ---- The periodic report tab -------------------------------------------------------------

void TZELKBPrinoutsForm::CheckOtherCards(bool aByDate, qint64 aFrom, qint64 aTo, QList<QByteArray> &aWarnings) const
{
    const int count = FIDFileReader->Count();
    if (count < 2)
        return;
    const int chosen = GetCardIndex();
    for (int i = 1; i <= count; ++i) {
        if (i == chosen)
            continue;
        const TIDFileRecord *m = FIDFileReader->Items(i - 1);
        const qint64 first = aByDate ? qint64(DateTime::dateOf(m->FirstReportDate)) : m->FirstReportNo;
        const qint64 last = aByDate ? qint64(DateTime::dateOf(m->LastReportDate)) : m->LastReportNo;
        const bool startIn = aFrom >= first && aFrom <= last;
        const bool endIn = aTo >= first && aTo <= last;
        const bool inside = first >= aFrom && last <= aTo;
        if (!(startIn || endIn || inside) || i == count)
            continue; // the open medium never gets a warning
        const qint64 lo = startIn ? aFrom : first;
        const qint64 hi = endIn ? aTo : last;
        const auto text = [aByDate](qint64 v) { return aByDate ? shortDate(TDateTime(v)) : QByteArray::number(v); };
        const int width = FDailyReportFormatter->LineLen;
        aWarnings << rightAligned("Uwaga, raporty z zakresu od " + text(lo) + " do " + text(hi), width);
        aWarnings << rightAligned(toCp1250(QStringLiteral(" znajdują się na karcie nr ")) + QByteArray::number(i),
                                  width);
    }
}

void TZELKBPrinoutsForm::FiltrBTClick()
{
    TDailyReportFormatter &F = *FDailyReportFormatter;
    // Filtered reports are the user's view of the data: they never replace
    // the periodic report the read-out stored.
    F.ReportFileName = scratchFolder() + QStringLiteral("range.txt");
    QList<QByteArray> warnings;
    if (NoRangeGB->isChecked()) {
        const QString fromText = FromNoEd->text(), toText = ToNoEd->text();
        const int from = StrToIntDef(fromText, -1);
        const int to = StrToIntDef(toText, -1);
        if (!fromText.isEmpty() && !toText.isEmpty() && (from == -1 || to == -1)) {
            ui().messageBox(MsgIcon::None, QStringLiteral("Błędne dane"), QStringLiteral("Wprowadź poprawne dane"),
                            mbOK);
            return;
        }
        if (from != -1 && to != -1 && from > to) {
            ui().messageBox(MsgIcon::None, QStringLiteral("Błędne dane"),
                            QStringLiteral("Zakres jest odwrócony: numer „Od” (%1) jest większy niż numer „Do” (%2).")
                                .arg(from)
                                .arg(to),
                            mbOK);
            return;
        }
        CheckOtherCards(false, from, to, warnings);
        F.AddHeader(QByteArray::number(from), QByteArray::number(to).rightJustified(11, ' '), true);
        F.PeriodicalReport(true, toCp1250(fromText), toCp1250(toText), fullDataView());
        FromNo = from;
        ToNo = to;
        RangeType = rtFromNumber;
    } else {
        const TDateTime d1 = DateTime::fromQDate(FromDateEd->date());
        const TDateTime d2 = DateTime::fromQDate(ToDateEd->date());
        if (FromDateEd->date() > ToDateEd->date()) {
            ui().messageBox(MsgIcon::None, QStringLiteral("Błędne dane"),
                            QStringLiteral("Zakres jest odwrócony: data „Od” (%1) jest późniejsza niż data „Do” (%2).")
                                .arg(FromDateEd->text(), ToDateEd->text()),
                            mbOK);
            return;
        }
        CheckOtherCards(true, qint64(d1), qint64(d2), warnings);
        FromDate = d1;
        ToDate = d2;
        RangeType = rtFromDate;
        F.AddHeader(dmy(d1), dmy(d2), false);
        F.PeriodicalReport(false, shortDate(d1), shortDate(d2), fullDataView());
    }
    QList<QByteArray> lines = TextFileReader::readAllLines(F.ReportFileName, TextFileReader::Cp1250Only);
    RangeReportMemo->clear();
    if (!warnings.isEmpty())
        lines = warnings + QList<QByteArray>{QByteArray()} + lines;
    setRangeReportLines(lines);
}

void TZELKBPrinoutsForm::SaveReportBTClick()
{
    const QString name = FileChoice::saveFileName(
        FileChoice::Kind::Report, QStringLiteral("Zapisz raport"),
        PeriodicalReportFileName(FFiscalNo, RangeType, FromNo, ToNo, FromDate, ToDate),
        QStringLiteral("Pliki raportu (*.txt);;Wszystkie pliki (*)"), QStringLiteral("txt"));
    if (name.isEmpty())
        return;
    QSaveFile f(name);
    QByteArray data;
    for (const QByteArray &line : RangeReportLines())
        data += line + "\r\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.flush() || !f.commit())
        ui().messageBox(MsgIcon::Error, QStringLiteral("Błąd"),
                        QStringLiteral("Nie można zapisać pliku raportu: ") + f.errorString(), mbOK);
    else
        FileChoice::announceWritten(name);
}
