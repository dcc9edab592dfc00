/*
 * Builds a TVersion from text; the byte and C-string forms go through fromCp1250 to the QString
 * constructor, which does the checking.
 */
#include "foundation/Version.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"

TVersion::TVersion(const QString &text)
{
    const QList<QString> items = SplitDelimitedText(text, QLatin1Char('.'));
    int parts[3];
    // Fewer than three items, as in "1.00", cannot fill the parts.
    if (items.size() < 3)
        throw EVersionConversionError();
    for (int i = 0; i < 3; ++i)
        if (!TryStrToInt(items.at(i), &parts[i]))
            throw EVersionConversionError();
    Part1 = parts[0];
    Part2 = parts[1];
    Part3 = parts[2];
}

TVersion::TVersion(const QByteArray &text) : TVersion(fromCp1250(text)) {}

TVersion::TVersion(const char *text) : TVersion(QByteArray(text)) {}
