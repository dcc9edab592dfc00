// TZELKBPrinoutsForm: the read-out of a fiscal printer's fiscal memory.
//
// The printer is positioned by date or by daily report number and read record
// by record. Every record of interest is stored as a record file and handed to
// the report generator; at the end the generator writes the daily report
// texts and the periodic report, and the device description is written. All
// of it goes to a staging folder that replaces the device folder's files only
// when the read-out has come to its end: Esc or an error leave the earlier
// read-out whole. Record files are written by the staging folder's writer
// thread, overlapped with the link.
#include "app/PrinoutsForm.h"

#include "app/DeviceModelRules.h"
#include "app/StagedFolder.h"
#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"
#include "foundation/WholeFile.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"
#include "records/DailyReportFormatter.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"

#include <QComboBox>
#include <QDir>

using namespace DeviceModelRules;

namespace {
const QString kBrokenOffByUser =
    QStringLiteral("Odczyt został przerwany przez użytkownika; wcześniejsze dane pozostały bez zmian.");
} // namespace

namespace {

bool withTotals(TFMRecordType t)
{
    return TDailyReportFormatter::IsDailyReportRecord(t) && t != fmrtNewDailyReport && t != fmrtNewPhmDailyReport2014;
}

bool pharmacyKind(TFMRecordType t)
{
    return t == fmrtNewPhmDailyReportWithTotals || t == fmrtNewPhmDailyReport2013 || t == fmrtNewPhmDailyReport2014
        || t == fmrtNewPhmDailyReport2017;
}

// The record's date from its six texts: the year counts from 2000 (a year
// that is no number counts as 0); the other parts must be numbers of a real
// date and time, else EConvertError.
TDateTime recordDate(const RFMRecord &r)
{
    const int year = 2000 + StrToIntDef(Trim(r.Year), 0);
    return DateTime::combine(
        DateTime::encodeDate(year, StrToInt(Trim(r.Month)), StrToInt(Trim(r.Day))),
        DateTime::encodeTime(StrToInt(Trim(r.Hour)), StrToInt(Trim(r.Minute)), StrToInt(Trim(r.Second)), 0));
}

// The printer writes into the record only the fields of the kind it sends.
// What a later record must still see is the state the fiscal memory carries
// from record to record: the tax rates in force (a daily report prints them),
// the tax kinds, the accounting currency, and the per-letter statistics the
// tax-rate changes build up. Everything else starts empty, so that no field
// of an earlier kind (a medium's control line, ticket or pricing counts, a
// reset's flags) shows up under a report that does not carry it.
void clearForNextRecord(RFMRecord &r)
{
    r = FMRecordCarriedState(r);
}

QByteArray dmy(TDateTime d)
{
    return DateTime::toQDate(d).toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
}

} // namespace

void TZELKBPrinoutsForm::OpenDataFromPrinter()
{
    TFPrinter &printer = FPrinter();
    TDailyReportFormatter &F = *FDailyReportFormatter;

    // Preparation.
    printer.SetErrorMode(1);
    printer.COMPort().SetRdTimeout(4000);
    printer.COMPort().SetRdByteTimeout(4000);
    const QByteArray uniqueNo = Trim(printer.ReadPrinterUniqueNo()).replace(" ", "");
    if (uniqueNo.size() != 11 && uniqueNo.size() != 13) {
        ui().messageBox(MsgIcon::None, QString(), QStringLiteral("Brak komunikacji z drukarką"), mbOK);
        return;
    }
    QByteArray versionText;
    qint64 answerTime = 0;
    printer.ReadVersion(true, versionText, answerTime);
    const QByteArray M = PrinterModelText(versionText);
    F.LineLen = GetLineLength(M);
    F.AddInvoice = GetInvoicesSupport(M);
    quint8 status = 0;
    printer.ReadStatusByte(PrinterProtocol::ENQ, status);
    const bool fiscal = (status & PrinterProtocol::ENQFiscalBit) != 0;
    const QString folder = CreateDataDir(uniqueNo, false, fiscal);
    // Taken first: no other copy of the program changes the folder from here on.
    TStagedFolder stage(folder);
    // A fiscal memory only grows: a read-out by numbers must reach the last
    // daily report of its range that the device reports or the device folder
    // already holds.
    const int storedLast = LastStoredDailyReport(folder);
    const int requestedToNo = ToNo;
    bool deviceCountKnown = false;
    int deviceLast = 0; // the device's last daily report, when it reports one
    if (FClearData)
        clearFileList();
    const int rowsBefore = PrintoutsSet->count();

    QByteArray from, to;
    if (RangeType == rtFromDate) {
        from = dmy(FromDate);
        to = dmy(ToDate);
    } else {
        // The printer starts at the report number it is given (the events
        // before it come first), so the number goes out as the user asked.
        from = QByteArray::number(FromNo);
        to = QByteArray::number(ToNo).rightJustified(11, ' ');
        ToDate = DateTime::combine(DateTime::encodeDate(9999, 12, 31), DateTime::encodeTime(23, 59, 59, 999));
    }

    F.AddTotals = false;
    F.IsFiscal = fiscal;
    F.IsClosed = false;
    F.DailyReportVersion = 0;
    F.NewTaxCalc = GetUseNewTaxCalculation(M);
    F.PharmacyVersion = GetIsPharmacyVersion(M);
    F.TicketVersion = GetIsTicketVersion(M);
    int lastReportNo = -200;
    if (GetDeviceSupportsFiscalMemoryInfo(M)) {
        const TFiscalMemoryInfo info = printer.ReadFiscalMemoryInfo();
        F.NIP = info.NIP;
        F.ResetFullDateFormat = true;
        F.FiscalStartDate = info.FiscalizationDate;
        F.FiscalEndDate = info.FiscalCloseDate;
        if (info.FiscalState == fsFiscalClose) {
            F.IsClosed = true;
            lastReportNo = info.DailyReportCount;
        }
        // The reading ends at the device's last daily report, or earlier where the user asked so.
        ToNo = qMin(ToNo, info.DailyReportCount);
        deviceLast = info.DailyReportCount;
        deviceCountKnown = true;
        if (info.ProducerOptions > 0) {
            F.PharmacyVersion = (info.ProducerOptions & 1) != 0;
            F.TicketVersion = (info.ProducerOptions & 2) != 0;
        }
    }
    F.Init();
    F.AddHeader(from, to, RangeType != rtFromDate);
    const int packetVersion = GetSupportedPacketVersion(M);
    F.DailyReportVersion = DailyReportVersionOfPacket(packetVersion);
    if (F.DailyReportVersion >= 1) {
        F.AddTotals = true;
        F.AddInvoice = GetInvoicesSupport(M);
    }
    if (RangeType == rtFromDate) {
        const QDateTime d = DateTime::toQDateTime(FromDate);
        printer.FMSetFirstRecord(QByteArray::number(d.date().year() - 2000), QByteArray::number(d.date().month()),
                                 QByteArray::number(d.date().day()), QByteArray::number(d.time().hour()),
                                 QByteArray::number(d.time().minute()), QByteArray::number(d.time().second()),
                                 packetVersion);
    } else {
        printer.FMSetFirstRecord(QByteArray::number(FromNo), packetVersion);
    }

    // What this read-out listed goes again unless it ends well: its files were not kept.
    bool completed = false;
    RowsUntilCommitted dropRows{PrintoutsSet, rowsBefore, completed};

    RFMRecord record;
    int index = -1;
    int resets = 0;
    int highest = 0; // the last daily report read
    bool firstTaxChange = true;
    // The record file is written on the staging folder's writer thread while
    // the next records come over the link; a write that failed is raised at
    // the next exchange after the writer met it, or when the last record is in.
    // The writer gets the file's bytes, nothing it would share with this thread.
    // A record its file could not give back as it came (a field longer than
    // the file keeps) ends the read-out: it is never stored changed.
    const auto save = [&] {
        const QString fault = FMRecordFileFault(record);
        if (!fault.isEmpty())
            throw Exception(QStringLiteral("Drukarka przysłała rekord pamięci fiskalnej, którego nie można zapisać w "
                                           "pliku rekordu: %1. Dane zapisane wcześniej w katalogu urządzenia nie "
                                           "zostały zmienione.")
                                .arg(fault));
        QString path = stage.path() + ZeroPad(index + 1, 4) + QStringLiteral(".fmr");
        stage.post([path = std::move(path), bytes = EncodeFMRecord(record)] {
            SaveEncodedFMRecToFile(path, bytes);
        });
    };
    // A read-out that does not end well says so once after "Koniec"; the list
    // then shows what the device folder still holds (the earlier read-out),
    // and a folder this read-out made for nothing goes again.
    const auto endBrokenOff = [&](const QString &why) {
        reportStatus(toCp1250(QStringLiteral("Koniec. ") + why));
        PrintoutsSet->truncate(rowsBefore);
        completed = true; // the rows are dealt with here
        listStoredFMFolder(folder);
    };
    // The bar: by numbers, with the printer's last report known, the daily
    // reports of the range read so far; otherwise, as nothing says how many
    // records are to come, how many came. Full once the read-out has ended well.
    const int firstNo = qMax(FromNo, 1);
    const int countable = RangeType == rtFromNumber && deviceCountKnown && ToNo >= firstNo ? ToNo - firstNo + 1 : 0;
    const auto showProgress = [&] {
        if (FUpdateProgress)
            FUpdateProgress(countable > 0 ? qBound(0, highest - firstNo + 1, countable) : index, countable);
    };
    bool cancelled = false;
    try {
        for (;;) {
            if (UserCancel()) {
                cancelled = true;
                break;
            }
            stage.raiseWriteError();
            ++index;
            showProgress();
            clearForNextRecord(record);
            printer.FMReadRecord(record, false, false);
            const TFMRecordType kind = record.RecordType;
            bool stop = false;
            if (TDailyReportFormatter::IsDailyReportRecord(kind)) {
                F.AddTotals = withTotals(kind);
                F.PharmacyVersion = pharmacyKind(kind);
                const int n = StrToInt(Trim(record.ReportNumber));
                if (n > ToNo)
                    break;
                if (n > 0) {
                    highest = qMax(highest, n);
                    reportStatus("Raport nr " + QByteArray::number(n));
                    record.Date = recordDate(record);
                    if (DateTime::dateOf(record.Date) > DateTime::dateOf(ToDate))
                        break;
                    if (n == lastReportNo) {
                        // The fiscal memory was closed after this report.
                        RFMRecord end = record;
                        end.RecordType = fmrtEndOfData;
                        F.Add(end);
                    }
                    record.ResetCount = QByteArray::number(resets);
                    resets = 0;
                    F.Add(record);
                    TPrintoutRow row;
                    row.PrintoutNo = n;
                    row.File = folder + ZeroPad(n, 4) + QStringLiteral(".txt");
                    row.Date = record.Date;
                    PrintoutsSet->append(row);
                    save();
                    stop = n == ToNo;
                }
            } else {
                switch (kind) {
                case fmrtPTUChange:
                    record.Date = recordDate(record);
                    if (firstTaxChange) {
                        for (char c = 'A'; c <= 'G'; ++c) {
                            record.Status.PTUStat[c] = "99,99";
                            record.Status.PTUUsed[c] = tsUnused;
                            record.Status.FlatPTUUsed[c] = tsUnused;
                        }
                        firstTaxChange = false;
                    }
                    F.AddTaxChange(record);
                    F.Add(record);
                    save();
                    break;
                case fmrtRAMReset:
                case fmrtRAMReset2013:
                    record.Date = recordDate(record);
                    ++resets;
                    F.Add(record);
                    save();
                    break;
                case fmrtCurrencyChange:
                    record.Date = recordDate(record);
                    F.Add(record);
                    save();
                    firstTaxChange = true;
                    break;
                case fmrtFirstCurrencySet:
                    F.Add(record);
                    save();
                    break;
                case fmrtCloseCard:
                case fmrtCloseCard2013:
                case fmrtCloseCard2014_:
                    // Stored like every other event, so that a reopened folder
                    // prints the closing of the medium as the read-out did.
                    record.Date = recordDate(record);
                    F.Add(record);
                    save();
                    break;
                default:
                    break;
                }
            }
            if (stop || printer.FMEOF())
                break;
        }
        if (!cancelled)
            stage.finishWrites();
    } catch (const std::exception &e) {
        reportStatus("Koniec");
        const QString text = dynamic_cast<const Exception *>(&e) ? static_cast<const Exception &>(e).message()
                                                                 : QString::fromUtf8(e.what());
        if (printer.UserCancel())
            endBrokenOff(kBrokenOffByUser);
        else
            endBrokenOff(QStringLiteral("Odczyt został przerwany: %1").arg(text));
        throw;
    }
    if (cancelled) {
        reportStatus("Koniec");
        endBrokenOff(kBrokenOffByUser);
        return;
    }
    reportStatus("Koniec");

    // The printer's answers ended before the daily report the read-out had to
    // reach: a short answer must not replace a whole read-out. Nor does a
    // printer whose own count ends before what the device folder holds (a
    // wrong answer, or another device under the same number): the earlier
    // read-out stays and the message says so.
    const int mustReach =
        RangeType == rtFromNumber ? qMin(qMax(deviceLast, storedLast), requestedToNo) : 0;
    if (mustReach >= qMax(FromNo, 1) && highest < mustReach) {
        const QString where = highest > 0
            ? QStringLiteral("Odczyt przerwany po raporcie dobowym nr %1.").arg(highest)
            : QStringLiteral("Odczyt przerwany przed pierwszym raportem dobowym.");
        const QString kept = QStringLiteral(" Dane zapisane wcześniej w katalogu urządzenia nie zostały zmienione.");
        QString why;
        if (deviceCountKnown && mustReach <= deviceLast)
            why = QStringLiteral("Drukarka zakończyła przesyłanie pamięci fiskalnej przed ostatnim raportem dobowym, "
                                 "który zgłasza (nr %1). ")
                      .arg(mustReach);
        else if (deviceCountKnown)
            why = QStringLiteral("Drukarka zgłasza ostatni raport dobowy nr %1, a w katalogu urządzenia zapisany jest "
                                 "już raport dobowy nr %2. ")
                      .arg(deviceLast)
                      .arg(mustReach);
        else
            why = QStringLiteral("Drukarka zakończyła przesyłanie pamięci fiskalnej przed raportem dobowym nr %1, "
                                 "zapisanym już w katalogu urządzenia. ")
                      .arg(mustReach);
        endBrokenOff(where + kept);
        throw Exception(why + where + kept);
    }

    // Completion.
    completeFMReadOut(stage, folder);
    completed = true;
    if (FUpdateProgress)
        FUpdateProgress(qMax(countable, 1), qMax(countable, 1));
}

void TZELKBPrinoutsForm::completeFMReadOut(TStagedFolder &aStage, const QString &aFolder)
{
    TDailyReportFormatter &F = *FDailyReportFormatter;
    F.ReportFileName = aStage.path() + QStringLiteral("range.txt");
    // The daily report texts are written by the staging folder's writer while
    // the next ones are built; one that cannot be written fails the commit.
    F.DailyFileSink = [&aStage](const QString &aFile, const QByteArray &aText) {
        aStage.post([aFile, aText] {
            QString error;
            if (!WholeFile::write(aFile, aText, &error))
                throw EFileError(QStringLiteral("Nie można zapisać pliku raportu %1: %2").arg(aFile, error));
        });
    };
    struct SinkOff
    {
        TDailyReportFormatter &f;
        ~SinkOff() { f.DailyFileSink = nullptr; }
    } sinkOff{F};
    F.SaveAll(aStage.path(), fullDataView());
    TDeviceInfo info;
    info.IsFiscal = F.IsFiscal;
    info.IsClosed = F.IsClosed;
    info.NIP = F.NIP;
    info.LineLen = F.LineLen;
    info.PharmacyVersion = F.PharmacyVersion;
    info.TicketVersion = F.TicketVersion;
    info.NewCalcTax = F.NewTaxCalc;
    info.DailyReportVersion = F.DailyReportVersion;
    info.HasInvoices = F.AddInvoice;
    info.HasTotals = F.AddTotals;
    info.TaxiVersion = false;
    info.SaveToFile(aStage.path() + QStringLiteral("device.xml"));
    aStage.commit();
    loadRangeReport(aFolder + QStringLiteral("range.txt"));
    DeviceFolder = aFolder;
    // Filtering later builds its reports in the window's own folder, never in the device folder.
    F.ReportFileName = scratchFolder() + QStringLiteral("range.txt");
}

