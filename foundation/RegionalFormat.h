#pragma once
// What the program ties to "the regional settings of the system": one object
// with Polish defaults. Tests set it explicitly; nothing reads the locale of
// the machine behind its back.

#include <QChar>
#include <QString>

struct RegionalFormat
{
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QChar(0x00A0);
    QString shortDateFormat = QStringLiteral("yyyy-MM-dd"); // Qt date pattern
    QString longTimeFormat = QStringLiteral("HH:mm:ss");    // Qt time pattern
    // How date fields show a date and take a typed one ("01-03-2025").
    QString dateFieldFormat = QStringLiteral("dd-MM-yyyy");

    // The settings in force (Polish defaults until changed).
    static RegionalFormat &current()
    {
        static RegionalFormat f;
        return f;
    }
};

// Sets a format for the lifetime of the object and restores the previous one (tests).
class ScopedRegionalFormat
{
public:
    explicit ScopedRegionalFormat(const RegionalFormat &f) : m_saved(RegionalFormat::current())
    {
        RegionalFormat::current() = f;
    }
    ~ScopedRegionalFormat() { RegionalFormat::current() = m_saved; }

private:
    RegionalFormat m_saved;
};
