#pragma once
// Small helpers of the cash-register driver's packet building.

#include <QByteArray>

// The decimal text of Val with '0' in front up to Size characters; a longer
// text is never cut: FormatNr(7, 3) is '007', FormatNr(12345, 3) '12345'.
QByteArray FormatNr(qint64 Val, int Size);
inline QByteArray IIF(bool Cond, const QByteArray &TrueVal, const QByteArray &FalseVal)
{
    return Cond ? TrueVal : FalseVal;
}
// Two upper-case hex digits per byte: 'AB' gives '4142'.
QByteArray strToHex(const QByteArray &str);
