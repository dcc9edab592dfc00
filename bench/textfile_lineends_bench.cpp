// Reading a text file into lines, for each line-end style a device or a
// damaged file may hand over: CR LF, LF alone, CR alone. The same 48-byte
// printed lines in each file, 1 MB and 8 MB of them. Each row reports its
// time per megabyte (us_per_mb: the same at 1 and 8 MB when reading is linear)
// and, as a ratio, next to the same run's reading of the CR LF file of that
// size (ratio_to_crlf, about 1 for every style) and to the file read whole
// and its line ends counted in one memchr pass (ratio_to_scan: what reading
// the bytes once costs).
//
//   build-rel/bench/bench_textfile_lineends_bench   (a Release build, see the README)
#include "records/TextFileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>

namespace {

enum Style { CrLf, Lf, Cr };
const char *const kBreaks[] = {"\r\n", "\n", "\r"};

struct Files
{
    QTemporaryDir dir;
    std::map<std::pair<int, int>, QString> paths; // (style, megabytes) -> file

    QString path(Style style, int mb)
    {
        auto &p = paths[{style, mb}];
        if (p.isEmpty()) {
            p = dir.filePath(QStringLiteral("%1-%2.txt").arg(style).arg(mb));
            const QByteArray line = QByteArray("Chleb zwykly 1 x 3,50").leftJustified(48, ' ');
            QByteArray text;
            text.reserve(qsizetype(mb) * 1024 * 1024 + 64);
            while (text.size() < qsizetype(mb) * 1024 * 1024)
                text += line + kBreaks[style];
            QFile f(p);
            f.open(QIODevice::WriteOnly);
            f.write(text);
        }
        return p;
    }
};

Files &files()
{
    static Files f;
    return f;
}

// The best of a few runs, in microseconds.
template <typename F>
double bestUs(F &&f)
{
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_ReadAllLines(benchmark::State &state)
{
    const Style style = Style(state.range(0));
    const int mb = int(state.range(1));
    const QString path = files().path(style, mb);
    qsizetype lines = 0;
    files().path(CrLf, mb);
    for (auto _ : state) {
        const QList<QByteArray> l = TextFileReader::readAllLines(path, TextFileReader::Cp1250Only);
        lines = l.size();
        benchmark::DoNotOptimize(lines);
    }
    const double us = bestUs([&] { lines = TextFileReader::readAllLines(path, TextFileReader::Cp1250Only).size(); });
    const double crlfUs = bestUs([&] {
        benchmark::DoNotOptimize(TextFileReader::readAllLines(files().path(CrLf, mb), TextFileReader::Cp1250Only).size());
    });
    const char lineEnd = style == Cr ? '\r' : '\n';
    const double scanUs = bestUs([&] {
        const QByteArray all = TextFileReader::readAll(path, TextFileReader::Cp1250Only);
        qsizetype n = 0;
        for (const char *p = all.constData(), *end = p + all.size();
             (p = static_cast<const char *>(std::memchr(p, lineEnd, size_t(end - p)))); ++p)
            ++n;
        benchmark::DoNotOptimize(n);
    });
    state.counters["lines"] = double(lines);
    state.counters["us_per_mb"] = us / mb;
    state.counters["ratio_to_crlf"] = us / crlfUs;
    state.counters["ratio_to_scan"] = us / scanUs;
}

// The streaming reader a header's first lines are read with, over the whole file.
void BM_ReadLineByLine(benchmark::State &state)
{
    const Style style = Style(state.range(0));
    const int mb = int(state.range(1));
    const auto readAll = [](const QString &path) {
        TextFileReader r(path);
        QByteArray line;
        qsizetype n = 0;
        while (r.readLine(&line))
            ++n;
        return n;
    };
    const QString path = files().path(style, mb);
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(path));
    const double us = bestUs([&] { benchmark::DoNotOptimize(readAll(path)); });
    const double crlfUs = bestUs([&] { benchmark::DoNotOptimize(readAll(files().path(CrLf, mb))); });
    state.counters["us_per_mb"] = us / mb;
    state.counters["ratio_to_crlf"] = us / crlfUs;
}

} // namespace

BENCHMARK(BM_ReadAllLines)
    ->ArgsProduct({{CrLf, Lf, Cr}, {1, 8}})
    ->ArgNames({"style", "mb"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLineByLine)
    ->ArgsProduct({{CrLf, Lf, Cr}, {1, 8}})
    ->ArgNames({"style", "mb"})
    ->Unit(benchmark::kMillisecond);
