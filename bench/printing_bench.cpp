// The report layer over a whole printout of a year of receipts (every
// document found, some 30 000 lines): preparing the pages, drawing them as a
// PDF, and the saved preview written and read back. A preview, a print and
// each export run these once.

#include "app/report/Fp3File.h"
#include "app/report/PrintoutReport.h"
#include "app/report/ReportPainter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// Fonts need a GUI application; the benchmarks run without a display.
void needApplication()
{
    static int argc = 1;
    static char name[] = "printing_bench";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

QList<QByteArray> yearOfReceipts()
{
    QList<QByteArray> lines;
    for (int doc = 1; lines.size() < 30000; ++doc) {
        lines << "             NIP 123-456-32-18" << "27-10-2020" + QByteArray(14, ' ') + "nr wydr." + QByteArray::number(doc).rightJustified(6, '0')
              << "    P A R A G O N   F I S K A L N Y";
        for (int i = 0; i < 5; ++i)
            lines << "Towar " + QByteArray::number(i) + QByteArray(20, ' ') + "1 x3,50  3,50 A";
        lines << "SUMA PLN" + QByteArray(27, ' ') + "17,50" << QByteArray(40, '-');
    }
    return lines;
}

void BM_PreparePages(benchmark::State &state)
{
    needApplication();
    const QList<QByteArray> lines = yearOfReceipts();
    for (auto _ : state) {
        const report::PreparedReport r =
            report::preparePrintout(report::previewNarrowTemplate(), lines, QStringLiteral("Wyniki wyszukiwania"));
        benchmark::DoNotOptimize(r.pages.size());
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_PreparePages)->Unit(benchmark::kMillisecond);

void BM_PdfOfPages(benchmark::State &state)
{
    needApplication();
    const report::PreparedReport r =
        report::preparePrintout(report::previewNarrowTemplate(), yearOfReceipts(), QStringLiteral("Wyniki wyszukiwania"));
    for (auto _ : state)
        benchmark::DoNotOptimize(report::pdfBytes(r).size());
    state.counters["pages"] = double(r.pages.size());
}
BENCHMARK(BM_PdfOfPages)->Unit(benchmark::kMillisecond);

void BM_SavedPreviewRoundTrip(benchmark::State &state)
{
    needApplication();
    const report::PreparedReport r =
        report::preparePrintout(report::previewNarrowTemplate(), yearOfReceipts(), QStringLiteral("Wyniki wyszukiwania"));
    for (auto _ : state) {
        const QByteArray file = report::writeFp3(r);
        benchmark::DoNotOptimize(report::readFp3(file).pages.size());
        state.counters["bytes"] = double(file.size());
    }
}
BENCHMARK(BM_SavedPreviewRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
