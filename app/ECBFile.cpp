#include "app/ECBFile.h"

#include "app/AppInfo.h"
#include "foundation/Paths.h"
#include "foundation/UiServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <optional>

#include <unistd.h>

namespace {

const QByteArray LineSizeLabel = QByteArrayLiteral("Rozmiar linii:");
constexpr char LineSizeEnd = '\xA4';
constexpr int LeadIn = 4;
constexpr int Tail = 8;
constexpr int MaxLineSize = 100;
// A card's worth of blocks is far below this; a larger file is no ".ecb" file.
constexpr qint64 MaxFileSize = 1024ll * 1024 * 1024;

} // namespace

int ECBLineSize(const QByteArray &aData)
{
    const qsizetype label = aData.indexOf(LineSizeLabel);
    if (label < 0)
        throw EWrongECBFormat();
    QByteArray digits;
    for (qsizetype i = label + LineSizeLabel.size(); i < aData.size() && aData[i] != LineSizeEnd; ++i) {
        if (aData[i] == ' ')
            continue;
        if (aData[i] < '0' || aData[i] > '9' || digits.size() >= 9)
            throw EWrongECBFormat();
        digits += aData[i];
    }
    if (digits.isEmpty() || digits.toInt() > MaxLineSize)
        throw EWrongECBFormat();
    return digits.toInt();
}

QList<QByteArray> ReadECBLines(const QByteArray &aData)
{
    const qsizetype text = ECBLineSize(aData) + 1;
    QList<QByteArray> lines;
    lines.reserve(aData.size() / (LeadIn + text + Tail) + 1);
    for (qsizetype pos = 0; pos < aData.size(); pos += LeadIn + text + Tail) {
        if (pos + LeadIn >= aData.size())
            break; // cut inside the lead-in: no text left
        QByteArray line = aData.mid(pos + LeadIn, text);
        const qsizetype nul = line.indexOf('\0');
        if (nul >= 0)
            line.truncate(nul);
        lines << line;
    }
    return lines;
}

QString ECBTextFileName(const QString &aFileName)
{
    return GetDataPath() + QFileInfo(aFileName).completeBaseName() + QStringLiteral(".txt");
}

namespace {

// The n-th name a text file of this base name may take: "karta.txt", "karta (2).txt", ...
QString candidateName(const QString &aFolder, const QString &aBase, int n)
{
    return aFolder + aBase + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + QStringLiteral(".txt");
}

// Whether the file at aPath is a plain file holding exactly aText.
bool holdsText(const QString &aPath, const QByteArray &aText)
{
    const QFileInfo info(aPath);
    if (info.isSymLink() || !info.isFile() || info.size() != aText.size())
        return false;
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) && f.readAll() == aText && f.error() == QFileDevice::NoError;
}

// Writes aText under the first name of the series that is free, or finds it
// there already; never replaces a file. The text is written whole into a
// temporary file beside, then given its name by a rename that refuses to
// replace: a name taken meanwhile moves it on to the next one.
QString saveUnderFreeName(const QString &aFolder, const QString &aBase, const QByteArray &aText)
{
    constexpr int MaxNames = 1000;
    std::optional<QTemporaryFile> written;
    for (int n = 1; n <= MaxNames; ++n) {
        const QString name = candidateName(aFolder, aBase, n);
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink()) {
            if (holdsText(name, aText))
                return name;
            continue;
        }
        if (!written) {
            written.emplace(aFolder + QStringLiteral(".ecb-XXXXXX.txt"));
            if (!written->open() || written->write(aText) != aText.size() || !written->flush()
                || ::fsync(written->handle()) != 0)
                throw EFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(name, written->errorString()));
        }
        if (written->rename(name)) {
            written->setAutoRemove(false); // it would go with the object, under its new name
            return name;
        }
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            throw EFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(name, written->errorString()));
    }
    throw EFileError(QStringLiteral("Nie można zapisać pliku %1: wszystkie nazwy od \"%2\" do \"%3\" są zajęte")
                         .arg(candidateName(aFolder, aBase, 1), QFileInfo(candidateName(aFolder, aBase, 1)).fileName(),
                              QFileInfo(candidateName(aFolder, aBase, MaxNames)).fileName()));
}

} // namespace

QString ConvertECBFile(const QString &aFileName)
{
    QFile in(aFileName);
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(aFileName, in.errorString()));
    QList<QByteArray> lines;
    try {
        if (in.size() > MaxFileSize)
            throw EWrongECBFormat();
        const QByteArray data = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw EFileError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(aFileName, in.errorString()));
        lines = ReadECBLines(data);
    } catch (const EWrongECBFormat &e) {
        ui().messageBox(MsgIcon::None, AppInfo::Title, e.message(), mbOK);
        return QString();
    }

    const QFileInfo first(ECBTextFileName(aFileName));
    const QString folder = first.absolutePath() + QLatin1Char('/');
    QDir().mkpath(folder);
    QByteArray text;
    for (const QByteArray &l : lines)
        text += l + "\r\n";
    return saveUnderFreeName(folder, first.completeBaseName(), text);
}
