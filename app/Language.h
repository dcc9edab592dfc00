#pragma once
// The program speaks Polish also in Qt's own dialogs: the file and print
// dialogs, the calendars and the standard buttons. Qt's Polish translation
// comes from the system's Qt translations (Debian: qt6-translations-l10n).

class QCoreApplication;

// Loads Qt's Polish translation into the application and makes Polish the
// default locale (month and day names of calendars and date fields). Returns
// false when the translation file is not installed; the program then runs
// with Qt's English standard texts.
bool installPolishLanguage(QCoreApplication &app);
