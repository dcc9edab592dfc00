#include "app/ECBFile.h"

#include "app/AppInfo.h"
#include "app/report/ReportFileIO.h"
#include "foundation/Paths.h"
#include "foundation/UiServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

    const QString out = ECBTextFileName(aFileName);
    QDir().mkpath(QFileInfo(out).absolutePath());
    QByteArray text;
    for (const QByteArray &l : lines)
        text += l + "\r\n";
    report::saveWholeFile(out, text);
    return out;
}
