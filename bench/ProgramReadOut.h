#pragma once
// A read-out as the program runs it, for the benchmarks of the windows: the
// program's own UiServices (QtUi: the pump with its input filter and the Esc
// latch, the status text in the main window's status bar), its look and
// language, the main window shown, the import wizard shown over it, and the
// printouts window in the workspace. A read-out is started with the wizard's
// "Wykonaj" and timed from the wizard's start to the end of the read-out:
// the device folder swapped in and synced, the list and the reports shown.
//
// A device row of a benchmark gives its emulator, the settings that point the
// program at it, the wizard's choices and the driver's own loop over the same
// records (ReadOutDevice); the session runs the rest.

#include "app/AppStyle.h"
#include "app/Language.h"
#include "app/MainForm.h"
#include "app/PrinoutsForm.h"
#include "app/RecordTable.h"
#include "app/SelectSourceForm.h"
#include "app/StagedFolder.h"
#include "bench/ProcessMemory.h"
#include "foundation/Config.h"
#include "foundation/widgets/QtUi.h"
#include "printer/FPrinter.h"
#include "support/Fixtures.h"
#include "tests/emulators/EmulatorPeer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <ctime>
#include <functional>
#include <memory>

namespace programreadout {

// The program's UiServices, with its boxes recorded instead of shown (a box
// would wait for a user that a benchmark does not have).
class BenchUi : public QtUi
{
public:
    int showMessageBox(MsgIcon, const QString &caption, const QString &text, MsgButtons buttons,
                       MsgButton) override
    {
        boxes << caption + QStringLiteral(": ") + text;
        return buttons.testFlag(mbNo) ? mrNo : mrOK;
    }
    // The folder dialog answers with the folder the benchmark names.
    QString askFolder(const QString &, const QString &) override { return folderAnswer; }
    QString folderAnswer;
    // The program's pump, timed.
    void pump() override
    {
        QElapsedTimer t;
        t.start();
        QtUi::pump();
        pumpSeconds += double(t.nsecsElapsed()) / 1e9;
        ++pumps;
    }
    QStringList boxes;
    double pumpSeconds = 0;
    int pumps = 0;
};

// One device of a benchmark row.
class ReadOutDevice
{
public:
    virtual ~ReadOutDevice() = default;
    // The device end of the link; the session paces it.
    virtual EmulatorPeer &peer() = 0;
    // The settings that name the device's link (set before the main window opens it).
    virtual void pointSettings() = 0;
    // The wizard's pages from the device up to the range, everything chosen.
    virtual void choose(TZELKBSelectSourceForm &w) = 0;
    // The driver alone reading the same records over the same link; returns
    // the records read.
    virtual int driverReadOut() = 0;
    // The records the device holds.
    virtual int records() const = 0;
    // Whether the read-out stored what it should (the window after it).
    virtual bool stored(TZELKBPrinoutsForm &w) const = 0;
};

using processmemory::peakResidentBytes;
using processmemory::residentBytes;
using processmemory::resetPeak;

// CPU seconds of the calling thread so far.
inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Run
{
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0; // of the GUI thread, which runs the whole read-out
    double pumpSeconds = 0; // in the program's pump (painting, the status, Esc)
    int pumps = 0;
    qint64 peakGrowth = 0; // the peak resident memory during the read-out less the memory before it
    qint64 tailMs = 0; // how long the read-out went on after its link fell quiet
    QString error;
};

class ProgramSession
{
public:
    // Installs the program's UiServices and look, points the settings at the
    // device (none: no link) and shows the main window (which opens the device's link).
    explicit ProgramSession(ReadOutDevice *device) : m_device(device)
    {
        m_saved.CopyFrom(Config());
        setUiServices(&ui);
        static bool styled = false;
        if (!styled) {
            installPolishLanguage(*qApp);
            applyIcebergStyle(*qApp);
            styled = true;
        }
        Config().AutoDownload = false;
        Config().SaveDirectory.clear();
        Config().R58Mode = false;
        Config().Timeout = 3000;
        Config().ImportRangeType = 4; // "Wszystko"
        Config().PortName = QStringLiteral("BRAK");
        if (device)
            device->pointSettings();
        main = std::make_unique<TZELKBMainForm>();
        ui.setMainWindow(main.get());
        QObject::connect(&ui, &QtUi::statusTextChanged, main.get(),
                         [form = main.get()](const QString &text) { form->setStatusPanelText(0, text); });
        main->resize(1280, 800);
        main->show();
        settle();
    }

    ~ProgramSession()
    {
        main.reset();
        FPrinter().Close(false);
        FPrinter().SetUseTCPConnection(false);
        Config().CopyFrom(m_saved);
        TStagedFolder::waitForRemovals();
        setUiServices(nullptr);
    }

    // One read-out through the wizard; the printouts window is closed after it.
    Run readOut()
    {
        Run run;
        auto wizard = std::make_unique<TZELKBSelectSourceForm>(main.get());
        wizard->setModal(true);
        wizard->show();
        QElapsedTimer t;
        bool done = false;
        double seconds = 0;
        // Connected after the wizard's own handler: runs when the read-out has ended.
        double cpuStart = 0, cpu = 0;
        qint64 tailMs = 0;
        QObject::connect(wizard->RunTimer, &QTimer::timeout, wizard.get(), [&] {
            seconds = double(t.nsecsElapsed()) / 1e9;
            cpu = threadCpuSeconds() - cpuStart;
            tailMs = m_device->peer().msSinceLastTraffic();
            done = true;
        });
        waitFor([&] { return !wizard->LoadTimer->isActive(); }, 2000);
        m_device->choose(*wizard);
        ui.boxes.clear();
        wizard->FinishBT->click(); // "Wykonaj": the window is made and the start timer runs
        TZELKBPrinoutsForm *form = wizard->printoutsForm();
        if (!form || !wizard->RunTimer->isActive()) {
            run.error = QStringLiteral("the wizard did not start the read-out: ") + ui.boxes.join(QLatin1Char('|'));
            return run;
        }
        // The wizard's 100 ms wait before the read-out is no part of it; the
        // windows draw during it, as they do in the program.
        const int startWait = wizard->RunTimer->interval();
        wizard->RunTimer->stop();
        settle(startWait);
        wizard->RunTimer->setInterval(0);
        const qint64 before = residentBytes();
        resetPeak();
        ui.pumpSeconds = 0;
        ui.pumps = 0;
        cpuStart = threadCpuSeconds();
        t.start();
        wizard->RunTimer->start();
        waitFor([&] { return done; }, 3600 * 1000);
        run.peakGrowth = peakResidentBytes() - before;
        run.seconds = seconds;
        run.cpuSeconds = cpu;
        run.tailMs = tailMs;
        run.pumpSeconds = ui.pumpSeconds;
        run.pumps = ui.pumps;
        run.ok = done && ui.boxes.isEmpty() && m_device->stored(*form);
        if (!run.ok)
            run.error = QStringLiteral("the read-out did not end well: ") + ui.boxes.join(QLatin1Char('|'));
        wizard->FinishBT->click(); // "Koniec"
        wizard.reset();
        for (QMdiSubWindow *s : main->mdiArea()->subWindowList())
            delete s;
        settle();
        return run;
    }

    // "Otwórz katalog pamięci fiskalnej" on a stored folder: the window
    // reads its record files and builds its reports; closed after it.
    Run openStoredFolder(const QString &aFolder)
    {
        Run run;
        ui.boxes.clear();
        ui.folderAnswer = aFolder;
        const qint64 before = residentBytes();
        resetPeak();
        const double cpu = threadCpuSeconds();
        QElapsedTimer t;
        t.start();
        main->acOpenFMData->trigger();
        run.seconds = double(t.nsecsElapsed()) / 1e9;
        run.cpuSeconds = threadCpuSeconds() - cpu;
        run.peakGrowth = peakResidentBytes() - before;
        const auto subs = main->mdiArea()->subWindowList();
        auto *form = subs.isEmpty() ? nullptr : qobject_cast<TZELKBPrinoutsForm *>(subs.last()->widget());
        run.ok = form && ui.boxes.isEmpty() && form->PrintoutsSet->count() > 0;
        if (!run.ok)
            run.error = QStringLiteral("the folder did not open well: ") + ui.boxes.join(QLatin1Char('|'));
        for (QMdiSubWindow *s : subs)
            delete s;
        settle();
        return run;
    }

    BenchUi ui;
    ScopedTestFolders folders;
    std::unique_ptr<TZELKBMainForm> main;

private:
    static void waitFor(const std::function<bool()> &cond, int ms)
    {
        QElapsedTimer t;
        t.start();
        QTimer tick; // wakes the wait to look at the condition and the clock
        tick.start(20);
        while (!cond() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Lets the windows lay out and paint before anything is timed.
    static void settle(int ms = 200)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    ReadOutDevice *m_device;
    TConfig m_saved{TConfig::NoLoad{}};
};

} // namespace programreadout
