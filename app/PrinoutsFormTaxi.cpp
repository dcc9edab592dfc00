// TZELKBPrinoutsForm: the taximeter's unique number and the read-out of its
// fiscal memory.
//
// The taximeter hangs on the fiscal printer's link and speaks its own framed
// protocol (TSuloTaxiComm). After the request the taximeter sends one record
// frame after another, each once the program has acknowledged the one
// before, and EOT at the end; the program itself sends EOT to stop it early.
// Every record goes into a record file of a staging folder, which replaces
// the device folder's files only when the reading has come to its end; a
// frame that is corrupt, cut or late, a taximeter falling silent or Esc leave
// the earlier read-out whole. OpenData then reads the folder back
// (OpenDataFromFMFiles), which builds the reports in the taximeter's layout.
#include "app/PrinoutsForm.h"

#include "app/StagedFolder.h"
#include "cashregister/taxi/SuloTaxiComm.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "printer/FPrinter.h"
#include "records/DeviceInfo.h"
#include "records/FMRecordFile.h"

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
    const int t = Config().Timeout;
    DeviceFolder.clear(); // set when the read-out has succeeded
    printer.ResetCommunication();
    const QString folder = CreateDataDir(FFiscalNo, false, true);
    TStagedFolder stage(folder);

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
    const QByteArray nip = TSuloTaxiComm::DecodeNIPPacket(
        TSuloTaxiComm::Process(TSuloTaxiComm::BuildPacket(TSuloTaxiComm::CreateReadNipPacket())));
    TFiscalInfo fiscal;
    if (FDailyReportVersion >= 2)
        fiscal = TSuloTaxiComm::DecodeFiscalInfoPacket(
            TSuloTaxiComm::Process(TSuloTaxiComm::BuildPacket(TSuloTaxiComm::CreateReadFiscalInfoPacket())));
    const QByteArray request = TSuloTaxiComm::BuildPacket(TSuloTaxiComm::CreateReadFMPacket(RangeType, from, to));

    int fileNo = 1;
    int resets = 0;
    int highest = 0;
    bool received = false;
    bool closed = fiscal.StopFiscalDate != 0;
    RFMRecord record;
    const auto save = [&](const RFMRecord &r) {
        SaveFMRecToFile(stage.path() + ZeroPad(fileNo, 4) + QStringLiteral(".fmr"), r);
        ++fileNo;
    };
    // A reading that cannot go on says what went wrong and where it stopped.
    const auto fail = [&](const QString &what) {
        const QString where = highest > 0
            ? QStringLiteral("Odczyt przerwany po raporcie dobowym nr %1.").arg(highest)
            : QStringLiteral("Odczyt przerwany przed pierwszym raportem dobowym.");
        throw Exception(what + QLatin1Char(' ') + where
                        + QStringLiteral(" Dane zapisane wcześniej w katalogu urządzenia nie zostały zmienione."));
    };

    bool cancelled = false;
    try {
        printer.Write(request, 0, false);
        QByteArray b;
        if (!printer.ReadTimeOut(b, 1, t) || b.isEmpty())
            fail(QStringLiteral("Taksometr nie odpowiedział na żądanie odczytu pamięci fiskalnej."));
        if (b.at(0) == NAK)
            throw Exception(QStringLiteral("Urządzenie nie zaakceptowało przesłanych danych."));
        if (b.at(0) != ACK)
            fail(QStringLiteral("Taksometr odpowiedział na żądanie odczytu nieoczekiwanym bajtem %1h.")
                     .arg(IntToHex(quint8(b.at(0)), 2)));
        for (;;) {
            if (UserCancel()) {
                stopTransfer();
                cancelled = true;
                break;
            }
            b.clear();
            if (!printer.ReadTimeOut(b, 1, t) || b.isEmpty()) {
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
            sendByte(ACK);
            record = TSuloTaxiComm::DecodeFMPacket(frame.bytes, FDailyReportVersion, record);

            if (record.CloseFiscalDate != 0) {
                // The report closed fiscal mode; the later layout has the exact moment from the period answer.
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
                // Past the end of the range: by numbers the last report asked
                // for, by dates the last day.
                const bool past = RangeType == rtFromNumber
                    ? n > ToNo
                    : DateTime::dateOf(record.Date) > DateTime::dateOf(ToDate);
                if (past) {
                    sendByte(EOT);
                    break;
                }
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
        }
    } catch (...) {
        reportStatus("Koniec");
        throw;
    }
    reportStatus("Koniec");
    if (cancelled || fileNo == 1)
        return; // nothing new: the earlier read-out stays as it was

    TDeviceInfo info;
    info.IsFiscal = FIsFiscal;
    info.IsClosed = closed;
    info.NIP = nip;
    info.LineLen = TaxiLineLen;
    info.TaxiVersion = true;
    info.NewCalcTax = FNewCalcTax;
    info.DailyReportVersion = FDailyReportVersion;
    info.SaveToFile(stage.path() + QStringLiteral("device.xml"));
    stage.commit();
    FIsClosed = closed;
    DeviceFolder = folder;
}
