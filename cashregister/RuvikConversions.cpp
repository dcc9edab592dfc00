// The register's date and time texts in the system's formats.
#include "cashregister/RuvikDevice.h"

#include "foundation/CodePage.h"
#include "foundation/DateTime.h"
#include "foundation/Delphi.h"
#include "foundation/RegionalFormat.h"

#include <QDate>

namespace {

// The system's time separator: the first character of the long time format that is not a letter.
QString timeSeparator()
{
    for (const QChar c : RegionalFormat::current().longTimeFormat)
        if (!c.isLetter())
            return QString(c);
    return QStringLiteral(":");
}

} // namespace

namespace RuvikDevices {

QByteArray RuvikDateToSysDate(const QByteArray &RuvikDate)
{
    const bool longForm = RuvikDate.size() > 6;
    const QByteArray y = longForm ? Copy(RuvikDate, 1, 4) : Copy(RuvikDate, 1, 2);
    const QByteArray m = longForm ? Copy(RuvikDate, 5, 2) : Copy(RuvikDate, 3, 2);
    const QByteArray d = longForm ? Copy(RuvikDate, 7, 2) : Copy(RuvikDate, 5, 2);
    int year = 0, month = 0, day = 0;
    // A part that is not a number is as wrong as an impossible date (it used
    // to become 1 January 1950 without a word).
    if (!TryStrToInt(y, &year) || !TryStrToInt(m, &month) || !TryStrToInt(d, &day))
        throw EConvertError(QStringLiteral("Niepoprawna data"));
    year = int(quint16(year));
    if (year < 49)
        year += 2000;
    else if (year <= 99)
        year += 1900;
    const QDate date(year, month, day);
    if (!date.isValid())
        throw EConvertError(QStringLiteral("Niepoprawna data"));
    return toCp1250(date.toString(RegionalFormat::current().shortDateFormat));
}

QByteArray RuvikTimeToSysTime(const QByteArray &RuvikTime)
{
    return RuvikTime.left(2) + toCp1250(timeSeparator()) + Copy(RuvikTime, 3, 2);
}

} // namespace RuvikDevices
