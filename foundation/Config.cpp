#include "foundation/Config.h"

#include "foundation/DateTime.h"
#include "foundation/Delphi.h"
#include "foundation/Paths.h"
#include "foundation/UiServices.h"
#include "foundation/XML.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace {

// One attribute of config.xml: its key, the field and the value the field
// takes when the file lacks the key. Rows in field order, the order of the
// attributes in the file.
struct Field
{
    const char *key;
    QString TConfig::*text = nullptr;
    int TConfig::*integer = nullptr;
    bool TConfig::*boolean = nullptr;
    TDateTime TConfig::*dateTime = nullptr;
    QVariant missing;
    // The range an integer must lie in; a value outside it is skipped like
    // one that does not read.
    int min = INT_MIN, max = INT_MAX;
};

const QList<Field> &fields()
{
    static const QList<Field> f = {
        {"PortName", &TConfig::PortName, nullptr, nullptr, nullptr, QString()},
        {"PortSpeed", nullptr, &TConfig::PortSpeed, nullptr, nullptr, 9600, 50, 4000000},
        // 0: no hub channel chosen (the printer driver's channel until one is).
        {"ChannelID", nullptr, &TConfig::ChannelID, nullptr, nullptr, 1, 0, 65535},
        {"ChannelName", &TConfig::ChannelName, nullptr, nullptr, nullptr, QStringLiteral("ZELKBrowser")},
        {"ImportType", nullptr, &TConfig::ImportType, nullptr, nullptr, 2, 0, 99},
        {"ImportRangeType", nullptr, &TConfig::ImportRangeType, nullptr, nullptr, 4, 1, 4},
        {"LastDir", &TConfig::LastDir, nullptr, nullptr, nullptr, QString()},
        {"AutoDownload", nullptr, nullptr, &TConfig::AutoDownload, nullptr, false},
        // Under 10 (0 after construction, 1 for a missing key) the timer takes 10.
        {"AutoDownloadInteval", nullptr, &TConfig::AutoDownloadInteval, nullptr, nullptr, 1, 0, 999},
        {"DownloadAfterEnabled", nullptr, nullptr, &TConfig::DownloadAfterEnabled, nullptr, false},
        {"DownloadAfterTime", nullptr, nullptr, nullptr, &TConfig::DownloadAfterTime, 0.0},
        {"BigPackets", nullptr, nullptr, &TConfig::BigPackets, nullptr, true},
        {"CloseAfterDownload", nullptr, nullptr, &TConfig::CloseAfterDownload, nullptr, false},
        {"DeviceType", nullptr, &TConfig::DeviceType, nullptr, nullptr, 0},
        {"Directory", &TConfig::Directory, nullptr, nullptr, nullptr, QString()},
        {"SaveDirectory", &TConfig::SaveDirectory, nullptr, nullptr, nullptr, QString()},
        // 1 is TCP; any other number a serial port or the hub.
        {"PortTypeID", nullptr, &TConfig::PortTypeID, nullptr, nullptr, 0},
        {"TCPHost", &TConfig::TCPHost, nullptr, nullptr, nullptr, QString()},
        // 0: none set (after construction).
        {"TCPPort", nullptr, &TConfig::TCPPort, nullptr, nullptr, 5001, 0, TConfig::MaxTCPPort},
        {"LogEnabled", nullptr, nullptr, &TConfig::LogEnabled, nullptr, false},
        {"LogFolder", &TConfig::LogFolder, nullptr, nullptr, nullptr, QStringLiteral("C:\\")},
        {"Timeout", nullptr, &TConfig::Timeout, nullptr, nullptr, 10000, TConfig::MinTimeoutMs, TConfig::MaxTimeoutMs},
        {"CloseIfNoData", nullptr, nullptr, &TConfig::CloseIfNoData, nullptr, false},
        {"R58", nullptr, nullptr, &TConfig::R58Mode, nullptr, false},
    };
    return f;
}

const QString kFileName = QStringLiteral("config.xml");
// The day after 31 December 9999, as a date-time number.
constexpr double kLastDateTime = 2958466.0;
bool g_saveWarned = false;

// A blank other than the plain one (a no-break space pasted from a
// document): Trim leaves it, so a number next to one does not read.
bool otherBlank(QChar c)
{
    return c != QLatin1Char(' ') && c.category() == QChar::Separator_Space;
}

// A value of the file as the messages quote it: what shows as nothing
// written out, and so are blanks that only look like the plain one
// ("\u00A0"), which would pass for blanks the program skips.
QString quoted(const QString &aText)
{
    QString out;
    for (const QChar c : aText)
        out += otherBlank(c) ? QString::asprintf("\\u%04X", unsigned(c.unicode())) : QString(c);
    return TXML::shownInMessage(out);
}

// Reads one attribute into its field. Empty when it read; else why not, in
// the words of the box at start ("nie jest liczbą całkowitą").
QString readField(TConfig &c, const Field &f, const QVariant &v)
{
    if (f.text) {
        // What the file's declared encoding gave may hold lone surrogates
        // (UTF-7 can say anything): keep what a save can carry back.
        c.*f.text = QString::fromUtf8(v.toString().toUtf8());
        return {};
    }
    const QString text = v.toString();
    QString why;
    if (f.integer) {
        int n = 0;
        if (TXML::toInt(v, &n) && n >= f.min && n <= f.max) {
            c.*f.integer = n;
            return {};
        }
        // Digits too many for any setting ("99999999999") are a number out
        // of range too, not something other than a number.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (TXML::toInt(v, &n) || digits.match(Trim(text)).hasMatch())
            why = QStringLiteral("leży poza zakresem od %1 do %2").arg(f.min).arg(f.max);
        else
            why = QStringLiteral("nie jest liczbą całkowitą");
    } else if (f.boolean) {
        if (TXML::toBool(v, &(c.*f.boolean)))
            return {};
        why = QStringLiteral("nie jest ani „true”, ani „false”");
    } else {
        // A date and time as a number of days since 30 December 1899, its
        // fraction the time of day: from that day to the last of the year
        // 9999. A number past that (a row of nines) names no time of day:
        // its fraction is lost to the number's size.
        double d = 0;
        if (TXML::toDouble(v, &d) && d >= 0 && d < kLastDateTime) {
            c.*f.dateTime = d;
            return {};
        }
        if (TXML::toDouble(v, &d))
            why = QStringLiteral("leży poza zakresem od 0 do 2958465,99999 (data i godzina jako liczba dni od "
                                 "30.12.1899, godzina jako część ułamkowa)");
        else
            why = QStringLiteral("nie jest liczbą");
    }
    const auto blank = std::find_if(text.begin(), text.end(), otherBlank);
    if (blank != text.end())
        why += QStringLiteral(" (\\u%1 to nie zwykła spacja: takiego odstępu program nie pomija)")
                   .arg(QString::asprintf("%04X", unsigned(blank->unicode())));
    return why;
}

// The value a field takes when the file lacks its key.
void setMissing(TConfig &c, const Field &f)
{
    if (f.text)
        c.*f.text = f.missing.toString();
    else if (f.integer)
        c.*f.integer = f.missing.toInt();
    else if (f.boolean)
        c.*f.boolean = f.missing.toBool();
    else
        c.*f.dateTime = f.missing.toDouble();
}

// The most values the box at start names one by one (24 keys at most, but
// a box of 24 lines would reach past a small screen).
constexpr int kUnreadShown = 8;

QVariant fieldValue(const TConfig &c, const Field &f)
{
    if (f.text)
        return c.*f.text;
    if (f.integer)
        return c.*f.integer;
    if (f.boolean)
        return c.*f.boolean;
    return c.*f.dateTime;
}

} // namespace

void TConfig::CopyFrom(const TConfig &other)
{
    for (const Field &f : fields()) {
        if (f.text)
            this->*f.text = other.*f.text;
        else if (f.integer)
            this->*f.integer = other.*f.integer;
        else if (f.boolean)
            this->*f.boolean = other.*f.boolean;
        else
            this->*f.dateTime = other.*f.dateTime;
    }
}

TConfig::TConfig()
{
    const QString file = FileName();
    // A config.xml that exists but cannot be read (cut short, edited by hand)
    // is not overwritten with defaults at the end of the run: the user can
    // still mend it. Confirming the settings (Save) replaces it.
    const bool loaded = LoadFromFile(file);
    m_saveOnDestroy = loaded || !QFileInfo::exists(file);
    if (!m_saveOnDestroy)
        m_unreadable = QStringLiteral("Nie można odczytać ustawień programu z pliku:\n%1\n\n%2\n\n"
                                      "Program działa z ustawieniami domyślnymi; plik nie zostanie nadpisany, "
                                      "dopóki ustawienia nie zostaną zatwierdzone.")
                           .arg(QDir::toNativeSeparators(file), m_readError);
}

QString TConfig::LoadError() const
{
    if (!m_unreadable.isEmpty())
        return m_unreadable;
    if (m_unread.isEmpty())
        return {};
    QStringList lines;
    for (const Unread &u : m_unread) {
        if (lines.size() == kUnreadShown) {
            lines << QStringLiteral("Dalszych takich wartości: %1.").arg(m_unread.size() - kUnreadShown);
            break;
        }
        const QString what = unreadLine(u);
        lines << what.at(0).toUpper() + what.mid(1);
    }
    return QStringLiteral("Nie wszystkie ustawienia programu dają się odczytać z pliku:\n%1\n\n%2\n\n"
                          "Program działa z wartościami przyjętymi w ich miejsce; w pliku zostaje tekst, "
                          "który w nim był, dopóki ta wartość nie zostanie zatwierdzona w oknie Ustawienia "
                          "albo zmieniona.")
        .arg(QDir::toNativeSeparators(m_file), lines.join(QLatin1Char('\n')));
}

QString TConfig::unreadLine(const Unread &u)
{
    // The interval the timer works with, not the number that stands for it.
    QString standIn = TXML::toText(u.standIn);
    if (qstrcmp(u.key, "AutoDownloadInteval") == 0)
        standIn = QString::number(qMax(MinAutoDownloadSeconds, u.standIn.toInt()));
    // A time of day is named as one, as the settings show it.
    if (u.standIn.typeId() == QMetaType::Double)
        standIn = DateTime::toQTime(DateTime::timeOf(u.standIn.toDouble())).toString(QStringLiteral("HH:mm:ss"));
    const QString what = QStringLiteral("atrybut „%1”: wartość „%2” %3; przyjęto %4.")
                             .arg(QLatin1String(u.key), quoted(u.text), u.why, standIn);
    return u.line > 0 ? QStringLiteral("wiersz %1, %2").arg(u.line).arg(what) : what;
}

void TConfig::ChosenByUser(const QStringList &aKeys)
{
    m_unread.removeIf([&aKeys](const Unread &u) { return aKeys.contains(QLatin1String(u.key)); });
}

TConfig::TConfig(NoLoad) {}

TConfig::~TConfig()
{
    if (m_saveOnDestroy)
        save(FileName(), true);
}

bool TConfig::LoadFromFile(const QString &aFileName)
{
    TXML xml(QStringLiteral("Config"));
    m_readError.clear();
    m_unread.clear();
    m_unreadable.clear();
    m_file = aFileName;
    const QString shownName = QDir::toNativeSeparators(aFileName);
    if (!xml.LoadFromFile(aFileName)) {
        // The user is told in Polish where the file goes wrong; the reader's
        // own words follow on the program's error output.
        m_readError = xml.loadErrorText();
        if (QFileInfo::exists(aFileName))
            qWarning("config.xml: nie można odczytać pliku %s: %s (czytnik XML: %s; wiersz %lld, kolumna %lld)",
                     qUtf8Printable(shownName), qUtf8Printable(m_readError), qUtf8Printable(xml.errorString()),
                     xml.errorLine(), xml.errorColumn());
        return false;
    }
    if (xml.rootName() != QLatin1String("Config")) {
        m_readError = QStringLiteral("Plik nie zawiera ustawień programu: jego główny element nie jest elementem "
                                     "„Config”, lecz „%1”.")
                          .arg(TXML::shownInMessage(xml.rootName()));
        qWarning("config.xml: nie można odczytać pliku %s: %s", qUtf8Printable(shownName),
                 qUtf8Printable(m_readError));
        return false;
    }
    for (const Field &f : fields()) {
        const QString key = QLatin1String(f.key);
        if (!xml.Has(key)) {
            setMissing(*this, f);
            continue;
        }
        const QString text = xml.Get(key).toString();
        const QString why = readField(*this, f, text);
        if (why.isEmpty())
            continue;
        // A value that does not convert is skipped as if the key were missing,
        // so one bad value costs that setting only, not all after it. The
        // user is told, and the file keeps what the user wrote there until
        // another value is chosen or confirmed in the settings (see save).
        setMissing(*this, f);
        // Kept as a save can carry it back (no lone surrogate of a UTF-7
        // file that the save would drop, and so turn "1?2" into a 12).
        m_unread.append({f.key, QString::fromUtf8(text.toUtf8()), fieldValue(*this, f), xml.lineOf(key), why});
        // The same words as the box, for a start that nobody watches.
        qWarning("config.xml: %s, %s W pliku zostaje jego tekst.", qUtf8Printable(shownName),
                 qUtf8Printable(unreadLine(m_unread.last())));
    }
    DeviceType = qBound(0, DeviceType, 1);
    return true;
}

bool TConfig::SaveToFile(const QString &aFileName) const
{
    return save(aFileName, false);
}

bool TConfig::save(const QString &aFileName, bool aAtExit) const
{
    TXML xml(QStringLiteral("Config"));
    for (const Field &f : fields()) {
        const QVariant value = fieldValue(*this, f);
        // A value of the file that did not read stays as the user wrote it
        // while the setting holds what was put in its place; once another
        // value has been chosen, that one is written from then on.
        const auto unread = std::find_if(m_unread.begin(), m_unread.end(),
                                         [&f](const Unread &u) { return qstrcmp(u.key, f.key) == 0; });
        if (unread != m_unread.end() && value == unread->standIn) {
            xml.Put(QLatin1String(f.key), unread->text);
            continue;
        }
        if (unread != m_unread.end())
            m_unread.erase(unread);
        xml.Put(QLatin1String(f.key), value);
    }
    if (xml.SaveToFile(aFileName)) {
        // The file that could not be read is replaced: it is the settings'
        // own from now on, also at the end of the run.
        if (!m_unreadable.isEmpty() && aFileName == m_file) {
            m_unreadable.clear();
            m_saveOnDestroy = true;
        }
        return true;
    }
    if (!g_saveWarned) {
        g_saveWarned = true;
        // At the end of the run nothing goes on afterwards.
        const QString after = aAtExit ? QStringLiteral("Zmienione ustawienia nie zostały zachowane.")
                                      : QStringLiteral("Program działa dalej, ale zmienione ustawienia nie zostaną "
                                                       "zachowane.");
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                        QStringLiteral("Nie można zapisać ustawień programu w pliku:\n%1\n\n%2")
                            .arg(QDir::toNativeSeparators(aFileName), after),
                        mbOK);
    }
    return false;
}

QStringList TConfig::UnreadKeys() const
{
    QStringList keys;
    for (const Unread &u : m_unread)
        keys << QLatin1String(u.key);
    return keys;
}

bool TConfig::Save() const
{
    return SaveToFile(FileName());
}

QString TConfig::FileName()
{
    const QString beside = GetApplicationPath() + kFileName;
    if (QFileInfo::exists(beside))
        return beside;
    return GetConfigPath() + kFileName;
}

void TConfig::resetSaveWarning()
{
    g_saveWarned = false;
}

namespace {
TConfig *g_config = nullptr;
}

TConfig &Config()
{
    if (!g_config)
        g_config = new TConfig();
    return *g_config;
}

bool ConfigExists()
{
    return g_config != nullptr;
}

void ReleaseConfig()
{
    TConfig *c = g_config;
    g_config = nullptr;
    delete c;
}
