#pragma once
// Electronic-copy block files (".ecb"): printed lines in fixed-size records,
//   4 bytes lead-in | L + 1 bytes of text | 8 bytes tail
// from the first byte of the file to its end. L, the line size, stands in
// the file's own text after the label "Rozmiar linii:" (its first occurrence
// anywhere) up to the byte A4 hex, blanks ignored: a decimal number 0..100.
//
// The text of a record ends at its first NUL byte (the rest of the field is
// padding, never text). A file whose length is no whole number of records
// ends with a partial record: its text is whatever text bytes it holds, and
// a record cut inside its lead-in gives no line.

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The file's label is missing or the line size is no number from 0 to 100.
class EWrongECBFormat : public Exception
{
public:
    EWrongECBFormat() : Exception(QStringLiteral("Błędny format pliku ECB")) {}
};

// The line size L of an ".ecb" file's bytes; raises EWrongECBFormat.
int ECBLineSize(const QByteArray &aData);
// The printed lines (Windows-1250 bytes); raises EWrongECBFormat.
QList<QByteArray> ReadECBLines(const QByteArray &aData);

// The name an ".ecb" file's text file takes first: the data folder plus the
// file's name with ".txt" in place of its extension.
QString ECBTextFileName(const QString &aFileName);

// Converts aFileName into a text file of the data folder (CR LF after each
// line, written whole) and returns that file's name. A file of the name is
// never replaced: when it already holds this very text it is used as it
// stands (the same ".ecb" opened again), otherwise the text goes to the
// first free name "<name> (2).txt", "<name> (3).txt", ... A file that is no
// ".ecb" file shows "Błędny format pliku ECB" in a plain message box and
// gives an empty name; a file that cannot be read or written raises
// EFileError.
QString ConvertECBFile(const QString &aFileName);
