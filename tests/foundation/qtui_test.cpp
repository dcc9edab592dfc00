// The Qt UiServices: the pump of a device transfer drops user input and
// latches Esc; message boxes carry the right icon, caption, buttons and default.
#include "foundation/widgets/QtUi.h"
#include "support/Keys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class KeyWindow : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

void postClick(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

void postKey(QWidget *w, int key)
{
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

} // namespace

TEST(QtUi, PumpDropsInputLatchesEscAndLetsTimersThrough)
{
    QtUi qtui;
    KeyWindow window;
    auto *button = new QPushButton(QStringLiteral("Odczyt"), &window);
    button->resize(100, 30);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QSignalSpy clicked(button, &QPushButton::clicked);

    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    postClick(button);
    postKey(&window, Qt::Key_A);
    QCoreApplication::postEvent(&window, new QCloseEvent);
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(qtui.cancel().isSet());
    for (int i = 0; i < 5 && !timerRan; ++i)
        qtui.processEvents();

    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(qtui.cancel().isSet());
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(window.keys, 0);
    EXPECT_TRUE(window.isVisible());

    // Outside the pump the window takes input as usual.
    qtui.cancel().reset();
    postClick(button);
    postKey(&window, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(window.keys, 1);
    EXPECT_FALSE(qtui.cancel().isSet());
}

// A transfer of thousands of quick exchanges asks for a pump at every step:
// the windows are pumped once per interval, whoever asks.
TEST(QtUi, ATransferPumpsAtABoundedRate)
{
    class CountingUi : public QtUi
    {
    public:
        int pumps = 0;
        void pump() override
        {
            ++pumps;
            QtUi::pump();
        }
    } qtui;
    // The bounds come from the clock of this run: a busy machine that holds
    // the test up lets more intervals pass, and so more pumps.
    constexpr int interval = UiServices::PumpIntervalMs;
    const auto intervalsIn = [](const QElapsedTimer &t) { return int(t.elapsed() / interval); };
    QElapsedTimer t;
    t.start();
    qtui.pumpIfDue(); // the first is due at once
    EXPECT_EQ(qtui.pumps, 1);
    int untilNext = qtui.msUntilPump();
    EXPECT_LE(untilNext, interval);
    EXPECT_GE(untilNext + t.elapsed(), interval - 1); // the next one a whole interval on
    while (t.elapsed() < interval / 2)
        qtui.pumpIfDue();
    EXPECT_LE(qtui.pumps, 1 + intervalsIn(t)); // on an idle machine: still 1
    QTest::qSleep(interval + 5);
    EXPECT_EQ(qtui.msUntilPump(), 0);
    int before = qtui.pumps;
    t.start();
    for (int i = 0; i < 1000; ++i)
        qtui.pumpIfDue();
    EXPECT_GE(qtui.pumps, before + 1);
    EXPECT_LE(qtui.pumps, before + 1 + intervalsIn(t));
    // A pump that re-enters (a slot waiting on a link of its own) pumps no more.
    QTest::qSleep(interval + 5);
    before = qtui.pumps;
    QTimer::singleShot(0, [&] { qtui.pumpIfDue(); });
    t.start();
    qtui.pumpIfDue();
    EXPECT_GE(qtui.pumps, before + 1);
    EXPECT_LE(qtui.pumps, before + 1 + intervalsIn(t)); // on an idle machine: one
    // Taken early when it is due within the time given, never more often.
    before = qtui.pumps;
    qtui.pumpIfDueWithin(interval / 2);
    if (t.elapsed() < interval / 2) { // since the pump began; else the machine held the test up
        EXPECT_EQ(qtui.pumps, before);
    }
    while (qtui.msUntilPump() > interval / 2)
        QTest::qSleep(1);
    before = qtui.pumps;
    t.start();
    qtui.pumpIfDueWithin(interval / 2);
    EXPECT_EQ(qtui.pumps, before + 1);
    untilNext = qtui.msUntilPump();
    EXPECT_GE(untilNext + t.elapsed(), interval - 1); // a whole interval from the pump on
}

TEST(QtUi, MessageBoxLooksAndAnswersRight)
{
    QtUi qtui;
    QString seen;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            seen = QStringLiteral("no box");
            return;
        }
        QStringList texts;
        QAbstractButton *no = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            texts << b->text();
            if (b->text() == QStringLiteral("&Nie"))
                no = b;
        }
        texts.sort();
        seen = box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|')
             + QString::number(int(box->icon())) + QLatin1Char('|') + texts.join(QLatin1Char(','))
             + QLatin1Char('|') + (box->defaultButton() ? box->defaultButton()->text() : QString());
        if (no)
            no->click();
    });
    const int r = qtui.messageBox(MsgIcon::Question, QStringLiteral("Potwierdzenie"), QStringLiteral("Usunąć?"),
                                  mbYes | mbNo, mbNo);
    EXPECT_EQ(r, mrNo);
    EXPECT_EQ(seen, QStringLiteral("Potwierdzenie|Usunąć?|%1|&Nie,&Tak|&Nie").arg(int(QMessageBox::Question)));
}

// Yes and No carry their letters: a question is answered from the keyboard
// with T or N, with or without Alt, whichever button is the default.
TEST(QtUi, QuestionsAreAnsweredByTheirButtonsLetters)
{
    QtUi qtui;
    const struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        int result;
    } cases[] = {
        {Qt::Key_T, Qt::AltModifier, mrYes},
        {Qt::Key_T, Qt::NoModifier, mrYes},
        {Qt::Key_N, Qt::AltModifier, mrNo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
        bool unanswered = false;
        ModalAnswer<QMessageBox> answer([&c, &unanswered](QMessageBox *box) {
            EXPECT_TRUE(pressKey(box, c.key, c.mods));
            // The button clicks itself a moment later; a key that named none leaves the box.
            QTimer::singleShot(KeysBoundMs, box, [box, &unanswered] {
                unanswered = true;
                box->reject();
            });
        });
        const int result = qtui.messageBox(MsgIcon::Question, QString(),
                                           QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"), mbYes | mbNo,
                                           c.result == mrYes ? mbNo : mbYes);
        EXPECT_FALSE(unanswered);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(answer.count, 1);
    }
}

TEST(QtUi, BusyCursorIsCountedAndStatusTextSignalled)
{
    QtUi qtui;
    QSignalSpy status(&qtui, &QtUi::statusTextChanged);
    qtui.setBusy(true);
    qtui.setBusy(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    qtui.setBusy(false);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    qtui.setBusy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    qtui.setBusy(false); // one too many changes nothing
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    qtui.setStatusText(QStringLiteral("Odczyt pamięci fiskalnej"));
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("Odczyt pamięci fiskalnej"));
}

// A read-out holds the busy cursor from its start to its end; a box that asks
// the user something in between has the arrow over it while it stands, and
// the busy cursor is back after it. A box while nothing is busy leaves the
// cursor as it was, and so does one whose loop ended the busy state.
TEST(QtUi, ABoxInTheMiddleOfABusyOperationHasTheArrow)
{
    QtUi qtui;
    const auto shape = [] {
        return QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1;
    };
    const auto answerShowing = [&](int *seen, const std::function<void()> &meanwhile = {}) {
        QTimer::singleShot(0, [=] {
            *seen = shape();
            if (meanwhile)
                meanwhile();
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        });
    };
    int seen = -2;
    answerShowing(&seen);
    qtui.messageBox(MsgIcon::Information, QStringLiteral("Informacja"), QStringLiteral("Bez odczytu."), mbOK);
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(shape(), -1);

    qtui.setBusy(true);
    answerShowing(&seen);
    qtui.messageBox(MsgIcon::Question, QStringLiteral("Potwierdzenie"), QStringLiteral("Czy przerwać odczyt?"), mbOK);
    EXPECT_EQ(seen, int(Qt::ArrowCursor));
    EXPECT_EQ(shape(), int(Qt::WaitCursor));

    // The operation ends while its box stands (a timer's slot the box's loop ran).
    answerShowing(&seen, [&] { qtui.setBusy(false); });
    qtui.messageBox(MsgIcon::Error, QStringLiteral("Błąd"), QStringLiteral("Brak odpowiedzi."), mbOK);
    EXPECT_EQ(seen, int(Qt::ArrowCursor));
    EXPECT_EQ(shape(), -1);
}

TEST(QtUi, EscIsIgnoredWhileTheApplicationIsInactive)
{
    // The offscreen platform keeps the application active; the desktop would
    // report it inactive while another program has the focus.
    struct InactiveUi : QtUi
    {
        bool applicationActive() const override { return false; }
    } qtui;
    KeyWindow window;
    window.show();
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    qtui.processEvents();
    EXPECT_FALSE(qtui.cancel().isSet());
    EXPECT_EQ(window.keys, 0); // still dropped
}

TEST(QtUi, BoxOpenedInsideThePumpTakesInput)
{
    QtUi qtui;
    setUiServices(&qtui);
    int answer = 0;
    bool rescued = false;
    // Answer the box with a key press, as a user would, once it has the keys.
    ModalAnswer<QMessageBox> escape([](QMessageBox *box) { postKey(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape); });
    QTimer::singleShot(0, [&] {
        // Should the key be swallowed, close the box rather than hang.
        QTimer::singleShot(KeysBoundMs, &qtui, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                rescued = true;
                box->done(0);
            }
        });
        answer = ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"), QStringLiteral("Przerwać?"),
                                 mbOK | mbCancel);
    });
    for (int i = 0; i < 5 && answer == 0; ++i)
        qtui.processEvents();
    setUiServices(nullptr);
    EXPECT_EQ(escape.count, 1);
    EXPECT_FALSE(rescued);
    EXPECT_EQ(answer, mrCancel);
    EXPECT_FALSE(qtui.cancel().isSet());
}
