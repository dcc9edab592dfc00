// TZELKBPrinoutsForm: the taximeter's unique number and the read-out of its
// fiscal memory.
//
// The taximeter hangs on the fiscal printer's link and speaks its own framed
// protocol (TSuloTaxiComm). After the request the taximeter sends one record
// frame after another, each once the program has acknowledged the one
// before, and EOT at the end; the program itself sends EOT to stop it early.
// Every record is decoded and acknowledged first; once the next answer has
// begun to come it is handed to the report generator as its record file
// gives it back and written into that file of a staging folder (on the
// folder's writer thread) while the rest of that answer is on the line. The
// report texts go into the same folder (the texts opening the stored folder
// would build): each daily report's once a later record shows it final, the
// last one and the periodic report at the end; the folder then replaces the
// device folder's files.
// A frame that is corrupt, cut or late, a record that does not decode or
// that its record file could not keep as it came, a taximeter falling
// silent, one that ends a read-out of its whole memory before the last report
// stored earlier, or Esc leave the earlier read-out whole, and the list shows
// it.
#include "app/PrinoutsForm.h"

#include "app/StagedFolder.h"
#include "cashregister/taxi/SuloTaxiComm.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"
#include "printer/FPrinter.h"
#include "records/DailyReportFormatter.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"

#include <QDir>
#include <QScopeGuard>

using namespace SuloTaxi;

namespace {

// The taximeter's bytes go out as they stand: no R58 packets around them,
// whatever protocol the printer link was left in.
class PlainPrinterLink
{
public:
    PlainPrinterLink() : m_saved(FPrinter().ProtocolVersion()) { FPrinter().SetProtocolVersion(prPOSNET); }
    ~PlainPrinterLink() { FPrinter().SetProtocolVersion(m_saved); }
    PlainPrinterLink(const PlainPrinterLink &) = delete;
    PlainPrinterLink &operator=(const PlainPrinterLink &) = delete;

private:
    TProtocolVersion m_saved;
};

// The taximeter's exchanges are many small transfers on the printer's port:
// the busy cursor stays on for the whole read-out instead of coming and going
// with each of them.
class BusyPort
{
public:
    BusyPort() : m_port(FPrinter().COMPort()), m_saved(m_port.BlockTransfer()) { m_port.SetBlockTransfer(true); }
    ~BusyPort() { m_port.SetBlockTransfer(m_saved); }
    BusyPort(const BusyPort &) = delete;
    BusyPort &operator=(const BusyPort &) = delete;

private:
    TKYXCommDevice &m_port;
    bool m_saved;
};

// Firmware versions from which the taximeter computes tax the newer way and
// prints the later daily report layout.
const Currency NewTaxCalcFrom = Currency::fromInt(4);
const Currency LaterLayoutFrom = Currency::fromInt(5);
constexpr int TaxiLineLen = 48;

void sendByte(char aByte)
{
    FPrinter().Write(QByteArray(1, aByte), 0, false);
}

// Tells a taximeter that is still sending to stop; a link that is gone by now
// has nothing more to tell.
void stopTransfer()
{
    try {
        sendByte(EOT);
    } catch (...) {
    }
}

} // namespace

QByteArray TZELKBPrinoutsForm::ReadTaxiFiscalNo()
{
    PlainPrinterLink plain;
    const QByteArray number = TSuloTaxiComm::DecodeReadUniquePacket(
        TSuloTaxiComm::Process(TSuloTaxiComm::BuildPacket(TSuloTaxiComm::CreateReadUniqueIDPacket())));
    if (number.isEmpty())
        return {}; // no answer: the caller says there is no unique number
    FIsFiscal = TSuloTaxiComm::IsFiscal();
    // A version text without a number (or none at all) gives the oldest layout.
    Currency version;
    if (!TryGetLastCurr(TSuloTaxiComm::ReadVersion(), &version, false))
        version = Currency();
    FNewCalcTax = version >= NewTaxCalcFrom;
    FDailyReportVersion = version >= LaterLayoutFrom ? 2 : 0;
    return number;
}

void TZELKBPrinoutsForm::OpenDataFromTaxiDevice()
{
    TFPrinter &printer = FPrinter();
    PlainPrinterLink plain;
    BusyPort busy;
    const int t = Config().Timeout;
    DeviceFolder.clear(); // the device folder once the list shows it
    printer.ResetCommunication();
    const QString folder = CreateDataDir(FFiscalNo, false, true);
    TStagedFolder stage(folder);
    if (FClearData)
        clearFileList();
    const int rowsBefore = PrintoutsSet->count();

    QVariant from, to;
    if (RangeType == rtFromNumber) {
        if (FromNo == 0)
            FromNo = 1;
        from = FromNo;
        to = ToNo;
    } else {
        from = FromDate;
        to = ToDate;
    }
    // The taximeter tells no count of its reports, so a read-out of its whole
    // memory must at least reach the last daily report stored before.
    const bool wholeMemory = RangeType == rtFromNumber && FromNo <= 1 && ToNo >= MaxDailyReportNo;
    const qint32 storedLast = wholeMemory ? LastStoredDailyReport(folder) : 0;

    int fileNo = 1;
    int resets = 0;
    int highest = 0;
    bool received = false;
    bool closed = false;
    RFMRecord record;
    FMReportRows reportRows;
    const auto rowFile = [&](const QString &aText) { return folder + aText; };
    // A report text goes to the staging folder's writer, written while the
    // next ones are built; one that cannot be written fails the read-out.
    const auto textSink = [&stage](const QString &aFile, const QByteArray &aText) {
        stage.post([aFile, aText] {
            QString error;
            if (!WholeFile::write(aFile, aText, &error))
                throw EFileError(QStringLiteral("Nie można zapisać pliku raportu %1: %2").arg(aFile, error));
        });
    };
    // The generator gets the record as its file gives it back (the texts are
    // those a later opening of the folder builds); the writer thread gets the
    // file's bytes, nothing it would share with this thread. A write that
    // failed is raised between exchanges once the writer has met it.
    const auto save = [&](const RFMRecord &r) {
        QString path = stage.path() + ZeroPad(fileNo, 4) + QStringLiteral(".fmr");
        QByteArray bytes = EncodeFMRecord(r);
        RFMRecord stored = DecodeFMRecordFile(bytes, path);
        addFMReportRecord(stored, reportRows, rowFile);
        stage.post([path = std::move(path), bytes = std::move(bytes)] { SaveEncodedFMRecToFile(path, bytes); });
        ++fileNo;
    };
    // The state the taximeter reported, not the defaults of an older reading.
    TDeviceInfo info;
    info.IsFiscal = FIsFiscal;
    info.LineLen = TaxiLineLen;
    info.TaxiVersion = true;
    info.NewCalcTax = FNewCalcTax;
    info.DailyReportVersion = FDailyReportVersion;
    // A reading that cannot go on says what went wrong and where it stopped.
    const auto fail = [&](const QString &what) {
        const QString where = highest > 0
            ? QStringLiteral("Odczyt przerwany po raporcie dobowym nr %1.").arg(highest)
            : QStringLiteral("Odczyt przerwany przed pierwszym raportem dobowym.");
        throw Exception(what + QLatin1Char(' ') + where
                        + QStringLiteral(" Dane zapisane wcześniej w katalogu urządzenia nie zostały zmienione."));
    };
    // A read-out that stores nothing new lists what the device folder still
    // holds (the earlier read-out), and a folder it made for nothing goes again.
    const auto showEarlier = [&] {
        beginFMReports(nullptr); // nothing of this read-out stays in the generator
        PrintoutsSet->truncate(rowsBefore);
        if (listStoredFMFolder(folder))
            if (const TPrintoutRow *r = PrintoutsSet->currentRow())
                ShowFile(r->File);
    };

    bool cancelled = false;
    try {
        // An identity answer that does not come in time is no empty value
        // (a description without its NIP, a first report without its
        // fiscalisation date); and the taximeter's version answer met late
        // here means the version the layout was chosen by never came: the
        // reports would be read in a layout not theirs.
        const auto identity = [&](const QByteArray &request, const QString &what) {
            const QByteArray answer = TSuloTaxiComm::Process(TSuloTaxiComm::BuildPacket(request));
            for (const QByteArray &late : TSuloTaxiComm::StrayAnswers())
                if (Copy(late, 2, 2) == AnswerVersion)
                    fail(QStringLiteral("Taksometr podał wersję oprogramowania z opóźnieniem, po czasie "
                                        "oczekiwania; układ jego raportów nie jest pewny."));
            if (answer.isEmpty())
                fail(QStringLiteral("Taksometr nie odpowiedział na żądanie %1.").arg(what));
            return answer;
        };
        const QByteArray nip = TSuloTaxiComm::DecodeNIPPacket(
            identity(TSuloTaxiComm::CreateReadNipPacket(), QStringLiteral("numeru NIP")));
        TFiscalInfo fiscal;
        if (FDailyReportVersion >= 2)
            fiscal = TSuloTaxiComm::DecodeFiscalInfoPacket(
                identity(TSuloTaxiComm::CreateReadFiscalInfoPacket(), QStringLiteral("okresu pracy w trybie fiskalnym")));
        // Closed only once the report that closed fiscal mode has come: a
        // reading of part of a closed taximeter (by numbers or dates) ends
        // before it, and its last report must not print the end of fiscal
        // mode. The last record's text, the one that heeds it, is built at
        // the end, after the flag has been set for good.
        info.NIP = nip;
        info.IsClosed = false;
        beginFMReports(&info);
        // Each daily report text is built once a later record shows it final
        // (while the next answer is on the line), the rest at the end.
        FDailyReportFormatter->BeginDailyTexts(stage.path(), textSink);
        // Its sink posts to this staging folder: nothing of it outlives the read-out.
        const auto dropTexts = qScopeGuard([this] { FDailyReportFormatter->DropDailyTexts(); });
        const QByteArray request =
            TSuloTaxiComm::BuildPacket(TSuloTaxiComm::CreateReadFMPacket(RangeType, from, to));

        printer.Write(request, 0, false);
        QByteArray b;
        if (!printer.ReadTimeOut(b, 1, t) || b.isEmpty())
            fail(QStringLiteral("Taksometr nie odpowiedział na żądanie odczytu pamięci fiskalnej."));
        if (b.at(0) == NAK)
            throw Exception(QStringLiteral("Urządzenie nie zaakceptowało przesłanych danych."));
        if (b.at(0) != ACK)
            fail(QStringLiteral("Taksometr odpowiedział na żądanie odczytu nieoczekiwanym bajtem %1h.")
                     .arg(IntToHex(quint8(b.at(0)), 2)));
        // Past the end of the range: by numbers the last report asked for, by
        // dates the last day.
        const auto pastRange = [&](const RFMRecord &r) {
            if (r.RecordType != fmrtNewDailyReport)
                return false;
            return RangeType == rtFromNumber ? StrToInt(Trim(r.ReportNumber)) > ToNo
                                             : DateTime::dateOf(r.Date) > DateTime::dateOf(ToDate);
        };
        // A record decoded and acknowledged: stored, listed and counted. True
        // when it ends the read-out (the taximeter is told to stop).
        const auto handle = [&]() -> bool {
            // A report past the range is not stored, nor anything of it.
            if (pastRange(record)) {
                sendByte(EOT);
                return true;
            }
            // The report that closed fiscal mode is preceded by an end-of-data
            // record. Only that report, and once: the records after it keep
            // its closing date and are no closing of their own, and a copy of
            // it sent again is no second closing.
            if (record.RecordType == fmrtNewDailyReport && record.CloseFiscalDate != 0
                && StrToInt(Trim(record.ReportNumber)) > highest) {
                // The later layout has the exact moment from the period answer.
                if (FDailyReportVersion >= 2 && fiscal.StopFiscalDate != 0)
                    record.CloseFiscalDate = fiscal.StopFiscalDate;
                closed = true;
                RFMRecord end = record;
                end.RecordType = fmrtEndOfData;
                save(end);
            }
            bool store = true;
            if (record.RecordType == fmrtRAMReset || record.RecordType == fmrtRAMReset2013)
                ++resets;
            if (record.RecordType == fmrtNewDailyReport) {
                const int n = StrToInt(Trim(record.ReportNumber));
                if (n == 1 && FDailyReportVersion >= 2)
                    record.FiscalizationDate = fiscal.StartFiscalDate;
                record.ResetCount = QByteArray::number(resets);
                resets = 0;
                // A report sent again (after a repeated frame) is stored once.
                if (n <= highest)
                    store = false;
                else
                    highest = n;
            }
            if (store) {
                save(record);
                if (record.RecordType == fmrtNewDailyReport)
                    reportStatus("Raport nr " + Trim(record.ReportNumber));
            }
            received = true;
            return false;
        };
        // Each record is handled once the next answer has begun to come (or
        // whatever came instead): from the acknowledgement on the program
        // only waits, and the taximeter's next answer is on its way at once.
        bool pending = false;
        int records = 0; // handled so far
        // Esc, taken between two answers, tells the taximeter to stop.
        const auto breakOff = [&] {
            if (!UserCancel())
                return false;
            stopTransfer();
            cancelled = true;
            return true;
        };
        for (;;) {
            if (breakOff())
                break;
            stage.raiseWriteError();
            b.clear();
            const bool answered = printer.ReadTimeOut(b, 1, t) && !b.isEmpty();
            if (pending) {
                pending = false;
                handle();
                // How many records are to come the taximeter does not say: the
                // bar tells how many came, and is full once the read-out has ended well.
                if (FUpdateProgress)
                    FUpdateProgress(++records, 0);
                // The rest of the answer needs a while on the line: the windows
                // take their turn now, when due soon, rather than when its end comes.
                ui().pumpIfDueWithin(UiServices::PumpIntervalMs / 2);
                if (breakOff())
                    break;
            }
            if (!answered) {
                stopTransfer();
                fail(QStringLiteral("Taksometr przestał odpowiadać."));
            }
            if (b.at(0) == EOT) {
                if (received)
                    break;
                throw Exception(QStringLiteral("Brak danych w podanym zakresie."));
            }
            const TTaxiFrame frame = TSuloTaxiComm::ReadAnswerFrame(b.at(0), t);
            if (frame.state != TTaxiFrameState::Whole) {
                // Never acknowledged: the taximeter must not take it as delivered.
                stopTransfer();
                fail(TSuloTaxiComm::FrameFault(frame.state));
            }
            // Decoded over the record before: what the answer does not set
            // stays. A record that does not decode, or that its record file
            // could not give back as it came (a field longer than the file
            // keeps), is refused with its frame, never stored changed.
            RFMRecord next;
            try {
                next = TSuloTaxiComm::DecodeFMPacket(frame.bytes, FDailyReportVersion, record);
            } catch (const Exception &e) {
                stopTransfer();
                fail(e.message());
            }
            if (!pastRange(next)) {
                const QString fault = FMRecordFileFault(next);
                if (!fault.isEmpty()) {
                    stopTransfer();
                    fail(QStringLiteral("Taksometr przysłał rekord pamięci fiskalnej, którego nie można zapisać "
                                        "w pliku rekordu: %1.")
                             .arg(fault));
                }
            }
            sendByte(ACK);
            record = next;
            // A report past the range stops the taximeter before its next answer.
            if (pastRange(record) && handle())
                break;
            pending = true;
        }
        if (!cancelled && highest < storedLast)
            fail(QStringLiteral("Taksometr zakończył przesyłanie pamięci fiskalnej przed ostatnim raportem dobowym "
                                "zapisanym wcześniej (nr %1).")
                     .arg(storedLast));

        if (!cancelled && fileNo > 1) {
            info.IsClosed = closed;
            const QString description = stage.path() + QStringLiteral("device.xml");
            info.SaveToFile(description);
            // The texts are stored with the records, as a later opening would
            // build them: from the description as it reads back.
            TDeviceInfo stored;
            setFMReportDevice(stored.LoadFromFile(description) ? &stored : &info);
            endFMReports(reportRows, stage.path(), textSink);
            stage.commit();
            if (FUpdateProgress)
                FUpdateProgress(1, 1);
        }
    } catch (...) {
        reportStatus("Koniec");
        try {
            showEarlier();
        } catch (...) {
            // The read-out's own error is the one to tell.
        }
        throw;
    }
    reportStatus("Koniec");
    if (cancelled || fileNo == 1) {
        showEarlier();
        return;
    }
    FIsClosed = closed;
    DeviceFolder = folder;
    loadRangeReport(folder + QStringLiteral("range.txt"));
    // Filtering later builds its reports in the window's own folder, never in the device folder.
    FDailyReportFormatter->ReportFileName = scratchFolder() + QStringLiteral("range.txt");
}
