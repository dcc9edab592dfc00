#pragma once
// The report as one HTML file: each page a white box of the paper's fixed
// size, every text, picture and rule placed where the page has it. Pictures
// are PNG images carried inside the file (data: addresses), so the file can
// be moved or mailed alone.

#include "app/report/PreparedReport.h"

#include <QByteArray>
#include <QString>

namespace report {

QByteArray reportToHtml(const PreparedReport &report);
// Raises EFileError when the file cannot be written.
void exportHtml(const PreparedReport &report, const QString &fileName);

} // namespace report
