/*
 * Wraps SeqUtils for text and code-page conversion, and reads hex digit by digit from the right.
 * The tokenizer keeps its remaining text in a per-thread variable, so a call with a null pstr
 * continues the text of the last call on the same thread.
 */
#include "foundation/KYXStrUtils.h"

#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/SeqUtils.h"

namespace KYXStrUtils {

namespace {
// Holds what is left after the last StrToken on this thread.
thread_local QString CurrString;
}

QString StrToken(const QString *pstr, const QString &tok)
{
    if (pstr)
        CurrString = *pstr;
    return TakeToken(CurrString, tok);
}

QString StrLatinII(const QString &str)
{
    QString r = str;
    for (QChar &c : r) {
        for (int col = 0; col < 18; ++col) {
            if (c.unicode() == SeqUtils::PolishLetters[col]) {
                c = QChar(char16_t(SeqUtils::PolCharCodes[SeqUtils::plchrLatin2][col]));
                break;
            }
        }
    }
    return r;
}

QByteArray StrFromLatinII(const QByteArray &str)
{
    return SeqUtils::StrConvertPLChars(str, SeqUtils::plchrLatin2, SeqUtils::plchrSystem);
}

qint32 HexToInt(const QString &Hex, bool SignedShort)
{
    QString text = Hex;
    // The first digit is compared before upper-casing, and any letter lies above '7', so both "a1"
    // and "A1" are padded with 'F'.
    if (SignedShort && !text.isEmpty() && text.size() < 8)
        text = text.rightJustified(8, text.at(0) > QLatin1Char('7') ? QLatin1Char('F') : QLatin1Char('0'));
    text = UpperCaseAscii(text);
    quint32 value = 0;
    quint32 weight = 1;
    // Digits are read from the right. After eight digits the weight wraps to 0, so any further
    // digits add nothing but must still be valid hex.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char16_t c = text.at(i).unicode();
        quint32 digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw EConvertError(text + QStringLiteral(" is not valid hex value"));
        value += digit * weight;
        weight *= 16;
    }
    return qint32(value);
}

} // namespace KYXStrUtils
