#include "records/DeviceInfo.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/XML.h"
#include "records/WrongFileFormat.h"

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
// Widths of printed lines a device can have, with room to spare.
constexpr qint32 MaxLineLen = 1000;
constexpr qint32 MaxDailyReportVersion = 1000;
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
    // A number that reads but lies outside what the report generator can
    // lay out is no slip of a hand: the folder is damaged, and says so.
    const auto number = [&xml, &aFileName](const QString &key, int def, int min, int max) {
        int v = def;
        if (!TXML::toInt(xml.Get(key), &v))
            return def;
        if (v < min || v > max)
            throw EWrongFileFormat::inFile(aFileName, QStringLiteral("pole %1 ma wartość %2 spoza zakresu %3..%4")
                                                          .arg(key)
                                                          .arg(v)
                                                          .arg(min)
                                                          .arg(max));
        return v;
    };
    // The numbers first: a damaged file changes nothing.
    const qint32 lineLen = number(KeyLineLen, DefaultLineLen, 1, MaxLineLen);
    const qint32 dailyReportVersion = number(KeyDailyReportVersion, 0, 0, MaxDailyReportVersion);
    IsFiscal = flag(KeyIsFiscal);
    IsClosed = flag(KeyIsClosed);
    NIP = toCp1250(xml.Get(KeyNIP, QString()).toString());
    HasInvoices = flag(KeyHasInvoices);
    HasTotals = flag(KeyHasTotals);
    LineLen = lineLen;
    TaxiVersion = flag(KeyTaxiVersion);
    PharmacyVersion = flag(KeyPharmacyVersion);
    TicketVersion = flag(KeyTicketVersion);
    NewCalcTax = flag(KeyNewCalcTax);
    DailyReportVersion = dailyReportVersion;
    return true;
}
