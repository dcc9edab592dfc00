#pragma once
// The printer's error codes and their texts: 136 entries in the order the
// driver loads them, plain codes as decimal numbers and the pharmacy codes
// with the prefix "apt". A code is looked up ignoring letter case; the first
// entry of a code wins.

#include <QByteArray>
#include <QList>

struct PrinterErrorEntry
{
    const char *code;
    const char *text; // UTF-8
};

inline constexpr int PrinterErrorCount = 136;
extern const PrinterErrorEntry PrinterErrorTable[PrinterErrorCount];

// The table as the driver's list of "code=text" lines, texts in code page 1250
// (looked up with NameValue; every entry has a text).
QList<QByteArray> PrinterErrorLines();
