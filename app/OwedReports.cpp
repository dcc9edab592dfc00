#include "app/OwedReports.h"

#include "app/PrinoutsForm.h"
#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

const QString TOwedReports::FileName = QStringLiteral("raporty-zalegle.txt");

namespace {

// The file lies beside the reports and is read and edited by people: a line
// a key, a colon, its values.
const QString kOwed = QStringLiteral("zaległe");
const QString kGivenUp = QStringLiteral("porzucone");
const QString kAttempt = QStringLiteral("próba");
const QString kStopped = QStringLiteral("zatrzymanie");
const QString kUnreadHeading = QStringLiteral("# Wiersze, których program nie odczytał (zostają bez zmian):");

// The heading the program writes at the top of the file.
const QStringList kHeading = {
    QStringLiteral("# Raporty kopii elektronicznej, których folder urządzenia nie ma w całości (co odpowiedziało "
                   "urządzenie,"),
    QStringLiteral("# mówi wiersz „próba:” raportu: numer, nieudane próby z rzędu, czas ostatniej albo „-”, przyczyna)."),
    QStringLiteral("# Każde pobieranie nowych danych pyta o nie ponownie (raport, który wciąż nie przychodzi, coraz "
                   "rzadziej,"),
    QStringLiteral("# najrzadziej co godzinę); raport zapisany w całości znika z listy. Usunięcie tego pliku niczego nie"),
    QStringLiteral("# porzuca: następne pobieranie wyliczy zaległe raporty ponownie."),
    QStringLiteral("# Aby zrezygnować z raportu, wpisz jego numer w wierszu „porzucone:”."),
};

// A comment line the program writes itself: its heading, as this version
// or an earlier one wrote it, and the heading of the lines it cannot read.
bool programsComment(const QString &aLine)
{
    static const QStringList earlier = {
        QStringLiteral("# Raporty kopii elektronicznej, które urządzenie ma, a których folder urządzenia nie ma w "
                       "całości."),
        QStringLiteral("# Raporty kopii elektronicznej, ktorych urzadzenie nie przekazalo w calosci."),
        QStringLiteral("# Kazde pobieranie nowych danych pyta o nie ponownie; raport zapisany w calosci znika z listy."),
    };
    return aLine == kUnreadHeading || kHeading.contains(aLine) || earlier.contains(aLine);
}
const QString kWhenFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A key as a person may type it: any case, with or without the Polish letters.
QString plainKey(const QString &aKey)
{
    QString k = aKey.toLower().normalized(QString::NormalizationForm_D);
    k.replace(QChar(0x0142), QLatin1Char('l')); // ł has no decomposition
    k.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return k;
}

bool dailyReportNo(const QString &aWord, int *aNo)
{
    bool ok = false;
    *aNo = aWord.toInt(&ok);
    return ok && *aNo >= 1 && *aNo <= MaxDailyReportNo;
}

// The numbers of a list (blanks, commas or semicolons between them); false
// when a word is no daily report's number.
bool numbers(const QString &aText, QList<int> *aOut)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    bool all = true;
    for (const QString &w : aText.split(separators, Qt::SkipEmptyParts)) {
        int n = 0;
        if (dailyReportNo(w, &n))
            aOut->append(n);
        else
            all = false;
    }
    return all;
}

// The text of the file: UTF-8 as written, with a line a person saved in
// code page 1250 (an editor that knows no other) read as such, that line
// alone: one such line leaves the others as they were written. A byte-order
// mark and NUL bytes are no part of any line.
QString decoded(QByteArray aText)
{
    if (aText.startsWith("\xEF\xBB\xBF"))
        aText.remove(0, 3);
    aText.replace('\0', QByteArray());
    QString text;
    text.reserve(aText.size());
    qsizetype from = 0;
    while (from <= aText.size()) {
        qsizetype end = aText.indexOf('\n', from);
        if (end < 0)
            end = aText.size();
        const QByteArrayView line(aText.constData() + from, end - from);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString asUtf8 = utf8.decode(line);
        text += utf8.hasError() ? fromCp1250(line.toByteArray()) : asUtf8;
        if (end < aText.size())
            text += QLatin1Char('\n');
        from = end + 1;
    }
    return text;
}

} // namespace

std::function<QDateTime()> &TOwedReports::clock()
{
    static std::function<QDateTime()> c = [] { return QDateTime::currentDateTime(); };
    return c;
}

TOwedReports TOwedReports::load(const QString &aFolder, QString *aProblem)
{
    if (aProblem)
        aProblem->clear();
    const QString path = aFolder + FileName;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    // A file there that cannot be read is the user's to mend: it is said,
    // and no download writes over it.
    const auto problem = [aProblem](const QString &aWhy) {
        if (aProblem)
            *aProblem = aWhy;
        return TOwedReports();
    };
    if (info.isDir())
        return problem(QStringLiteral("w jego miejscu jest katalog"));
    if (!info.exists())
        return problem(QStringLiteral("jest dowiązaniem do pliku, którego nie ma"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return problem(info.isReadable() ? QStringLiteral("nie można go otworzyć (%1)").arg(f.errorString())
                                         : QStringLiteral("brak uprawnień do jego odczytu"));
    if (f.size() > MaxFileSize)
        return problem(QStringLiteral("ma %1 bajtów, więcej niż lista raportów zaległych może mieć (%2)")
                           .arg(f.size())
                           .arg(MaxFileSize));
    // Read whole: a line the program does not read is kept in the file,
    // wherever it lies.
    const QByteArray text = f.read(MaxFileSize + 1);
    if (f.error() != QFileDevice::NoError)
        return problem(QStringLiteral("błąd odczytu (%1)").arg(f.errorString()));
    if (text.size() > MaxFileSize)
        return problem(QStringLiteral("ma więcej bajtów, niż lista raportów zaległych może mieć (%1)").arg(MaxFileSize));
    return parse(text);
}

TOwedReports TOwedReports::parse(const QByteArray &aText)
{
    TOwedReports r;
    const QString text = decoded(aText);
    QList<int> owed, givenUp;
    struct Attempt
    {
        int no, failures;
        QDateTime when;
        QString cause;
    };
    QList<Attempt> attempts;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // The program's own comment lines (in the wording of any version)
        // it writes anew; any other is a person's and stays.
        if (line.startsWith(QLatin1Char('#')) && !programsComment(line))
            r.m_comments << line.toUtf8();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // "zaległe 3" as well as "zaległe: 3".
        const qsizetype end = colon >= 0 ? colon : line.indexOf(QRegularExpression(QStringLiteral("[\\s\\d]")));
        const QString key = plainKey(line.left(end < 0 ? line.size() : end).trimmed());
        const QString value = end < 0 ? QString() : line.mid(end + (colon >= 0 ? 1 : 0)).trimmed();
        // A line takes effect only when all of it reads: what it means is
        // the user's to say, and it stays in the file as it stands.
        bool read = false;
        if (key == plainKey(kOwed) || key == plainKey(kGivenUp)) {
            QList<int> found;
            read = numbers(value, &found);
            if (read)
                (key == plainKey(kOwed) ? owed : givenUp) << found;
        } else if (key == plainKey(kAttempt)) {
            const QStringList w = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // number, failures, the last attempt's date and time ("-" when
            // none is known), the cause
            Attempt a{};
            bool countOk = false;
            if (w.size() >= 3 && dailyReportNo(w.at(0), &a.no)) {
                a.failures = w.at(1).toInt(&countOk);
                if (w.at(2) == QLatin1String("-")) {
                    a.cause = w.mid(3).join(QLatin1Char(' '));
                    read = countOk && a.failures >= 0;
                } else if (w.size() >= 4) {
                    a.when = QDateTime::fromString(w.at(2) + QLatin1Char(' ') + w.at(3), kWhenFormat);
                    a.cause = w.mid(4).join(QLatin1Char(' '));
                    read = countOk && a.failures >= 0 && a.when.isValid();
                }
            }
            if (read)
                attempts << a;
        } else if (key == plainKey(kStopped)) {
            const QStringList w = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            int n = 0, k = 0;
            bool countOk = false;
            if (w.size() == 2 && dailyReportNo(w.at(0), &n) && (k = w.at(1).toInt(&countOk), countOk) && k >= 1) {
                r.m_stoppedAt = n;
                // Had it come to the limit, the report would be owed: the next stop passes it over.
                r.m_stops = qMin(k, PassOverAfter - 1);
                read = true;
            }
        }
        if (!read)
            r.m_unread << raw.trimmed().toUtf8();
    }
    std::sort(givenUp.begin(), givenUp.end());
    givenUp.erase(std::unique(givenUp.begin(), givenUp.end()), givenUp.end());
    r.m_givenUp = givenUp;
    for (const int n : owed)
        if (!r.m_givenUp.contains(n))
            r.m_owed.insert(n, {});
    for (const Attempt &a : attempts)
        if (r.m_owed.contains(a.no))
            r.m_owed[a.no] = {a.failures, a.when, a.cause};
    // A stop at a report already owed counts for nothing.
    if (r.owes(r.m_stoppedAt) || r.m_givenUp.contains(r.m_stoppedAt))
        r.noStop();
    return r;
}

QByteArray TOwedReports::text() const
{
    QString t = kHeading.join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const QByteArray &c : m_comments)
        t += QString::fromUtf8(c) + QLatin1Char('\n');
    const auto list = [](const QList<int> &numbers) {
        QString s;
        for (const int n : numbers)
            s += QLatin1Char(' ') + QString::number(n);
        return s;
    };
    t += kOwed + QLatin1Char(':') + list(owed()) + QLatin1Char('\n');
    t += kGivenUp + QLatin1Char(':') + list(m_givenUp) + QLatin1Char('\n');
    for (auto i = m_owed.cbegin(); i != m_owed.cend(); ++i) {
        if (i->failures <= 0 && !i->lastTry.isValid() && i->cause.isEmpty())
            continue;
        QString line = kAttempt + QStringLiteral(": %1 %2 %3")
                                      .arg(i.key())
                                      .arg(i->failures)
                                      .arg(i->lastTry.isValid() ? i->lastTry.toString(kWhenFormat) : QStringLiteral("-"));
        if (!i->cause.isEmpty())
            line += QLatin1Char(' ') + QString(i->cause).replace(QLatin1Char('\n'), QLatin1Char(' '));
        t += line + QLatin1Char('\n');
    }
    if (m_stoppedAt > 0)
        t += kStopped + QStringLiteral(": %1 %2\n").arg(m_stoppedAt).arg(m_stops);
    QByteArray bytes = t.toUtf8();
    if (!m_unread.isEmpty()) {
        bytes += kUnreadHeading.toUtf8() + '\n';
        for (const QByteArray &l : m_unread)
            bytes += l + '\n';
    }
    return bytes;
}

bool TOwedReports::save(const QString &aPath, QString *aError) const
{
    return WholeFile::write(aPath, text(), aError);
}

void TOwedReports::add(int aReportNo, const QString &aCause)
{
    if (aReportNo < 1 || aReportNo > MaxDailyReportNo || m_givenUp.contains(aReportNo))
        return;
    Owed &o = m_owed[aReportNo];
    if (!aCause.isEmpty())
        o.cause = aCause;
    if (m_stoppedAt == aReportNo)
        noStop();
}

bool TOwedReports::remove(int aReportNo)
{
    return m_owed.remove(aReportNo) > 0;
}

bool TOwedReports::stopAt(int aReportNo, const QString &aCause)
{
    if (owes(aReportNo) || m_givenUp.contains(aReportNo))
        return false;
    if (m_stoppedAt == aReportNo) {
        ++m_stops;
    } else {
        m_stoppedAt = aReportNo;
        m_stops = 1;
    }
    if (m_stops < PassOverAfter)
        return false;
    add(aReportNo, aCause);
    return true;
}

void TOwedReports::failed(int aReportNo, const QString &aCause, const QDateTime &aWhen)
{
    if (!owes(aReportNo))
        return;
    Owed &o = m_owed[aReportNo];
    ++o.failures;
    o.lastTry = aWhen;
    if (!aCause.isEmpty())
        o.cause = aCause;
}

qint64 TOwedReports::retryDelaySecs(int aFailures)
{
    if (aFailures <= 1)
        return 0;
    const int doublings = qMin(aFailures - 2, 12);
    return qMin(qint64(60) << doublings, LongestRetryDelaySecs);
}

bool TOwedReports::due(int aReportNo, const QDateTime &aNow) const
{
    const Owed o = m_owed.value(aReportNo);
    if (!o.lastTry.isValid())
        return true;
    // A clock set back must not hold a report back for long.
    const qint64 since = o.lastTry.secsTo(aNow);
    return since < 0 || since >= retryDelaySecs(o.failures);
}

QDateTime TOwedReports::nextTry(int aReportNo) const
{
    const Owed o = m_owed.value(aReportNo);
    return o.lastTry.isValid() ? o.lastTry.addSecs(retryDelaySecs(o.failures)) : QDateTime();
}

QList<int> TOwedReports::reckon(const QList<int> &aHeld, int aDeviceTop)
{
    QList<int> dropped;
    const int heldTop = aHeld.isEmpty() ? 0 : aHeld.last();
    const int top = qMax(aDeviceTop, heldTop);
    int lowest = aHeld.isEmpty() ? 0 : aHeld.first();
    if (!m_owed.isEmpty())
        lowest = lowest == 0 ? m_owed.firstKey() : qMin(lowest, m_owed.firstKey());
    const auto held = [&aHeld](int n) { return std::binary_search(aHeld.cbegin(), aHeld.cend(), n); };
    QMap<int, Owed> owed;
    // The gaps below the highest report held; those above it are new, and
    // "Nowe dane" asks for them after it.
    if (lowest > 0)
        for (int n = lowest; n < heldTop; ++n)
            if (!held(n) && !m_givenUp.contains(n))
                owed.insert(n, m_owed.value(n));
    for (auto i = m_owed.cbegin(); i != m_owed.cend(); ++i) {
        if (held(i.key()) || owed.contains(i.key()))
            continue;
        if (i.key() <= top + 1)
            owed.insert(i.key(), i.value());
        else
            dropped << i.key();
    }
    m_owed = owed;
    // A stop at a report now held, or now owed (asked for by its number), counts no more.
    if (m_stoppedAt > 0 && (held(m_stoppedAt) || owes(m_stoppedAt)))
        noStop();
    return dropped;
}

TOwedReports TOwedReports::withEditsOf(const TOwedReports &aStart, const TOwedReports &aNow) const
{
    TOwedReports r = aNow;
    for (auto i = m_owed.cbegin(); i != m_owed.cend(); ++i) {
        const auto was = aStart.m_owed.constFind(i.key());
        if ((was == aStart.m_owed.cend() || *was != *i) && !r.m_givenUp.contains(i.key()))
            r.m_owed.insert(i.key(), *i);
    }
    for (auto i = aStart.m_owed.cbegin(); i != aStart.m_owed.cend(); ++i)
        if (!m_owed.contains(i.key()))
            r.m_owed.remove(i.key());
    if (m_stoppedAt != aStart.m_stoppedAt || m_stops != aStart.m_stops) {
        r.m_stoppedAt = m_stoppedAt;
        r.m_stops = m_stops;
    }
    if (r.owes(r.m_stoppedAt) || r.m_givenUp.contains(r.m_stoppedAt))
        r.noStop();
    return r;
}

QString TOwedReports::numbersText(const QList<int> &aReports, int aShown)
{
    if (aReports.isEmpty())
        return QString();
    QStringList shown;
    for (int i = 0; i < aReports.size() && i < aShown; ++i)
        shown << QString::number(aReports.at(i));
    QString text = QStringLiteral("nr ");
    if (shown.size() == 1)
        text += shown.first();
    else if (aReports.size() <= aShown)
        text += shown.mid(0, shown.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" i ") + shown.last();
    else
        text += shown.join(QStringLiteral(", ")) + QStringLiteral(" i %1 dalszych").arg(aReports.size() - aShown);
    return text;
}
