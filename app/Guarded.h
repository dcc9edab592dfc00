#pragma once
// No exception may cross the Qt event loop. Every slot, timer handler and
// model-change handler of the windows runs its body through guarded(): an
// exception that reaches it is shown the way the default error box of the
// application shows an unhandled error (the application title as caption,
// the error icon, the message with a full stop added when it ends in a
// letter or digit) and the handler ends there.

#include <QObject>

#include <exception>
#include <utility>

// Shows the exception being handled (call inside a catch block only).
void showCurrentException() noexcept;

template<class F>
void guarded(F &&body) noexcept
{
    try {
        std::forward<F>(body)();
    } catch (...) {
        showCurrentException();
    }
}

// The default error box's text: the message, with "." appended unless it
// is empty or ends in a character at or below '.' (". ! ? )" and the like).
QString defaultErrorText(const QString &message);

// connect() whose slot body runs in guarded(): connectGuarded(button,
// &QPushButton::clicked, this, [this] { ... }).
template<class Sender, class Signal, class Receiver, class Body>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Receiver *receiver, Body body)
{
    return QObject::connect(sender, signal, receiver, [body = std::move(body)](auto &&...) {
        guarded([&] { body(); });
    });
}
