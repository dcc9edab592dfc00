// The main window's "Drukuj", "Podgląd wydruku" and the opening of saved
// previews: they act on the active MDI child when it is printable, keep the
// last job's lines and title, and open ".fp3" files in a preview window.

#include "PrintoutFixtures.h"
#include "app/MainForm.h"
#include "app/MyPreviewForm.h"
#include "app/report/Fp3File.h"
#include "app/report/ReportPrinting.h"
#include "foundation/Config.h"
#include "support/HeadlessUi.h"
#include "support/Keys.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainFormPrinting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Config().AutoDownload = false;
        form = std::make_unique<TZELKBMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        m_prev = report::setPrintDialogFunction([this](QPrinter &printer, QWidget *) {
            ++dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath(QStringLiteral("druk%1.pdf").arg(dialogs)));
            return true;
        });
    }
    void TearDown() override
    {
        report::setPrintDialogFunction(std::move(m_prev));
        form.reset();
    }

    FakePrintout *addPrintout(const QList<QByteArray> &lines, const QString &title)
    {
        auto *w = new FakePrintout;
        w->lines = lines;
        w->title = title;
        form->mdiArea()->setActiveSubWindow(form->addChildWindow(w));
        return w;
    }

    QList<TMyPreviewForm *> previews() const
    {
        QList<TMyPreviewForm *> out;
        for (QMdiSubWindow *s : form->mdiArea()->subWindowList())
            if (auto *p = qobject_cast<TMyPreviewForm *>(s->widget()))
                out << p;
        return out;
    }

    HeadlessUi ui;
    QTemporaryDir dir;
    std::unique_ptr<TZELKBMainForm> form;
    int dialogs = 0;
    report::PrintDialogFunction m_prev;
};

} // namespace

TEST_F(MainFormPrinting, PrintsThePrintableWindowAndKeepsTheJob)
{
    const QList<QByteArray> lines{"      P A R A G O N   F I S K A L N Y", "Chleb     7,00 C"};
    addPrintout(lines, QStringLiteral("Raport dobowy nr 4 (ABC12345678)"));
    form->acPrint->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("druk1.pdf"))));
    EXPECT_EQ(form->FStringList,
              (QList<QByteArray>{lines[0], QByteArray(14, ' ') + "K O P I A", lines[1]}));
    EXPECT_EQ(form->FReportTitle, QStringLiteral("Raport dobowy nr 4 (ABC12345678)"));
    EXPECT_TRUE(ui.boxes().isEmpty());

    // A child that is not printable: nothing happens, the last job stays.
    form->mdiArea()->setActiveSubWindow(form->addChildWindow(new QWidget));
    form->acPrint->trigger();
    form->acPrintPreview->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(previews().isEmpty());
    EXPECT_EQ(form->FReportTitle, QStringLiteral("Raport dobowy nr 4 (ABC12345678)"));
}

TEST_F(MainFormPrinting, PreviewOpensAChildWindowPerJob)
{
    FakePrintout *source = addPrintout(receiptWithLogo(), QStringLiteral("Wyniki wyszukiwania (ABC12345678)"));
    form->acPrintPreview->trigger();
    ASSERT_EQ(previews().size(), 1);
    TMyPreviewForm *p = previews().first();
    EXPECT_EQ(form->mdiArea()->activeSubWindow()->widget(), p);
    EXPECT_EQ(p->ReportTitle, source->title);
    EXPECT_GE(p->pageCount(), 1);
    // 803 x 584 as designed, as far as the workspace has room.
    EXPECT_EQ(p->sizeHint(), QSize(803, 584));
    const QWidget *sub = p->parentWidget();
    const int room = form->mdiArea()->viewport()->width();
    if (sub->sizeHint().width() <= room)
        EXPECT_EQ(p->width(), 803);
    else
        EXPECT_EQ(sub->width(), room);

    // The preview itself is not printable from the main window: a second
    // preview needs the printout window active again.
    form->acPrintPreview->trigger();
    EXPECT_EQ(previews().size(), 1);
    form->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(source->parentWidget()));
    form->acPrintPreview->trigger();
    EXPECT_EQ(previews().size(), 2);
    EXPECT_EQ(source->asked, 2);
}

TEST_F(MainFormPrinting, OpensSavedPreviewsByTheirExtension)
{
    addPrintout({"linia 1", "linia 2"}, QStringLiteral("Raport okresowy (ABC12345678)"));
    form->acPrintPreview->trigger();
    ASSERT_EQ(previews().size(), 1);
    const QString saved = dir.filePath(QStringLiteral("Podgląd.FP3"));
    report::saveFp3(previews().first()->preparedReport(), saved);

    ui.queueFileName(saved);
    form->acOpen->trigger();
    ASSERT_EQ(previews().size(), 2);
    TMyPreviewForm *opened = previews().last();
    EXPECT_TRUE(opened->preparedReport() == previews().first()->preparedReport());
    EXPECT_EQ(form->mdiArea()->activeSubWindow()->widget(), opened);

    // A file that is no saved preview: the window opens, says so and stays.
    const QString bad = dir.filePath(QStringLiteral("inny.fp3"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x03\x01" "binary report of another program");
    f.close();
    ui.queueFileName(bad);
    ui.expectBox(QStringLiteral("To nie jest plik podglądu wydruku"));
    form->acOpen->trigger();
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(previews().size(), 3);
    EXPECT_EQ(previews().last()->pageCount(), 0);

}

// A preview closed by Esc (or Ctrl+F4) gives the keys back to the read-out
// it came from, whose Drukuj and Podgląd wydruku the user goes on with,
// whichever other windows are open, in whatever order they were opened and
// visited; a saved preview opened over a window gives the keys back to it.
TEST_F(MainFormPrinting, AClosedPreviewLeavesItsOwnReadOutActive)
{
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(waitForTheKeys(form.get()));
    // Read-outs with a list that has the keys, as the printouts window's.
    const auto readOut = [&](const char *name) {
        FakePrintout *w = addPrintout({QByteArray("Raport ") + name}, QString::fromLatin1(name));
        w->setObjectName(QString::fromLatin1(name));
        (new QLineEdit(w))->show();
        return w;
    };
    const QList<FakePrintout *> readOuts{readOut("pamiec fiskalna"), readOut("kopia elektroniczna"), readOut("trzeci")};
    const auto activate = [&](QWidget *w) {
        form->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
    };
    const auto activeName = [&] {
        QMdiSubWindow *sub = form->mdiArea()->activeSubWindow();
        return sub ? sub->widget()->objectName().toStdString() : std::string("nothing");
    };
    const auto closeByKey = [&](int key, Qt::KeyboardModifiers mods) {
        ASSERT_FALSE(previews().isEmpty());
        EXPECT_TRUE(previews().first()->isAncestorOf(QApplication::focusWidget())) << "the preview has no keys";
        ASSERT_TRUE(pressKey(form.get(), key, mods));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(previews().isEmpty());
    };
    const std::pair<int, Qt::KeyboardModifiers> closeKeys[] = {{Qt::Key_Escape, Qt::NoModifier},
                                                               {Qt::Key_F4, Qt::ControlModifier}};
    for (FakePrintout *source : readOuts) {
        for (const auto &[key, mods] : closeKeys) {
            SCOPED_TRACE(source->objectName().toStdString() + " key " + std::to_string(key));
            activate(source);
            source->findChild<QLineEdit *>()->setFocus();
            form->acPrintPreview->trigger();
            QCoreApplication::processEvents();
            ASSERT_EQ(previews().size(), 1);
            TMyPreviewForm *preview = previews().first();
            ASSERT_EQ(form->mdiArea()->activeSubWindow()->widget(), preview);
            // Another read-out visited in between changes nothing.
            if (key == Qt::Key_F4) {
                activate(readOuts.at((readOuts.indexOf(source) + 1) % readOuts.size()));
                activate(preview);
            }
            closeByKey(key, mods);
            EXPECT_EQ(activeName(), source->objectName().toStdString());
            EXPECT_TRUE(source->isAncestorOf(QApplication::focusWidget()));
        }
        // The next Podgląd wydruku is of the same read-out.
        const int asked = source->asked;
        form->acPrintPreview->trigger();
        EXPECT_EQ(source->asked, asked + 1);
        QCoreApplication::processEvents();
        closeByKey(Qt::Key_Escape, Qt::NoModifier);
    }

    // A saved preview opened over the second read-out.
    report::saveFp3(report::PreparedReport{}, dir.filePath(QStringLiteral("pusty.fp3")));
    activate(readOuts[1]);
    ui.queueFileName(dir.filePath(QStringLiteral("pusty.fp3")));
    ui.allowAnyBox();
    form->acOpen->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(previews().size(), 1);
    ASSERT_EQ(form->mdiArea()->activeSubWindow()->widget(), previews().first());
    closeByKey(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(activeName(), readOuts[1]->objectName().toStdString());
}
