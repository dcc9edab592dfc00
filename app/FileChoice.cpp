/*
 * Picks the folder each file dialog starts in and records where it ended, one folder per kind
 * under the "LastFolders" group of placementSettings(). saveFileName and openFileName both take
 * their start from startFolder, show the dialog through ui(), then pass the chosen file to
 * remember, so the next dialog of that kind opens in its folder. A suggested save name is cleaned
 * by safeFileName before the suffix is added and the start folder is joined to it.
 */
#include "app/FileChoice.h"

#include "app/WindowPlacement.h"
#include "foundation/Paths.h"
#include "foundation/UiServices.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace FileChoice {

namespace {

const QString kGroup = QStringLiteral("LastFolders");

// Each kind has its own key under kGroup, e.g. Kind::Report reads and writes "LastFolders/Report";
// "Other" is returned only for a value outside the listed enumerators.
QString keyOf(Kind kind)
{
    switch (kind) {
    case Kind::CheckFile: return QStringLiteral("CheckFile");
    case Kind::Text: return QStringLiteral("Text");
    case Kind::Report: return QStringLiteral("Report");
    case Kind::Csv: return QStringLiteral("Csv");
    case Kind::Open: return QStringLiteral("Open");
    case Kind::CardReader: return QStringLiteral("CardReader");
    case Kind::Print: return QStringLiteral("Print");
    }
    return QStringLiteral("Other");
}

} // namespace

QString lastFolder(Kind kind)
{
    const auto settings = placementSettings();
    const QString last = settings->value(kGroup + QLatin1Char('/') + keyOf(kind)).toString();
    // A remembered folder that was since deleted or moved gives an empty result, so startFolder
    // falls back to the data folder.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QString();
}

void rememberFolder(Kind kind, const QString &folder)
{
    if (folder.isEmpty())
        return;
    const auto settings = placementSettings();
    // Stored absolute and cleaned, so relative or ".." spellings of one folder are saved as the
    // same text.
    settings->setValue(kGroup + QLatin1Char('/') + keyOf(kind), QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

QString startFolder(Kind kind)
{
    const QString last = lastFolder(kind);
    if (!last.isEmpty())
        return last;
    const QString data = GetDataPath();
    // A data folder not made yet (no read-out so far) is made now, so the
    // dialog opens there and not in the program's working folder.
    QDir().mkpath(data);
    return QDir::cleanPath(data);
}

void remember(Kind kind, const QString &chosenFile)
{
    // A cancelled dialog gives an empty name; the folder remembered before stays.
    if (!chosenFile.isEmpty())
        rememberFolder(kind, QFileInfo(chosenFile).absolutePath());
}

QString safeFileName(const QString &aName)
{
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    QString out;
    out.reserve(aName.size());
    for (const QChar c : aName) {
        // Control characters become blanks so that simplified() below merges them with
        // neighbouring blanks.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QLatin1Char(' ');
        else if (refused.contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    out = out.simplified();
    // Example: "a<b>. " becomes "a_b_. ", simplified "a_b_.", then the trailing dot is chopped to
    // "a_b_".
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("wydruk") : out;
}

QString saveFileName(Kind kind, const QString &caption, const QString &aSuggestedName, const QString &filter,
                     const QString &suffix)
{
    QString name = safeFileName(aSuggestedName);
    // Case-insensitive, so "raport.PDF" with suffix "pdf" is kept as it is, while "raport" becomes
    // "raport.pdf".
    if (!suffix.isEmpty() && !name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        name += QLatin1Char('.') + suffix;
    const QString chosen = ui().saveFileName(caption, QDir(startFolder(kind)).filePath(name), filter, suffix);
    remember(kind, chosen);
    return chosen;
}

QString openFileName(Kind kind, const QString &caption, const QString &filter)
{
    const QString chosen = ui().openFileName(caption, startFolder(kind), filter);
    remember(kind, chosen);
    return chosen;
}

void announceWritten(const QString &path)
{
    ui().setStatusText(QStringLiteral("Zapisano plik: %1").arg(QDir::toNativeSeparators(path)));
}

bool openWritten(const QString &path)
{
    if (ui().openWithAssociatedProgram(path))
        return true;
    ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                    QStringLiteral("Nie można otworzyć pliku %1: brak programu skojarzonego z tym typem pliku. "
                                   "Plik został zapisany.")
                        .arg(QDir::toNativeSeparators(path)),
                    mbOK);
    return false;
}

} // namespace FileChoice
