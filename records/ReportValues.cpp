#include "records/ReportValues.h"

#include "foundation/Common.h"
#include "foundation/Delphi.h"

#include <algorithm>
#include <cstdint>

namespace ReportValues {

// A plain amount reads the same whatever the regional decimal mark: the
// general reading tries the regional mark first and then takes a '.' for it,
// so '.' is the mark here. Such texts are what devices send, thousands of
// times per report, so they skip the string the general reading builds.
bool tryPlainAmount(const QByteArray &aText, bool *aReadable, Currency *aValue)
{
    constexpr qsizetype MaxPlain = 48;
    const qsizetype n = aText.size();
    if (n > MaxPlain)
        return false;
    char16_t buf[MaxPlain];
    bool dot = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = aText[i];
        if (c == '.') {
            if (dot)
                return false;
            dot = true;
        } else if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || (c >= 0 && c <= ' '))) {
            return false;
        }
        buf[i] = char16_t(uchar(c));
    }
    *aReadable = Currency::tryParse(QStringView(buf, n), QLatin1Char('.'), aValue);
    return true;
}

Currency Curr(const QByteArray &aText)
{
    bool readable = false;
    Currency v;
    if (tryPlainAmount(aText, &readable, &v) && readable)
        return v;
    return MyStrToCurr(Latin1(aText));
}

Currency Curr0(const QByteArray &aText)
{
    bool readable = false;
    Currency v;
    if (tryPlainAmount(aText, &readable, &v))
        return readable ? v : Currency();
    return MyStrToCurrDef(Latin1(aText), Currency());
}

QByteArray Money(Currency aValue)
{
    return ToLatin1(MyCurrToStr(aValue));
}

QByteArray ExactText(Currency aValue)
{
    if (aValue.rounded(2) == aValue)
        return Money(aValue);
    return ToLatin1(aValue.toString(4, QLatin1Char('.')));
}

void AddAmount(QByteArray &aField, Currency aValue)
{
    aField = ExactText(Curr0(aField) + aValue);
}

void AddCount(QByteArray &aField, qint64 aValue)
{
    aField = IntToStrB(StrToInt64Def(aField, 0) + aValue);
}

void AddInt(qint32 &aField, qint64 aValue)
{
    aField = qint32(std::clamp<qint64>(qint64(aField) + aValue, INT32_MIN, INT32_MAX));
}

QByteArray DateText(TDateTime aDate)
{
    return ToLatin1(DateTime::toQDate(aDate).toString(QStringLiteral("dd-MM-yyyy")));
}

QByteArray DateTimeText(TDateTime aDate)
{
    return ToLatin1(DateTime::toQDateTime(aDate).toString(QStringLiteral("dd-MM-yyyy HH:mm")));
}

QByteArray TwoNumbers(qint32 aFirst, qint32 aSecond)
{
    return QByteArray::number(aFirst).rightJustified(10, ' ') + ' ' + QByteArray::number(aSecond).rightJustified(10, ' ');
}

qint32 IntDef(const QByteArray &aText, qint32 aDefault)
{
    return StrToIntDef(aText, aDefault);
}

} // namespace ReportValues
