#include "foundation/XML.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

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

} // namespace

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
    QFile f(aFileName);
    if (!f.exists()) {
        m_error = QStringLiteral("no such file");
        return false;
    }
    if (!QFileInfo(aFileName).isFile()) {
        // A folder, a pipe or a device is no settings file (and a pipe would block).
        m_error = QStringLiteral("not a regular file");
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = f.errorString();
        return false;
    }
    if (f.size() > kMaxFileSize) {
        m_error = QStringLiteral("file too large");
        return false;
    }
    // Read what the file holds (a read of the largest size would first
    // allocate and clear that much).
    const QByteArray data = f.read(f.size() + 1);
    if (data.size() > kMaxFileSize) {
        m_error = QStringLiteral("file too large");
        return false;
    }

    QXmlStreamReader r(data);
    QString root;
    QList<QPair<QString, QString>> attrs;
    bool haveRoot = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && !haveRoot) {
            haveRoot = true;
            root = r.name().toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                attrs.append({a.qualifiedName().toString(), a.value().toString()});
        }
    }
    if (r.hasError() || !haveRoot) {
        m_error = r.hasError() ? r.errorString() : QStringLiteral("no root element");
        return false;
    }
    m_root = root;
    m_attrs = attrs;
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
    int v = 0;
    if (!TryStrToInt(aValue.toString(), &v))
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
