#pragma once
// The program's folders and a few fixed file names. PC paths use '/'; every
// folder result ends with '/'.
//
//   program folder     the folder of the executable
//   maker's folder     <documents>/Vestrak/  (home of config.xml unless one
//                      lies beside the program, and the default data folder)
//   data folder        <SaveDirectory>/Vestrak/ or the maker's folder; device
//                      folders are created in it
//
// Text from outside (a typed or device-reported number, a file name sent by a
// device) that becomes part of a path must pass safePathComponent() first.

#include <QByteArray>
#include <QString>

// The folder of the program file.
QString GetApplicationPath();
// The maker's folder: the user's documents folder plus "Vestrak/"; the
// program folder when the desktop names no documents folder.
QString GetConfigPath();
// The data folder for Config().SaveDirectory (see dataPathFor). Writes two
// lines labelled "GetDataPath" to the transmission log.
QString GetDataPath();
// The same rule without the log: an absolute folder plus "Vestrak/"; an empty
// folder, or one that is no absolute path here (a relative path, a folder of
// another system such as "D:\Dane"), gives the maker's folder.
QString dataPathFor(const QString &saveDirectory);
// The help: a folder "OmbrixPomoc/" beside the program, holding html/<keyword>.html.
QString GetHelpFileName();

// "0123.txt" -> "0100/0123.txt": the hundreds folder of the report number in
// the first four characters ("0001" below 100); the name unchanged when those
// characters are no number or zero.
QString CreateReportFileName(const QString &aFileName);
// True when the file-name part of FileName is exactly "cache.txt".
bool IsCacheMemory(const QString &FileName);

// True when `text` may stand as one plain file or folder name inside one of
// our folders: not empty, not "." or "..", no '/' or '\', no control or
// invisible format characters, none of < > : " | ? *, no blank at either end,
// no '.' at either end (a leading dot hides it), at most 255 bytes in
// UTF-8. Callers refuse what fails
// with a message of their own.
bool safePathComponent(const QString &text);
// The same for a byte string from a device (read as Windows-1250).
bool safePathComponent(const QByteArray &text);

// Test seam: point the program folder and the documents folder elsewhere, so
// tests never touch the real ones. An empty text restores the real folder.
void setApplicationPathOverride(const QString &dir);
void setDocumentsPathOverride(const QString &dir);
