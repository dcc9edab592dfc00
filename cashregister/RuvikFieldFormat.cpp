/*
 * Turns each value of a programming packet into its fixed-width bytes, and throws through refuse()
 * when a value cannot be written as its field demands. right and left cut a long text silently,
 * the Whole variants refuse it, and the Last variants pad a short text but pass a long one
 * through. zeros, hex and hundredths pad numbers with zeros or blanks after checking sign and
 * digit count. Each function stands alone and keeps no state.
 */
#include "cashregister/RuvikFieldFormat.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"

namespace RuvikField {

void refuse(const QString &field, const QString &why)
{
    throw Exception(QStringLiteral("Nieprawidłowa wartość pola \"%1\": %2. Nic nie wysłano do kasy.").arg(field, why));
}

QByteArray right(const QByteArray &text, int width)
{
    // Cuts before padding: "abcdef" at width 4 gives "abcd", and "ab" gives two blanks then "ab".
    return text.left(width).rightJustified(width, ' ');
}

QByteArray left(const QByteArray &text, int width)
{
    return text.left(width).leftJustified(width, ' ');
}

QByteArray rightWhole(const QByteArray &text, int width, const QString &field)
{
    if (text.size() > width)
        refuse(field, QStringLiteral("tekst dłuższy niż %1 znaków").arg(width));
    return text.rightJustified(width, ' ');
}

QByteArray leftWhole(const QByteArray &text, int width, const QString &field)
{
    if (text.size() > width)
        refuse(field, QStringLiteral("tekst dłuższy niż %1 znaków").arg(width));
    return text.leftJustified(width, ' ');
}

QByteArray rightLast(const QByteArray &text, int width)
{
    return text.rightJustified(width, ' ');
}

QByteArray leftLast(const QByteArray &text, int width)
{
    return text.leftJustified(width, ' ');
}

QByteArray zeros(qint64 value, int width, const QString &field)
{
    if (value < 0)
        refuse(field, QStringLiteral("liczba ujemna (%1)").arg(value));
    const QByteArray digits = QByteArray::number(value);
    if (digits.size() > width)
        refuse(field, QStringLiteral("liczba %1 ma więcej niż %2 cyfr").arg(value).arg(width));
    // zeros(42, 5) gives "00042"; 123456 at width 5 is refused rather than cut.
    return digits.rightJustified(width, '0');
}

QByteArray hex(quint64 value, int width, const QString &field)
{
    const QByteArray digits = QByteArray::number(value, 16).toUpper();
    if (digits.size() > width)
        refuse(field, QStringLiteral("wartość %1 ma więcej niż %2 cyfr szesnastkowych").arg(value).arg(width));
    return digits.rightJustified(width, '0');
}

QByteArray hundredths(Currency amount, const QString &field)
{
    if (amount.raw() < 0)
        refuse(field, QStringLiteral("kwota ujemna (%1)").arg(amount.toString(4)));
    // Ten-thousandths to hundredths: a fraction of a grosz has no place in the field.
    if (amount.raw() % 100 != 0)
        refuse(field, QStringLiteral("kwota %1 ma ułamek grosza").arg(amount.toString(4)));
    // Currency keeps ten-thousandths, so 12,34 arrives as raw 123400, passes the grosz check and
    // is written as 1234, right-aligned in 10 characters.
    const QByteArray digits = QByteArray::number(amount.raw() / 100);
    if (digits.size() > 10)
        refuse(field, QStringLiteral("kwota %1 nie mieści się w 10 znakach").arg(amount.toString(2)));
    return digits.rightJustified(10, ' ');
}

QByteArray price(Currency amount, const QString &field)
{
    // Any negative amount, whole or fractional, gives the blanks; only non-negative amounts go
    // through the checks of hundredths().
    return amount.raw() < 0 ? QByteArray(10, ' ') : hundredths(amount, field);
}

QByteArray flag(bool value)
{
    return value ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

QByteArray latinII(const QByteArray &cp1250)
{
    // Only the Polish letters change; every other byte goes as it stands.
    static const QString polish = QStringLiteral("ĄĆĘŁŃÓŚŹŻąćęłńóśźż");
    QByteArray out = cp1250;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QString ch = fromCp1250(out.mid(i, 1));
        if (polish.contains(ch))
            out[i] = toCodePage(ch, CodePage::Cp852).at(0);
    }
    return out;
}

QByteArray marked(const QByteArray &text, int width)
{
    // "AB" at width 4 becomes three bytes, "AB" followed by FFh; a text of 4 or more bytes goes
    // unchanged.
    return text.size() < width ? text + char(0xFF) : text;
}

} // namespace RuvikField
