// The main window's file actions: "Otwórz" picks the window by the file's
// extension (in any letter case), the two folder actions refuse the other
// kind's folders, and "Zapisz" writes the active printouts window's tab.
#include "tests/app/ReadOutHarness.h"

#include "app/TextViewForm.h"
#include "tests/emulators/ECopySample.h"
#include "tests/emulators/ECopyServer.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray UN = "ABC1234567890";

// Builds one record: a fixed four-byte prefix, the text cut or padded with spaces to exactly
// lineSize bytes, a zero byte, then eight fill bytes. For lineSize 20 and "PARAGON FISKALNY" (16
// bytes) four spaces are added, so the record is 4 + 20 + 1 + 8 = 33 bytes.
QByteArray ecbRecord(const QByteArray &text, int lineSize)
{
    return QByteArray("\x01\x02\x03\x04", 4) + text.left(lineSize).leftJustified(lineSize, ' ') + '\0'
        + QByteArray(8, '\xEE');
}

// Missing parent folders are made first, so a file can be placed anywhere in the temporary or data
// folder. A failed open records a fatal failure but returns only from this helper, so the calling
// test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets its own harness over a TCP link and a temporary folder for the files it opens and
// saves.
class MainFormFiles : public ::testing::Test
{
protected:
    // The main window is shown and exposed before any action is triggered. A constructor cannot
    // stop the test early, so a failed exposure is only recorded.
    MainFormFiles() : h({Link::Tcp, false})
    {
        h.main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(h.main.get()));
    }

    // The widget in the workspace's active child window, or null when no child is active.
    QWidget *activeChild() const
    {
        QMdiSubWindow *sub = h.main->mdiArea()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    int childCount() const { return int(h.main->mdiArea()->subWindowList().size()); }
    // Queues the path as the answer of the next file dialog, triggers "Otwórz" and returns the
    // widget of the last child window, but only when the child count grew. With no new window it
    // returns null, and a qobject_cast of the result to the wrong window type is null as well, so
    // each ASSERT on the cast checks the chosen kind.
    QWidget *open(const QString &path)
    {
        const int before = childCount();
        h.ui.queueFileName(path);
        h.main->acOpen->trigger();
        return childCount() > before ? h.main->mdiArea()->subWindowList().last()->widget() : nullptr;
    }

    ReadOutHarness h;
    QTemporaryDir dir;
};

} // namespace

TEST_F(MainFormFiles, OpenPicksTheWindowByTheExtension)
{
    const QString dump = dir.filePath(QStringLiteral("zrzut.dmp"));
    // The second dump has its extension in capitals, so the same window type must be picked
    // whatever the letter case.
    const QString dumpCaps = dir.filePath(QStringLiteral("ZRZUT2.DMP"));
    writeFile(dump, "linia pamieci\r\n");
    writeFile(dumpCaps, "druga\r\n");
    for (const QString &path : {dump, dumpCaps}) {
        auto *w = qobject_cast<TZELKBPrinoutsForm *>(open(path));
        ASSERT_TRUE(w) << path.toStdString();
        // A dump opens as a single printout numbered 1 whose row keeps the path the user chose.
        ASSERT_EQ(w->PrintoutsSet->count(), 1);
        EXPECT_EQ(w->PrintoutsSet->row(0).PrintoutNo, 1);
        EXPECT_EQ(w->PrintoutsSet->row(0).File, path);
        EXPECT_FALSE(w->PrintoutsEdit->toPlainText().isEmpty());
    }

    // A block file becomes a text file of the data folder, shown the same way.
    const QString ecb = dir.filePath(QStringLiteral("karta.ecb"));
    writeFile(ecb, ecbRecord("Rozmiar linii: 20\xA4", 20) + ecbRecord("PARAGON FISKALNY", 20));
    auto *blocks = qobject_cast<TZELKBPrinoutsForm *>(open(ecb));
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->PrintoutsSet->count(), 1);
    // The row names a .txt file in the data folder, named after the block file, rather than the
    // .ecb itself.
    EXPECT_EQ(blocks->PrintoutsSet->row(0).File, h.dataFolder() + QStringLiteral("karta.txt"));
    EXPECT_TRUE(blocks->PrintoutsEdit->toPlainText().contains(QStringLiteral("PARAGON FISKALNY")));

    // Any other file in the text viewer, Windows-1250 or UTF-8.
    const QString cp1250 = dir.filePath(QStringLiteral("notatka.log"));
    writeFile(cp1250, cp("Zażółć gęślą jaźń\r\n"));
    const QString utf8 = dir.filePath(QStringLiteral("README"));
    writeFile(utf8, QStringLiteral("Łódź\n").toUtf8());
    // Each pair holds a file and its expected trimmed text: one file in the Windows-1250 encoding,
    // one in UTF-8, neither with a known extension.
    for (const auto &[path, text] : {std::pair{cp1250, QStringLiteral("Zażółć gęślą jaźń")},
                                     std::pair{utf8, QStringLiteral("Łódź")}}) {
        auto *viewer = qobject_cast<TZELKBTextViewForm *>(open(path));
        ASSERT_TRUE(viewer) << path.toStdString();
        EXPECT_EQ(viewer->windowTitle(), path);
        EXPECT_TRUE(viewer->ViewMemo->isReadOnly());
        EXPECT_EQ(viewer->ViewMemo->toPlainText().trimmed(), text);
    }
    // None of the opens above may have shown a message box.
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();

    // Not a block file: the box says so, the window stays.
    const QString bad = dir.filePath(QStringLiteral("zly.ECB"));
    writeFile(bad, "nic tu nie ma");
    // The expectation is set before the open, because the box appears while the action runs. An
    // empty pending list afterwards proves it was shown, and the cast shows a printouts window
    // still opened.
    h.ui.expectBox(QStringLiteral("Błędny format pliku ECB"));
    EXPECT_TRUE(qobject_cast<TZELKBPrinoutsForm *>(open(bad)));
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
}

TEST_F(MainFormFiles, OpeningABlockFileKeepsAFileOfTheSameNameInTheDataFolder)
{
    // The user's own notes lie where the block file's text would go.
    const QString notes = h.dataFolder() + QStringLiteral("karta.txt");
    writeFile(notes, "moje notatki\n");
    const QString ecb = dir.filePath(QStringLiteral("karta.ecb"));
    writeFile(ecb, ecbRecord("Rozmiar linii: 20\xA4", 20) + ecbRecord("PARAGON FISKALNY", 20));

    auto *w = qobject_cast<TZELKBPrinoutsForm *>(open(ecb));
    ASSERT_TRUE(w);
    QFile kept(notes);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("moje notatki\n"));
    // "karta.txt" is taken by the notes, so the text goes to the first free numbered name.
    const QString text = h.dataFolder() + QStringLiteral("karta (2).txt");
    ASSERT_EQ(w->PrintoutsSet->count(), 1);
    EXPECT_EQ(w->PrintoutsSet->row(0).File, text);
    EXPECT_TRUE(w->PrintoutsEdit->toPlainText().contains(QStringLiteral("PARAGON FISKALNY")));

    // Opened again, the same text is shown from the file written the first time.
    auto *again = qobject_cast<TZELKBPrinoutsForm *>(open(ecb));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->PrintoutsSet->row(0).File, text);
    // The second open reuses "karta (2).txt" instead of writing "karta (3).txt".
    EXPECT_FALSE(QFileInfo::exists(h.dataFolder() + QStringLiteral("karta (3).txt")));
    // The listing includes hidden ".ecb-*" names, so it checks that only the notes and the one
    // written text remain.
    EXPECT_EQ(QDir(h.dataFolder()).entryList({QStringLiteral("*karta*"), QStringLiteral(".ecb-*")},
                                            QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("karta (2).txt"), QStringLiteral("karta.txt")}));
    EXPECT_TRUE(h.ui.boxes().isEmpty()) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(MainFormFiles, EachFolderActionRefusesTheOtherKindsFolders)
{
    ECopyServer server(h.emulator);
    // Three sample reports, so the window opened from this folder later lists three printouts.
    loadSampleCopy(server, UN, 1, 3);
    const QString eCopy = h.dataFolder() + QStringLiteral("CDData/") + QString::fromLatin1(UN) + QLatin1Char('/');
    server.saveFolder(eCopy);
    const QString underFM = h.dataFolder() + QStringLiteral("FMData/") + QString::fromLatin1(UN);
    QDir().mkpath(underFM);

    h.ui.queueFolder(underFM);
    h.ui.expectBox(QStringLiteral("To jest katalog z danymi z pamięci fiskalnej"));
    // The electronic-copy action, given a fiscal-memory folder, refuses it and opens no window,
    // yet still remembers the folder as the last one opened.
    h.main->acOpenECopyData->trigger();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    EXPECT_EQ(childCount(), 0);
    EXPECT_EQ(h.main->FLastDirOpen, underFM);

    h.ui.queueFolder(eCopy);
    h.ui.expectBox(QStringLiteral("To jest katalog z danymi kopii elektronicznej"));
    h.main->acOpenFMData->trigger();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    EXPECT_EQ(childCount(), 0);

    // The same folders through their own actions open (the fiscal-memory one holds no read-out and says so).
    h.ui.queueFolder(underFM);
    h.ui.expectBox(QStringLiteral("nie zawiera odczytu pamięci fiskalnej"));
    h.main->acOpenFMData->trigger();
    EXPECT_TRUE(h.ui.pendingExpectations().isEmpty());
    EXPECT_EQ(childCount(), 1);
    h.ui.queueFolder(eCopy);
    h.main->acOpenECopyData->trigger();
    auto *w = qobject_cast<TZELKBPrinoutsForm *>(activeChild());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pliki kopii elektronicznej - ABC1234567890"));
    EXPECT_EQ(w->PrintoutsSet->count(), 3);
    // Three boxes in all: the two refusals and the no-read-out notice.
    EXPECT_TRUE(h.ui.boxes().size() == 3) << h.ui.boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(MainFormFiles, SaveWritesTheActiveTabOrSaysWhyNot)
{
    const QString dump = dir.filePath(QStringLiteral("zrzut.dmp"));
    writeFile(dump, cp("pierwsza linia\r\ndruga łódź\r\n"));
    auto *w = qobject_cast<TZELKBPrinoutsForm *>(open(dump));
    ASSERT_TRUE(w);
    const QString target = dir.filePath(QStringLiteral("zapis.txt"));
    h.ui.queueFileName(target);
    h.main->acSave->trigger();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Saving the printout tab writes bytes identical to the opened dump.
    EXPECT_EQ(f.readAll(), cp("pierwsza linia\r\ndruga łódź\r\n"));

    // The search tab writes the found documents as shown: none found yet, an empty file.
    w->MainControl->setCurrentWidget(w->SearchReceiptTab);
    const QString found = dir.filePath(QStringLiteral("znalezione.txt"));
    h.ui.queueFileName(found);
    h.main->acSave->trigger();
    QFile ff(found);
    ASSERT_TRUE(ff.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ff.readAll().isEmpty());

    // A text viewer active: "Zapisz" does nothing.
    const QString note = dir.filePath(QStringLiteral("n.txt"));
    writeFile(note, "x\n");
    ASSERT_TRUE(qobject_cast<TZELKBTextViewForm *>(open(note)));
    // Earlier boxes are dropped, so the check below covers only this save.
    h.ui.clearBoxes();
    const QString viewerTarget = dir.filePath(QStringLiteral("z_podgladu.txt"));
    h.ui.queueFileName(viewerTarget);
    h.main->acSave->trigger();
    // The queued file name is never asked for: nothing is written and no box appears.
    EXPECT_FALSE(QFileInfo::exists(viewerTarget));
    EXPECT_TRUE(h.ui.boxes().isEmpty());
}
