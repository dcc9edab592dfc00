// The automatic download's memory over many ticks: the program's main window
// (offscreen, put away with "Minimalizuj do Paska zadań" as it polls; minimized
// where there is no notification area) with the automatic
// download set up, its tick driven by hand, against the fiscal printer's and
// the cash register's emulator programs (processes of their own, so nothing
// the emulator keeps counts here) over TCP and a pseudo-terminal. Between
// ticks the events are handled as the program's event loop would.
//
// Each row is one device on one link in one phase:
// - nothing_new: the copy is already in the folder; every tick finds nothing new;
// - new_data: the device folder is removed before every tick, so every tick
//   downloads the whole copy again and announces it;
// - owed: report 2 is damaged in the device's memory (the printer spoils its
//   first packet through every retry, the register its second at every
//   send): the first three ticks stop or fail at it, the third passes it
//   over, and from then on it is owed. The ticks come a minute apart on the
//   owed reports' clock, so the report is asked for as the program asks for
//   one that keeps failing (at once, then after 1, 2, 4 ... minutes);
// - failing: every tick fails: over TCP the device is silent (its link
//   connects, nothing answers; the waits shortened), on a serial line its
//   device node is gone (a USB adapter unplugged: a path under /dev that is
//   not there). The emulator's own terminal is not closed for it: its number
//   would soon be another test's terminal, which a tick would then open.
// - full_folder (the printer over TCP): nothing new, as nothing_new, with a
//   full folder: 2143 daily reports stored, as a printer polled for years
//   holds them. Each tick looks through the stored files (where "Nowe dane"
//   begins, the reports held whole); opens_per_tick counts the stored files
//   opened in the device folder (the C library's open counted in this
//   program) and opens_per_file the same for one stored file (1.0: each
//   read once). 10 + 40 ticks.
// The heap in use (malloc's bytes in use, mallinfo2) is taken before the
// first tick (heap_mb_0), after the first 100 ticks (heap_mb_100) and after
// the last one (heap_mb_end): `ratio` is heap_mb_end / heap_mb_100 (1.0: the
// ticks after the first 100 kept nothing) and kb_per_tick the growth between
// the two divided by the ticks between them. rss_mb_100 and rss_mb_end give
// the resident memory for information, ms_per_tick the time of a tick. A row
// starts with an empty pixmap cache, so what the rows before it drew does not
// count in it.
//
//   build-rel/bench/bench_autodownload_memory_bench                (1100 ticks a row, about 20 minutes)
//   build-rel/bench/bench_autodownload_memory_bench --ticks=5000   (the ticks of a row after its first 100)
// Run once by the test suite (VX_BENCH_ONCE) a row makes 10 + 20 ticks.
#include "app/AppStyle.h"
#include "app/Language.h"
#include "app/MainForm.h"
#include "app/OwedReports.h"
#include "app/StagedFolder.h"
#include "bench/BenchOnce.h"
#include "bench/ProcessMemory.h"
#include "cashregister/RuvikDevice.h"
#include "foundation/Config.h"
#include "foundation/widgets/QtUi.h"
#include "printer/FPrinter.h"
#include "support/Fixtures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <cstdarg>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

int g_ticks = 1000; // ticks a row makes after its first 100 (--ticks=N)

// The program's UiServices with its modal boxes answered at once (nobody is
// there to press a button); the standing notice of a failed tick and the
// status text go as in the program.
class BenchUi : public QtUi
{
protected:
    int showMessageBox(MsgIcon, const QString &, const QString &, MsgButtons buttons, MsgButton) override
    {
        return buttons.testFlag(mbNo) ? mrNo : mrOK;
    }
};

// An emulator program on a link of its own; gone with this object.
class EmulatorProgram
{
public:
    EmulatorProgram(const char *program, const QStringList &args)
    {
        m_process.setProgram(QString::fromLocal8Bit(program));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // It goes with this program, also when this one is killed.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start();
        // It names its link once it serves it: however long a busy machine
        // makes that, or until it ends.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(-1)) {
        }
        m_where = QString::fromLocal8Bit(m_process.readLine().trimmed()).split(QLatin1Char(' '));
    }
    ~EmulatorProgram() { stop(); }

    bool started() const { return m_where.size() >= 2; }
    bool tcp() const { return m_where.value(0) == QLatin1String("tcp"); }
    QString host() const { return m_where.value(1); }
    int port() const { return m_where.value(2).toInt(); }
    QString ptyPath() const { return m_where.value(1); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    QStringList m_where; // "tcp 127.0.0.1 40123" or "pty /dev/pts/7"
};

enum class Device { Printer, Register };
enum class LinkKind { Tcp, Pty };
enum class Phase { NothingNew, NewData, Owed, Failing, FullFolder };

// Counts the files opened under one folder (its own path and what lies
// below it), whoever in this process opens them: Qt and the program's own
// code open files through the C library's open64 or open, which this
// program defines in front of the C library's (a program's own definition
// is the one the libraries it loads find first), counting, and passing on.
namespace fileopens {
std::atomic<qint64> g_count{0};
std::atomic<bool> g_on{false};
char g_prefix[4096];
size_t g_prefixLength = 0;

void count(const char *path)
{
    if (g_on.load(std::memory_order_acquire) && path && !std::strncmp(path, g_prefix, g_prefixLength))
        g_count.fetch_add(1, std::memory_order_relaxed);
}

// From now on the openings under aFolder are counted, from 0.
void watch(const QString &aFolder)
{
    const QByteArray path = QFile::encodeName(QDir(aFolder).absolutePath() + QLatin1Char('/'));
    g_on.store(false);
    g_prefixLength = std::min(size_t(path.size()), sizeof g_prefix - 1);
    std::memcpy(g_prefix, path.constData(), g_prefixLength);
    g_prefix[g_prefixLength] = 0;
    g_count.store(0);
    g_on.store(true, std::memory_order_release);
}

void stop()
{
    g_on.store(false);
}

using OpenFn = int (*)(const char *, int, ...);
int forward(const char *name, const char *path, int flags, va_list args)
{
    static const OpenFn real64 = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
    static const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    const OpenFn fn = std::strcmp(name, "open64") == 0 ? real64 : real;
    count(path);
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        return fn(path, flags, va_arg(args, mode_t));
    return fn(path, flags);
}
} // namespace fileopens

// Handles what the event loop would between two ticks: queued calls, the
// windows closed during the tick deleted, painting.
void betweenTicks()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Everything a tick left to do in the background done, then the heap.
double settledHeap()
{
    TStagedFolder::waitForRemovals();
    betweenTicks();
    return double(processmemory::heapBytes());
}

void BM_AutoDownload(benchmark::State &state, Device device, LinkKind link, Phase phase)
{
    const bool printer = device == Device::Printer;
    const bool full = phase == Phase::FullFolder;
    const int first = full ? (benchonce::active() ? 2 : 10) : benchonce::active() ? 10 : 100;
    const int more = full ? (benchonce::active() ? 3 : 40) : benchonce::active() ? 20 : g_ticks;
    // The reports a full folder holds (a tenth when run once).
    const int fullReports = benchonce::active() ? 214 : 2143;

    QStringList args{link == LinkKind::Tcp ? QStringLiteral("--tcp") : QStringLiteral("--pty"),
                     QStringLiteral("--seconds"), QStringLiteral("86400")};
    if (printer)
        args << QStringLiteral("--sample-reports") << QString::number(full ? fullReports : 3);
    else
        args << QStringLiteral("--register") << QStringLiteral("400-ext") << QStringLiteral("--ecopy-reports")
             << QStringLiteral("3");
    // A device that is off over TCP: the link connects, nothing answers.
    if (phase == Phase::Failing && link == LinkKind::Tcp)
        args << QStringLiteral("--silent");
    if (phase == Phase::Owed) {
        if (printer)
            args << QStringLiteral("--ecopy-spoil") << QStringLiteral("2:1:-1");
        else
            args << QStringLiteral("--damaged-report") << QStringLiteral("2:2") << QStringLiteral("--damaged-spoil");
    }
    EmulatorProgram emulator(printer ? VX_PRINTER_EMULATOR : VX_REGISTER_EMULATOR, args);
    if (!emulator.started()) {
        state.SkipWithError("the emulator did not start");
        return;
    }

    ScopedTestFolders folders;
    QTemporaryDir target;
    TConfig saved{TConfig::NoLoad{}};
    saved.CopyFrom(Config());
    Config().SaveDirectory.clear();
    Config().R58Mode = false;
    Config().DeviceType = printer ? 0 : 1;
    if (emulator.tcp()) {
        Config().PortTypeID = 1;
        Config().PortName = QStringLiteral("COM1");
        Config().TCPHost = emulator.host();
        Config().TCPPort = emulator.port();
    } else {
        Config().PortTypeID = 0;
        Config().PortName = emulator.ptyPath();
    }
    Config().AutoDownload = true;
    Config().AutoDownloadInteval = 999; // the timer never fires between the ticks made here
    Config().DownloadAfterEnabled = false;
    Config().Directory = target.path();
    Config().CloseAfterDownload = false;
    Config().CloseIfNoData = false;
    FPrinter().SetProtocolVersion(prPOSNET);
    // A failing tick soon: the waits for an answer that does not come shortened.
    const int savedReply = FPrinter().TcpReplyTimeout();
    const TRuvikTimings savedTimings = RuvikDevice().Timings;
    if (phase == Phase::Failing) {
        Config().Timeout = 100;
        FPrinter().SetTcpReplyTimeout(100);
        RuvikDevice().SetTimeout(100);
        RuvikDevice().Timings.Reception = 100;
        RuvikDevice().Timings.TcpRead = 100;
        RuvikDevice().Timings.RecoveryPause = 10;
    } else if (phase == Phase::Owed) {
        // A transfer that failed reads the line until it is quiet that long.
        Config().Timeout = 500;
        FPrinter().SetTcpReplyTimeout(500);
    }

    // The owed reports' clock: a minute a tick.
    QDateTime owedNow(QDate(2026, 12, 16), QTime(12, 0, 5));
    const std::function<QDateTime()> realClock = std::exchange(TOwedReports::clock(), [&owedNow] { return owedNow; });
    // Each row from an empty pixmap cache: one that the rows before filled
    // keeps its size while it drops its oldest drawings.
    QPixmapCache::clear();
    BenchUi ui;
    setUiServices(&ui);
    double heap0 = 0, heap100 = 0, heapEnd = 0, rss100 = 0, rssEnd = 0, seconds = 0;
    double opensPerTick = 0, opensPerFile = 0;
    bool skipped = false;
    {
        auto main = std::make_unique<TZELKBMainForm>();
        ui.setMainWindow(main.get());
        QObject::connect(&ui, &QtUi::statusTextChanged, main.get(),
                         [form = main.get()](const QString &text) { form->setStatusPanelText(0, text); });
        main->FTerminate = [] {};
        main->FClock = [] { return QTime(12, 0, 5); };
        main->resize(1024, 700);
        main->show();
        betweenTicks();
        // As it polls for weeks: in the notification area (minimized where there is none).
        main->acHideForm->trigger();
        main->AutoDownloadTimer->stop(); // the ticks come from here
        betweenTicks();
        if (phase == Phase::NothingNew || full) {
            main->AutoDownloadTimerTimer(); // the copy stored once
            betweenTicks();
        } else if (phase == Phase::Failing && link == LinkKind::Pty) {
            // The device gone with its port.
            const QString gone = QStringLiteral("/dev/vx-gone-%1").arg(QCoreApplication::applicationPid());
            Config().PortName = gone;
            FPrinter().SetPortName(gone.toLocal8Bit());
        }
        const QString deviceFolders = target.path();
        qint64 storedFiles = 0;
        QString deviceFolder;
        if (full) {
            // The report files lie two levels down: the device's folder, its hundreds.
            for (const QFileInfo &device : QDir(deviceFolders).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                for (const QFileInfo &hundreds :
                     QDir(device.absoluteFilePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                    storedFiles += QDir(hundreds.absoluteFilePath()).entryList(QDir::Files).size();
            // (the staging folder beside it is hidden: what a tick writes there is not counted)
            deviceFolder = QDir(deviceFolders).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot).value(0).absoluteFilePath();
        }
        heap0 = settledHeap();
        if (full)
            fileopens::watch(deviceFolder);
        int ticks = 0;
        QElapsedTimer clock;
        for (auto _ : state) {
            clock.start();
            while (ticks < first + more) {
                if (phase == Phase::NewData) {
                    QDir(deviceFolders).removeRecursively();
                    QDir().mkpath(deviceFolders);
                }
                main->AutoDownloadTimerTimer();
                betweenTicks();
                owedNow = owedNow.addSecs(60);
                ++ticks;
                if (ticks == first) {
                    state.PauseTiming();
                    heap100 = settledHeap();
                    rss100 = double(processmemory::residentBytes());
                    state.ResumeTiming();
                }
            }
            seconds = double(clock.nsecsElapsed()) / 1e9;
        }
        fileopens::stop();
        const qint64 opened = fileopens::g_count.load();
        heapEnd = settledHeap();
        rssEnd = double(processmemory::residentBytes());
        // What the ticks did is what the row says.
        const QString status = main->statusPanelText(0);
        const bool failed = status.contains(QStringLiteral(": błąd (F6): "));
        const bool asExpected = phase == Phase::Failing ? failed
                              : phase == Phase::NewData ? status.contains(QStringLiteral("zapisano nowych plików"))
                              : phase == Phase::Owed    ? status.contains(QStringLiteral("Raporty zaległe: nr 2 (F6)"))
                                                        : status.contains(QStringLiteral("brak nowych danych"));
        if (!asExpected) {
            state.SkipWithError(("the last tick said: " + status.toStdString()).c_str());
            skipped = true;
        } else if (full && (storedFiles < fullReports || opened == 0)) {
            // Every tick opens the media lists at least.
            state.SkipWithError(storedFiles < fullReports ? "the full folder was not stored"
                                                          : "no opening of a stored file was counted");
            skipped = true;
        } else if (full) {
            opensPerTick = double(opened) / (first + more);
            opensPerFile = opensPerTick / double(storedFiles);
        }
        ui.closeNotice(TZELKBMainForm::AutoDownloadNotice);
        main.reset();
        betweenTicks();
    }
    setUiServices(nullptr);
    TOwedReports::clock() = realClock;
    FPrinter().Close(false);
    FPrinter().SetUseTCPConnection(false);
    FPrinter().SetTcpReplyTimeout(savedReply);
    RuvikDevice().CloseComPort();
    RuvikDevice().Disconnect();
    RuvikDevice().SetTimeout(6000);
    RuvikDevice().Timings = savedTimings;
    Config().CopyFrom(saved);
    TStagedFolder::waitForRemovals();
    if (skipped)
        return;

    const double mb = 1024.0 * 1024.0;
    state.counters["heap_mb_0"] = heap0 / mb;
    state.counters["heap_mb_100"] = heap100 / mb;
    state.counters["heap_mb_end"] = heapEnd / mb;
    state.counters["ratio"] = heapEnd / heap100;
    state.counters["kb_per_tick"] = (heapEnd - heap100) / 1024.0 / more;
    state.counters["rss_mb_100"] = rss100 / mb;
    state.counters["rss_mb_end"] = rssEnd / mb;
    state.counters["ms_per_tick"] = seconds * 1000.0 / (first + more);
    if (full) {
        state.counters["opens_per_tick"] = opensPerTick;
        state.counters["opens_per_file"] = opensPerFile;
    }
}

void registerRows()
{
    const struct
    {
        const char *name;
        Device device;
    } devices[] = {{"printer", Device::Printer}, {"register", Device::Register}};
    const struct
    {
        const char *name;
        LinkKind link;
    } links[] = {{"tcp", LinkKind::Tcp}, {"pty", LinkKind::Pty}};
    const struct
    {
        const char *name;
        Phase phase;
    } phases[] = {{"nothing_new", Phase::NothingNew},
                  {"new_data", Phase::NewData},
                  {"owed", Phase::Owed},
                  {"failing", Phase::Failing},
                  {"full_folder", Phase::FullFolder}};
    for (const auto &d : devices)
        for (const auto &l : links)
            for (const auto &p : phases) {
                const std::string name = std::string("BM_AutoDownload/") + d.name + "/" + l.name + "/" + p.name;
                if (p.phase == Phase::FullFolder && (d.device != Device::Printer || l.link != LinkKind::Tcp))
                    continue;
                benchmark::RegisterBenchmark(name.c_str(), BM_AutoDownload, d.device, l.link, p.phase)
                    ->Iterations(1)
                    ->UseRealTime()
                    ->Unit(benchmark::kSecond);
            }
}

} // namespace

extern "C" int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = fileopens::forward("open64", path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = fileopens::forward("open", path, flags, args);
    va_end(args);
    return fd;
}

int main(int argc, char **argv)
{
    // --ticks=N: the ticks of a row after its first 100.
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--ticks=", 8))
            g_ticks = std::max(1, std::atoi(argv[i] + 8));
        else
            rest.push_back(argv[i]);
    }
    argc = int(rest.size());
    argv = rest.data();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's language and look, as its main() sets them.
    installPolishLanguage(app);
    applyIcebergStyle(app);
    // The program's and documents folders, and the window placements, in a
    // folder of this run: nothing of the user's is read or written.
    QTemporaryDir folders;
    if (!folders.isValid())
        return 2;
    initTestFolders(folders.path());
    registerRows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
