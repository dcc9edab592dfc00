#pragma once
// The program's own message boxes, all modal and answered through ui():
// ShowInfo and ShowError for the windows, KYXMessageDlg for the
// cash-register driver's questions and errors, MsgError for a byte-string
// message. Also the Polish texts the foundation's boxes and errors show.

#include "foundation/UiServices.h"

#include <QByteArray>
#include <QString>

#include "foundation/Res.h"

// Box with the information icon, caption "Informacja" and OK.
void ShowInfo(const QString &Info);
// Box with the warning (exclamation) icon, caption "Błąd" and OK.
void ShowError(const QString &Error);
// Box with the error icon, caption "Błąd" and OK; Msg is Windows-1250.
void MsgError(const QByteArray &Msg);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Shows Msg and returns the result code of the button pressed (1 OK,
// 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
// The button sets {Abort, Retry, Ignore}, {Retry, Cancel}, {Yes, No, Cancel},
// {Yes, No}, {OK, Cancel} and {OK} give a plain box whose icon and caption
// follow AType (custom: no icon, empty caption) and whose DefButton-th button
// (2, 3 or 4; anything else the first) is the default. Any other set gives
// the general dialog: captions as above (custom: the program's title), OK,
// else Yes, else Retry as default; its other buttons answer 8 Close, 9 Help,
// 12 All, 13 NoToAll, 14 YesToAll. HelpCtx names no topic in our help and is
// not used. Unattended: the answer when nobody is at the program (messageBox).
int KYXMessageDlg(const QString &Msg, TMsgDlgType AType, MsgButtons AButtons, int HelpCtx, int DefButton,
                  MsgButton Unattended = mbNone);
