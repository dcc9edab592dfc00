#pragma once
// Where the document search found a document, and the two callbacks through
// which it reports: TAddRcpData once per matching line of a document that met
// every criterion (or once with its first line when no single line matched),
// then TAddRcpSummary with the filled document, which the search clears right
// after the call (the callee copies what it keeps).

#include "foundation/DateTime.h"

#include <QString>

#include <functional>

class TReceipt;

struct TRcpData
{
    QString FileName;         // the file searched, as passed to the search
    qint32 FirstLine = 0;     // first line of the document in the file's line list
    qint32 LastLine = 0;      // its end line (the printout check line)
    qint32 PrintoutNumber = 0;
    TDateTime Date = 0;       // date and time of the document; 0 when it prints none
    qint32 DocumentNumber = 0; // receipt or invoice number; 0 when it prints none
    qint32 DocType = 0;       // the kind found (one bit of the document type mask)
};

using TAddRcpData = std::function<void(const TRcpData &aRcpData, qint32 aIndex)>;
using TAddRcpSummary = std::function<void(TReceipt &aRcpSummary)>;
