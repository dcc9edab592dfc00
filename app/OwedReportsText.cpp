/*
 * Turns the owed-reports state into the Polish sentences the program shows a person. why() builds
 * a report's cause through clause() and adds its failed attempts and last attempt through when().
 * nextAsk() reads the same state through nextTry(), due() and retryDelaySecs() to say when the
 * automatic download asks for the report again. whatToDo() and dropped() fill fixed sentences with
 * counts, numbers, the list file's name and the folder in native separators.
 */
#include "app/OwedReportsText.h"

#include "app/OwedReports.h"
#include "foundation/RegionalFormat.h"
#include "foundation/XML.h"

#include <QDir>

namespace OwedReportsText {

QString clause(const QString &aCause)
{
    QString c = aCause.simplified();
    // Full stops are dropped one at a time, but a text ending in ".." is left alone so an ellipsis
    // survives: "Brak pliku." becomes "brak pliku", while "Czekam..." stays as it is.
    while (c.endsWith(QLatin1Char('.')) && !c.endsWith(QStringLiteral("..")))
        c.chop(1);
    // "Drukarka przestała ..." follows a colon as "drukarka przestała ...";
    // "TCP: błąd zapisu" keeps its capitals.
    if (c.size() > 1 && c.at(0).isUpper() && c.at(1).isLower())
        c[0] = c.at(0).toLower();
    return c;
}

// The date, in the regional short format, is put in front only when aWhen falls on a different day
// from aNow; otherwise only "o HH:mm:ss" is shown.
QString when(const QDateTime &aWhen, const QDateTime &aNow)
{
    QString text = QStringLiteral("o ") + aWhen.time().toString(QStringLiteral("HH:mm:ss"));
    if (aWhen.date() != aNow.date())
        text.prepend(aWhen.date().toString(RegionalFormat::current().shortDateFormat) + QLatin1Char(' '));
    return text;
}

// A cause from this download (aCauseNow) wins over the one stored in the list. The parenthesis
// appears only when there is a failure count or a valid last attempt.
QString why(const TOwedReports &aOwed, int aReportNo, const QDateTime &aNow, const QString &aCauseNow)
{
    const QString cause = clause(aCauseNow.isEmpty() ? aOwed.cause(aReportNo) : aCauseNow);
    const int failures = aOwed.failures(aReportNo);
    const QDateTime last = aOwed.lastTry(aReportNo);
    QStringList attempts;
    if (failures > 0)
        attempts << QStringLiteral("nieudane próby z rzędu: %1").arg(failures);
    if (last.isValid())
        attempts << QStringLiteral("ostatnia %1").arg(when(last, aNow));
    // With no cause known, the report has never been asked for; it is owed only because the folder
    // has a gap there.
    QString text = cause.isEmpty() ? QStringLiteral("folder go nie ma, choć ma raporty przed nim i po nim") : cause;
    if (!attempts.isEmpty())
        text += QStringLiteral(" (") + attempts.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

// An invalid nextTry() means no attempt is on record, so the next tick asks for the report.
QString nextAsk(const TOwedReports &aOwed, int aReportNo, const QDateTime &aNow)
{
    const QDateTime next = aOwed.nextTry(aReportNo);
    // A clock set back holds nothing back either (TOwedReports::due).
    if (!next.isValid() || aOwed.due(aReportNo, aNow))
        return QStringLiteral("przy następnej próbie");
    const int failures = aOwed.failures(aReportNo);
    // The rest is shown in whole hours only when it divides evenly into them; otherwise it is
    // shown in minutes, rounded up. For example, 3600 gives "1 godz.", 120 gives "2 min" and 90
    // gives "2 min".
    const qint64 rest = TOwedReports::retryDelaySecs(failures);
    const QString length = rest >= 3600 && rest % 3600 == 0 ? QStringLiteral("%1 godz.").arg(rest / 3600)
                                                             : QStringLiteral("%1 min").arg((rest + 59) / 60);
    return QStringLiteral("nie wcześniej niż %1 (po %2 nieudanych próbach z rzędu przerwa %3)")
        .arg(when(next, aNow))
        .arg(failures)
        .arg(length);
}

// aFirst fills both %1 markers, so the hand read-out range runs from that report to the same
// report; %2 is the list file's name and %3 the device folder.
QString whatToDo(int aCount, int aFirst, const QString &aFolder)
{
    const bool one = aCount == 1;
    return (one ? QStringLiteral("Automatyczne pobieranie pyta o niego jego numerem, a po każdej nieudanej próbie "
                                 "odczekuje coraz dłużej (po drugiej z rzędu 1 minutę, potem 2, 4 … minuty, "
                                 "najdłużej godzinę); zapisuje go, gdy nadejdzie w całości. Ręczne pobranie „Nowe "
                                 "dane” (Funkcje → Import, kopia elektroniczna) pyta o niego od razu. Można go też "
                                 "odczytać ręcznie wg numerów raportów dobowych, od %1 do %1. Aby z niego "
                                 "zrezygnować, wpisz jego numer w wierszu „porzucone:” pliku %2 w folderze "
                                 "urządzenia %3.")
                : QStringLiteral("Automatyczne pobieranie pyta o każdy z nich jego numerem, a po każdej nieudanej "
                                 "próbie odczekuje coraz dłużej (po drugiej z rzędu 1 minutę, potem 2, 4 … minuty, "
                                 "najdłużej godzinę); zapisuje każdy, który nadejdzie w całości. Ręczne pobranie "
                                 "„Nowe dane” (Funkcje → Import, kopia elektroniczna) pyta o wszystkie od razu. "
                                 "Można je też odczytać ręcznie wg numerów raportów dobowych, od %1 do %1 (i tak "
                                 "każdy). Aby z któregoś zrezygnować, wpisz jego numer w wierszu „porzucone:” pliku %2 w folderze "
                                 "urządzenia %3."))
        .arg(aFirst)
        .arg(TOwedReports::FileName, QDir::toNativeSeparators(aFolder));
}

// An empty aNumbers gives an empty list, so a caller can append the result without checking it
// first; numbersText() names at most eight numbers and counts the rest.
QStringList dropped(const QList<int> &aNumbers, const QString &aFolder)
{
    const QString list = QStringLiteral("plik %1 w folderze urządzenia %2")
                             .arg(TOwedReports::FileName, QDir::toNativeSeparators(aFolder));
    QStringList said;
    if (!aNumbers.isEmpty())
        said << QStringLiteral("Z listy raportów zaległych (%1) usunięto %2: urządzenie nie ma raportów o tak wysokich "
                               "numerach.")
                    .arg(list, TOwedReports::numbersText(aNumbers));
    return said;
}

} // namespace OwedReportsText
