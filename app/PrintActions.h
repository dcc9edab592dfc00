#pragma once
// The main window's "Drukuj" and "Podgląd wydruku" on a printable window
// (PrintableWindow.h): its lines, with a centred "K O P I A" under every
// document title (the printout is a copy made on the PC), and its title.
//
// Direct printing prepares the lines in the two-column print template and
// prints them through the print dialog; picture blocks print as their
// stored lines. The preview folds picture blocks into pictures and chooses
// its template by the first line's width.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class PrintableWindow;
class QWidget;
class TMyPreviewForm;

// The printable window shown in an MDI child (the sub-window's widget), or nullptr.
PrintableWindow *printableOf(QWidget *aChild);

// "Drukuj": nothing happens without a printable window or when it gives no
// lines; an empty list prints the title band alone.
// aStringList and aReportTitle receive the lines (with the copy marks) and
// the title of this job. True when the pages went to the printer; false
// also when the user cancelled the print dialog.
bool PrintPrintable(PrintableWindow *aWindow, QList<QByteArray> &aStringList, QString &aReportTitle,
                    QWidget *aDialogParent);

// "Podgląd wydruku": a new preview window, handed to addChild (which puts it
// into the workspace and shows it) before it is filled; nullptr when there
// is nothing to show.
TMyPreviewForm *PreviewPrintable(PrintableWindow *aWindow, QWidget *aOwner,
                                 const std::function<void(QWidget *)> &addChild);
