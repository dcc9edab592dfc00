/*
 * Builds one printer command as two parallel byte strings. Each field method first checks the
 * caller's text with check(), which refuses bytes below 0x20 plus the separators that field kind
 * may not hold; block() has its own rule. append() then adds the text, converted or not, to m_text
 * for the printer and to m_logged for the log, masking secret values. Every field method returns
 * *this, so a command is one chained expression.
 */
#include "printer/CommandText.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "printer/FieldChecks.h"
#include "printer/PrinterExceptions.h"

#include <cstring>

namespace {

constexpr char kBlockEnd = '\xFF';
// Separators of the numbers in front of a code, and what opens a command
// code: a parameter holding one would shift the fields or start a command.
constexpr char kParamRefused[] = ";/$#^*@&";

// Raised before appending, so a refused field leaves only the earlier fields in the command.
[[noreturn]] void refuse(const char *field, const QByteArray &value, char bad)
{
    throw EUnsafeText(QStringLiteral("Pole \"") + QString::fromLatin1(field)
                      + QStringLiteral("\" polecenia drukarki zawiera niedozwolony znak ")
                      + FieldChecks::shown(QByteArray(1, bad)) + QStringLiteral(": \"") + FieldChecks::shown(value)
                      + QStringLiteral("\". Polecenie nie zostało wysłane."));
}

bool isControl(char c)
{
    return quint8(c) < 0x20;
}

void check(const QByteArray &s, const char *field, const char *alsoRefused)
{
    for (char c : s)
        if (isControl(c) || (alsoRefused && c != 0 && std::strchr(alsoRefused, c)))
            refuse(field, s, c);
}

} // namespace

CommandText::CommandText(std::function<QByteArray(const QByteArray &)> toPrinter)
    : m_toPrinter(std::move(toPrinter))
{
}

void CommandText::append(const QByteArray &value, const QByteArray &end, bool secret)
{
    m_text += value + end;
    // The mask takes the length of value after any conversion, so m_logged stays as long as
    // m_text. Once a secret field is added, hasSecrets() stays true.
    m_logged += (secret ? QByteArray(value.size(), '*') : value) + end;
    m_secret = m_secret || secret;
}

CommandText &CommandText::raw(const QByteArray &s)
{
    append(s, {}, false);
    return *this;
}

CommandText &CommandText::raw(char c)
{
    return raw(QByteArray(1, c));
}

CommandText &CommandText::number(qint64 v)
{
    return raw(QByteArray::number(v));
}

CommandText &CommandText::flag(bool b)
{
    return raw(b ? '1' : '0');
}

CommandText &CommandText::param(const QByteArray &s, const char *field)
{
    check(s, field, kParamRefused);
    return raw(s);
}

CommandText &CommandText::prefix(const QByteArray &s, const char *field)
{
    // Skipping the first refused character, ';', lets a prefix such as "1;2" through while the
    // others stay refused.
    check(s, field, kParamRefused + 1);
    return raw(s);
}

CommandText &CommandText::text(const QByteArray &s, const char *field, bool secret)
{
    check(s, field, nullptr);
    append(m_toPrinter(s), QByteArray(1, '\r'), secret);
    return *this;
}

CommandText &CommandText::plainLine(const QByteArray &s, const char *field, bool secret)
{
    check(s, field, nullptr);
    append(s, QByteArray(1, '\r'), secret);
    return *this;
}

CommandText &CommandText::amount(const QByteArray &s, const char *field, bool secret)
{
    check(s, field, "/");
    append(s, QByteArray(1, '/'), secret);
    return *this;
}

CommandText &CommandText::verbatim(const QByteArray &s, const char *field)
{
    check(s, field, nullptr);
    return raw(s);
}

CommandText &CommandText::converted(const QByteArray &s, const char *field)
{
    check(s, field, nullptr);
    append(m_toPrinter(s), {}, false);
    return *this;
}

CommandText &CommandText::block(const QByteArray &s, const char *field, bool secret)
{
    for (char c : s)
        if ((isControl(c) && c != '\r' && c != '\n') || c == kBlockEnd)
            refuse(field, s, c);
    append(m_toPrinter(s), QByteArray(1, kBlockEnd), secret);
    return *this;
}

QByteArray CommandText::entry(const QList<QString> *list, int i)
{
    // A null list counts as out of range, like any index outside 0..size-1.
    if (!list || i < 0 || i >= list->size())
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return toCp1250(list->at(i));
}
