#pragma once
// The report as an RTF document that word processors open page for page:
// every text, picture and rule is a frame placed on its page where the
// prepared page has it (pictures as PNG), pages end with a page break.
// Text is written as Unicode escapes with the Windows-1250 byte as the
// fallback for readers without Unicode.

#include "app/report/PreparedReport.h"

#include <QByteArray>
#include <QString>

namespace report {

QByteArray reportToRtf(const PreparedReport &report);
// Raises EFileError when the file cannot be written.
void exportRtf(const PreparedReport &report, const QString &fileName);

} // namespace report
