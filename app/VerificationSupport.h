#pragma once
// What the windows that have the printer verify a document share: the
// verdict label, the typed unique number, the warning boxes of wrong input,
// the date and time numbers of the check files, and the one call that asks
// the printer.
//
// A verdict belongs to the data it was given for: the windows clear it on
// every edit and before each check, and a check that no printer answered
// leaves no verdict behind (the driver has shown the link error itself).

#include "foundation/DateTime.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QDate;
class QLabel;
class QLineEdit;
class QTime;
class QWidget;
class TXML;

namespace Verification {

// Texts of the verdict label.
inline const QString NotVerified = QStringLiteral("(niezweryfikowany)");
inline const QString Positive = QStringLiteral("Weryfikacja pozytywna!");
inline const QString Negative = QStringLiteral("Weryfikacja negatywna!");

// The label back to "(niezweryfikowany)" in the window's own colour.
void clearVerdict(QLabel *label);
// The verdict; coloured green or red when asked.
void showVerdict(QLabel *label, bool confirmed, bool coloured);

// The unique number as typed: trimmed, every blank removed.
QString typedUniqueNo(const QLineEdit *edit);
// How a unique number of 11 or 13 characters ends the verification text:
// the first three characters of it in upper case, a blank, the rest.
QByteArray uniqueNoInText(const QString &aUniqueNo);

// "Błędna wartość "<field>"" and the warning box "Błędne dane" that carries it.
QString wrongValueText(const QString &field);
void warnWrongData(const QString &text);

// Runs a check with the printer (check() calls the driver and gives its
// verdict) while the program is busy with it. No value when the exchange
// failed: the driver has shown why. Other errors (a refused unique number, a
// cash register on the link) pass on.
std::optional<bool> askPrinter(QWidget *window, const std::function<bool()> &check);

// Calls onEdit whenever the user (or a load) changes an entry of the window:
// line edits, date and time edits, combo boxes, tables and text memos.
void watchEdits(QWidget *window, const std::function<void()> &onEdit);

// A new verification window: an MDI child of the main window that frees
// itself when closed (a window of its own when there is no main window).
void showWindow(QWidget *w);

// Date-time numbers of the check files: the date as whole days, the time as
// the fraction of a day. Written with '.', read with '.' or ','.
double dateNumber(const QDate &d);
double timeNumber(const QTime &t);
// The stored number of aName: aDefault when the attribute is absent; no
// value when it is there but is no number.
std::optional<TDateTime> storedNumber(const TXML &xml, const QString &aName, TDateTime aDefault);

} // namespace Verification
