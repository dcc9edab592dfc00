#pragma once
// Where the program's file dialogs start and what name they suggest. Each
// kind of file starts in the folder the user last chose one of that kind in
// (kept between runs with the window positions), else in the data folder;
// a save dialog suggests a name that every disk takes, a FAT or NTFS stick
// included (no \ / : * ? " < > |, no control character, no trailing dot or
// blank). The dialogs themselves go through ui(), so tests answer them.
// A file written says so in the status bar.

#include <QString>

namespace FileChoice {

enum class Kind {
    CheckFile, // ".rcp" and ".drp" check files
    Text,      // a printouts window's text ("Plik -> Zapisz")
    Report,    // the periodic report ("Zapisz raport")
    Csv,       // the export of found documents
    Open,      // "Plik -> Otwórz"
    CardReader, // the folder the import searches for a card's device folders
    Print,     // a printout printed to a PDF file
};

// The folder a dialog of this kind starts in: the last one chosen when it
// still exists, else the data folder.
QString startFolder(Kind kind);
// Remembers the folder of a chosen file as the start of the next choice of this kind.
void remember(Kind kind, const QString &chosenFile);
// The folder last chosen for this kind when it still exists, else empty.
QString lastFolder(Kind kind);
// Remembers a chosen folder itself as the start of the next choice of this kind.
void rememberFolder(Kind kind, const QString &folder);

// aName with every character a FAT or NTFS file system refuses replaced by
// "_" ("/" and ":" too), runs of blanks made one, no dot or blank at the end;
// "wydruk" when nothing is left.
QString safeFileName(const QString &aName);

// A save dialog of this kind suggesting aSuggestedName (made safe, the
// suffix added when it has none); the chosen name, empty when cancelled.
QString saveFileName(Kind kind, const QString &caption, const QString &aSuggestedName, const QString &filter,
                     const QString &suffix);
// An open dialog of this kind; the chosen name, empty when cancelled.
QString openFileName(Kind kind, const QString &caption, const QString &filter);

// The status bar names a file just written: "Zapisano plik: <path>".
void announceWritten(const QString &path);
// Opens a file just written with the desktop's program for its kind; where
// the desktop has none (or cannot start it) a box says so, naming the file,
// which stays written. False then.
bool openWritten(const QString &path);

} // namespace FileChoice
