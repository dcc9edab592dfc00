#pragma once
// What the read-out tests of the windows share: the fiscal-printer emulator on
// a pseudo-terminal or on TCP (plain or in R58 packets), the main window that
// opens the link to it the way the program does, fresh program and documents
// folders, and a look at a device folder as it lies on disk.

#include "app/MainForm.h"
#include "app/PrinoutsForm.h"
#include "app/StagedFolder.h"
#include "cashregister/RuvikDevice.h"
#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "printer/FPrinter.h"
#include "records/TextFileReader.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"
#include "support/Keys.h"
#include "support/QtPrinters.h"
#include "tests/emulators/EmulatorPeer.h"
#include "tests/emulators/FiscalPrinterEmulator.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

// The lines of a stored report text (Windows-1250, as written).
inline QList<QByteArray> fileLines(const QString &path)
{
    return TextFileReader::readAllLines(path, TextFileReader::Cp1250Only);
}

// A report text as the program stores it.
inline QByteArray cp(const char *utf8)
{
    return toCp1250(QString::fromUtf8(utf8));
}

// The line of a report that starts with a label, or empty.
inline QByteArray lineStarting(const QList<QByteArray> &lines, const QByteArray &label)
{
    for (const QByteArray &l : lines)
        if (l.startsWith(label))
            return l;
    return {};
}

enum class Link { Pty, Tcp };

struct LinkCase
{
    Link link;
    bool r58;
};

inline std::string linkCaseName(const ::testing::TestParamInfo<LinkCase> &i)
{
    return std::string(i.param.link == Link::Pty ? "Pty" : "Tcp") + (i.param.r58 ? "R58" : "Plain");
}

// One plain link and one in R58 packets keep the runs short and cover both framings.
inline const LinkCase kReadOutLinks[] = {{Link::Pty, false}, {Link::Tcp, true}};

// Points the settings' port at an emulator: its pseudo-terminal, or its TCP
// port on this machine.
inline void pointPortAt(const EmulatorPeer &peer, Link link)
{
    if (link == Link::Pty) {
        Config().PortTypeID = 0;
        Config().PortName = peer.slavePath();
    } else {
        Config().PortTypeID = 1;
        Config().PortName = QStringLiteral("COM1");
        Config().TCPHost = QStringLiteral("127.0.0.1");
        Config().TCPPort = peer.port();
    }
}

// The message of the error a read-out ends with, empty when it ends well.
inline QString readOutError(TZELKBPrinoutsForm *w)
{
    try {
        w->OpenData();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The main window on the screen with the keys, as a user has it before a read-out.
inline void showWithTheKeys(QWidget *main)
{
    main->show();
    QApplication::setActiveWindow(main);
    EXPECT_TRUE(waitForTheKeys(main));
}

// After a read-out through the import wizard, the wizard gone and the main
// window given the keys back (as the desktop does): the keys are in the
// read-out's window. The focus is inside it, and Ctrl+Tab, sent where a key
// goes (the focus, else the window), moves to its next tab and back.
inline ::testing::AssertionResult takesTheKeys(QWidget *main, TZELKBPrinoutsForm *form)
{
    QApplication::setActiveWindow(main);
    if (!waitForTheKeys(main))
        return ::testing::AssertionFailure() << "the main window did not get the keys back";
    QWidget *focus = QApplication::focusWidget();
    const auto where = [](QWidget *w) {
        return w ? std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() : std::string("nothing");
    };
    const int before = form->MainControl->currentIndex();
    if (!pressKey(main, Qt::Key_Tab, Qt::ControlModifier))
        return ::testing::AssertionFailure() << "the main window lost the keys";
    const int after = form->MainControl->currentIndex();
    if (!focus || !form->isAncestorOf(focus) || after == before)
        return ::testing::AssertionFailure() << "the focus is on " << where(focus) << "; Ctrl+Tab went from tab "
                                             << before << " to " << after;
    if (!pressKey(main, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier))
        return ::testing::AssertionFailure() << "the main window lost the keys";
    if (form->MainControl->currentIndex() != before)
        return ::testing::AssertionFailure() << "Ctrl+Shift+Tab did not go back to tab " << before;
    return ::testing::AssertionSuccess();
}

// The window shows what its list selects: the grid's current row is the
// list's current one, and the pane holds that report's text, as after a
// read-out that came to its end (after Esc, after a failure).
inline ::testing::AssertionResult showsTheSelectedReport(const TZELKBPrinoutsForm *w)
{
    const int current = w->PrintoutsSet->current();
    if (current < 0)
        return ::testing::AssertionFailure() << "the list selects no row";
    if (w->JvDBGrid1->currentIndex().row() != current)
        return ::testing::AssertionFailure() << "the grid selects row " << w->JvDBGrid1->currentIndex().row()
                                             << ", the list row " << current;
    if (w->PrintoutsEdit->toPlainText().isEmpty())
        return ::testing::AssertionFailure() << "the pane is empty";
    return ::testing::AssertionSuccess();
}

// The main window as the program makes it, with one thing a test may ask:
// OpenPort gives the port's reads 6 s, and every tick of the automatic
// download opens the port anew, so a printer silent on a line holds a tick
// 12 s (two reads) whatever reply time-out the test set. With readsOnReopen
// answering more than 0, the port it opens reads with that time-out instead.
class HarnessMainForm : public TZELKBMainForm
{
public:
    std::function<int()> readsOnReopen;

    bool OpenPort(const QByteArray &aPortName, bool aPrinter) override
    {
        const bool opened = TZELKBMainForm::OpenPort(aPortName, aPrinter);
        if (const int ms = readsOnReopen ? readsOnReopen() : 0; ms > 0) {
            FPrinter().COMPort().SetRdTimeout(ms);
            FPrinter().COMPort().SetRdByteTimeout(ms);
        }
        return opened;
    }
};

class ReadOutHarness
{
public:
    explicit ReadOutHarness(LinkCase link, PrinterScenario scenario = PrinterScenario::standard())
        : kind(link), emulator(std::move(scenario)),
          peer(emulator, link.link == Link::Pty ? EmulatorPeer::Transport::Pty : EmulatorPeer::Transport::Tcp)
    {
        saved.CopyFrom(Config());
        emulator.setR58(link.r58);
        peer.start();
        Config().AutoDownload = false;
        Config().SaveDirectory.clear();
        Config().R58Mode = false;
        Config().Timeout = 3000;
        pointPortAt(peer, link.link);
        FPrinter().SetProtocolVersion(prPOSNET);
        // A printer that answers in R58 packets is not taken for a plain one
        // because a busy test machine kept its answer to the probe beyond the
        // probe's 100 ms (a plain printer's probe runs out all the same).
        if (link.r58)
            FPrinter().SetR58ProbeTcpTimeout(std::max(savedProbe, 5000));
        main = newMain(); // opens the link the settings name
    }

    // A main window as the program makes it (its constructor opens the link
    // the settings name), the reads of the port it opens anew as
    // shortReadsOnReopen says.
    std::unique_ptr<TZELKBMainForm> newMain()
    {
        auto form = std::make_unique<HarnessMainForm>();
        form->readsOnReopen = [this] { return shortReadsOnReopen ? m_replyMs : 0; };
        return form;
    }

    ~ReadOutHarness()
    {
        main.reset();
        FPrinter().Close(false);
        FPrinter().SetUseTCPConnection(false);
        FPrinter().SetProtocolVersion(prPOSNET);
        FPrinter().SetTcpReplyTimeout(5000);
        FPrinter().SetR58ProbeTcpTimeout(savedProbe);
        RuvikDevice().CloseComPort();
        RuvikDevice().Disconnect();
        Config().CopyFrom(saved);
        TStagedFolder::waitForRemovals(); // before the test's folders go
    }

    // How long the printer driver waits for an answer that does not come.
    void shortenReplyTimeout(int ms)
    {
        m_replyMs = ms;
        FPrinter().SetTcpReplyTimeout(ms);
        FPrinter().COMPort().SetRdTimeout(ms);
        Config().Timeout = ms;
    }

    // The printer stops answering; Esc comes once the next request has reached it.
    std::thread escOnTheNextRequest()
    {
        const qsizetype before = peer.received().size();
        peer.setSilent(true);
        return std::thread([this, before] {
            if (peer.waitForReceived(before + 1, 60000))
                ui.cancel().set();
        });
    }

    // A printouts window in the main window's workspace.
    TZELKBPrinoutsForm *newWindow()
    {
        auto *w = new TZELKBPrinoutsForm;
        main->addChildWindow(w);
        return w;
    }

    // A printouts window set up for a printer fiscal-memory read-out of everything.
    TZELKBPrinoutsForm *fullReadOut()
    {
        TZELKBPrinoutsForm *w = newWindow();
        w->FSourceIndex = PrinterFiscalMemory;
        w->FullRange = true;
        w->RangeType = rtFromNumber;
        w->FUpdateStatus = [this](const QByteArray &, const QByteArray &m, int) { statuses << m; };
        return w;
    }

    QString dataFolder() const { return folders.documentsDir() + QStringLiteral("Vestrak/"); }
    QString deviceFolder(const QString &uniqueNo = QStringLiteral("ABC1234567890")) const
    {
        return dataFolder() + QStringLiteral("FMData/") + uniqueNo + QLatin1Char('/');
    }

    // Every file under a folder, hidden ones too: relative path -> content.
    static QMap<QString, QByteArray> snapshot(const QString &folder)
    {
        QMap<QString, QByteArray> m;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            m[QDir(folder).relativeFilePath(path)] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
        }
        return m;
    }
    // The entries of the FMData folder, hidden ones too (a staging folder left behind shows here).
    QStringList fmDataEntries() const
    {
        return QDir(dataFolder() + QStringLiteral("FMData")).entryList(QDir::AllEntries | QDir::Hidden |
                                                                          QDir::NoDotAndDotDot, QDir::Name);
    }

    HeadlessUi ui;
    ScopedTestFolders folders;
    TConfig saved{TConfig::NoLoad{}};
    const int savedProbe = FPrinter().R58ProbeTcpTimeout();
    LinkCase kind;
    FiscalPrinterEmulator emulator;
    EmulatorPeer peer;
    std::unique_ptr<TZELKBMainForm> main;
    QList<QByteArray> statuses;
    // A test of ticks that meet a silent printer on a line (each a port
    // opened anew) sets this: the port's reads then wait the reply time-out
    // shortenReplyTimeout gave, not OpenPort's 6 s. Tests that bound a tick
    // against the program's own waits leave it off.
    bool shortReadsOnReopen = false;

private:
    int m_replyMs = 0;
};
