/*
 * Formats numbers as zero-padded decimal text, and bytes as upper-case hex digits.
 */
#include "foundation/CommonUtils.h"

QByteArray FormatNr(qint64 Val, int Size)
{
    return QByteArray::number(Val).rightJustified(Size, '0');
}

QByteArray strToHex(const QByteArray &str)
{
    return str.toHex().toUpper();
}
