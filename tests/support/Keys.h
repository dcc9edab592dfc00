#pragma once
// Keys as a person presses them: a key goes where a keyboard's goes, to the
// focus of the window that has the keys (an open menu first), and it is
// pressed only once the window that must take it has them: the platform
// gives it the keys and the focus is inside it (where anything in it takes
// the focus). A window shown or activated a moment
// ago gets the keys only when the event loop has come round to it, later
// the busier the machine; a key pressed before goes to the window under it,
// or to no field at all (Return then presses the default button).
// Every wait here is for a state, with a bound (KeysBoundMs), never a time.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

constexpr int KeysBoundMs = 20000;

// Whether `window` (a top-level window) has the keys: the platform's focus
// window is its own (and QApplication's active window, where one is set),
// or a menu opened from it is open.
bool hasTheKeys(const QWidget *window);
// Pumps the event loop until `window` has the keys; false when it did not get them within the bound.
[[nodiscard]] bool waitForTheKeys(const QWidget *window, int boundMs = KeysBoundMs);
// Where a key pressed now goes: the open menu or list (its focus), else the
// focus of the active window, else that window; nullptr when no window has the keys.
QWidget *keysGoTo();
// Presses `key` (press and release) where the keys go once `window` has
// them; false, with nothing pressed, when it did not get them.
[[nodiscard]] bool pressKey(const QWidget *window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
// Types `text` one character at a time, as pressKey presses a key.
[[nodiscard]] bool typeText(const QWidget *window, const QString &text);

// Answers each modal dialog of class D that opens while it lives, once the
// dialog has the keys (one answered before takes its keys as lost). A
// dialog that stands without getting the keys within the bound is closed
// (rejected) and counted in `withoutTheKeys`, so that the test fails instead
// of hanging or answering blind.
template<class D = QDialog>
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(D *)> answer) : m_answer(std::move(answer))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }
    int count = 0;          // dialogs answered
    int withoutTheKeys = 0; // dialogs closed because they never got the keys

private:
    void poll()
    {
        auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
        if (!d || d == m_answered)
            return;
        if (d != m_waitingFor) {
            m_waitingFor = d;
            m_since.start();
        }
        if (!hasTheKeys(d)) {
            if (m_since.elapsed() > KeysBoundMs) {
                ++withoutTheKeys;
                m_answered = d;
                d->reject();
            }
            return;
        }
        m_answered = d;
        ++count;
        m_answer(d);
    }
    std::function<void(D *)> m_answer;
    QTimer m_poll;
    QPointer<QWidget> m_waitingFor, m_answered;
    QElapsedTimer m_since;
};
