#include "records/DeviceInfo.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/XML.h"

#include <QVariant>

namespace {
// Keys of device.xml, in the order they are written.
const QString KeyIsFiscal = QStringLiteral("IsFiscal");
const QString KeyIsClosed = QStringLiteral("IsClosed");
const QString KeyNIP = QStringLiteral("NIP");
const QString KeyHasInvoices = QStringLiteral("HasInvoices");
const QString KeyHasTotals = QStringLiteral("HasTotals");
const QString KeyLineLen = QStringLiteral("LineLen");
const QString KeyTaxiVersion = QStringLiteral("TaxiVersion");
const QString KeyPharmacyVersion = QStringLiteral("PharmacyVersion");
const QString KeyTicketVersion = QStringLiteral("TicketVersion");
const QString KeyNewCalcTax = QStringLiteral("NewCalcTax");
const QString KeyDailyReportVersion = QStringLiteral("DailyReportVersion");
constexpr qint32 DefaultLineLen = 44;
} // namespace

void TDeviceInfo::SaveToFile(const QString &aFileName) const
{
    TXML xml(QStringLiteral("Data"));
    xml.Put(KeyIsFiscal, IsFiscal);
    xml.Put(KeyIsClosed, IsClosed);
    xml.Put(KeyNIP, fromCp1250(NIP));
    xml.Put(KeyHasInvoices, HasInvoices);
    xml.Put(KeyHasTotals, HasTotals);
    xml.Put(KeyLineLen, LineLen);
    xml.Put(KeyTaxiVersion, TaxiVersion);
    xml.Put(KeyPharmacyVersion, PharmacyVersion);
    xml.Put(KeyTicketVersion, TicketVersion);
    xml.Put(KeyNewCalcTax, NewCalcTax);
    xml.Put(KeyDailyReportVersion, DailyReportVersion);
    if (!xml.SaveToFile(aFileName))
        throw EFileError(QStringLiteral("Nie można zapisać opisu urządzenia %1").arg(aFileName));
}

bool TDeviceInfo::LoadFromFile(const QString &aFileName)
{
    TXML xml(QStringLiteral("Data"));
    if (!xml.LoadFromFile(aFileName))
        return false;
    IsFiscal = xml.Get(KeyIsFiscal, false).toBool();
    IsClosed = xml.Get(KeyIsClosed, false).toBool();
    NIP = toCp1250(xml.Get(KeyNIP, QString()).toString());
    HasInvoices = xml.Get(KeyHasInvoices, false).toBool();
    HasTotals = xml.Get(KeyHasTotals, false).toBool();
    LineLen = xml.Get(KeyLineLen, DefaultLineLen).toInt();
    TaxiVersion = xml.Get(KeyTaxiVersion, false).toBool();
    PharmacyVersion = xml.Get(KeyPharmacyVersion, false).toBool();
    TicketVersion = xml.Get(KeyTicketVersion, false).toBool();
    NewCalcTax = xml.Get(KeyNewCalcTax, false).toBool();
    DailyReportVersion = xml.Get(KeyDailyReportVersion, 0).toInt();
    return true;
}
