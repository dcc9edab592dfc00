#pragma once
// The fields of the register's programming packets: fixed-width runs of an
// 8-bit text. Every record builder writes its fields through these, so that a
// value that does not fit its field is refused (Exception with a Polish
// message naming the field) before anything goes to the register: a field
// that grows or shifts would program the register's neighbouring fields with
// the wrong bytes.
//
//   right / left     RN / LN: aligned with blanks, a longer text cut to N;
//   rightWhole / leftWhole
//                    RN / LN of the "uncut" fields: a longer text is refused;
//   rightLast / leftLast
//                    RN / LN of an "uncut" field that ends its packet: a longer
//                    text goes whole (the packet grows, no field moves);
//   zeros            ZN: decimal, zeros on the left; negative or wider refused;
//   hex              HN: upper-case hexadecimal, zeros on the left; wider refused;
//   hundredths       an amount as hundredths, R10; negative, a fraction of a
//                    hundredth or more than 10 digits refused;
//   price            as hundredths, but a negative price is the register's
//                    "no price": 10 blanks;
//   latinII          the 18 Polish letters from Windows-1250 to code page 852;
//   marked           appends the byte FFh when the text is shorter than N.

#include "foundation/Currency.h"

#include <QByteArray>
#include <QString>

namespace RuvikField {

QByteArray right(const QByteArray &text, int width);
QByteArray left(const QByteArray &text, int width);
QByteArray rightWhole(const QByteArray &text, int width, const QString &field);
QByteArray leftWhole(const QByteArray &text, int width, const QString &field);
QByteArray rightLast(const QByteArray &text, int width);
QByteArray leftLast(const QByteArray &text, int width);
QByteArray zeros(qint64 value, int width, const QString &field);
QByteArray hex(quint64 value, int width, const QString &field);
QByteArray hundredths(Currency amount, const QString &field);
QByteArray price(Currency amount, const QString &field);
QByteArray flag(bool value);
QByteArray latinII(const QByteArray &cp1250);
QByteArray marked(const QByteArray &text, int width);

// The refusal every check above raises.
[[noreturn]] void refuse(const QString &field, const QString &why);

} // namespace RuvikField
