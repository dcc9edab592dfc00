#pragma once
// Keys every tabbed window and date field of the program shares.

class QDateEdit;
class QTabWidget;
class QWidget;

// Ctrl+Tab / Ctrl+PgDown move to the next tab of `tabs`, Ctrl+Shift+Tab /
// Ctrl+PgUp to the previous one, from wherever the focus is inside `window`
// (a list inside a tab would otherwise take Ctrl+PgDown for itself).
void installTabSwitching(QWidget *window, QTabWidget *tabs);

// A date field in the program's date format (RegionalFormat::dateFieldFormat),
// so a date can be typed as "01-03-2025"; F4 or Alt+Down opens its calendar.
void applyDateFieldFormat(QDateEdit *edit);

// Opens the calendar of a date field that has one (as a press on its arrow does).
void openCalendarPopup(QDateEdit *edit);
