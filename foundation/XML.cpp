#include "foundation/XML.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/WholeFile.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

QString xmlSafe(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            out += s.at(++i);
        } else if (!c.isSurrogate() && isXmlChar(c.unicode())) {
            out += c;
        }
    }
    return out;
}

// The text the reader put for %1 in its message aTemplate (the reader's
// own wording: translated when the program has loaded a translation of it),
// or nothing when the message is another.
std::optional<QString> filledIn(const QString &aMessage, const char *aTemplate)
{
    const QString t = QCoreApplication::translate("QXmlStream", aTemplate);
    const qsizetype at = t.indexOf(QLatin1String("%1"));
    if (at < 0)
        return aMessage == t ? std::optional<QString>(QString()) : std::nullopt;
    const QString before = t.left(at);
    const QString after = t.mid(at + 2);
    if (aMessage.size() < before.size() + after.size() || !aMessage.startsWith(before) || !aMessage.endsWith(after))
        return std::nullopt;
    return aMessage.mid(before.size(), aMessage.size() - before.size() - after.size());
}

// The most characters a message shows of a text quoted from the file (an
// encoding name, an attribute's, an element's): a name a million characters
// long would make a box higher than the screen and take minutes to lay out.
constexpr qsizetype kQuotedMax = 40;

// aText with every character that shows as nothing written out ("\x07",
// "\u200B"), cut with "…" where it would grow past aMax characters.
QString writtenOut(const QString &aText, qsizetype aMax)
{
    QString out;
    for (const QChar c : aText) {
        const char16_t u = c.unicode();
        QString piece(c);
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            piece = QString::asprintf("\\x%02X", unsigned(u));
        else if (c.isSurrogate() || c.isNonCharacter() || c.category() == QChar::Other_Format
                 || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            piece = QString::asprintf("\\u%04X", unsigned(u));
        if (out.size() + piece.size() > aMax)
            return out + QChar(0x2026); // "…"
        out += piece;
    }
    return out;
}

// The reader's own words for the log, which may quote the file: what shows
// as nothing written out as a message writes it (an escape sequence of the
// file must not reach the terminal the program runs in), and cut where they
// quote a long text (an encoding name of megabytes would make a line of megabytes).
QString forLog(const QString &aWords)
{
    return writtenOut(aWords, 200);
}

// What the reader names in "Unexpected '%1'.": the kind of token it met,
// by the reader's own pattern ("[a-zA-Z]" for any letter), never the file's
// text itself; only a single character or a keyword is the text as it stands.
QString unexpected(const QString &token)
{
    if (token.trimmed().isEmpty()) // a control character shows as nothing
        return QStringLiteral("niedozwolony znak");
    if (token == QLatin1String("[a-zA-Z]"))
        return QStringLiteral("nieoczekiwana litera");
    if (token == QLatin1String("[0-9]"))
        return QStringLiteral("nieoczekiwana cyfra");
    if (token.size() == 1)
        return QStringLiteral("nieoczekiwany znak „%1”").arg(TXML::shownInMessage(token));
    static const QRegularExpression keyword(QStringLiteral("^(<\\?xml|\\[CDATA\\[|[A-Za-z]+)$"));
    if (keyword.match(token).hasMatch() && token != QLatin1String("end of file"))
        return QStringLiteral("nieoczekiwane słowo „%1”").arg(TXML::shownInMessage(token));
    return QStringLiteral("plik nie jest poprawnym dokumentem XML");
}

// What went wrong, in Polish, for the error the reader stopped at.
QString readerFault(const QXmlStreamReader &r)
{
    switch (r.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError:
        return QStringLiteral("plik kończy się przedwcześnie (dokument jest niepełny)");
    case QXmlStreamReader::UnexpectedElementError:
        return QStringLiteral("nieoczekiwany element");
    case QXmlStreamReader::NotWellFormedError:
        break;
    default:
        return QStringLiteral("plik nie jest poprawnym dokumentem XML");
    }
    const QString m = r.errorString();
    if (const auto name = filledIn(m, "Attribute '%1' redefined."))
        return QStringLiteral("atrybut „%1” występuje dwa razy").arg(TXML::shownInMessage(*name));
    if (const auto what = filledIn(m, "Unexpected '%1'."))
        return unexpected(*what);
    if (filledIn(m, "Invalid XML character."))
        return QStringLiteral("niedozwolony znak");
    if (filledIn(m, "Extra content at end of document."))
        return QStringLiteral("za elementem głównym jest dalsza treść");
    if (filledIn(m, "Opening and ending tag mismatch."))
        return QStringLiteral("znacznik zamykający nie pasuje do otwierającego");
    if (filledIn(m, "Start tag expected."))
        return QStringLiteral("brak znacznika początkowego (to nie jest dokument XML)");
    if (filledIn(m, "Encountered incorrectly encoded content."))
        return QStringLiteral("znaki niezgodne z kodowaniem pliku");
    if (const auto name = filledIn(m, "Encoding %1 is unsupported"))
        return QStringLiteral("nieznane kodowanie „%1”").arg(TXML::shownInMessage(*name));
    if (const auto name = filledIn(m, "%1 is an invalid encoding name."))
        return QStringLiteral("nieznane kodowanie „%1”").arg(TXML::shownInMessage(*name));
    if (const auto name = filledIn(m, "Entity '%1' not declared."))
        return QStringLiteral("nieznana encja „&%1;”").arg(TXML::shownInMessage(*name));
    if (filledIn(m, "Invalid XML name."))
        return QStringLiteral("niedozwolona nazwa");
    return QStringLiteral("plik nie jest poprawnym dokumentem XML");
}

// The encoding the declaration at aFrom names ("<?xml ... encoding='...'",
// read as one-byte characters): its name, the name's place and the end of
// the match, counted from aFrom.
struct Declared
{
    QString encoding;
    qsizetype at = 0, end = 0;
};

std::optional<Declared> declaredEncoding(const QString &aText)
{
    static const QRegularExpression declared(
        QStringLiteral("^\\s*<\\?xml\\s[^>]*?encoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
    const QRegularExpressionMatch m = declared.match(aText.left(256));
    if (!m.hasMatch())
        return std::nullopt;
    return Declared{m.captured(1), m.capturedStart(1), m.capturedEnd(0)};
}

std::optional<Declared> declaredEncoding(const QByteArray &aData, qsizetype aFrom = 0)
{
    return declaredEncoding(QString::fromLatin1(aData.mid(aFrom, 256)));
}

// A decoder for the file as the reader decodes it: by its byte-order mark
// (or UTF-16 without one), else by the encoding its declaration names, else
// UTF-8. Invalid when the encoding is one this decoder does not know.
QStringDecoder decoderFor(const QByteArray &aData)
{
    if (const auto bom = QStringConverter::encodingForData(aData, u'<'))
        return QStringDecoder(*bom);
    if (const auto declared = declaredEncoding(aData))
        return QStringDecoder(declared->encoding.toLatin1().constData());
    return QStringDecoder(QStringConverter::Utf8);
}

// Line and column (both from 1) of the character at aOffset of aText, lines
// ending as the reader ends them (LF, CR LF or a lone CR).
std::pair<qint64, qint64> lineColumnAt(const QString &aText, qsizetype aOffset)
{
    qint64 line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < aOffset && i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && (i + 1 >= aText.size() || aText.at(i + 1) != QLatin1Char('\n')))) {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, qint64(aOffset - lineStart) + 1};
}

// The names in the start tag that ends at aEnd (just past its '>'): the
// element's first, then its attributes', each with its place in aText.
// Empty when the text there does not read as a tag.
QList<QPair<qsizetype, QString>> tagNames(const QString &aText, qsizetype aEnd)
{
    if (aEnd <= 0 || aEnd > aText.size() || aText.at(aEnd - 1) != QLatin1Char('>'))
        return {};
    // No '<' stands inside a tag (an attribute value may not hold one).
    const qsizetype open = aText.lastIndexOf(QLatin1Char('<'), aEnd - 1);
    if (open < 0)
        return {};
    const auto blank = [&](qsizetype i) { return i < aEnd && aText.at(i).isSpace(); };
    qsizetype i = open + 1;
    while (i < aEnd && !aText.at(i).isSpace() && aText.at(i) != QLatin1Char('/') && aText.at(i) != QLatin1Char('>'))
        ++i;
    QList<QPair<qsizetype, QString>> names{{open + 1, aText.mid(open + 1, i - open - 1)}};
    for (;;) {
        while (blank(i))
            ++i;
        if (i >= aEnd || aText.at(i) == QLatin1Char('/') || aText.at(i) == QLatin1Char('>'))
            return names;
        const qsizetype start = i;
        while (i < aEnd && !aText.at(i).isSpace() && aText.at(i) != QLatin1Char('='))
            ++i;
        names.append({start, aText.mid(start, i - start)});
        while (blank(i))
            ++i;
        if (i >= aEnd || aText.at(i) != QLatin1Char('='))
            return {};
        ++i;
        while (blank(i))
            ++i;
        if (i >= aEnd || (aText.at(i) != QLatin1Char('"') && aText.at(i) != QLatin1Char('\'')))
            return {};
        const qsizetype close = aText.indexOf(aText.at(i), i + 1);
        if (close < 0 || close >= aEnd)
            return {};
        i = close + 1;
    }
}

// Where a repeated attribute stands: the reader reports the end of its tag
// (aEnd, just past the '>'), the second occurrence of the name inside it is
// the fault. -1 when the tag does not read so.
qsizetype repeatedAttributeAt(const QString &aText, qsizetype aEnd, const QString &aName)
{
    const auto names = tagNames(aText, aEnd);
    bool seen = false;
    for (qsizetype i = 1; i < names.size(); ++i) {
        if (names[i].second != aName)
            continue;
        if (seen)
            return names[i].first;
        seen = true;
    }
    return -1;
}

// The characters an XML name may begin with, and those it may go on with.
bool isNameStartChar(char32_t c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The place in aName of its first character an XML name may not hold
// there, -1 when every one may. The reader lets some through in the names
// of attributes (a control character, "×"); such a file is no XML document.
qsizetype badNameCharAt(const QString &aName)
{
    for (qsizetype i = 0; i < aName.size(); ++i) {
        char32_t c = aName.at(i).unicode();
        const qsizetype at = i;
        if (aName.at(i).isHighSurrogate() && i + 1 < aName.size() && aName.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(aName.at(i), aName.at(i + 1));
            ++i;
        }
        if (!(at == 0 ? isNameStartChar(c) : isNameChar(c)))
            return at;
    }
    return -1;
}

// The first name of the start tag the reader stands on that XML does not
// allow (the element's, then its attributes'), empty when all are names.
QString badNameOf(const QXmlStreamReader &r)
{
    if (badNameCharAt(r.qualifiedName().toString()) >= 0)
        return r.qualifiedName().toString();
    for (const QXmlStreamAttribute &a : r.attributes())
        if (badNameCharAt(a.qualifiedName().toString()) >= 0)
            return a.qualifiedName().toString();
    return {};
}

// The place of the first byte that does not decode (its line, and the
// column where its character would stand), or nothing when every byte does.
std::optional<std::pair<qint64, qint64>> firstBadByte(const QByteArray &aData)
{
    const auto failsUpTo = [&aData](qsizetype n) {
        QStringDecoder d = decoderFor(aData);
        const QString decoded = d.decode(QByteArrayView(aData.constData(), n));
        return !d.isValid() || d.hasError();
    };
    if (!decoderFor(aData).isValid() || !failsUpTo(aData.size()))
        return std::nullopt;
    // A prefix fails once it holds the bad byte: the shortest one that does ends with it.
    qsizetype good = 0, bad = aData.size();
    while (bad - good > 1) {
        const qsizetype mid = good + (bad - good) / 2;
        (failsUpTo(mid) ? bad : good) = mid;
    }
    QStringDecoder d = decoderFor(aData);
    const QString before = d.decode(QByteArrayView(aData.constData(), bad - 1));
    return lineColumnAt(before, before.size());
}

// Zero bytes before the document ("\0<?xml ..."): the reader takes a zero
// byte and a '<' for the start of a file of 16-bit characters (three zero
// bytes for one of 32-bit ones) and finds it cut short, or finds no start
// tag. They are the fault where the rest of the file is no such file and
// reads, as one-byte characters, as far as its root element.
bool zeroBytesBefore(const QByteArray &aData)
{
    qsizetype zeros = 0;
    while (zeros < aData.size() && aData.at(zeros) == '\0')
        ++zeros;
    if (zeros == 0)
        return false;
    const QByteArray rest = aData.mid(zeros);
    if (QStringConverter::encodingForData(rest, u'<')) // a file of 16- or 32-bit characters, a byte on
        return false;
    QXmlStreamReader r(rest);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement)
            return true;
    return false;
}

// A declaration that names an encoding the file is not written in
// (encoding="UTF-16" over UTF-8): the declaration stands in plain one-byte
// characters, as the reader read it before it turned to the encoding named,
// and that encoding does not read it back, so the reader takes the rest of
// the file for other characters. The fault is the name: its line and column.
// The same for a file of 16- or 32-bit characters (by its byte-order mark,
// or by a '<' and zero bytes at its start) whose declaration names a
// one-byte encoding (encoding="UTF-8" over UTF-16): the reader turns to the
// encoding named after the declaration and finds the rest no such text.
std::optional<std::pair<qint64, qint64>> misdeclaredOverWideCharacters(const QByteArray &aData, QString *aName)
{
    const auto wide = QStringConverter::encodingForData(aData, u'<');
    if (!wide || *wide == QStringConverter::Utf8)
        return std::nullopt;
    const QByteArray start = aData.left(1024);
    QStringDecoder inFile(*wide);
    const QString text = inFile.decode(start);
    const auto declared = declaredEncoding(text);
    if (!declared)
        return std::nullopt;
    QStringDecoder named(declared->encoding.toLatin1().constData());
    if (!named.isValid() || QString(named.decode(start)).startsWith(text.left(declared->end)))
        return std::nullopt; // an encoding unknown (the reader says so), or one that reads the file so
    *aName = declared->encoding;
    return lineColumnAt(text, declared->at);
}

std::optional<std::pair<qint64, qint64>> misdeclaredEncoding(const QByteArray &aData, QString *aName)
{
    if (const auto wide = misdeclaredOverWideCharacters(aData, aName))
        return wide;
    const qsizetype from = aData.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const auto declared = declaredEncoding(aData, from);
    if (!declared)
        return std::nullopt;
    const QByteArray declaration = aData.mid(from, declared->end);
    if (std::any_of(declaration.begin(), declaration.end(), [](char b) { return uchar(b) >= 0x80; }))
        return std::nullopt;
    QStringDecoder decoder(declared->encoding.toLatin1().constData());
    if (!decoder.isValid() || decoder.decode(declaration) == QString::fromLatin1(declaration))
        return std::nullopt; // an encoding unknown (the reader says so), or one the file may be in
    *aName = declared->encoding;
    return lineColumnAt(QString::fromLatin1(declaration), declared->at);
}

// Where the encoding name aName the reader did not know stands in the
// declaration (read, as the reader reads it, in one-byte characters): the
// reader reports the end of the declaration, however long the name.
std::optional<std::pair<qint64, qint64>> unknownEncodingAt(const QByteArray &aData, const QString &aName)
{
    static const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml\\s[^>]*?encoding\\s*=\\s*[\"']"));
    const qsizetype from = aData.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QString text = QString::fromLatin1(aData.mid(from, 256 + aName.size()));
    const QRegularExpressionMatch m = declared.match(text);
    if (!m.hasMatch() || aName.isEmpty() || QStringView(text).mid(m.capturedEnd()).left(aName.size()) != aName)
        return std::nullopt;
    return lineColumnAt(text, m.capturedEnd());
}

// The file's text as the reader reads it, when the reader's place, found
// again in it, vouches for that (the reader's column is that of the last
// character it read: at a start tag, the tag's '>').
std::optional<QString> asTheReaderReadIt(const QXmlStreamReader &r, const QByteArray &aData)
{
    QStringDecoder d = decoderFor(aData);
    if (!d.isValid())
        return std::nullopt;
    QString text = d.decode(aData);
    if (r.characterOffset() <= 0
        || lineColumnAt(text, r.characterOffset() - 1) != std::make_pair(r.lineNumber(), r.columnNumber()))
        return std::nullopt;
    return text;
}

// Where the fault stands when the reader reports another place: the end of
// the tag for a repeated attribute, the start of the file for a byte the
// encoding does not allow, the name of an encoding it does not know, the end
// of an extra tag after the root element (aAfterRoot: where what the reader
// took after the root ends, -1 when it did not get past the root).
std::optional<std::pair<qint64, qint64>> faultPlace(const QXmlStreamReader &r, const QByteArray &aData,
                                                    qint64 aAfterRoot)
{
    if (r.error() != QXmlStreamReader::NotWellFormedError)
        return std::nullopt;
    const QString m = r.errorString();
    if (filledIn(m, "Extra content at end of document.") && aAfterRoot >= 0) {
        // The reader stops at the end of an extra tag (within text, at its
        // first character): the fault is where the extra content begins,
        // past the blanks, comments and processing instructions a document
        // may end with (all read by then).
        const auto text = asTheReaderReadIt(r, aData);
        if (!text)
            return std::nullopt;
        const auto blank = [](QChar c) {
            return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
        };
        qsizetype at = aAfterRoot;
        while (at < text->size() && at < r.characterOffset() && blank(text->at(at)))
            ++at;
        return lineColumnAt(*text, at);
    }
    if (filledIn(m, "Encountered incorrectly encoded content."))
        return firstBadByte(aData);
    if (const auto name = filledIn(m, "Encoding %1 is unsupported"))
        return unknownEncodingAt(aData, *name);
    if (const auto name = filledIn(m, "%1 is an invalid encoding name."))
        return unknownEncodingAt(aData, *name);
    if (const auto name = filledIn(m, "Attribute '%1' redefined.")) {
        const auto text = asTheReaderReadIt(r, aData);
        if (!text)
            return std::nullopt;
        const qsizetype at = repeatedAttributeAt(*text, r.characterOffset(), *name);
        if (at >= 0)
            return lineColumnAt(*text, at);
    }
    return std::nullopt;
}

// Where the character stands that makes aName, a name of the start tag the
// reader stands on, no XML name.
std::optional<std::pair<qint64, qint64>> badNamePlace(const QXmlStreamReader &r, const QByteArray &aData,
                                                      const QString &aName)
{
    const auto text = asTheReaderReadIt(r, aData);
    if (!text)
        return std::nullopt;
    for (const auto &[at, name] : tagNames(*text, r.characterOffset()))
        if (name == aName)
            return lineColumnAt(*text, at + qMax<qsizetype>(0, badNameCharAt(name)));
    return std::nullopt;
}

// A name of an element the reader refused ("Invalid XML name."): it stops
// on the character that ends the name, so the name is what stands before
// that character back to the tag's '<' (or "</"). The name and where its
// first character no name may hold stands in the file's text; nothing
// when the text there does not read so.
std::optional<std::pair<QString, std::pair<qint64, qint64>>> invalidElementName(const QXmlStreamReader &r,
                                                                               const QByteArray &aData)
{
    const auto text = asTheReaderReadIt(r, aData);
    if (!text)
        return std::nullopt;
    const qsizetype end = r.characterOffset() - 1;
    const auto boundary = [](QChar c) {
        return c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('/') || c == QLatin1Char('>')
            || c == QLatin1Char('=') || c == QLatin1Char('"') || c == QLatin1Char('\'');
    };
    qsizetype start = end;
    while (start > 0 && !boundary(text->at(start - 1)))
        --start;
    if (start <= 0 || start == end
        || (text->at(start - 1) != QLatin1Char('<') && text->at(start - 1) != QLatin1Char('/')))
        return std::nullopt;
    const QString name = text->mid(start, end - start);
    const qsizetype bad = badNameCharAt(name);
    if (bad < 0)
        return std::nullopt;
    return std::make_pair(name, lineColumnAt(*text, start + bad));
}

// The line each attribute of the start tag the reader stands on begins on
// (its name's), in the tag's order; empty when the tag cannot be found again
// in the file's text. One pass over the text, however many attributes.
QList<QPair<QString, qint64>> attributeLines(const QXmlStreamReader &r, const QByteArray &aData)
{
    const auto text = asTheReaderReadIt(r, aData);
    if (!text)
        return {};
    const auto names = tagNames(*text, r.characterOffset());
    QList<QPair<QString, qint64>> out;
    qint64 line = 1;
    qsizetype i = 0;
    for (qsizetype n = 1; n < names.size(); ++n) {
        // Lines end as the reader ends them (LF, CR LF or a lone CR); no
        // name starts with an LF, so no CR LF is split here.
        for (const qsizetype at = names[n].first; i < at; ++i) {
            const QChar c = text->at(i);
            const bool crAlone =
                c == QLatin1Char('\r') && (i + 1 >= text->size() || text->at(i + 1) != QLatin1Char('\n'));
            if (c == QLatin1Char('\n') || crAlone)
                ++line;
        }
        out.append({names[n].second, line});
    }
    return out;
}

// The user's sentence for a document the reader did not take: what went
// wrong and where.
QString readerErrorText(const QXmlStreamReader &r, const QByteArray &aData, qint64 aAfterRoot)
{
    // Nothing in the file but blanks (or zero bytes): there is no document.
    QByteArray rest = aData.startsWith("\xEF\xBB\xBF") ? aData.mid(3) : aData;
    rest.replace('\0', ' ');
    if (rest.trimmed().isEmpty())
        return QStringLiteral("Plik jest pusty.");
    if (!r.hasError())
        return QStringLiteral("Plik nie zawiera żadnego elementu.");
    if (zeroBytesBefore(aData))
        return QStringLiteral("Błąd w wierszu 1, w kolumnie 1: niedozwolony znak (bajt zerowy) przed początkiem dokumentu.");
    QString declared;
    if (const auto place = misdeclaredEncoding(aData, &declared))
        return QStringLiteral("Błąd w wierszu %1, w kolumnie %2: plik nie jest zapisany w kodowaniu „%3”, które podaje "
                              "jego deklaracja.")
            .arg(place->first)
            .arg(place->second)
            .arg(TXML::shownInMessage(declared));
    if (r.error() == QXmlStreamReader::NotWellFormedError && filledIn(r.errorString(), "Invalid XML name.")) {
        if (const auto bad = invalidElementName(r, aData))
            return QStringLiteral("Błąd w wierszu %1, w kolumnie %2: niedozwolony znak w nazwie „%3”.")
                .arg(bad->second.first)
                .arg(bad->second.second)
                .arg(TXML::shownInMessage(bad->first));
    }
    const QString fault = readerFault(r);
    const auto [line, column] =
        faultPlace(r, aData, aAfterRoot).value_or(std::make_pair(r.lineNumber(), r.columnNumber()));
    if (column <= 0)
        return QStringLiteral("Błąd na początku wiersza %1: %2.").arg(line).arg(fault);
    return QStringLiteral("Błąd w wierszu %1, w kolumnie %2: %3.").arg(line).arg(column).arg(fault);
}

// Whether the system refuses to open the file for reading for want of the
// right to (QFile says only that it did not open).
bool refusedForRights(const QString &aFileName)
{
    const int fd = ::open(QFile::encodeName(aFileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

} // namespace

QString TXML::shownInMessage(const QString &aText)
{
    return writtenOut(aText, kQuotedMax);
}

QString TXML::shownInMessage(const QString &aText, qsizetype aMax)
{
    return writtenOut(aText, aMax);
}

TXML::TXML(const QString &aName) : m_root(aName) {}

QString TXML::toText(const QVariant &aValue)
{
    switch (aValue.typeId()) {
    case QMetaType::Bool:
        return aValue.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(aValue.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return fromCp1250(aValue.toByteArray());
    default:
        return aValue.toString();
    }
}

void TXML::Put(const QString &aName, const QVariant &aValue)
{
    const QString text = xmlSafe(toText(aValue));
    for (auto &a : m_attrs) {
        if (a.first == aName) {
            a.second = text;
            return;
        }
    }
    m_attrs.append({aName, text});
}

QVariant TXML::Get(const QString &aName, const QVariant &aDefault) const
{
    for (const auto &a : m_attrs)
        if (a.first == aName)
            return a.second;
    return aDefault;
}

qint64 TXML::lineOf(const QString &aName) const
{
    for (const auto &l : m_lines)
        if (l.first == aName)
            return l.second;
    return 0;
}

bool TXML::Has(const QString &aName) const
{
    for (const auto &a : m_attrs)
        if (a.first == aName)
            return true;
    return false;
}

bool TXML::LoadFromFile(const QString &aFileName)
{
    m_error.clear();
    m_loadErrorText.clear();
    m_errorLine = m_errorColumn = 0;
    const auto fail = [this](const QString &technical, const QString &forUser) {
        m_error = technical;
        m_loadErrorText = forUser;
        return false;
    };
    QFile f(aFileName);
    if (!f.exists())
        return fail(QStringLiteral("no such file"), QStringLiteral("Plik nie istnieje."));
    if (!QFileInfo(aFileName).isFile()) {
        // A folder, a pipe or a device is no settings file (and a pipe would block).
        return fail(QStringLiteral("not a regular file"),
                    QStringLiteral("To nie jest zwykły plik, lecz folder lub urządzenie."));
    }
    if (!f.open(QIODevice::ReadOnly)) {
        return fail(f.errorString(), refusedForRights(aFileName)
                                         ? QStringLiteral("Nie można otworzyć pliku: brak uprawnień do jego odczytu.")
                                         : QStringLiteral("Nie można otworzyć pliku."));
    }
    const QString tooLarge =
        QStringLiteral("Plik jest za duży (ponad %1 MB); plik tego rodzaju ma zwykle najwyżej kilka kilobajtów.")
            .arg(kMaxFileSize / (1024 * 1024));
    if (f.size() > kMaxFileSize)
        return fail(QStringLiteral("file too large"), tooLarge);
    // Read what the file holds (a read of the largest size would first
    // allocate and clear that much).
    const QByteArray data = f.read(f.size() + 1);
    if (data.size() > kMaxFileSize)
        return fail(QStringLiteral("file too large"), tooLarge);

    QXmlStreamReader r(data);
    QString root;
    QList<QPair<QString, QString>> attrs;
    QList<QPair<QString, qint64>> lines;
    bool haveRoot = false;
    // Where what the reader took after the root element ends (its end tag,
    // a comment or a processing instruction after it): extra content begins
    // past it. -1 while the root is open.
    qint64 afterRoot = -1;
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement() && --depth == 0)
            afterRoot = r.characterOffset();
        else if (depth == 0 && haveRoot && (r.isComment() || r.isProcessingInstruction()))
            afterRoot = r.characterOffset();
        if (!r.isStartElement())
            continue;
        ++depth;
        // A name the reader let through that is none (Port\x01Name) makes
        // the file as broken as any other fault: nothing of it is taken.
        if (const QString bad = badNameOf(r); !bad.isEmpty()) {
            const auto [line, column] =
                badNamePlace(r, data, bad).value_or(std::make_pair(r.lineNumber(), r.columnNumber()));
            m_errorLine = line;
            m_errorColumn = column;
            return fail(QStringLiteral("invalid character in the name '%1'").arg(forLog(bad)),
                        QStringLiteral("Błąd w wierszu %1, w kolumnie %2: niedozwolony znak w nazwie „%3”.")
                            .arg(line)
                            .arg(column)
                            .arg(shownInMessage(bad)));
        }
        if (!haveRoot) {
            haveRoot = true;
            root = r.name().toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                attrs.append({a.qualifiedName().toString(), a.value().toString()});
            lines = attributeLines(r, data);
        }
    }
    if (r.hasError() || !haveRoot) {
        m_errorLine = r.lineNumber();
        m_errorColumn = r.columnNumber();
        return fail(r.hasError() ? forLog(r.errorString()) : QStringLiteral("no root element"),
                    readerErrorText(r, data, afterRoot));
    }
    m_root = root;
    m_attrs = attrs;
    m_lines = lines;
    return true;
}

bool TXML::SaveToFile(const QString &aFileName) const
{
    m_error.clear();
    const QString dir = QFileInfo(aFileName).absolutePath();
    if (!QDir().mkpath(dir)) {
        m_error = QStringLiteral("cannot create folder ") + dir;
        return false;
    }
    QByteArray document;
    QXmlStreamWriter w(&document);
    w.setAutoFormatting(true);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(m_root);
    for (const auto &a : m_attrs)
        w.writeAttribute(a.first, a.second);
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError()) {
        m_error = QStringLiteral("cannot write the document");
        return false;
    }
    // Whole or not at all; in a read-out's staging folder a plain write, made
    // durable with the folder's other files when it is put in place.
    QString error;
    if (!WholeFile::write(aFileName, document, &error)) {
        m_error = error;
        return false;
    }
    return true;
}

bool TXML::toInt(const QVariant &aValue, int *out)
{
    switch (aValue.typeId()) {
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const int v = aValue.toInt(&ok);
        if (ok)
            *out = v;
        return ok;
    }
    default:
        break;
    }
    // A blank after the number (PortSpeed="19200 ", typed by hand) is as
    // harmless as one before it.
    int v = 0;
    if (!TryStrToInt(Trim(aValue.toString()), &v))
        return false;
    *out = v;
    return true;
}

bool TXML::toDouble(const QVariant &aValue, double *out)
{
    if (aValue.typeId() == QMetaType::Double || aValue.typeId() == QMetaType::Int) {
        *out = aValue.toDouble();
        return true;
    }
    QString s = Trim(aValue.toString());
    // Files written elsewhere carry the decimal separator of their writer's
    // locale; no thousands separator ever appears in them.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool TXML::toBool(const QVariant &aValue, bool *out)
{
    if (aValue.typeId() == QMetaType::Bool) {
        *out = aValue.toBool();
        return true;
    }
    const QString s = Trim(aValue.toString());
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        *out = true;
        return true;
    }
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        *out = false;
        return true;
    }
    double d = 0;
    if (!toDouble(s, &d))
        return false;
    *out = d != 0;
    return true;
}
