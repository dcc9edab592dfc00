// TZELKBPrinoutsForm: the cash register's read-outs. Its unique number and
// fiscal state, its fiscal memory (the periodic-report packets turned into
// record files, daily report texts and the periodic report), its electronic
// copy (the media lists and the files of a range, received packet by packet)
// and its cache memory.
//
// Every read-out writes into the staging folder of the device folder and puts
// its files in place only when it has ended: a register that falls silent, a
// garbled answer, an answer that stops before the last daily report the
// stored folder holds, or Esc (which breaks the driver's wait) leave the
// earlier read-out whole, and the window then lists what the device folder
// holds. The register's status answer names no daily report (its numbers
// are those of the printouts in its online buffer): where no earlier
// read-out is stored, an answer that ends early cannot be told from a whole
// one, and what came is stored. The register decides the layouts: the model
// rules choose the report packet family, the field decoder reads each packet.
#include "app/PrinoutsForm.h"

#include "app/DeviceModelRules.h"
#include "app/DeviceReadLock.h"
#include "app/DoubtfulRecords.h"
#include "app/LinkAdvice.h"
#include "app/StagedFolder.h"
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikFMRecord.h"
#include "cashregister/RuvikFieldDecoder.h"
#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/Logger.h"
#include "foundation/Paths.h"
#include "foundation/RegionalFormat.h"
#include "foundation/UiServices.h"
#include "records/DailyReportFormatter.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"
#include "records/IDFileReader.h"
#include "records/ReportFileHeader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <optional>

using namespace DeviceModelRules;
using RuvikDevices::ERuvikExchangeError;

namespace {

// A request the register may not know (an older register refuses the newer
// packet types, a register without media lists refuses their names): a
// refusal counts as no answer, without the driver's question whether to
// break off (answered No it would ask the same request again and again).
// Link failures still raise. What the register said goes to aRefusal.
int tryLoad(TRuvikPacketType type, const QByteArray &first, const QByteArray &last, QString *aRefusal = nullptr)
{
    try {
        return RuvikDevice().LoadPackets(type, first, last, false, false, false);
    } catch (const ERuvikExchangeError &e) {
        Logger().Log(QStringLiteral("TRuvikDevice"), QStringLiteral("refused: ") + e.message());
        if (aRefusal)
            *aRefusal = e.message();
        return 0;
    }
}

QByteArray fieldOf(TRuvikPacketType type, int packet, TRuvikDBField field, int item = 0)
{
    return RuvikFieldDecoder::GetResultPacketField(RuvikDevice(), type, packet, field, item);
}

// A date-time the decoder wrote in the regional formats; 0 when it is none.
TDateTime regionalDateTimeOrZero(const QByteArray &text)
{
    const QStringList parts = fromCp1250(Trim(text)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QDate d = QDate::fromString(parts.value(0), RegionalFormat::current().shortDateFormat);
    if (!d.isValid())
        return 0;
    TDateTime v = DateTime::fromQDate(d);
    const QTime t = QTime::fromString(parts.value(1), RegionalFormat::current().longTimeFormat);
    if (t.isValid())
        v += DateTime::fromQTime(t);
    return v;
}

QByteArray dmy(TDateTime d)
{
    return DateTime::toQDate(d).toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
}

QByteArray yymmdd(TDateTime d)
{
    return DateTime::toQDate(d).toString(QStringLiteral("yyMMdd")).toLatin1();
}

// One electronic-copy file out of the received packets [0, count): the first
// kbfCount bytes of each packet's data, in order. The packets of a file carry
// its name and their numbers: every packet names the file the last one
// closes (and the file asked for, where one was: the register's letter case
// aside), the first is numbered 0 or 1 and each next one follows on, and only
// the last carries the end sign (1 or 2). So a packet the register repeated,
// one that went missing or one of another file fails the file instead of
// corrupting it; so does an empty answer, or one whose last packet does not
// close the file.
bool assembleFile(TRuvikPacketType type, int count, QByteArray &content, QString &why,
                  const QByteArray &asked = QByteArray())
{
    content.clear();
    if (count <= 0) {
        why = QStringLiteral("kasa nie przesłała danych pliku");
        return false;
    }
    const QByteArray name = Trim(fieldOf(type, count - 1, kbfName, 1));
    if (!asked.isEmpty() && name.toLower() != asked.toLower()) {
        why = QStringLiteral("kasa przesłała plik %1 w miejscu pliku %2").arg(fromCp1250(name), fromCp1250(asked));
        return false;
    }
    int expected = -1;
    for (int j = 0; j < count; ++j) {
        const int index = StrToInt(fieldOf(type, j, kbfIndex, 1));
        if (expected < 0 ? (index != 0 && index != 1) : index != expected) {
            why = QStringLiteral("pakiet nr %1 w miejscu pakietu nr %2").arg(index).arg(expected < 0 ? 1 : expected);
            return false;
        }
        const QByteArray packetOf = Trim(fieldOf(type, j, kbfName, 1));
        if (packetOf != name) {
            why = QStringLiteral("pakiet nr %1 pliku %2 w pliku %3").arg(index).arg(fromCp1250(packetOf), fromCp1250(name));
            return false;
        }
        const int endSign = StrToIntDef(Trim(fieldOf(type, j, kbfEndSign, 1)), 0);
        if (j < count - 1 && (endSign == 1 || endSign == 2)) {
            why = QStringLiteral("plik zakończył się pakietem nr %1, a po nim nadeszły dalsze").arg(index);
            return false;
        }
        expected = index + 1;
        const QByteArray data = fieldOf(type, j, kbfData, 1);
        const int n = StrToIntDef(Trim(fieldOf(type, j, kbfCount, 1)), 0);
        content += data.left(qMax(0, n));
    }
    // An answer that stopped before the file's last packet is no whole file.
    const int endSign = StrToIntDef(Trim(fieldOf(type, count - 1, kbfEndSign, 1)), 0);
    if (endSign != 1 && endSign != 2) {
        why = QStringLiteral("plik urwał się po pakiecie nr %1").arg(expected - 1);
        return false;
    }
    return true;
}

// The highest daily report a stored device folder holds: the numbered texts
// of a fiscal-memory folder ("0117.txt") or the files of an electronic copy,
// one level down ("0100/0117.txt"); 0 when there is none.
int lastStoredReport(const QString &folder)
{
    int last = 0;
    const auto scan = [&last](const QString &dir) {
        for (const QString &name : QDir(dir).entryList({QStringLiteral("????.txt")}, QDir::Files)) {
            int n = 0;
            if (TryStrToInt(name.left(4), &n))
                last = qMax(last, n);
        }
    };
    scan(folder);
    for (const QString &sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        scan(folder + sub);
    return last;
}

// A fiscal memory only grows: a read-out by numbers whose range reaches the
// last daily report the stored folder holds must bring it. One that ends
// before it was cut short by the register; the earlier read-out stays as it
// is, and the message says where the register stopped. (The register's
// status answer names no daily report: the numbers it gives are those of the
// printouts in its online buffer.)
void refuseShortAnswer(int got, int storedLast, int from, int to)
{
    const int known = qMin(storedLast, to);
    if (known < 1 || known < from || got >= known)
        return;
    const QString where = got > 0 ? QStringLiteral("po raporcie dobowym nr %1").arg(got)
                                  : QStringLiteral("przed pierwszym raportem dobowym");
    throw Exception(QStringLiteral("Kasa zakończyła przesyłanie danych %1, a w katalogu urządzenia zapisany jest "
                                   "już raport dobowy nr %2. Dane zapisane wcześniej w katalogu urządzenia nie "
                                   "zostały zmienione.")
                        .arg(where)
                        .arg(known));
}

// A record of a fiscal-memory read-out as the user finds it: its place in
// the answer (the number of its record file) and what it is, with its date.
QString describeRecord(const RuvikFMRecordReader &reader, QByteArray packet, int place)
{
    RFMRecord rec;
    QString what;
    TDateTime when = 0;
    switch (reader.read(packet, rec)) {
    case RuvikRecordKind::DailyReport:
        what = QStringLiteral("raport dobowy nr ") + fromCp1250(Trim(rec.ReportNumber));
        when = rec.Date;
        break;
    case RuvikRecordKind::RAMReset:
        what = QStringLiteral("zerowanie pamięci RAM nr ") + fromCp1250(Trim(rec.ResetNumber));
        when = rec.Date;
        break;
    case RuvikRecordKind::TaxChange:
        what = QStringLiteral("zmiana stawek PTU");
        when = rec.Date;
        break;
    case RuvikRecordKind::CurrencyChange:
        what = QStringLiteral("zmiana waluty");
        when = rec.Currency.RecordDate;
        break;
    case RuvikRecordKind::FirstCurrency:
        what = QStringLiteral("ustawienie waluty");
        when = rec.Currency.RecordDate;
        break;
    case RuvikRecordKind::CardClose:
        what = QStringLiteral("zamknięcie karty kopii elektronicznej");
        when = rec.Card.CloseDate;
        break;
    case RuvikRecordKind::Other:
        what = QStringLiteral("rekord rodzaju ") + fromCp1250(reader.recordTypeOf(packet));
        break;
    }
    if (when != 0) {
        const QDateTime t = DateTime::toQDateTime(when);
        QString date = t.date().toString(RegionalFormat::current().shortDateFormat);
        if (t.time() != QTime(0, 0))
            date += t.time().toString(QStringLiteral(" HH:mm"));
        what += QStringLiteral(" z dnia ") + date;
    }
    return QStringLiteral("rekord nr %1 (%2)").arg(place).arg(what);
}

const QString kDoubtIntro = QStringLiteral(
    "Połączenie z kasą zostało przerwane w trakcie odczytu. Po jego wznowieniu kasa przesłała ponownie rekord taki "
    "sam jak poprzedni i nie można stwierdzić, czy był to ten sam rekord wysłany jeszcze raz, czy następny rekord "
    "pamięci fiskalnej, identyczny z poprzednim. ");

// The question before a read-out with records in doubt takes the place of an earlier one.
QString replaceQuestion(const QStringList &doubtful, const EarlierReadOut &earlier)
{
    QString text = kDoubtIntro + QStringLiteral("W nowym odczycie jest on jeden raz:\n")
                 + doubtful.join(QLatin1Char('\n'))
                 + QStringLiteral("\nJeśli kasa ma w pamięci dwa takie rekordy jeden po drugim, w nowym odczycie "
                                  "brakuje jednego z nich, a dalsze rekordy są przesunięte o jeden.\n\n")
                 + QStringLiteral("W katalogu urządzenia zapisany jest wcześniejszy odczyt (plików rekordów: %1).")
                       .arg(earlier.records);
    if (earlier.doubtful)
        text += QStringLiteral(" Również on został zapisany z rekordami, których nie można było rozstrzygnąć")
              + (earlier.doubts.isEmpty() ? QStringLiteral(".")
                                          : QStringLiteral(":\n") + earlier.doubts.join(QLatin1Char('\n')));
    return text + QStringLiteral("\n\nRozstrzygnie to ponowny odczyt, w którym połączenie nie zostanie przerwane. "
                                 "Czy zastąpić wcześniejszy odczyt nowym? (Nie: wcześniejszy odczyt zostaje bez "
                                 "zmian.)");
}

// A folder a read-out made for nothing goes again; one that holds anything stays.
void removeIfEmpty(const QString &folder)
{
    const QDir dir(folder);
    if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        QDir().rmdir(folder);
}

void writeWhole(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.flush() || !f.commit())
        throw EFileError(QStringLiteral("Nie można zapisać pliku %1").arg(QDir::toNativeSeparators(path)));
}

} // namespace

// ---- The unique number ---------------------------------------------------------------------

// The register's waits are its driver's own (the reception's limits: a
// register may take many seconds to gather its fiscal memory before a frame),
// not the printer's time-out of the settings.
QByteArray TZELKBPrinoutsForm::ReadCashRegisterFiscalNo()
{
    TRuvikPacketType answered = kptNone;
    QString refusedNewer, refusedOlder;
    if (tryLoad(kptFiscalIDEx00, {}, {}, &refusedNewer) > 0)
        answered = kptFiscalIDEx00;
    else if (tryLoad(kptFiscalIDEx, {}, {}, &refusedOlder) > 0)
        answered = kptFiscalIDEx;
    if (answered == kptNone) {
        // A register that refused both requests refuses to talk (it refused
        // the handshake, say): what it said is the cause, not a device that
        // said nothing.
        if (!refusedNewer.isEmpty() && !refusedOlder.isEmpty())
            throw Exception(refusedOlder + QStringLiteral("\nBrak numeru unikatowego lub komunikacji."));
        return {};
    }
    // A register that cannot tell its state keeps to the fiscal registers' folders, where it always filed.
    FIsFiscal = true;
    QByteArray number = fieldOf(answered, 0, kbfFiscalID);
    if (number.contains('\x03')) {
        // The newer packet is too short on this register: its number runs into the frame's end.
        number.clear();
        if (tryLoad(kptFiscalIDEx, {}, {}) > 0)
            number = fieldOf(kptFiscalIDEx, 0, kbfFiscalID);
    }
    if (tryLoad(kptSVersionInfo, {}, {}) > 0) {
        FIsFiscal = Trim(fieldOf(kptSVersionInfo, 0, kbfFiscalFlag)).startsWith('1');
        FDeviceName = Trim(fieldOf(kptSVersionInfo, 0, kbfName));
    }
    return Trim(number);
}

// ---- The fiscal memory ----------------------------------------------------------------------

void TZELKBPrinoutsForm::OpenDataFromCash()
{
    TRuvikDevice &device = RuvikDevice();
    TDailyReportFormatter &F = *FDailyReportFormatter;

    // A read-out that puts nothing of its own in place (the register named no
    // NIP or no record of the range, fell silent, was broken off, or its
    // answer was refused as cut) lists what the device folder still holds, as
    // the stored folder opens. This runs last, once the staging folder and
    // the rows of this read-out have gone; the read-out's own error is the
    // one the user is told.
    bool completed = false;
    const int rowsBefore = PrintoutsSet->count();
    const auto showEarlier = qScopeGuard([this, &completed, rowsBefore] {
        if (completed)
            return;
        try {
            PrintoutsSet->truncate(rowsBefore);
            beginFMReports(nullptr); // nothing of this read-out stays in the generator
            if (!listStoredFMFolder(CreateDataDir(FFiscalNo, false, FIsFiscal)))
                return;
            // The last report shown, as after a read-out (OpenData shows nothing when one fails).
            PrintoutsSet->setCurrent(PrintoutsSet->count() - 1);
            if (const TPrintoutRow *r = PrintoutsSet->currentRow())
                ShowFile(r->File);
        } catch (...) {
        }
    });

    // Identification.
    reportStatus("Odczyt wersji kasy...");
    QByteArray model, versionText;
    if (tryLoad(kptSVersionInfo, {}, {}) >= 1) {
        model = fieldOf(kptSVersionInfo, 0, kbfName);
        versionText = fieldOf(kptSVersionInfo, 0, kbfApplVersion);
    } else {
        tryLoad(kptVersionInfo, {}, {});
        model = "Gorvan"; // the registers that answer only the old version packet
    }
    reportStatus("Odczyt numeru NIP...");
    if (tryLoad(kptNIP, "0", "0") < 1) {
        reportStatus(toCp1250(QStringLiteral("Nie można odczytać numeru NIP")));
        return;
    }
    F.LineLen = 48;
    F.NIP = fieldOf(kptNIP, 0, kbfNo);
    F.AddTotals = false;
    F.AddInvoice = false;
    F.PharmacyVersion = false;
    F.TicketVersion = false;
    F.IsFiscal = FIsFiscal;
    F.IsClosed = FIsClosed;
    F.NewTaxCalc = false;
    F.DailyReportVersion = 0;
    TCashModelSettings settings;

    // The extended identity: the fiscal mode's dates and the newer packets.
    if (tryLoad(kptNIPEx, "0", "0") >= 1 && device.GetPacketsCount() == 1
        && device.Packets().at(0).contains("N#00")) {
        F.FiscalStartDate = regionalDateTimeOrZero(fieldOf(kptNIPEx, 0, kbfStartDateTime));
        F.FiscalEndDate = regionalDateTimeOrZero(fieldOf(kptNIPEx, 0, kbfEndDateTime));
        if (F.FiscalStartDate != 0)
            FIsFiscal = F.IsFiscal = true;
        if (F.FiscalEndDate != 0)
            FIsClosed = F.IsClosed = true;
        F.ResetFullDateFormat = true;
        settings.Ex01 = true;
        settings.NewTaxCalc = true;
    }
    ApplyCashModelRules(model, CashVersionNumber(versionText), settings);
    F.LineLen = settings.LineLen;
    F.NewTaxCalc = settings.NewTaxCalc;
    F.DailyReportVersion = settings.DailyReportVersion;
    F.TaxiVersion = settings.TaxiVersion;
    const TCashPacketFamily family = CashPacketFamily(settings);
    const auto reportType = TRuvikPacketType(RangeType == rtFromDate ? CashDateRangePacketType(family)
                                                                     : CashNumberRangePacketType(family));

    // From here until the read-out ends no other copy of the program reads
    // this register's folder; the folder itself is made at the first packet.
    // One that another copy reads now stops the read-out before the request,
    // and that copy's folder is not this read-out's to list or tidy.
    std::unique_ptr<TDeviceReadLock> readLock;
    try {
        readLock = std::make_unique<TDeviceReadLock>(DataDirOf(FFiscalNo, false, FIsFiscal));
    } catch (const EDeviceBeingRead &) {
        completed = true;
        throw;
    }

    // The request.
    reportStatus("Transmisja danych...");
    QByteArray first, last;
    if (RangeType == rtFromDate) {
        first = yymmdd(FromDate);
        last = yymmdd(ToDate);
    } else {
        first = QByteArray::number(FromNo);
        last = QByteArray::number(ToNo);
    }
    const RuvikReportFamilies families{settings.Ex00, settings.Ex01, settings.Ex02, settings.Ex03, settings.Ex04};
    const RuvikFMRecordReader reader(reportType, families);

    // What a read-out that stores nothing must not touch is set up at the first packet.
    std::optional<TStagedFolder> stage;
    QString folder;
    RowsUntilCommitted dropRows{PrintoutsSet, PrintoutsSet->count(), completed};
    struct EndStatus
    {
        TZELKBPrinoutsForm *w;
        const std::optional<TStagedFolder> &stage;
        QByteArray text = "Koniec.";
        ~EndStatus()
        {
            if (stage)
                w->reportStatus(text);
        }
    } endStatus{this, stage};
    const auto begin = [&] {
        F.AddTotals = reader.totals();
        F.IsFiscal = FIsFiscal;
        F.IsClosed = FIsClosed;
        // A register not in fiscal mode files under its number with '-' first, as a printer does.
        folder = CreateDataDir(FFiscalNo, false, FIsFiscal);
        stage.emplace(std::move(readLock));
        if (FClearData)
            clearFileList();
        dropRows.from = PrintoutsSet->count();
        F.Init();
        if (RangeType == rtFromDate)
            F.AddHeader(dmy(FromDate), dmy(ToDate), false);
        else
            F.AddHeader(QByteArray::number(FromNo), QByteArray::number(ToNo).rightJustified(11, ' '), true);
    };

    RFMRecord record;
    int firstNo = 0, lastNo = 0, resets = 0;
    TDateTime firstDate = 0, lastDate = 0;
    bool dailySeen = false;
    // One packet of the answer: its record handed to the report generator,
    // listed, and its file written on the staging folder's writer thread.
    const auto handle = [&](QByteArray packet, int i) {
        // How many records will come the register does not tell: the bar
        // tells how many came (this one too) and is full at the end.
        if (FUpdateProgress)
            FUpdateProgress(i + 1, 0);
        // Each packet sets the fields of its kind; what it does not set must
        // not come over from the packet before (a reset with a report's totals).
        record = FMRecordCarriedState(record);
        bool endOfDataFirst = false;
        const RuvikRecordKind kind = reader.read(packet, record, &endOfDataFirst);
        if (kind == RuvikRecordKind::Other)
            return; // the record files are still named by the packet's place
        switch (kind) {
        case RuvikRecordKind::DailyReport: {
            reportStatus("Raport nr " + record.ReportNumber);
            if (endOfDataFirst) {
                RFMRecord end = record;
                end.RecordType = fmrtEndOfData;
                F.Add(end);
            }
            const int r = StrToInt(Trim(record.ReportNumber));
            if (firstNo == 0)
                firstNo = r;
            lastNo = qMax(lastNo, r);
            if (firstDate == 0)
                firstDate = record.Date;
            lastDate = record.Date;
            record.Status.BeginDate = firstDate;
            record.Status.EndDate = lastDate;
            record.Status.BeginNo = firstNo;
            record.Status.EndNo = lastNo;
            record.ResetCount = QByteArray::number(resets);
            F.Add(record);
            TPrintoutRow row;
            row.PrintoutNo = r;
            row.File = folder + ZeroPad(r, 4) + QStringLiteral(".txt");
            row.Date = record.Date;
            PrintoutsSet->append(row);
            resets = 0;
            dailySeen = true;
            break;
        }
        case RuvikRecordKind::RAMReset:
            F.Add(record);
            ++resets;
            break;
        case RuvikRecordKind::TaxChange:
            if (!dailySeen) {
                for (char c = 'A'; c <= 'G'; ++c) {
                    record.Status.PTUStat[c] = "99,99";
                    record.Status.FlatPTUStat[c] = "99,99";
                    record.Status.PTUUsed[c] = tsUnused;
                    record.Status.FlatPTUUsed[c] = tsUnused;
                }
            }
            F.AddTaxChange(record);
            F.Add(record);
            break;
        default:
            F.Add(record);
            break;
        }
        QString path = stage->path() + ZeroPad(i + 1, 4) + QStringLiteral(".fmr");
        stage->post([path = std::move(path), copy = record] { SaveFMRecToFile(path, copy); });
    };

    // The register's packets are taken one by one as it sends them, each
    // acknowledged before it is handled, so that every record is read,
    // listed and stored while the next one is on the line. The reception
    // keeps the busy cursor of the exchange on (not one per byte), and the
    // link closes when the answer has ended, as the exchange would close it,
    // and also when a packet cannot be read.
    const auto closeLink = [&device] {
        device.Comm.SetBlockTransfer(false);
        if (!device.NoClosePort)
            device.SetActive(false);
    };
    int n = 0;
    // Records the register sent again after the link was opened anew, equal
    // to the record before them, where nothing tells a repeat from a record
    // of its own: each was kept once, and the user hears of them all at the end.
    QStringList doubtful;
    {
        auto closing = qScopeGuard([&] {
            try {
                closeLink();
            } catch (...) {
            }
        });
        device.LoadPackets(reportType, first, last, false, true, true);
        device.Comm.SetBlockTransfer(true);
        QByteArray lastPacket;
        const auto noteDoubts = [&] {
            // A copy is dropped in the call after the one that brought the
            // record it equals, so that record is the one handled last.
            for (qsizetype i = doubtful.size(); i < device.UncertainRepeats().size(); ++i)
                doubtful << describeRecord(reader, lastPacket, device.UncertainRepeats().at(i));
        };
        for (;;) {
            const bool more = device.GetPackets(true);
            noteDoubts();
            if (!more)
                break;
            const QByteArray packet = device.Packets().constLast();
            device.ClearReceivedData();
            if (n == 0)
                begin();
            else
                stage->raiseWriteError();
            lastPacket = packet;
            handle(packet, n);
            ++n;
        }
        closing.dismiss();
        closeLink();
    }
    if (n <= 0) {
        reportStatus(toCp1250(QStringLiteral("Kasa nie przesłała danych z podanego zakresu.")));
        return;
    }
    if (FUpdateProgress)
        FUpdateProgress(n - 1, n - 1);
    reportStatus("Zapisywanie danych...");

    // Completion, unless the register stopped before the end it must have reached.
    if (RangeType == rtFromNumber)
        refuseShortAnswer(lastNo, lastStoredReport(folder), FromNo, ToNo);
    // A read-out with records in doubt does not take the place of an earlier
    // read-out unasked: the earlier one stays, byte for byte, unless the user
    // answers Yes (No, Enter and Esc keep it). The read-out given up goes with
    // its staging folder, and the window lists the earlier one.
    bool replacedEarlier = false;
    if (!doubtful.isEmpty()) {
        const EarlierReadOut earlier = earlierReadOutIn(folder);
        if (earlier.records > 0) {
            if (ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"), replaceQuestion(doubtful, earlier),
                                mbYes | mbNo, mbNo, mbNo)
                != mrYes) {
                endStatus.text = toCp1250(QStringLiteral("Koniec. Nowy odczyt, niepewny, nie został zapisany: "
                                                         "zachowano wcześniejszy odczyt, dane w katalogu urządzenia "
                                                         "nie zostały zmienione."));
                return;
            }
            replacedEarlier = true;
        }
        stage->post([path = QString(stage->path() + kDoubtfulFile), text = doubtfulFileText(doubtful)] {
            QString error;
            if (!WholeFile::write(path, text, &error))
                throw EFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, error));
        });
    }
    completeFMReadOut(*stage, folder);
    completed = true;
    if (replacedEarlier) {
        endStatus.text = toCp1250(QStringLiteral("Koniec. Zapisano nowy odczyt, niepewny, w miejsce wcześniejszego."));
    } else if (!doubtful.isEmpty()) {
        ui().messageBox(
            MsgIcon::Warning, QStringLiteral("Uwaga"),
            kDoubtIntro + QStringLiteral("Zapisano go jeden raz:\n") + doubtful.join(QLatin1Char('\n'))
                + QStringLiteral("\nJeśli kasa ma w pamięci dwa takie rekordy jeden po drugim, w zapisanym odczycie "
                                 "brakuje jednego z nich, a dalsze rekordy są przesunięte o jeden. Rozstrzygnie to "
                                 "ponowny odczyt, w którym połączenie nie zostanie przerwane. Rekordy te wymienia "
                                 "też plik %1 w katalogu urządzenia.")
                      .arg(kDoubtfulFile),
            mbOK);
    }
}

// ---- The electronic copy ---------------------------------------------------------------------

bool TZELKBPrinoutsForm::ECopyGetCashFile(const QByteArray &aFileName, const QString &aSaveFile, const QByteArray &)
{
    try {
        const int n = tryLoad(kptECopyByFile, aFileName, QByteArray());
        QByteArray content;
        QString why;
        if (!assembleFile(kptECopyByFile, n, content, why, aFileName)) {
            Logger().Log(QStringLiteral("ECopyGetCashFile"), fromCp1250(aFileName) + QStringLiteral(": ") + why);
            return false;
        }
        writeWhole(aSaveFile, content);
        return true;
    } catch (const std::exception &e) {
        const auto *ex = dynamic_cast<const Exception *>(&e);
        const char *kind = dynamic_cast<const RuvikDevices::ECommError *>(&e)   ? "ECommError"
                         : dynamic_cast<const ERuvikExchangeError *>(&e)        ? "ERuvikExchangeError"
                         : dynamic_cast<const EConvertError *>(&e)              ? "EConvertError"
                         : dynamic_cast<const EFileError *>(&e)                 ? "EFileError"
                         : ex                                                   ? "Exception"
                                                                                : "std::exception";
        Logger().Log(QStringLiteral("ECopyGetCashFile"), QStringLiteral("Exception: ") + QString::fromLatin1(kind));
        Logger().Log(QStringLiteral("ECopyGetCashFile"),
                     QStringLiteral("Message: ") + (ex ? ex->message() : QString::fromUtf8(e.what())));
        // A link that failed (its box shown) ends the read-out: every later request would fail with a box of its own.
        if (dynamic_cast<const RuvikDevices::ECommError *>(&e))
            throw;
        return false;
    }
}

bool TZELKBPrinoutsForm::ECopyGetCashFileRange(int aType, const QString &aSaveFile, const QByteArray &aFrom,
                                               const QByteArray &aTo)
{
    try {
        const auto type = TRuvikPacketType(aType);
        const int n = RuvikDevice().LoadPackets(type, aFrom, aTo, false, true, false);
        QByteArray content;
        QString why;
        if (!assembleFile(type, n, content, why))
            return false;
        writeWhole(aSaveFile, content);
        return true;
    } catch (const RuvikDevices::ECommError &) {
        throw; // the link's failure, its box shown: no second box for the same failure
    } catch (const std::exception &) {
        return false;
    }
}

void TZELKBPrinoutsForm::TransferDataFromCash()
{
    const QString folder = CreateDataDir(FFiscalNo, true, FIsFiscal);
    FSaveFilePath = folder;
    try {
        transferCashECopy(folder);
    } catch (const EDeviceBeingRead &) {
        throw; // another copy reads the register into this folder now: nothing here is this download's
    } catch (...) {
        // A download that does not come to its end keeps only the reports
        // that came whole: the window lists what the device folder holds.
        // The download's own error is the one to tell.
        try {
            dropUncommitted();
            removeIfEmpty(folder);
            if (QDir(folder).exists()) {
                listStoredECopy(folder);
                ExtractDataFromFiles();
                if (const TPrintoutRow *r = PrintoutsSet->currentRow())
                    ShowFile(r->File);
            }
        } catch (...) {
        }
        throw;
    }
}

void TZELKBPrinoutsForm::transferCashECopy(const QString &aFolder)
{
    tryLoad(kptSVersionInfo, {}, {}); // the register expects it first; the answer is not needed
    TStagedFolder stage(aFolder);
    loadOwed(aFolder);
    CashFailurePoint at;
    try {
        downloadCashECopy(stage, at);
    } catch (const std::exception &e) {
        // The files that came whole before the failure are kept, and the
        // report the exchange was in counts a stop (unless the stop at it
        // was counted as its file failed).
        // A frame the register began after the report before it (one that
        // came spoilt) was of this report: the register has it.
        const bool begun = at.begun || RuvikDevice().Statistics().TransmitDelay.count != at.framesBefore;
        if (!FOwedCommitted && !LinkAdvice::isUserBreak(e))
            keepAfterFailure(stage, e, at.reportNo, messageOf(e), begun);
        throw;
    }
}

void TZELKBPrinoutsForm::downloadCashECopy(TStagedFolder &stage, CashFailurePoint &aAt)
{
    const QString folder = stage.target();
    TRuvikDevice &device = RuvikDevice();
    const int rowsBefore = PrintoutsSet->count();

    // The media lists: the history first, then the current medium appended to it.
    if (FUpdateStatus)
        FUpdateStatus("idhist.txt", toCp1250(QStringLiteral("Pobieranie pliku z historią")), -1);
    Logger().Log(QStringLiteral("ECopyGetCashFile"), folder + QStringLiteral("idhist.txt"));
    bool history = false;
    if (ECopyGetCashFile("idhist.txt", stage.path() + QStringLiteral("idhist.txt"))) {
        FIDFileReader = std::make_unique<TIDFileReader>();
        history = FIDFileReader->LoadFromFile(stage.path() + QStringLiteral("idhist.txt"), false);
    }
    if (FUpdateStatus)
        FUpdateStatus("id.txt", "Pobieranie pliku id", -1);
    if (ECopyGetCashFile("id.txt", stage.path() + QStringLiteral("id.txt")) && history)
        FIDFileReader->LoadFromFile(stage.path() + QStringLiteral("id.txt"), true);
    if (history)
        fillMediaList();
    FOwedDeviceTop = qMax(FOwedDeviceTop, deviceTopIn(folder, stage.path()));

    // The rows go with a failure; the news that files came is dealt with by
    // the caller, once it knows whether what came whole was kept
    // (keepAfterFailure commits after this function has unwound).
    bool committed = false;
    RowsUntilCommitted dropRows{PrintoutsSet, rowsBefore, committed};
    struct EndStatus
    {
        TZELKBPrinoutsForm *w;
        QByteArray text = "Koniec";
        ~EndStatus()
        {
            if (w->FUpdateStatus)
                w->FUpdateStatus(QByteArray(), text, -1);
        }
    } endStatus{this};

    // A file the register brought to its end (its end sign came), written
    // into the staging folder and listed as a report, unless it was cut: a
    // file the register ended inside its header would pass for a file whose
    // header cannot be read, and "Nowe dane" would go on after it. (The file
    // ends where the register's end sign says; the sizes its header gives
    // are not held against that.) A file whose header cannot be read
    // otherwise is stored, not listed.
    int stored = 0;
    enum class Stored { Listed, NoHeader, Cut };
    const auto storeFile = [&](const QByteArray &name, const QByteArray &content, QString &why) {
        const QString relative = CreateReportFileName(fromCp1250(name));
        const QString path = stage.path() + relative;
        writeWhole(path, content);
        TReportFileHeader header;
        const ReportFileEnd end = ReadReportFile(path, header);
        const bool readable = end.headerRead;
        if (end.endsInsideHeader) {
            QFile::remove(path);
            why = QStringLiteral("kasa zakończyła plik w jego nagłówku, po %1 bajtach").arg(content.size());
            return Stored::Cut;
        }
        // Ended before the printout data its header announces: stored, it
        // would pass for a whole file, and "Nowe dane" would go on after it.
        if (end.endsBeforeItsData) {
            QFile::remove(path);
            why = QStringLiteral("kasa zakończyła plik przed końcem jego danych: nadeszło %1 z %2 bajtów")
                      .arg(content.size())
                      .arg(AnnouncedFileSize(header));
            return Stored::Cut;
        }
        if (end.endsInsideSignature) {
            QFile::remove(path);
            why = QStringLiteral("kasa zakończyła plik w podpisie po danych wydruku: nadeszło %1 bajtów")
                      .arg(content.size());
            return Stored::Cut;
        }
        if (end.goesOnPastItsSignature) {
            QFile::remove(path);
            why = QStringLiteral("kasa przesłała plik dłuższy, niż podaje jego nagłówek: nadeszło %1 bajtów, a "
                                 "nagłówek zapowiada %2 bajtów i podpis")
                      .arg(content.size())
                      .arg(AnnouncedFileSize(header));
            return Stored::Cut;
        }
        if (!readable)
            return Stored::NoHeader;
        TPrintoutRow row;
        row.PrintoutNo = header.ReportNo;
        row.File = folder + relative;
        row.Date = header.FirstPrintoutDate;
        PrintoutsSet->append(row);
        FNewData = true;
        ++FNewFiles;
        ++stored;
        // An owed report stored, by its own number or within a range.
        heldWhole(header.ReportNo);
        return Stored::Listed;
    };
    // The reports the folder is owed, each by its own number (a range of
    // one), before the new ones: "Nowe dane" asks for those after the
    // highest stored report. Only a whole file leaves the list; a register
    // that fails on one (it gives its exchange up) is asked for the other
    // owed ones and the new ones all the same.
    for (const int n : owedToAsk()) {
        FOwedAsked << n;
        if (FUpdateStatus)
            FUpdateStatus(QByteArray(), toCp1250(QStringLiteral("Pobieranie zaległego raportu nr %1").arg(n)), -1);
        QString why;
        Unattended *const nobody = Unattended::current();
        const qsizetype boxesBefore = nobody ? nobody->boxes().size() : 0;
        try {
            device.LoadPackets(kptECopyByNo, ZeroPadB(n, 5) + ZeroPadB(n, 5), "000", false, true, true);
            bool came = false;
            while (device.GetPackets(true)) {
                const int last = device.GetPacketsCount() - 1;
                const int endSign = StrToInt(Trim(fieldOf(kptECopyByNo, last, kbfEndSign, 1)));
                if (endSign != 1 && endSign != 2)
                    continue;
                const QByteArray name = Trim(fieldOf(kptECopyByNo, last, kbfName, 1));
                QByteArray content;
                QString whyFile;
                const bool itsOwn = safePathComponent(name) && StrToIntDef(name.left(4), 0) == n;
                const bool ok = itsOwn && assembleFile(kptECopyByNo, device.GetPacketsCount(), content, whyFile);
                device.ClearReceivedData();
                if (!itsOwn) {
                    why = QStringLiteral("kasa przesłała inny plik (%1)").arg(fromCp1250(name));
                    continue;
                }
                if (!ok) {
                    why = whyFile;
                    continue;
                }
                switch (storeFile(name, content, why)) {
                case Stored::Cut: continue;
                case Stored::NoHeader:
                    // No copy to take the place of: the report stays owed.
                    QFile::remove(stage.path() + CreateReportFileName(fromCp1250(name)));
                    why = QStringLiteral("nagłówek pliku nie dał się odczytać");
                    continue;
                case Stored::Listed: came = true; break;
                }
            }
            if (device.GetPacketsCount() > 0) {
                why = QStringLiteral("kasa zakończyła przesyłanie w środku pliku");
                device.ClearReceivedData();
            }
            if (!came && why.isEmpty())
                why = QStringLiteral("kasa nie przesłała pliku tego raportu");
            if (came)
                why.clear();
        } catch (const EFileError &) {
            throw; // the disc, not the register
        } catch (const std::exception &e) {
            if (LinkAdvice::isUserBreak(e))
                throw;
            // A register that sent nothing of the file may be off: the
            // request for the new ones says so, and the other owed reports
            // wait for the next download rather than a time-out each.
            const bool answered = device.GetPacketsCount() > 0;
            device.ClearReceivedData();
            why = messageOf(e);
            // On the ticks the list of owed reports says it (the driver's box
            // would come up again at every tick).
            if (nobody)
                nobody->forgetBoxesFrom(boxesBefore);
            if (!answered) {
                owedFailed(n, why);
                break;
            }
        }
        if (!why.isEmpty())
            owedFailed(n, why);
    }

    // The new ones. A download of new data asks for the runs of numbers
    // between the owed reports (and those given up): an owed report is asked
    // for by its own number only, when its rest has run out, and one that
    // cannot be had holds none of the reports behind it back.
    QList<std::pair<QByteArray, int>> ranges; // each request's range, and the report it begins with
    TRuvikPacketType type;
    int rangeFirst = -1; // the first report asked for by number (-1: none)
    if (RangeType == rtFromNumber) {
        type = kptECopyByNo;
        if (!OnlyNew)
            ranges.append({ZeroPadB(FromNo, 5) + ZeroPadB(ToNo, 5), FromNo});
        for (int n = qMax(FromNo, 0); OnlyNew && n <= ToNo;) {
            while (n < ToNo && rangePasses(n))
                ++n;
            if (rangePasses(n))
                break;
            int to = n;
            while (to < ToNo && !rangePasses(to + 1))
                ++to;
            ranges.append({ZeroPadB(n, 5) + ZeroPadB(to, 5), n});
            n = to + 1;
        }
        if (!ranges.isEmpty())
            rangeFirst = ranges.first().second;
    } else {
        type = kptECopyByDate;
        ranges.append({yymmdd(FromDate) + yymmdd(ToDate), 0});
    }

    qint64 bytes = 0;
    int lastFile = 0; // the highest daily report whose file the answer brought to its end
    bool unsafeName = false; // a file came under a name that tells nothing of where the answer was
    QElapsedTimer clock;
    clock.start();
    QStringList failed;
    QStringList passed; // files passed over (now owed), with why they did not come
    // The first file the register began and did not hand over whole (cut,
    // packets out of place, the answer ending inside it): it and the files
    // after it are not stored, so that "Nowe dane", which asks for the files
    // after the stored ones, asks for it again. The register sends on to the
    // end of its answer all the same.
    QByteArray stoppedAt;
    int filesAfter = 0;
    const auto fileFailed = [&](const QByteArray &aName, const QString &why) {
        // The ticks stopped at this report again and again: it is passed
        // over (owed from now on), and the files after it are stored.
        if (stoppedAt.isEmpty() && passOverStop(StrToIntDef(aName.left(4), 0), why, true)) {
            passed << QStringLiteral("raport nr %1 (plik %2): %3")
                          .arg(StrToIntDef(aName.left(4), 0))
                          .arg(fromCp1250(aName), why);
            return;
        }
        failed << fromCp1250(aName) + QStringLiteral(" (") + why + QLatin1Char(')');
        if (stoppedAt.isEmpty()) {
            stoppedAt = aName;
            FReportNotFetched = qMax(0, StrToIntDef(aName.left(4), 0));
        }
    };
    // A file that stopped the download stops it: nothing after it is asked for.
    for (qsizetype r = 0; r < ranges.size() && stoppedAt.isEmpty(); ++r) {
        // Should the exchange fail, it failed at the range's first report until a file comes.
        aAt = {ranges.at(r).second, false, device.Statistics().TransmitDelay.count};
        device.LoadPackets(type, ranges.at(r).first, "000", false, true, true);
        while (device.GetPackets(true)) {
            const int last = device.GetPacketsCount() - 1;
            const QByteArray packetNo = Trim(fieldOf(type, last, kbfIndex, 1));
            const int endSign = StrToInt(Trim(fieldOf(type, last, kbfEndSign, 1)));
            const QByteArray name = Trim(fieldOf(type, last, kbfName, 1));
            bytes += StrToIntDef(Trim(fieldOf(type, last, kbfCount, 1)), 0);
            if (endSign == 1 || endSign == 2) {
                QByteArray content;
                QString why;
                const int count = device.GetPacketsCount();
                const bool nameRefused = !safePathComponent(name);
                bool ok = !nameRefused;
                if (ok) {
                    // The answer came this far, whether or not the file turns out whole.
                    lastFile = qMax(lastFile, StrToIntDef(name.left(4), 0));
                } else {
                    why = QStringLiteral("nazwa pliku nie może być nazwą pliku na dysku");
                    unsafeName = true;
                }
                ok = ok && assembleFile(type, count, content, why);
                device.ClearReceivedData();
                if (!stoppedAt.isEmpty()) {
                    ++filesAfter;
                } else if (nameRefused) {
                    // Its name tells nothing of its number: no stop, the box names it.
                    failed << fromCp1250(name) + QStringLiteral(" (") + why + QLatin1Char(')');
                } else if (!ok) {
                    fileFailed(name, why);
                } else {
                    QString cutWhy;
                    if (storeFile(name, content, cutWhy) == Stored::Cut)
                        fileFailed(name, cutWhy);
                }
                bytes = 0;
                clock.restart();
            }
            // Where the exchange is, should it fail now: in the file whose packets
            // are coming, else at the report after the last file brought to its
            // end. A file that stopped the download has counted its stop.
            if (!stoppedAt.isEmpty())
                aAt = {};
            else if (device.GetPacketsCount() > 0)
                aAt = {qMax(0, StrToIntDef(Trim(fieldOf(type, 0, kbfName, 1)).left(4), 0)), true};
            else if (lastFile > 0)
                aAt = {lastFile + 1, false, device.Statistics().TransmitDelay.count};
            if (FUpdateStatus && clock.elapsed() > 500) {
                const double speed = double(bytes) / (double(clock.elapsed()) / 1000.0);
                QByteArray speedText = QByteArray::number(speed, 'f', 2).rightJustified(10, ' ');
                speedText.replace('.', RegionalFormat::current().decimalSeparator.toLatin1());
                FUpdateStatus(toCp1250(folder) + name,
                              "Plik: " + name + "   Pakiet nr: " + packetNo + "   " + speedText + " B/sec", 0);
            }
        }
        // The answer ended inside a file: the register had begun it.
        if (stoppedAt.isEmpty() && device.GetPacketsCount() > 0) {
            const int last = device.GetPacketsCount() - 1;
            fileFailed(Trim(fieldOf(type, 0, kbfName, 1)),
                       QStringLiteral("kasa zakończyła przesyłanie po pakiecie nr %1 tego pliku")
                           .arg(StrToIntDef(Trim(fieldOf(type, last, kbfIndex, 1)), 0)));
        }
        device.ClearReceivedData();
        if (!stoppedAt.isEmpty())
            aAt = {}; // its stop is counted
    }
    // Where the answer ended is judged by the files it brought. A file refused
    // for its name leaves that unknown: the box below names it, and what came
    // whole is put in place beside the earlier files (none of which a download
    // drops). A download of new data asks for what lies above the reports
    // held whole: a file stored above them (cut, or no report at all) is no
    // proof the register has that report.
    if (RangeType == rtFromNumber && !unsafeName && rangeFirst >= 0 && !OnlyNew)
        refuseShortAnswer(lastFile, lastStoredReport(folder), rangeFirst, ToNo);
    stageOwed(stage);
    stage.commit(TStagedFolder::TopLevel::Keep);
    committed = true;
    FOwedCommitted = true;
    owedBoxes(QStringLiteral("Kasa"), passed, folder);
    if (failed.isEmpty())
        return;
    // A download that kept none of the files it was sent lists what the device folder holds.
    if (PrintoutsSet->count() == rowsBefore)
        listStoredECopy(folder);
    QString stop;
    if (!stoppedAt.isEmpty()) {
        const QString storedText = QStringLiteral("zapisano raportów: %1").arg(stored);
        endStatus.text = toCp1250(
            (FReportNotFetched > 0 ? QStringLiteral("Nie odczytano raportu nr %1; ").arg(FReportNotFetched)
                                   : QStringLiteral("Nie odczytano pliku %1; ").arg(fromCp1250(stoppedAt)))
            + storedText);
        stop = QStringLiteral("\nPobieranie zatrzymano na pliku %1").arg(fromCp1250(stoppedAt))
            + (filesAfter > 0 ? QStringLiteral(" (dalszych plików, które kasa przesłała, nie zapisano: %1)")
                                    .arg(filesAfter)
                              : QString())
            + QStringLiteral("; ") + storedText + QLatin1Char('.');
    }
    ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                    QStringLiteral("Kasa przesłała błędnie pliki kopii elektronicznej, których nie zapisano:\n")
                        + failed.join(QLatin1Char('\n')) + stop,
                    mbOK);
}

void TZELKBPrinoutsForm::TransferDataFromCashCache()
{
    tryLoad(kptSVersionInfo, {}, {});
    const QString folder = CreateDataDir(FFiscalNo, true, FIsFiscal);
    FSaveFilePath = folder;
    TStagedFolder stage(folder);
    reportStatus(toCp1250(QStringLiteral("Pobieranie danych z pamięci podręcznej")));
    struct EndStatus
    {
        TZELKBPrinoutsForm *w;
        ~EndStatus() { w->reportStatus("Koniec"); }
    } endStatus{this};
    if (ECopyGetCashFileRange(kptECopyFromCache, stage.path() + QStringLiteral("cache.txt"), "0", "99999999")) {
        stage.commit(TStagedFolder::TopLevel::Keep);
        OpenFile(folder + QStringLiteral("cache.txt"));
    } else {
        ui().messageBox(MsgIcon::Error, QStringLiteral("Błąd"), QStringLiteral("Błąd odczytu z pamięci podręcznej"),
                        mbOK);
    }
}
