#pragma once
// Real printout texts for the printing tests: the report generator turns the
// shared fiscal-memory scenario into the periodic report ("range.txt") and
// the daily report files at a given line width, as a read-out stores them.

#include "../records/ReportFeed.h"
#include "fmscenario/FMScenario.h"
#include "foundation/DateTime.h"
#include "records/DailyReportFormatter.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QTemporaryDir>

struct GeneratedReports
{
    QList<QByteArray> periodic;            // range.txt, one printed line each
    QList<QList<QByteArray>> dailies;      // 0001.txt, 0002.txt...
};

// A text file's lines as the windows hold them: CR LF (or LF) ends a line.
inline QList<QByteArray> textLines(const QByteArray &file)
{
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

inline GeneratedReports makeGeneratedReports(int width)
{
    QTemporaryDir dir;
    TDailyReportFormatter f;
    f.LineLen = width;
    f.NIP = "5250001009";
    f.FiscalNo = "ABC12345678";
    f.PrintDate = DateTime::fromQDate(QDate(2024, 3, 5));
    f.IsFiscal = true;
    f.DailyReportVersion = 1;
    f.AddTotals = true;
    f.AddInvoice = true;
    f.NewTaxCalc = true;
    f.Init();
    f.AddHeader("1", QByteArray("10").rightJustified(11, ' '), true);
    feedReadOut(f, fmscenario::standardScenario(false));
    f.ReportFileName = dir.filePath(QStringLiteral("range.txt"));
    f.SaveAll(dir.path() + QLatin1Char('/'), true);

    GeneratedReports t;
    t.periodic = textLines(readBytes(f.ReportFileName));
    for (const QString &n : QDir(dir.path()).entryList({QStringLiteral("????.txt")}, QDir::Files, QDir::Name))
        t.dailies << textLines(readBytes(dir.filePath(n)));
    return t;
}
