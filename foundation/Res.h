#pragma once
// The Polish (and a few fixed English) texts of the foundation's boxes and
// errors, in one place so a translation touches one file.

#include <QString>

namespace Res {
// Messages and captions of the helpers and of the stored-file readers.
inline const QString WrongFileFormat = QStringLiteral("Wrong file format");
inline const QString BadTimeFormat = QStringLiteral("Zły format czasu");
inline const QString NoQuantity = QStringLiteral("Brak ilości");
inline const QString Mix = QStringLiteral("mix");
inline const QString InfoCaption = QStringLiteral("Informacja");
inline const QString ErrorCaption = QStringLiteral("Błąd");
inline const QString VersionConversionError = QStringLiteral("TVersion convertion error");
// Captions of KYXMessageDlg by message type.
inline const QString KYXWarningCaption = QStringLiteral("Uwaga");
inline const QString KYXErrorCaption = QStringLiteral("Błąd");
inline const QString KYXInformationCaption = QStringLiteral("Informacja");
inline const QString KYXConfirmationCaption = QStringLiteral("Potwierdzenie");
// The serial port component (its texts are English, as the drivers expect them).
inline const QString CommCanNotOpen = QStringLiteral("Can't open %1 port!");
inline const QString CommCanNotSet = QStringLiteral("Can't set %1 parameters!");
inline const QString CommAutoRdInfo = QStringLiteral("Receiving... ");
inline const QString CommAutoWrInfo = QStringLiteral("Transmiting... ");
inline const QString CommStop = QStringLiteral("STOP");
inline const QString CommDone = QStringLiteral("OK");
// How a transfer ended, as the user reads it.
inline const QString CommUserBreak = QStringLiteral("Transmisja przerwana przez użytkownika");
inline const QString CommClosedDuringTransfer = QStringLiteral("Transmisja przerwana: port został zamknięty");
inline const QString CommTimeout = QStringLiteral("Przekroczony czas transmisji");
inline const QString CommPortWentAway = QStringLiteral("Port przestał być dostępny (%1)");
inline const QString CommLineErrors = QStringLiteral("Błędy linii: ");
// A write the device took nothing of for %1 s: it stopped the line with
// XOFF (a port with XON/XOFF flow control on its output), or takes no data.
inline const QString CommOutputHeldXoff = QStringLiteral("Urządzenie wstrzymało przyjmowanie danych (XOFF) na %1 s");
inline const QString CommOutputHeld = QStringLiteral("Urządzenie nie przyjmowało danych przez %1 s");
// The status line while such a write waits, and the cancel key (%1) that ends it.
inline const QString CommOutputHeldStatusXoff =
    QStringLiteral("Urządzenie wstrzymało przyjmowanie danych (XOFF): transmisja czeka od %1 s.");
inline const QString CommOutputHeldStatus = QStringLiteral("Urządzenie nie przyjmuje danych: transmisja czeka od %1 s.");
inline const QString CommOutputHeldBreak = QStringLiteral(" %1 przerywa.");
} // namespace Res
