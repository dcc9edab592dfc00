#pragma once
// Text helpers of the cash-register and taximeter drivers: a tokenizer with
// one state per thread, Polish letters to and from code page 852 (the code
// page cash registers keep names in) and a hex reader with sign extension.

#include <QByteArray>
#include <QString>

namespace KYXStrUtils {

// As SeqUtils::StrToken, over text, with one state per thread: given a text
// (pstr not null) it starts on it, then returns the part before the first
// `tok` and keeps the rest, or the whole rest when `tok` is not there.
QString StrToken(const QString *pstr, const QString &tok);

// Each of the 18 Polish letters becomes the character whose code is the
// letter's code page 852 byte (Ą -> U+00A4); everything else stays.
QString StrLatinII(const QString &str);
// Code page 852 bytes of the 18 Polish letters to their Windows-1250 bytes;
// every other byte stays.
QByteArray StrFromLatinII(const QByteArray &str);

// Hex digits (any case), most significant first, in 32 bits (wrapping); ''
// gives 0. With SignedShort a text of 1 to 7 digits is first extended to 8
// with 'F' when its first digit is above '7', else with '0' ('FF85' is -123).
// Raises EConvertError "<text> is not valid hex value".
qint32 HexToInt(const QString &Hex, bool SignedShort);

} // namespace KYXStrUtils
