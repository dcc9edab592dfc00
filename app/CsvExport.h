#pragma once
// "Eksport" and "Inwentaryzacja" of the search tab: the found documents read
// again one printout at a time (single-document search) and written as CSV
// lines with their per-letter totals, or summed into the product list.
//
// CSV: Windows-1250, CR LF, ";" between fields, every field quoted with quotes
// inside doubled; dates and decimal commas from RegionalFormat. The file is
// written whole through QSaveFile: a failed export leaves the earlier file.

#include "app/DocumentSearch.h"
#include "records/PLUList.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The CSV text of the rows (each printout once, in printout-number order).
QByteArray CsvExportBytes(const QList<FoundDocument> &aRows);
// Writes CsvExportBytes to aFileName; raises EFileError when it cannot.
void ExportFoundDocumentsCsv(const QList<FoundDocument> &aRows, const QString &aFileName);
// The sold items of the rows' documents (each printout once) summed by name.
void BuildProductList(const QList<FoundDocument> &aRows, TPLUList &aList);
// Writes text lines, each followed by CR LF, in Windows-1250, whole through
// QSaveFile; raises EFileError when it cannot.
void SaveTextLines(const QStringList &aLines, const QString &aFileName);
void SaveByteLines(const QList<QByteArray> &aLines, const QString &aFileName);
