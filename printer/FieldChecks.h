#pragma once
// Outside text (typed by the user, or reported by a device) checked before
// it becomes a field of a printer command or a part of a PC path. A CR, '/',
// ';', ESC or any other control byte would shift the command's fields or end
// its frame early, and the rest would reach the fiscal device as a command of
// its own; a name with a folder in it would write outside the device folder.
// The require... forms raise EUnsafeText with a message for the user.

#include <QByteArray>
#include <QString>

namespace FieldChecks {

// A unique number as printers report it: three letters, then 7 to 10 letters
// or digits (13 characters in full, 11 typed, 10 in the short form).
bool isUniqueNo(const QByteArray &s);
// Letters and digits only, at most maxLen of them (empty allowed).
bool isPlainWord(const QByteArray &s, int maxLen);
// A text that travels inside a command field ended by CR: a control number
// or signature, a document's verification text. It is sent as it is, so any
// byte goes but the ones that would end the field or the frame early (CR,
// ESC and every other control byte, DEL). What the text means is the
// printer's to judge: an empty or odd control number earns its "no".
bool isFrameSafe(const QByteArray &s);
// A device folder of the transfer command: empty, or at most 64 letters,
// digits, '-', '.', ':' and '\'.
bool isDeviceFolder(const QByteArray &s);
// One plain file name (safePathComponent).
bool isFileName(const QByteArray &s);

void requireUniqueNo(const QByteArray &s);
void requireHash(const QByteArray &s);
void requireDocumentText(const QByteArray &s);
void requireDeviceFolder(const QByteArray &s);
// What the caller asks for by name.
void requireFileName(const QByteArray &s);
// A name the printer gave a file it sent.
void requireDeviceFileName(const QByteArray &s);

// Outside text as a message may show it: control bytes by name.
QString shown(const QByteArray &s);

} // namespace FieldChecks
