#pragma once
// The exception of a stored file whose labels or layout do not match what the
// reader expects (a read-out file header, a media list, a record file that is
// truncated or damaged). The message is "Niepoprawny format pliku" unless the
// raiser gives a more precise one; inFile() names the damaged file for the user.

#include "foundation/Exceptions.h"

class EWrongFileFormat : public Exception
{
public:
    EWrongFileFormat() : Exception(QStringLiteral("Niepoprawny format pliku")) {}
    using Exception::Exception;
    // "Plik <file> jest uszkodzony: <what>."
    static EWrongFileFormat inFile(const QString &file, const QString &what)
    {
        QString w = what;
        while (w.endsWith(QLatin1Char('.')))
            w.chop(1);
        if (!w.isEmpty())
            w[0] = w[0].toLower();
        return EWrongFileFormat(QStringLiteral("Plik %1 jest uszkodzony: %2.").arg(file, w));
    }
};
