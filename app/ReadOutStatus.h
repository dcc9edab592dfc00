#pragma once
// What the main window's status line says after a read-out that failed, on
// every road to that failure alike: a link that could not be opened or
// connected, a device that did not answer, a device another copy of the
// program reads now, an error in the middle of a transfer. One line,
// "Odczyt nie powiódł się: <cause>", the cause being the first line of the
// error's own message (its box gives the rest, with what to check). It stays
// until the next read-out starts (which empties the status line) or another
// action puts its own text there. A read-out the user broke off (Esc and
// the question answered "Tak") did not fail: its line says it was broken
// off, whatever the driver's words for the break.

#include <QString>

#include <exception>

namespace ReadOutStatus {

// The opening of every failure's status text.
inline const QString FailurePrefix = QStringLiteral("Odczyt nie powiódł się: ");
// The status text of a read-out the user broke off.
inline const QString BrokenOffText = QStringLiteral("Odczyt przerwany przez użytkownika.");

// A message as a status line shows it: up to its first blank line (what
// follows is what to check, the box's), its line breaks turned into blanks,
// with a full stop as the default error box adds one, but none after ':' or
// '?'. The automatic download's status line uses it too.
QString oneLine(const QString &aMessage);
// The status text of a read-out that ended with e: BrokenOffText for a
// break by the user, else the failure with e's message.
QString failureText(const std::exception &e);
// The status text of a failure whose cause is aMessage (as oneLine gives it).
QString failureText(const QString &aMessage);
// Puts failureText(e) on the status line (through ui()).
void showFailure(const std::exception &e);
// The same for the exception being handled, for a catch (...): an exception
// that is no std::exception is named as an unknown error. Never throws.
void showCurrentFailure() noexcept;

} // namespace ReadOutStatus
