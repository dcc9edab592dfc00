/*
 * Works out the program, maker's and data folders from the executable location, the documents
 * folder and the configured save folder. Each folder result ends with '/'. Test overrides replace
 * the executable and documents locations, and the override is checked on every call. The file also
 * maps report names into hundreds folders and checks names before they become part of a path.
 */
#include "foundation/Paths.h"

#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// An empty value means no override is in force.
QString g_appOverride;
QString g_docsOverride;

QString withSlash(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir;
    return dir + QLatin1Char('/');
}

QString realApplicationDir()
{
    // /proc/self/exe works before (and without) a QCoreApplication: the
    // settings are loaded before the application object exists.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // canonicalFilePath is empty when /proc/self/exe cannot be resolved. The fallbacks are then
    // the application object, if one exists, or the current directory.
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

const QLatin1String kMakerFolder("Vestrak/");

} // namespace

QString GetApplicationPath()
{
    if (!g_appOverride.isEmpty())
        return withSlash(g_appOverride);
    // Resolved once, on the first call made without an override; later calls reuse it.
    static const QString dir = withSlash(realApplicationDir());
    return dir;
}

QString GetConfigPath()
{
    const QString docs = !g_docsOverride.isEmpty()
                             ? g_docsOverride
                             : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // When there is no documents folder, config and data fall back to the program folder, without
    // "Vestrak/".
    if (docs.isEmpty())
        return GetApplicationPath();
    // cleanPath drops a trailing slash, so withSlash adds exactly one before the maker's folder.
    return withSlash(QDir::cleanPath(docs)) + kMakerFolder;
}

QString dataPathFor(const QString &saveDirectory)
{
    if (saveDirectory.isEmpty() || !saveDirectory.startsWith(QLatin1Char('/')))
        return GetConfigPath();
    return withSlash(QDir::cleanPath(saveDirectory)) + kMakerFolder;
}

QString GetDataPath()
{
    const QString configured = Config().SaveDirectory;
    const QString label = QStringLiteral("GetDataPath");
    Logger().Log(label, QStringLiteral("Config.SaveDirectory:") + configured);
    const QString result = dataPathFor(configured);
    Logger().Log(label, QStringLiteral("Result:") + result);
    return result;
}

QString GetHelpFileName()
{
    return GetApplicationPath() + QStringLiteral("OmbrixPomoc/");
}

QString CreateReportFileName(const QString &aFileName)
{
    // For example, "0123.txt" gives n = 123 and h = 1, so the folder is 100 and the result is
    // "0100/0123.txt". "0042.txt" gives h = 0 and folder 1, so "0001/0042.txt". "1234.txt" gives
    // "1200/1234.txt".
    const int n = StrToIntDef(aFileName.left(4), 0);
    if (n == 0)
        return aFileName;
    const int h = n / 100;
    const int folder = h == 0 ? 1 : h * 100;
    return ZeroPad(folder, 4) + QLatin1Char('/') + aFileName;
}

bool IsCacheMemory(const QString &FileName)
{
    // With no slash, lastIndexOf gives -1, so mid(0) compares the whole name.
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    return QStringView(FileName).mid(slash + 1) == QLatin1String("cache.txt");
}

bool safePathComponent(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return false;
    // The limit counts UTF-8 bytes, not characters: "ą" counts as 2.
    if (text.toUtf8().size() > 255)
        return false;
    // A leading dot makes a hidden folder or file the user never sees.
    if (text.front() == QLatin1Char(' ') || text.front() == QLatin1Char('.') || text.back() == QLatin1Char(' ')
        || text.back() == QLatin1Char('.'))
        return false;
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (forbidden.contains(c))
            return false;
        // A proper surrogate pair is accepted whole and skipped, without a category check; a lone
        // half of a pair fails.
        if (c.isSurrogate()) {
            // Only a proper pair is a character.
            if (!c.isHighSurrogate() || i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
            continue;
        }
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_NotAssigned:
        case QChar::Other_PrivateUse:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

bool safePathComponent(const QByteArray &text)
{
    // A NUL byte would vanish in some conversions; refuse it before decoding.
    if (text.contains('\0'))
        return false;
    return safePathComponent(fromCp1250(text));
}

// Because GetApplicationPath checks the override before its cached value, the override takes
// effect on the next call.
void setApplicationPathOverride(const QString &dir)
{
    g_appOverride = dir;
}

void setDocumentsPathOverride(const QString &dir)
{
    g_docsOverride = dir;
}
