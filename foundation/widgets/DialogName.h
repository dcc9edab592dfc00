#pragma once
// A dialog, box or menu as the user finds it on the screen, in words that
// follow "na zamknięcie": a message box by the start of what it says (its
// caption is the program's name), a menu as such, any other window by its
// caption ("okna „Ustawienia”"). The automatic download names so what its
// ticks, or the transfer of a running tick, wait for.

#include <QString>

class QWidget;

namespace DialogName {

// "okna „Ustawienia”", "okna pytania „Czy zapisać …”", "okna komunikatu
// „…”", "menu", "okna dialogowego" (a window with no caption of its own);
// aProgramTitle is the caption a box of the program carries.
QString of(const QWidget *aWindow, const QString &aProgramTitle);

} // namespace DialogName
