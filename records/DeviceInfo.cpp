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
        throw EFileError(QStringLiteral("Nie można zapisać opisu urządzenia %1: %2").arg(aFileName, xml.errorString()));
}

bool TDeviceInfo::LoadFromFile(const QString &aFileName)
{
    TXML xml(QStringLiteral("Data"));
    if (!xml.LoadFromFile(aFileName))
        return false;
    // A missing key, or a value the store cannot read as the field's type, gives the default.
    const auto flag = [&xml](const QString &key) {
        bool v = false;
        return TXML::toBool(xml.Get(key), &v) ? v : false;
    };
    const auto number = [&xml](const QString &key, int def) {
        int v = def;
        return TXML::toInt(xml.Get(key), &v) ? v : def;
    };
    IsFiscal = flag(KeyIsFiscal);
    IsClosed = flag(KeyIsClosed);
    NIP = toCp1250(xml.Get(KeyNIP, QString()).toString());
    HasInvoices = flag(KeyHasInvoices);
    HasTotals = flag(KeyHasTotals);
    LineLen = number(KeyLineLen, DefaultLineLen);
    TaxiVersion = flag(KeyTaxiVersion);
    PharmacyVersion = flag(KeyPharmacyVersion);
    TicketVersion = flag(KeyTicketVersion);
    NewCalcTax = flag(KeyNewCalcTax);
    DailyReportVersion = number(KeyDailyReportVersion, 0);
    return true;
}
