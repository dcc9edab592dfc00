#pragma once
// The code pages Polish fiscal devices speak, as full byte <-> Unicode tables
// of our own (Qt 6 has no codec for them). Stored texts and device data are
// Windows-1250; printers may use Mazovia, CP852 or ISO 8859-2; cash-register
// names travel in CP852.

#include <QByteArray>
#include <QString>

enum class CodePage { Windows1250, Cp852, Iso88592, Mazovia };

QString fromCodePage(const QByteArray &bytes, CodePage cp);
// Characters the code page lacks become `replacement`.
QByteArray toCodePage(const QString &text, CodePage cp, char replacement = '?');
QByteArray convertCodePage(const QByteArray &bytes, CodePage from, CodePage to, char replacement = '?');

inline QString fromCp1250(const QByteArray &b) { return fromCodePage(b, CodePage::Windows1250); }
inline QByteArray toCp1250(const QString &s) { return toCodePage(s, CodePage::Windows1250); }
