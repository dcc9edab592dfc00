#pragma once
// Keys every tabbed window and date field of the program shares, and the
// keys of the menu bar and of Alt as a desktop user expects them.

class QCoreApplication;
class QDateEdit;
class QDateTimeEdit;
class QMenuBar;
class QTabWidget;
class QWidget;

// Ctrl+Tab / Ctrl+PgDown move to the next tab of `tabs`, Ctrl+Shift+Tab /
// Ctrl+PgUp to the previous one, from wherever the focus is inside `window`
// (a list inside a tab would otherwise take Ctrl+PgDown for itself).
void installTabSwitching(QWidget *window, QTabWidget *tabs);

// A date or time field takes a value typed over it as typed ("01-03-2025",
// "09:00"), whether Tab, its letter or Ctrl+A selected it first or a click
// left the cursor in it.
void takeTypedValues(QDateTimeEdit *edit);

// A date field in the program's date format (RegionalFormat::dateFieldFormat),
// so a date can be typed as "01-03-2025" (takeTypedValues); F4 or Alt+Down
// opens its calendar.
void applyDateFieldFormat(QDateEdit *edit);

// Opens the calendar of a date field that has one (as a press on its arrow does).
void openCalendarPopup(QDateEdit *edit);

// Esc that closes a menu of `bar` gives the keys back to the window at once
// (to the field that had them), as a desktop user expects; without this the
// bar would keep them, with hardly a sign, until a second Esc.
void leaveMenuBarOnEsc(QMenuBar *bar);

// An Alt+letter (or digit) that no menu, button or field takes names
// nothing: it beeps and is never typed into the field that has the keys
// (Qt would type the letter). Installed once for the whole program.
void refuseAltKeysThatNameNothing(QCoreApplication *app);
