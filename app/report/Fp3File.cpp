/*
 * Turns a prepared report into a versioned XML document and reads one back, refusing anything out
 * of bounds. writeFp3 walks the title lines, then each page and its items, and writes one element
 * per item. Reader pulls tokens from a QXmlStreamReader: each parse method starts on an element's
 * start tag and returns once its end tag is consumed, so the caller's nextChild loop goes on at
 * the next sibling. Every failure throws EWrongFileFormat through broken; loadFp3 reads the file
 * with a size cap first and puts the file name in front of the message.
 */
#include "app/report/Fp3File.h"

#include "app/report/ReportFileIO.h"
#include "records/WrongFileFormat.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace report {

namespace {

// Written as the root's format attribute and compared on reading; a root with any other value is
// refused as not a preview of this program.
const QString FormatName = QStringLiteral("przegladarka-fp3");

// Bounds of what a saved preview may hold.
constexpr qreal MaxPageSide = 14400;     // points: 200 inches
constexpr qreal MaxCoordinate = 100000;  // points
constexpr qreal MaxFontSize = 1000;      // points
constexpr qreal MaxLineWidth = 100;      // points
constexpr int MaxPages = 100000;
constexpr int MaxItemsPerPage = 100000;
// Both picture limits are checked against the size in the PNG header before any pixels are
// decoded; 20000 by 20000 passes the side limit but its 400 million dots exceed MaxPictureDots.
constexpr int MaxPictureSide = 20000;    // dots
constexpr qint64 MaxPictureDots = 50ll * 1000 * 1000;
constexpr int MaxFamilyLength = 100;

QString num(qreal v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Gives the words the reader's aligns table accepts; Left and any value not listed become "left".
const char *alignName(TextAlign a)
{
    switch (a) {
    case TextAlign::Right: return "right";
    case TextAlign::Center: return "center";
    case TextAlign::Left: break;
    }
    return "left";
}

const char *ruleName(RuleStyle s)
{
    switch (s) {
    case RuleStyle::Dotted: return "dotted";
    case RuleStyle::Dashed: return "dashed";
    case RuleStyle::Solid: break;
    }
    return "solid";
}

// Characters XML 1.0 cannot carry become blanks.
QString xmlSafe(const QString &s)
{
    QString r = s;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char16_t c = r.at(i).unicode();
        // Tab, LF and CR are the only characters below 0x20 that XML 1.0 allows.
        const bool control = c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
        bool badSurrogate = false;
        // A surrogate is kept only as half of a pair; a lone half cannot be written as UTF-8.
        if (QChar::isHighSurrogate(c))
            badSurrogate = !(i + 1 < r.size() && r.at(i + 1).isLowSurrogate());
        else if (QChar::isLowSurrogate(c))
            badSurrogate = !(i > 0 && r.at(i - 1).isHighSurrogate());
        // Replacing in place keeps the length, so "a\x01b" becomes "a b".
        if (control || badSurrogate || c == 0xFFFE || c == 0xFFFF)
            r[i] = QLatin1Char(' ');
    }
    return r;
}

// Rules are written without h; the reader's rect(false) gives them height 0.
void writeRect(QXmlStreamWriter &w, const QRectF &r, bool withHeight = true)
{
    w.writeAttribute(QStringLiteral("x"), num(r.x()));
    w.writeAttribute(QStringLiteral("y"), num(r.y()));
    w.writeAttribute(QStringLiteral("w"), num(r.width()));
    if (withHeight)
        w.writeAttribute(QStringLiteral("h"), num(r.height()));
}

// Encodes in memory so writeFp3 can put the picture into the document as base64 text.
QByteArray pngOf(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "png");
    writer.write(img);
    return bytes;
}

// Texts of a page are single rows: control characters (a line break among
// them) become blanks, so what is read is written back the same.
QString oneRow(QString s)
{
    for (QChar &c : s)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return s;
}

// Every reading failure ends here; loadFp3 catches the exception and adds the file name.
[[noreturn]] void broken(const QString &what)
{
    throw EWrongFileFormat(QStringLiteral("Plik zapisanego podglądu jest uszkodzony: %1.").arg(what));
}

// Holds one QXmlStreamReader over the whole byte array; use one Reader for one read() only.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_xml(bytes) {}

    PreparedReport read()
    {
        // Input with no start element at all, empty or not XML, counts as a foreign file, not a
        // damaged one.
        if (!nextElement())
            notOurs();
        if (m_xml.name() != QLatin1String("preparedReport")
            || m_xml.attributes().value(QLatin1String("format")) != FormatName)
            notOurs();
        bool ok = false;
        // The version must parse as a positive integer: "0" or "abc" count as damage, while "2"
        // against Fp3Version 1 gets a message naming both numbers.
        const int version = m_xml.attributes().value(QLatin1String("version")).toInt(&ok);
        if (!ok || version < 1)
            broken(QStringLiteral("brak numeru wersji"));
        if (version > Fp3Version)
            throw EWrongFileFormat(QStringLiteral("Podgląd zapisano w nowszej wersji formatu (%1); ten program "
                                                  "odczytuje wersję %2.")
                                       .arg(version)
                                       .arg(Fp3Version));

        PreparedReport report;
        bool titleSeen = false;
        while (nextChild()) {
            // One title is accepted, and only before the first page; a second one, or one after a
            // page, goes to unexpected().
            if (m_xml.name() == QLatin1String("title") && !titleSeen && report.pages.empty()) {
                report.title = title();
                titleSeen = true;
            } else if (m_xml.name() == QLatin1String("page")) {
                // Checked before the page is parsed, so at most MaxPages pages are ever held.
                if (report.pages.size() >= size_t(MaxPages))
                    broken(QStringLiteral("za dużo stron"));
                // The one-based number is used only in error messages.
                report.pages.push_back(page(int(report.pages.size()) + 1));
            } else {
                unexpected();
            }
        }
        // Nothing may follow the document element.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() || (m_xml.isCharacters() && !m_xml.isWhitespace()))
                broken(QStringLiteral("dane za końcem dokumentu"));
        }
        // The loop also ends when the reader meets an error; checkXml reports it with its line.
        checkXml();
        // A root holding only a title is refused.
        if (report.pages.empty())
            broken(QStringLiteral("brak stron"));
        return report;
    }

private:
    [[noreturn]] void notOurs()
    {
        throw EWrongFileFormat(QStringLiteral("To nie jest plik podglądu wydruku zapisany przez ten program."));
    }

    [[noreturn]] void unexpected()
    {
        broken(QStringLiteral("nieznany element „%1”").arg(m_xml.name().toString()));
    }

    void checkXml()
    {
        if (m_xml.hasError())
            broken(QStringLiteral("błąd XML w wierszu %1: %2").arg(m_xml.lineNumber()).arg(m_xml.errorString()));
    }

    // The document element; false when the input holds none (or no XML).
    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            // A DTD or entity reference is refused before the root, so no entity declaration is
            // ever expanded.
            if (m_xml.tokenType() == QXmlStreamReader::DTD || m_xml.tokenType() == QXmlStreamReader::EntityReference)
                broken(QStringLiteral("niedozwolona deklaracja typu dokumentu"));
            if (m_xml.isStartElement())
                return true;
        }
        return false;
    }

    // The next child element of the current one; false at its end.
    bool nextChild()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            switch (m_xml.tokenType()) {
            case QXmlStreamReader::StartElement: return true;
            // Returning false leaves the reader on the parent's end tag, which ends the caller's
            // loop.
            case QXmlStreamReader::EndElement: return false;
            case QXmlStreamReader::Characters:
                // Whitespace between elements, such as writeFp3's indentation, is skipped.
                if (!m_xml.isWhitespace())
                    broken(QStringLiteral("tekst poza elementem w wierszu %1").arg(m_xml.lineNumber()));
                break;
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::DTD: broken(QStringLiteral("niedozwolona deklaracja typu dokumentu"));
            default: break;
            }
        }
        // The input ended inside an element: an XML error is reported with its line, else the
        // document is cut short.
        checkXml();
        broken(QStringLiteral("niepełny dokument"));
    }

    // The title's lines, one element each (XML would turn a CR LF into LF).
    QString title()
    {
        QStringList lines;
        while (nextChild()) {
            if (m_xml.name() != QLatin1String("line"))
                unexpected();
            lines << oneRow(text());
        }
        // The inverse of writeFp3's split: <line>A</line><line>B</line> gives "A\r\nB", and one
        // empty line gives an empty title.
        return lines.join(QLatin1String("\r\n"));
    }

    QString text()
    {
        // ErrorOnUnexpectedElement makes a child element inside a text an XML error, which
        // checkXml raises; the reader is left on the end tag.
        const QString t = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        checkXml();
        return t;
    }

    qreal number(QLatin1String name, qreal lo, qreal hi)
    {
        bool ok = false;
        const qreal v = m_xml.attributes().value(name).toDouble(&ok);
        // isfinite rejects infinite or NaN values even if they parse; with lo 0.1 and hi 1000, "0"
        // and "1e4" are both refused.
        if (!ok || !std::isfinite(v) || v < lo || v > hi)
            broken(QStringLiteral("niepoprawna wartość „%1” w wierszu %2").arg(name).arg(m_xml.lineNumber()));
        return v;
    }

    QRectF rect(bool withHeight = true)
    {
        const qreal x = number(QLatin1String("x"), -MaxCoordinate, MaxCoordinate);
        const qreal y = number(QLatin1String("y"), -MaxCoordinate, MaxCoordinate);
        const qreal w = number(QLatin1String("w"), 0, MaxCoordinate);
        const qreal h = withHeight ? number(QLatin1String("h"), 0, MaxCoordinate) : 0;
        return {x, y, w, h};
    }

    template<class E, size_t N>
    E choice(QLatin1String name, const std::pair<const char *, E> (&names)[N])
    {
        // A missing attribute gives an empty value that matches no name, so it is refused like an
        // unknown one.
        const QStringView v = m_xml.attributes().value(name);
        for (const auto &[n, e] : names)
            if (v == QLatin1String(n))
                return e;
        broken(QStringLiteral("niepoprawna wartość „%1” w wierszu %2").arg(name).arg(m_xml.lineNumber()));
    }

    QImage picture()
    {
        const QString b64 = text();
        // Any character outside base64 makes decoding fail; toLatin1 turns non-Latin-1 characters
        // into '?', which fails too.
        const auto decoded =
            QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            broken(QStringLiteral("niepoprawny zapis obrazu"));
        QByteArray png = *decoded;
        QBuffer buf(&png);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, "png");
        // The format is fixed to PNG and not guessed from the content, so other image formats are
        // refused.
        reader.setDecideFormatFromContent(false);
        // Reads only the header, so the limits are checked before the pixels are decoded.
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > MaxPictureSide || size.height() > MaxPictureSide
            || qint64(size.width()) * size.height() > MaxPictureDots)
            broken(QStringLiteral("niepoprawny obraz"));
        QImage img = reader.read();
        // A decoded image whose size differs from its header is refused.
        if (img.isNull() || img.size() != size)
            broken(QStringLiteral("niepoprawny obraz"));
        // RGB32 is also the format printoutRow gives its pictures.
        return img.convertToFormat(QImage::Format_RGB32);
    }

    PreparedPage page(int number)
    {
        PreparedPage p;
        // Page sides must be between 1 point and MaxPageSide.
        p.size = QSizeF(this->number(QLatin1String("width"), 1, MaxPageSide),
                        this->number(QLatin1String("height"), 1, MaxPageSide));
        static const std::pair<const char *, TextAlign> aligns[] = {
            {"left", TextAlign::Left}, {"right", TextAlign::Right}, {"center", TextAlign::Center}};
        static const std::pair<const char *, RuleStyle> rules[] = {
            {"solid", RuleStyle::Solid}, {"dotted", RuleStyle::Dotted}, {"dashed", RuleStyle::Dashed}};
        // Only "0" and "1" are accepted for bold; the tables are static and shared by all calls.
        static const std::pair<const char *, bool> bools[] = {{"0", false}, {"1", true}};
        while (nextChild()) {
            // Checked before each item, so a page holds at most MaxItemsPerPage items.
            if (p.items.size() >= size_t(MaxItemsPerPage))
                broken(QStringLiteral("za dużo elementów na stronie %1").arg(number));
            ReportItem it;
            if (m_xml.name() == QLatin1String("text")) {
                it.kind = ItemKind::Text;
                it.rect = rect();
                // Control characters become blanks first; the family must then have 1 to
                // MaxFamilyLength characters.
                it.font.family = oneRow(m_xml.attributes().value(QLatin1String("font")).toString());
                if (it.font.family.isEmpty() || it.font.family.size() > MaxFamilyLength)
                    broken(QStringLiteral("niepoprawna czcionka w wierszu %1").arg(m_xml.lineNumber()));
                it.font.sizePt = this->number(QLatin1String("size"), 0.1, MaxFontSize);
                it.font.bold = choice(QLatin1String("bold"), bools);
                it.align = choice(QLatin1String("align"), aligns);
                // text() moves the reader to the end tag, so all attributes must be read before
                // it.
                it.text = oneRow(text());
            } else if (m_xml.name() == QLatin1String("picture")) {
                it.kind = ItemKind::Picture;
                it.rect = rect();
                // picture() also consumes the element's text and end tag, so rect() must come
                // first.
                it.picture = picture();
            } else if (m_xml.name() == QLatin1String("rule")) {
                it.kind = ItemKind::Rule;
                it.rect = rect(false);
                it.rule = choice(QLatin1String("style"), rules);
                it.lineWidth = this->number(QLatin1String("width"), 0, MaxLineWidth);
                // A rule must be empty; a child element is refused, while false here means its end
                // tag was consumed.
                if (nextChild())
                    unexpected();
            } else {
                unexpected();
            }
            p.items.push_back(std::move(it));
        }
        return p;
    }

    QXmlStreamReader m_xml;
};

} // namespace

QByteArray writeFp3(const PreparedReport &report)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The indentation adds only whitespace between elements, which nextChild skips.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("preparedReport"));
    w.writeAttribute(QStringLiteral("format"), FormatName);
    w.writeAttribute(QStringLiteral("version"), QString::number(Fp3Version));
    w.writeStartElement(QStringLiteral("title"));
    // An empty title splits into one empty line element. A lone LF stays inside its line, and the
    // reader's oneRow turns it into a blank.
    for (const QString &line : report.title.split(QLatin1String("\r\n")))
        w.writeTextElement(QStringLiteral("line"), xmlSafe(line));
    w.writeEndElement();
    for (const PreparedPage &page : report.pages) {
        w.writeStartElement(QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("width"), num(page.size.width()));
        w.writeAttribute(QStringLiteral("height"), num(page.size.height()));
        for (const ReportItem &it : page.items) {
            switch (it.kind) {
            case ItemKind::Text:
                w.writeStartElement(QStringLiteral("text"));
                writeRect(w, it.rect);
                w.writeAttribute(QStringLiteral("font"), xmlSafe(it.font.family));
                w.writeAttribute(QStringLiteral("size"), num(it.font.sizePt));
                w.writeAttribute(QStringLiteral("bold"), it.font.bold ? QStringLiteral("1") : QStringLiteral("0"));
                w.writeAttribute(QStringLiteral("align"), QLatin1String(alignName(it.align)));
                // Control characters other than tab, LF and CR are blanked here; the reader's
                // oneRow blanks those three as well.
                w.writeCharacters(xmlSafe(it.text));
                w.writeEndElement();
                break;
            case ItemKind::Picture:
                w.writeStartElement(QStringLiteral("picture"));
                writeRect(w, it.rect);
                // Base64 output is pure ASCII, so fromLatin1 converts it exactly.
                w.writeCharacters(QString::fromLatin1(pngOf(it.picture).toBase64()));
                w.writeEndElement();
                break;
            case ItemKind::Rule:
                // Attributes may still follow an empty element; it closes when the next element
                // starts.
                w.writeEmptyElement(QStringLiteral("rule"));
                writeRect(w, it.rect, false);
                w.writeAttribute(QStringLiteral("style"), QLatin1String(ruleName(it.rule)));
                w.writeAttribute(QStringLiteral("width"), num(it.lineWidth));
                break;
            }
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

PreparedReport readFp3(const QByteArray &bytes)
{
    return Reader(bytes).read();
}

void saveFp3(const PreparedReport &report, const QString &fileName)
{
    saveWholeFile(fileName, writeFp3(report));
}

PreparedReport loadFp3(const QString &fileName)
{
    // Files over Fp3MaxFileSize are refused before any parsing; an EFileError from here is not
    // caught below.
    const QByteArray bytes = readWholeFile(fileName, Fp3MaxFileSize);
    try {
        return readFp3(bytes);
    } catch (const EWrongFileFormat &e) {
        // Only format errors get the file name in front of their message.
        throw EWrongFileFormat(QStringLiteral("Nie można otworzyć podglądu %1.\n%2").arg(fileName, e.message()));
    }
}

} // namespace report
