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
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTime;
class QTimeEdit;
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
// failed: the driver has shown why, or the automatic download holds the link
// (the status line says so). Other errors (a refused unique number, a cash
// register on the link) pass on.
std::optional<bool> askPrinter(QWidget *window, const std::function<bool()> &check);

// Calls onEdit whenever the user (or a load) changes an entry of the window:
// line edits, date and time edits, combo boxes, tables and text memos.
void watchEdits(QWidget *window, const std::function<void()> &onEdit);

// A new verification window: an MDI child of the main window that frees
// itself when closed (a window of its own when there is no main window).
void showWindow(QWidget *w);

// The controls both windows have: the verdict label ("(niezweryfikowany)",
// centred, bold) and the memo of a printed text (hidden at first).
QLabel *newVerdictLabel(QWidget *parent);
QPlainTextEdit *newPrintedTextMemo(QWidget *parent);
// A document's printed text (Windows-1250 lines of an electronic copy) as the
// printouts window shows it: the marker bytes blanked.
QString shownPrintedText(const QByteArray &aData);

// Check files. The date picker is stored as "PrintoutDatePicker" (whole days
// since 30 December 1899) and the time picker as "PrintoutTimePicker" (the
// fraction of a day), written with '.' and read with '.' or ','.
void putDateTime(TXML &xml, const QDateEdit *date, const QTimeEdit *time);
// Reads both numbers (aDefault for an absent one) without touching the
// pickers; false when one is there but is no date-time number.
bool readDateTime(const TXML &xml, TDateTime aDefault, TDateTime *aDate, TDateTime *aTime);
void setDateTime(QDateEdit *date, QTimeEdit *time, TDateTime aDate, TDateTime aTime);
// Writes the file; raises EFileError when it cannot (an earlier file stays whole).
void saveCheckFile(const TXML &xml, const QString &aFileName);
// The error box of a check file that cannot be loaded.
void refuseCheckFile(const QString &aMessage);

} // namespace Verification
