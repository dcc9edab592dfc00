#include "Keys.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

namespace {

// The window the desktop gives the keys to. A dialog hidden and shown again
// gets them back from the platform without becoming QApplication's active
// window once more (that follows changes of the platform's focus only).
QWidget *keysWindow()
{
    // An open menu, list or calendar takes the keys of the window it opened from.
    if (QApplication::activePopupWidget())
        return QApplication::activeWindow();
    const QWindow *focusWindow = QGuiApplication::focusWindow();
    if (!focusWindow)
        return nullptr;
    QWidget *active = QApplication::activeWindow();
    if (active && active->windowHandle() == focusWindow)
        return active;
    if (active)
        return nullptr; // the two disagree: the activation is on its way
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowHandle() == focusWindow)
            return w;
    return nullptr;
}

} // namespace

bool hasTheKeys(const QWidget *window)
{
    // Activation puts the focus into the window at once, unless nothing in
    // it takes the focus: the keys then go to the window itself.
    const QWidget *focus = QApplication::focusWidget();
    return window && keysWindow() == window
        && (QApplication::activePopupWidget() || !focus || focus == window || window->isAncestorOf(focus));
}

bool waitForTheKeys(const QWidget *window, int boundMs)
{
    const QPointer<const QWidget> w(window);
    return QTest::qWaitFor([&] { return !w || hasTheKeys(w); }, boundMs) && w;
}

QWidget *keysGoTo()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return keysWindow();
}

bool pressKey(const QWidget *window, int key, Qt::KeyboardModifiers mods)
{
    if (!waitForTheKeys(window))
        return false;
    QTest::keyClick(keysGoTo(), Qt::Key(key), mods);
    return true;
}

bool typeText(const QWidget *window, const QString &text)
{
    for (const QChar c : text) {
        if (!waitForTheKeys(window))
            return false;
        QTest::sendKeyEvent(QTest::Click, keysGoTo(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    return true;
}
