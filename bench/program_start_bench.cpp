// The program's start: from launching the executable to its main window
// drawn (the program says so on its "vx.start" logging category), with a new
// home folder each time (no settings, no window placements). The baseline in
// the same run is a bare Qt program that shows an empty main window on the
// same platform: this benchmark's own executable started with --bare-window.
// ratio_to_bare is the program's median divided by the bare window's.
//
//   build-rel/bench/bench_program_start_bench
// On Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; under a
// virtual X display: xvfb-run -a env QT_QPA_PLATFORM=xcb build-rel/bench/bench_program_start_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int Launches = 15;

// Milliseconds from the launch to the line saying the main window was drawn; -1 when it did not come.
double launchMs(const QString &program, const QStringList &args)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath(QStringLiteral("Documents")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vx.start.debug=true"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray err;
    double ms = -1;
    while (t.elapsed() < 10000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(10);
        err += p.readAllStandardError();
        if (err.contains("main window drawn")) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    p.kill();
    p.waitForFinished(5000);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ProgramStart(benchmark::State &state)
{
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> program, bare;
    for (auto _ : state) {
        // Interleaved, so that both meet the same load of the machine.
        for (int i = 0; i < Launches; ++i) {
            const double b = launchMs(self, {QStringLiteral("--bare-window")});
            const double p = launchMs(QStringLiteral(VX_PROGRAM), {});
            if (b < 0 || p < 0) {
                state.SkipWithError("a start did not draw its window");
                return;
            }
            bare.push_back(b);
            program.push_back(p);
        }
    }
    state.counters["program_ms"] = median(program);
    state.counters["program_best_ms"] = *std::min_element(program.begin(), program.end());
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio_to_bare"] = median(program) / median(bare);
}
BENCHMARK(BM_ProgramStart)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The baseline: an empty main window, said to be drawn as the program says it.
int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    struct Note : QObject
    {
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) {
                std::fprintf(stderr, "bare: main window drawn\n");
                std::fflush(stderr);
                o->removeEventFilter(this);
            }
            return false;
        }
    } note;
    w.installEventFilter(&note);
    w.resize(927, 600);
    w.show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && !std::strcmp(argv[1], "--bare-window"))
        return bareWindow(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
