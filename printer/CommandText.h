#pragma once
// CommandText: the text of one printer command assembled field by field, with
// the caller's texts checked on the way in. Every field kind refuses what
// would end it or the frame early and so let the rest reach the printer as
// another field or another command: a control byte (CR ends a text field,
// ESC the frame; ENQ, DLE or CAN the printer takes at any moment), the '/'
// that ends an amount, the ';' that separates the numbers in front of a
// command code, and a command code's lead character there. A refused text
// raises EUnsafeText naming the field, before anything is sent.
//
// Secret fields (card and patient data) are kept readable for the printer
// but replaced by '*' in the twin text `logged()`, which is what the
// transmission log gets; both texts have the same length.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class CommandText
{
public:
    // `toPrinter` converts a Windows-1250 text to the printer's code page
    // byte for byte (TFPrinter::StrPX280).
    explicit CommandText(std::function<QByteArray(const QByteArray &)> toPrinter);

    // Our own text: command codes, separators, numbers.
    CommandText &raw(const QByteArray &s);
    CommandText &raw(char c);
    CommandText &number(qint64 v);
    CommandText &flag(bool b);
    // A caller's number text in front of the command code (dates, counts):
    // no control bytes, no ';', '/' or command code characters.
    CommandText &param(const QByteArray &s, const char *field);
    // The driver's IgnoredParameter in front of a command: as param, but it
    // may hold several numbers parted by ';'.
    CommandText &prefix(const QByteArray &s, const char *field);
    // T(x): converted to the printer's code page, then CR.
    CommandText &text(const QByteArray &s, const char *field, bool secret = false);
    // x unconverted, then CR.
    CommandText &plainLine(const QByteArray &s, const char *field, bool secret = false);
    // A(x): x unchanged, then '/'.
    CommandText &amount(const QByteArray &s, const char *field, bool secret = false);
    // A whole command text the caller gives (a status question): no control bytes.
    CommandText &verbatim(const QByteArray &s, const char *field);
    // x converted, no terminator (the display's text).
    CommandText &converted(const QByteArray &s, const char *field);
    // Lines of text (a header, a description) ended by the byte 0xFF: CR and
    // LF may part the lines; other control bytes and 0xFF are refused.
    CommandText &block(const QByteArray &s, const char *field, bool secret = false);

    const QByteArray &bytes() const { return m_text; }
    const QByteArray &logged() const { return m_logged; }
    bool hasSecrets() const { return m_secret; }

    // The entry `i` of a list the command reads by index; a list shorter
    // than the count it goes with raises ERangeError, as a string list does.
    static QByteArray entry(const QList<QString> *list, int i);

private:
    void append(const QByteArray &value, const QByteArray &end, bool secret);

    std::function<QByteArray(const QByteArray &)> m_toPrinter;
    QByteArray m_text;
    QByteArray m_logged;
    bool m_secret = false;
};
