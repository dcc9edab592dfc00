// TZELKBMainForm: the automatic download. A timer polls one device and runs
// an electronic-copy read-out of new data only through a printouts window
// made for it, into the folder of the settings; the tray balloon says when
// new data came, and the program can end itself afterwards.
//
// Nobody needs to be at the program: the tick runs Unattended, so no box or
// question of any layer (port, driver, read-out, lock) waits for a person.
// A notice is taken as read; a question gets the answer that keeps what is
// stored and goes on where it safely can (its asker names it). What they
// said goes into the tick's one box, a box that stands without holding
// anything up: the later ticks go on, one that fails again only puts its
// failure into that box, and one that gets through closes it. Once the user
// closed the box, a failure or a tick's notice that repeats a cause it said
// goes to the status line only (F6 brings the box back); a new cause, or a
// failure after a tick that got through, brings it up again. A report the
// device never hands over whole is passed over by the third tick in a row
// that stops at it and stays owed (app/OwedReports.h): the box says so once,
// then the status line after every tick, and F6 shows the list, after a
// failed tick too: of each report what the device said at its last attempt
// and when it is asked next (its own rest), and what a person can do about
// it (app/OwedReportsText.h). After every
// tick that ran a download the status line says what it did: how many new
// files it stored (the last such news stays beside later ticks), that there
// was nothing new, or why it failed and when the next attempt really comes;
// while a tick runs, what it waits for and that Esc breaks it. The box
// comes forward, with the keys, by F6 in the main window.
//
// The user's own work goes on beside a tick: the tick's window is never
// shown, the keys typed meanwhile reach the windows they were typed in, and
// an Esc breaks the tick only when it is pressed in the main window itself
// (not in a window inside it). Import, Ustawienia and closing the program
// break the tick off and go on once it has ended; an operation on the
// device link in another window is refused while the tick holds the link.
//
// A tick never runs inside another device operation (a read-out, a
// verification, a disc write: the busy guard), nor while a modal dialog is
// open (the settings, the import wizard, a box): it is skipped, and the next
// one tries again; the box and the status line say that the ticks wait for
// the dialog (and name it) until it closes, the box that they wait for the
// operation until it ends (its texts keep the status line). A device that another copy of the
// program reads at the moment is left to it: the status line says so,
// without a box, and the next tick tries again.
#include "app/MainForm.h"

#include "app/AppInfo.h"
#include "app/BusyGuard.h"
#include "app/DeviceReadLock.h"
#include "app/Guarded.h"
#include "app/LinkAdvice.h"
#include "app/OwedReports.h"
#include "app/OwedReportsText.h"
#include "app/PolishPlural.h"
#include "app/PrinoutsForm.h"
#include "app/ReadOutStatus.h"
#include "cashregister/RuvikDevice.h"
#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/Logger.h"
#include "foundation/RegionalFormat.h"
#include "foundation/UiServices.h"
#include "foundation/XML.h"
#include "foundation/widgets/DialogName.h"
#include "printer/FPrinter.h"
#include "printer/PrinterExceptions.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

bool TZELKBMainForm::AutoDownloadGateOpen(bool aEnabled, TDateTime aGateTime, const QTime &aNow)
{
    if (!aEnabled)
        return true;
    // Both as fractions of a day: from the gate's time until midnight every tick downloads.
    const double gate = aGateTime - std::floor(aGateTime);
    const double now = aNow.msecsSinceStartOfDay() / 86400000.0;
    return !(now < gate);
}

namespace {

// The interval of the ticks: the settings dialog allows 10 to 999 seconds; a
// value from a file edited by hand must not make the timer fire without pause.
int autoDownloadSeconds()
{
    return qBound(10, Config().AutoDownloadInteval, 999);
}

QString clockText(const QTime &aTime)
{
    return aTime.toString(QStringLiteral("HH:mm:ss"));
}

// The device a tick reads: its kind and unique number, or, before the
// device gave its number, the link of the settings.
QString deviceText(bool aPrinter, const QByteArray &aUniqueNo)
{
    const QString kind = aPrinter ? QStringLiteral("drukarka") : QStringLiteral("kasa");
    if (!aUniqueNo.isEmpty())
        return kind + QLatin1Char(' ') + fromCp1250(aUniqueNo);
    if (Config().PortTypeID == 1)
        return kind + QStringLiteral(" pod adresem %1, port %2").arg(Config().TCPHost).arg(Config().TCPPort);
    QString port = QString::fromLocal8Bit(FPrinter().PortName()).trimmed();
    if (port.isEmpty())
        port = QStringLiteral("brak");
    return kind + QStringLiteral(" na porcie %1").arg(port);
}

// A text as a sentence of the box and the status line: one that ends
// without its full stop ("... Połączenie odrzucone (111)") gets one, so the
// next attempt does not run on from it; one that ends as a sentence (also
// inside its closing bracket or quote) stays.
QString endedSentence(const QString &aText)
{
    const QString text = aText.trimmed();
    QStringView core(text);
    while (!core.isEmpty() && QStringView(u")\"”»").contains(core.back()))
        core.chop(1);
    if (text.isEmpty() || (!core.isEmpty() && QStringView(u".!?…:").contains(core.back())))
        return text;
    return text + QLatin1Char('.');
}

// What the boxes nobody answered and the error being handled (call inside a
// catch block) said, each once, in the order they came; with what to check
// when the device did not answer.
QString failureText(const QList<UnattendedBox> &aBoxes, int aFailedIn = 0)
{
    QStringList said;
    bool hint = false;
    const auto add = [&](QString text) {
        if (LinkAdvice::carriesHint(text)) {
            hint = true;
            text = LinkAdvice::withoutHint(text);
        }
        text = endedSentence(text);
        if (text.isEmpty())
            return;
        for (QString &earlier : said) {
            if (earlier.contains(text))
                return;
            if (text.contains(earlier)) {
                earlier = text;
                return;
            }
        }
        said << text;
    };
    bool answered = false;
    for (const UnattendedBox &b : aBoxes) {
        if (b.answer == mrNone) {
            add(b.text + QStringLiteral("\n(Bez odpowiedzi użytkownika pobieranie przerwano; następna próba zapyta "
                                        "ponownie.)"));
        } else if (b.answer != mrOK) {
            answered = true;
            add(b.text + QStringLiteral("\n(Odpowiedź bez udziału użytkownika: %1.)")
                             .arg(msgButtonText(msgButtonOf(b.answer))));
        } else {
            add(b.text);
        }
    }
    try {
        throw;
    } catch (const EUnattendedQuestion &) {
        // Its text is among the boxes: the tick ended there.
    } catch (const std::exception &e) {
        if (LinkAdvice::isUserBreak(e) && answered) {
            // A question answered for nobody there broke the exchange off,
            // not the user: the question and its answer say what happened.
        } else {
            hint = hint || LinkAdvice::isNoAnswer(e);
            // The register's box (among those above) says it with its advice.
            add(dynamic_cast<const RuvikDevices::ECommError *>(&e) ? RuvikDevices::commErrorText(messageOf(e))
                                                                   : messageOf(e));
        }
    } catch (...) {
        add(QStringLiteral("Nieznany błąd"));
    }
    QString text = said.join(QLatin1Char('\n'));
    if (aFailedIn > 0 && !text.contains(QStringLiteral("%1.").arg(aFailedIn, 4, 10, QLatin1Char('0'))))
        text += QStringLiteral("\nBłąd wystąpił podczas pobierania raportu nr %1.").arg(aFailedIn);
    return hint ? LinkAdvice::withHint(text) : defaultErrorText(text);
}

// "1 plik", "2 pliki", "5 plików".
QString filesText(int n)
{
    return QStringLiteral("%1 %2").arg(n).arg(polishPlural(n, QStringLiteral("plik"), QStringLiteral("pliki"),
                                                           QStringLiteral("plików")));
}

// How the status line of a failure opens: the key that brings its box
// forward, with the whole cause. The tick's time is in the box: the line
// keeps its room for the cause, the next attempt and the last stored.
const QString kFailureHead = QStringLiteral("Automatyczne pobieranie: błąd (F6): ");
// The same for a failure the user closed the box of: it failed again.
const QString kRepeatHead = QStringLiteral("Automatyczne pobieranie: ponownie błąd (F6): ");
// What the busy guard names the automatic download by (its refusals of
// the user's link operations speak of the running tick).
const QString kActivity = QStringLiteral("automatyczne pobieranie danych");

// Two failures have the same cause when they say the same words: the
// numbers in them (a report, a packet, the seconds waited) differ from
// tick to tick. (A host, a port or a code the user changed in Ustawienia
// is a number too: a change of the link's settings is a new start of its
// own, see linkSettingsKey.)
QString causeKey(const QString &aCause)
{
    static const QRegularExpression number(QStringLiteral("\\d+"));
    return QString(aCause).replace(number, QStringLiteral("#")).simplified();
}

// How the sentence opens that takes the place of the next attempt while
// something holds the ticks: a dialog or box ("... na zamknięcie okna
// „Ustawienia”."), or a device operation the user runs ("..., aż skończy
// się odczyt danych.": the busy guard names it so).
const QString kWaitsFor = QStringLiteral("Następne próby czekają");
const QString kWaitsForClosing = kWaitsFor + QStringLiteral(" na zamknięcie ");

// The same sentence shorter, for a status line too narrow to say it whole
// beside the cause: without the window's name, then without its kind.
QStringList shorterWaits(const QString &aSentence)
{
    static const QRegularExpression named(QStringLiteral(" „[^”]*”"));
    QStringList shorter;
    if (!aSentence.startsWith(kWaitsForClosing))
        return shorter;
    shorter << QString(aSentence).remove(named);
    shorter << kWaitsForClosing + QStringLiteral("okna.");
    shorter.removeAll(aSentence);
    shorter.removeDuplicates();
    return shorter;
}

// A text begun with a small letter, to follow a colon.
QString lowerFirst(QString aText)
{
    if (!aText.isEmpty())
        aText[0] = aText[0].toLower();
    return aText;
}

} // namespace

QTime TZELKBMainForm::autoDownloadNow() const
{
    return FClock ? FClock() : QTime::currentTime();
}

QDate TZELKBMainForm::autoDownloadToday() const
{
    return FToday ? FToday() : QDate::currentDate();
}

QString TZELKBMainForm::AutoDownloadNextAttempt(int aSeconds, bool aGateEnabled, TDateTime aGateTime,
                                                const QTime &aNow, int aFirstIn)
{
    if (aFirstIn < 0)
        aFirstIn = aSeconds;
    if (!aGateEnabled)
        return QStringLiteral("Następna próba o %1.").arg(clockText(aNow.addSecs(aFirstIn)));
    // With the time-of-day gate the next attempt is the first tick at or
    // after the gate's time, before midnight: today or tomorrow.
    constexpr qint64 day = 86400;
    const qint64 from = aNow.msecsSinceStartOfDay() / 1000;
    for (qint64 at = from + aFirstIn; at < from + 2 * day + aSeconds; at += aSeconds) {
        const QTime tod = QTime(0, 0).addSecs(int(at % day));
        if (!AutoDownloadGateOpen(true, aGateTime, tod))
            continue;
        return at < day ? QStringLiteral("Następna próba o %1.").arg(clockText(tod))
                        : QStringLiteral("Następna próba jutro o %1.").arg(clockText(tod));
    }
    return QStringLiteral("Następna próba o %1.").arg(clockText(aNow.addSecs(aFirstIn)));
}

QString TZELKBMainForm::nextAttemptText() const
{
    if (!Config().AutoDownload)
        return QStringLiteral("Automatyczne pobieranie jest wyłączone w ustawieniach.");
    // The timer as it stands: a tick skipped for a dialog armed it then. (A
    // timer of many seconds fires on a whole second: it may say a little more.)
    const int seconds = autoDownloadSeconds();
    const bool armed = AutoDownloadTimer->isActive() && AutoDownloadTimer->interval() == seconds * 1000;
    const int remaining = armed ? AutoDownloadTimer->remainingTime() : -1;
    return AutoDownloadNextAttempt(seconds, Config().DownloadAfterEnabled, Config().DownloadAfterTime,
                                   autoDownloadNow(), remaining < 0 ? -1 : qMin(seconds, (remaining + 500) / 1000));
}

QString TZELKBMainForm::lastStoredText() const
{
    if (FLastStoredFiles <= 0)
        return QString();
    // A day that is not today is named.
    const QDate day = FLastStoredAt.date();
    QString when = QStringLiteral("o ") + FLastStoredAt.time().toString(QStringLiteral("HH:mm"));
    if (day != autoDownloadToday())
        when.prepend(day.toString(RegionalFormat::current().shortDateFormat) + QLatin1Char(' '));
    return QStringLiteral("Ostatnio zapisano %1 %2.").arg(filesText(FLastStoredFiles), when);
}

QString TZELKBMainForm::owedStatusText(int aShown) const
{
    QStringList said;
    if (!FOwedReports.isEmpty())
        said << QStringLiteral("Raporty zaległe: %1 (F6).").arg(TOwedReports::numbersText(FOwedReports, aShown));
    // A line of the list nobody can tell the meaning of: the user decides.
    if (!FOwedUnread.isEmpty())
        said << QStringLiteral("Plik %1 ma wiersze, których program nie odczytał (F6).").arg(TOwedReports::FileName);
    if (!FOwedListProblem.isEmpty())
        said << QStringLiteral("Pliku %1 nie można odczytać (F6).").arg(TOwedReports::FileName);
    return said.join(QLatin1Char(' '));
}

QString TZELKBMainForm::owedReportsText(bool aExplained) const
{
    const QString list = QStringLiteral("plik %1 w folderze urządzenia %2")
                             .arg(TOwedReports::FileName, QDir::toNativeSeparators(FOwedFolder));
    const QDateTime now = TOwedReports::clock()();
    // A line a report: what the device said, and when the ticks ask for it next.
    const auto lines = [&](const QList<int> &aReports) {
        constexpr int shown = 8;
        QStringList said;
        for (qsizetype i = 0; i < aReports.size() && i < shown; ++i) {
            const int n = aReports.at(i);
            said << QStringLiteral("– nr %1: %2; pobieranie zapyta o niego %3.")
                        .arg(n)
                        .arg(OwedReportsText::why(FOwedState, n, now, FOwedMissing.value(n)),
                             OwedReportsText::nextAsk(FOwedState, n, now));
        }
        if (aReports.size() > shown)
            said << QStringLiteral("– i %1 dalszych (wszystkie wymienia %2).").arg(aReports.size() - shown).arg(list);
        return said.join(QLatin1Char('\n'));
    };
    QStringList text;
    // The reports the box's own notices named as owed from now on (passed
    // over, or missing inside the medium's list) are said there, with why;
    // the others are named.
    QList<int> others = FOwedReports;
    if (aExplained)
        others.removeIf([this](int n) { return FTickOwedSaid.contains(n); });
    if (aExplained && !others.isEmpty()) {
        text << (others.size() == 1 ? QStringLiteral("Zaległy jest też raport %1:")
                                    : QStringLiteral("Zaległe są też raporty %1:"))
                        .arg(TOwedReports::numbersText(others))
                + QLatin1Char('\n') + lines(others);
    } else if (!aExplained && !FOwedReports.isEmpty()) {
        // What the folder lacks, and what the device said of each: it may
        // have said it has not got it.
        const bool one = FOwedReports.size() == 1;
        text << (one ? QStringLiteral("Raport zaległy: %1. Folder urządzenia nie ma go w całości:")
                     : QStringLiteral("Raporty zaległe: %1. Folder urządzenia nie ma ich w całości:"))
                        .arg(TOwedReports::numbersText(FOwedReports))
                + QLatin1Char('\n') + lines(FOwedReports) + QLatin1Char('\n')
                + OwedReportsText::whatToDo(int(FOwedReports.size()), FOwedReports.first(), FOwedFolder);
    }
    // A line of the list nobody can tell the meaning of stays in it; the user decides.
    if (!FOwedUnread.isEmpty()) {
        QStringList unread;
        for (const QString &l : FOwedUnread)
            unread << TXML::shownInMessage(l, OwedReportsText::QuotedLineMax);
        text << QStringLiteral("Wierszy pliku %1 w folderze urządzenia %2 program nie odczytał; zostają w nim bez "
                               "zmian, a raporty, które mogą nazywać, nie są z ich powodu pomijane: „%3”.")
                    .arg(TOwedReports::FileName, QDir::toNativeSeparators(FOwedFolder),
                         unread.join(QStringLiteral("”, „")));
    }
    // A list that cannot be read at all is the user's to mend; nothing writes over it.
    if (!FOwedListProblem.isEmpty())
        text << QStringLiteral("Pliku %1 program nie może odczytać (%2) i zostawia go bez zmian. Dopóki się to nie "
                               "zmieni, raporty zaległe wylicza z samego folderu urządzenia i nie pamięta zatrzymań "
                               "na raporcie, nieudanych prób ani raportów porzuconych.")
                    .arg(QDir::toNativeSeparators(FOwedFolder + TOwedReports::FileName), FOwedListProblem);
    return text.join(QLatin1Char('\n'));
}

QStringList TZELKBMainForm::owedDroppedNotices() const
{
    return OwedReportsText::dropped(FTickOwedDropped, FOwedFolder);
}

void TZELKBMainForm::StartAutoDownload()
{
    if (Config().AutoDownload) {
        AutoDownloadTimer->start(autoDownloadSeconds() * 1000);
    } else {
        AutoDownloadTimer->stop();
    }
}

void TZELKBMainForm::showAutoDownloadBox(MsgIcon aIcon, const QString &aText)
{
    FAutoDownloadBoxIcon = aIcon;
    FAutoDownloadBoxText = aText;
    ui().showNotice(AutoDownloadNotice, aIcon, AppInfo::Title, withSettingsNote(aText));
}

QString TZELKBMainForm::withSettingsNote(const QString &aText) const
{
    const QString note = FSettingsNote ? Config().LoadError() : QString();
    if (note.isEmpty() || aText.isEmpty())
        return aText + note;
    return aText + QStringLiteral("\n\n") + note;
}

void TZELKBMainForm::closeAutoDownloadBox()
{
    FAutoDownloadBoxText.clear();
    ui().closeNotice(AutoDownloadNotice);
}

QString TZELKBMainForm::AutoDownloadLine::text() const
{
    QString text = head + cause;
    for (const QString *part : {&next, &stored, &owed, &settings})
        if (!part->isEmpty())
            text += QLatin1Char(' ') + *part;
    return text;
}

QStringList TZELKBMainForm::settingsPointer() const
{
    if (!FSettingsNote || Config().LoadError().isEmpty())
        return {};
    const QStringList keys = Config().UnreadKeys();
    QStringList forms;
    if (keys.isEmpty())
        forms << QStringLiteral("Ustawienia z config.xml nie dają się odczytać (F6).");
    else
        forms << QStringLiteral("Nieodczytane ustawienia z config.xml: %1 (F6).").arg(keys.join(QStringLiteral(", ")))
              << QStringLiteral("Nieodczytane ustawienia z config.xml (F6).");
    forms << QStringLiteral("config.xml (F6).");
    return forms;
}

void TZELKBMainForm::setAutoDownloadStatus(const AutoDownloadLine &aLine)
{
    FStatusLine = aLine;
    const QStringList pointer = aLine.settingsSaid ? QStringList() : settingsPointer();
    FStatusLine.settings = pointer.value(0);
    FAutoDownloadStatus = FStatusLine.text();
    publishAutoDownloadStatus();
}

void TZELKBMainForm::setAutoDownloadStatus(const QString &aHead, const QString &aCause)
{
    AutoDownloadLine line;
    line.head = aHead;
    line.cause = aCause;
    setAutoDownloadStatus(line);
}

TZELKBMainForm::AutoDownloadLine TZELKBMainForm::endOfTickLine(const QString &aHead, const QString &aCause,
                                                              const QString &aNext) const
{
    AutoDownloadLine line;
    line.head = aHead;
    line.cause = aCause;
    line.next = aNext;
    line.stored = lastStoredText();
    line.owed = owedStatusText(5);
    return line;
}

StatusPanel::Line TZELKBMainForm::statusLine() const
{
    const AutoDownloadLine &l = FStatusLine;
    const auto after = [](const QString &part) -> QString {
        return part.isEmpty() ? QString() : QLatin1Char(' ') + part;
    };
    // The parts in the order they show; the cause is cut first.
    enum { Head, Cause, Next, Stored, Owed, Settings };
    StatusPanel::Line line;
    line.cut = Cause;
    line.parts = {{l.head}, {l.cause}, {after(l.next)}, {after(l.stored)}, {after(l.owed)}, {after(l.settings)}};
    // The pointer to config.xml's values: shorter, down to the file and its key.
    if (!l.settings.isEmpty())
        for (const QString &shorter : settingsPointer().mid(1))
            line.parts[Settings] << after(shorter);
    // What the ticks wait for: without the window's name, then without its kind.
    for (const QString &shorter : shorterWaits(l.next))
        line.parts[Next] << after(shorter);
    // The last stored may go (the tool tip and the box keep it).
    if (!l.stored.isEmpty())
        line.parts[Stored] << QString();
    // The reports owed: the first number and how many more.
    if (FOwedReports.size() > 1 && !l.owed.isEmpty())
        line.parts[Owed] << after(owedStatusText(1));
    line.givesWay = {Settings, Next, Next, Stored, Owed, Settings, Settings};
    return line;
}

void TZELKBMainForm::publishAutoDownloadStatus()
{
    if (FAutoDownloadStatus.isEmpty())
        return;
    // The user's own confirmation ("Zapisano plik: ...") stays in sight a
    // while: a tick every ten seconds would else take it away at once.
    if (const int held = statusHeldForMs(); held > 0) {
        AutoDownloadStatusTimer->start(held);
        return;
    }
    AutoDownloadStatusTimer->stop();
    showOwnStatus(FAutoDownloadStatus);
}

int TZELKBMainForm::statusHeldForMs()
{
    const QString shown = ui().statusText();
    // Nothing there, a text of the automatic download, or a refusal because
    // of the running tick (moot once the tick has ended).
    if (shown.isEmpty() || shown == FOwnStatusShown || shown.startsWith(QStringLiteral("Trwa ") + kActivity))
        return 0;
    const QTime now = autoDownloadNow();
    if (shown != FForeignStatus) {
        // Not seen come (the status line of the tests): it stands from now.
        FForeignStatus = shown;
        FForeignSince = now;
    }
    int stood = FForeignSince.msecsTo(now);
    if (stood < 0)
        stood += 24 * 3600 * 1000; // past midnight
    return stood >= StatusHoldMs ? 0 : StatusHoldMs - stood;
}

void TZELKBMainForm::showOwnStatus(const QString &aText)
{
    FOwnStatusShown = aText;
    ui().setStatusText(aText);
}

void TZELKBMainForm::setTickStage(const AutoDownloadTick &aTick, const QString &aStage)
{
    // Esc is named first: a long stage (a file's path) may lose its end.
    setAutoDownloadStatus(QStringLiteral("Automatyczne pobieranie %1 (Esc w oknie głównym przerywa): ").arg(aTick.started),
                          lowerFirst(aStage));
}

void TZELKBMainForm::autoDownloadFailed(const QString &aStarted, const QString &aOpening, const QString &aFailure,
                                        const QString &aNext)
{
    const QString cause = ReadOutStatus::oneLine(aFailure);
    const QString key = causeKey(cause);
    // The failure before says more than this one where it differs: after
    // an XOFF the next tick finds the printer silent. It stays in sight
    // while this one repeats.
    if (!FFailureCause.isEmpty() && causeKey(FFailureCause) != key) {
        FEarlierCause = FFailureCause;
        FEarlierAt = FFailureAt;
    }
    FFailureCause = cause;
    FFailureAt = aStarted;
    QString text = aOpening + QStringLiteral("\n\n") + aFailure + QStringLiteral("\n\n");
    if (!FEarlierCause.isEmpty())
        text += QStringLiteral("Poprzednio (%1): %2\n\n").arg(FEarlierAt, FEarlierCause);
    // The reports still owed, which the status line sends the user here
    // for, after a failed tick too (a report the failure passed over is
    // explained in it).
    const QString owed = owedReportsText(!FTickOwedSaid.isEmpty());
    if (!owed.isEmpty())
        text += owed + QStringLiteral("\n\n");
    text += aNext
        + (FOwedReports.isEmpty() ? QStringLiteral(" To okno zamknie się samo, gdy dane zostaną pobrane.")
                                  : QStringLiteral(" Gdy dane zostaną pobrane, zostanie w tym oknie tylko lista "
                                                   "raportów zaległych."));

    // The user closed a box that said this cause: it fails again, and the
    // status line says so; F6 brings the box back with what it says now.
    // New settings of the link (another host, port or device typed in
    // Ustawienia) make it a new failure, whatever its words.
    const bool closedByUser = !FAutoDownloadBoxText.isEmpty() && !ui().noticeStands(AutoDownloadNotice);
    const bool again = closedByUser && FBoxCauses.contains(key) && FBoxLink == linkSettingsKey();
    setNextAttemptSaid(aNext);
    setAutoDownloadStatus(endOfTickLine(again ? kRepeatHead : kFailureHead, cause, aNext));
    if (again) {
        FAutoDownloadBoxIcon = MsgIcon::Error;
        FAutoDownloadBoxText = text;
        return;
    }
    FBoxCauses = QStringList{key};
    if (!FEarlierCause.isEmpty())
        FBoxCauses << causeKey(FEarlierCause);
    FBoxLink = linkSettingsKey();
    showAutoDownloadBox(MsgIcon::Error, text);
}

QString TZELKBMainForm::linkSettingsKey()
{
    // What names the device and the way to it; not the time-out, which a
    // download itself lengthens for a slow link.
    const TConfig &c = Config();
    return QStringList{QString::number(c.DeviceType), QString::number(c.PortTypeID), c.TCPHost.trimmed(),
                       QString::number(c.TCPPort), QString::fromLocal8Bit(Trim(FPrinter().PortName())),
                       c.PortName.trimmed(), QString::number(c.PortSpeed), QString::number(c.ChannelID),
                       c.ChannelName}
        .join(QLatin1Char('\n'));
}

void TZELKBMainForm::forgetFailures()
{
    FFailureCause.clear();
    FFailureAt.clear();
    FEarlierCause.clear();
    FEarlierAt.clear();
    FBoxCauses.clear();
    FBoxLink.clear();
}

void TZELKBMainForm::sayNextAttempt(const QString &aSentence, bool aStatusLine)
{
    if (FNextAttemptSaid.isEmpty() || FNextAttemptSaid == aSentence)
        return;
    const QString said = std::exchange(FNextAttemptSaid, aSentence);
    // The box, also one the user closed (F6 brings it back with this).
    if (!FAutoDownloadBoxText.isEmpty()) {
        const QString text = QString(FAutoDownloadBoxText).replace(said, aSentence);
        if (text != FAutoDownloadBoxText) {
            if (ui().noticeStands(AutoDownloadNotice))
                showAutoDownloadBox(FAutoDownloadBoxIcon, text);
            else
                FAutoDownloadBoxText = text;
        }
    }
    // The status line, when it shows what the automatic download said (or
    // will show it once the user's text there has stood long enough); a
    // window that holds the ticks is said there also after a text of the
    // user's own action (its box left open) has stood long enough, and
    // joins a line that named no next attempt (a tick that ended with
    // reports owed).
    if (FAutoDownloadStatus.isEmpty() || FStatusLine.next == aSentence)
        return;
    if (FStatusLine.next.isEmpty() && !(aStatusLine && aSentence.startsWith(kWaitsFor)))
        return;
    AutoDownloadLine line = FStatusLine;
    line.next = aSentence;
    const QString shown = ui().statusText();
    if (aStatusLine || AutoDownloadStatusTimer->isActive() || shown.isEmpty() || shown == FOwnStatusShown) {
        setAutoDownloadStatus(line);
    } else {
        // Said when the line comes next.
        FStatusLine = line;
        FAutoDownloadStatus = line.text();
    }
}

void TZELKBMainForm::setNextAttemptSaid(const QString &aSentence)
{
    FNextAttemptSaid = aSentence;
    forgetHeldBy();
}

void TZELKBMainForm::autoDownloadHeld()
{
    // What the box and the status line said of the next attempt is not so
    // while a dialog stands or the user's own read-out, verification or
    // disc write runs: the ticks wait for it. They say so until it ends
    // (watched here), not until the next tick, and a skipped tick does not
    // refill them with a time that will be skipped again.
    QWidget *dialog = QApplication::activeModalWidget();
    const bool work = BusyGuard::isBusy() && !BusyGuard::onlyInBackground();
    if (!dialog && !work) {
        autoDownloadReleased();
        return;
    }
    // A box of the operation (its error, its question) is what the user
    // has before them; the operation's own window (the import wizard) is
    // named once the operation has ended.
    const bool box = qobject_cast<QMessageBox *>(dialog) != nullptr;
    if (work && !box)
        dialog = nullptr;
    if (FHeldBy != dialog) {
        forgetHeldBy();
        if (dialog) {
            FHeldBy = dialog;
            dialog->installEventFilter(this);
            connect(dialog, &QObject::destroyed, this, [this] {
                QTimer::singleShot(0, this, [this] { guarded([this] { autoDownloadReleased(); }); });
            });
        }
    }
    FHeldByWork = work;
    const QString sentence = dialog
        ? QString(kWaitsForClosing + DialogName::of(dialog, AppInfo::Title) + QLatin1Char('.'))
        : QString(kWaitsFor + QStringLiteral(", aż skończy się %1.").arg(BusyGuard::activity()));
    // An operation the user runs keeps the status line for its own texts.
    const bool statusLine = dialog != nullptr;
    if (FNextAttemptSaid.isEmpty()) {
        // The last tick got through and its line names no next attempt:
        // the sentence joins that line (no box stands).
        if (!statusLine || FAutoDownloadStatus.isEmpty())
            return;
        FNextAttemptSaid = sentence;
        AutoDownloadLine line = FStatusLine;
        line.next = sentence;
        setAutoDownloadStatus(line);
        return;
    }
    sayNextAttempt(sentence, statusLine);
}

void TZELKBMainForm::autoDownloadReleased()
{
    // Something else holds them now: a dialog under the box that closed
    // (the settings under their question), the operation whose box it was,
    // the wizard whose read-out ended.
    if (QApplication::activeModalWidget() || (BusyGuard::isBusy() && !BusyGuard::onlyInBackground())) {
        autoDownloadHeld();
        return;
    }
    forgetHeldBy();
    if (!FNextAttemptSaid.startsWith(kWaitsFor))
        return;
    sayNextAttempt(nextAttemptText(), true);
}

void TZELKBMainForm::forgetHeldBy()
{
    if (FHeldBy) {
        FHeldBy->removeEventFilter(this);
        disconnect(FHeldBy.data(), &QObject::destroyed, this, nullptr);
    }
    FHeldBy = nullptr;
    FHeldByWork = false;
}

void TZELKBMainForm::bringAutoDownloadBoxForward()
{
    // Nothing the box has to say (a tick got through since), but what of
    // config.xml did not read at start.
    if (FAutoDownloadBoxText.isEmpty()) {
        const QString note = withSettingsNote(QString());
        if (note.isEmpty())
            return;
        if (!ui().noticeStands(AutoDownloadNotice))
            ui().showNotice(AutoDownloadNotice, MsgIcon::Warning, AppInfo::Title, note);
        ui().activateNotice(AutoDownloadNotice);
        return;
    }
    // Closed with OK: it opens again with what it said.
    if (!ui().noticeStands(AutoDownloadNotice))
        showAutoDownloadBox(FAutoDownloadBoxIcon, FAutoDownloadBoxText);
    ui().activateNotice(AutoDownloadNotice);
}

bool TZELKBMainForm::escapeMeantForAutoDownload(QObject *aReceiver) const
{
    // The key goes to the main window itself, where the status line tells of
    // the download (its bars, its empty workspace), not into a window inside
    // it, a dialog, a menu or a box of its own.
    const auto *w = qobject_cast<const QWidget *>(aReceiver);
    if (!w || w->window() != this || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<const QMdiSubWindow *>(p))
            return false;
    return true;
}

void TZELKBMainForm::afterAutoDownload(std::function<void()> aAction)
{
    if (!autoDownloadRunning()) {
        aAction();
        return;
    }
    // The tick runs below this slot: it is broken off, and the action runs
    // once it has ended.
    FAfterAutoDownload.push_back(std::move(aAction));
    breakAutoDownload();
}

void TZELKBMainForm::breakAutoDownload()
{
    if (!FAutoDownloadScope)
        return;
    FAutoDownloadScope->breakOff();
    // The user's own doing: said at once.
    AutoDownloadStatusTimer->stop();
    showOwnStatus(QStringLiteral("Przerywanie automatycznego pobierania danych..."));
}

void TZELKBMainForm::AutoDownloadTimerTimer()
{
    AutoDownloadTimer->stop();
    const auto rearm = [this] {
        if (Config().AutoDownload)
            AutoDownloadTimer->start();
    };
    // A tick skipped leaves the box and the status line true of the next
    // attempt: the gate's "jutro" is today after midnight.
    const auto skipped = [&] {
        rearm();
        if (!FNextAttemptSaid.startsWith(kWaitsFor))
            sayNextAttempt(nextAttemptText());
    };
    if (!AutoDownloadGateOpen(Config().DownloadAfterEnabled, Config().DownloadAfterTime, autoDownloadNow())) {
        skipped();
        return;
    }
    // Another device operation or a modal dialog is open: this tick is
    // skipped, and the box and the status line say what the ticks wait for.
    // The automatic download's own box is not modal: the ticks go on while
    // it stands.
    if (autoDownloadRunning()) {
        skipped();
        return;
    }
    if (BusyGuard::isBusy() || QApplication::activeModalWidget()) {
        rearm();
        autoDownloadHeld();
        return;
    }
    AutoDownloadTick tick;
    tick.started = clockText(autoDownloadNow());
    tick.device = deviceText(Config().DeviceType == 0, QByteArray());
    {
        // Nobody needs to be here: no box waits for a person, and only an
        // Esc meant for the download breaks it.
        Unattended nobody;
        nobody.setEscapeFilter([this](QObject *receiver) { return escapeMeantForAutoDownload(receiver); });
        // A command the device holds back (XOFF) ends the tick after the
        // link's time-out, not the port's own write time-out of 100 minutes.
        nobody.setHeldWriteLimit(Config().Timeout);
        // What holds the tick meanwhile (the device holds the line, the
        // register asks to wait), and since when, stands on the tick's line
        // while it lasts; then the stage it held is back.
        nobody.setPassingStatus([this, &tick, before = std::optional<AutoDownloadLine>(),
                                 shown = QString()](const QString &aText) mutable {
            if (!aText.isEmpty()) {
                if (!before)
                    before = FStatusLine;
                setTickStage(tick, aText);
                shown = FAutoDownloadStatus;
            } else if (before) {
                if (FAutoDownloadStatus == shown)
                    setAutoDownloadStatus(*before);
                before.reset();
                shown.clear();
            }
        });
        FAutoDownloadScope = &nobody;
        ui().cancel().reset();
        setTickStage(tick, QStringLiteral("łączenie z urządzeniem (%1)...").arg(tick.device));
        try {
            runAutoDownload(tick);
            endAutoDownloadTick(tick, nobody.boxes());
        } catch (const EDeviceBeingRead &) {
            // Another copy of the program reads the device now (two copies
            // with the same settings, or a read-out the user started in the
            // other one): no box at every interval; the status line says so
            // and the next tick tries again.
            rearm();
            const QString next = nextAttemptText();
            sayNextAttempt(next); // the box, when one stands
            setNextAttemptSaid(next);
            setAutoDownloadStatus(endOfTickLine(
                tick.statusHead() + QStringLiteral("pominięte, urządzenie odczytuje teraz inna kopia programu."),
                QString(), next));
        } catch (const LinkAdvice::EPortHeldElsewhere &) {
            // The same on the port itself: another program (most often the
            // other copy, reading the device) holds it.
            rearm();
            const QString next = nextAttemptText();
            sayNextAttempt(next);
            setNextAttemptSaid(next);
            setAutoDownloadStatus(endOfTickLine(tick.statusHead() + portHeldElsewhereStatus(), QString(), next));
        } catch (...) {
            // Armed again for a later attempt. The box stands until the user
            // closes it or a later tick gets through; a tick that fails again
            // puts its failure into the same box.
            rearm();
            // The report it failed in is named where the device's own words
            // do not name its file (the register says only that a read
            // failed); one passed over is said below.
            QString failure = failureText(
                nobody.boxes(), FTickPassedOver.contains(FTickReportNotFetched) ? 0 : FTickReportNotFetched);
            // The reports that came whole before the failure are stored.
            if (FTickNewData && FTickNewFiles > 0) {
                FLastStoredFiles = FTickNewFiles;
                FLastStoredAt = QDateTime(autoDownloadToday(), autoDownloadNow());
                failure += QStringLiteral("\nPrzed błędem zapisano nowych plików raportów: %1.").arg(FTickNewFiles);
            }
            // The third tick in a row that broke off at one report passed
            // it over: the next asks for it by its own number, then for the
            // reports behind it.
            if (!FTickPassedOver.isEmpty())
                failure += QStringLiteral("\nRaport %1 nie nadszedł w całości w %2 kolejnych próbach: jest na liście "
                                          "raportów zaległych; następne próby zapytają o niego osobno i pobiorą "
                                          "raporty po nim.")
                               .arg(TOwedReports::numbersText(FTickPassedOver))
                               .arg(TOwedReports::PassOverAfter);
            for (const QString &said : owedDroppedNotices())
                failure += QLatin1Char('\n') + said;
            const QString next = nextAttemptText();
            if (nobody.brokenOff()) {
                // The user broke it off (Esc, or an action that waits for it):
                // they know. The next attempt stands apart on the status line,
                // as in the box, so that a dialog that holds the ticks
                // replaces it in both.
                sayNextAttempt(next); // the box, when one stands
                setNextAttemptSaid(next);
                setAutoDownloadStatus(
                    endOfTickLine(tick.statusHead() + QStringLiteral("przerwane przez użytkownika."), QString(), next));
            } else {
                autoDownloadFailed(tick.started,
                                   QStringLiteral("Automatyczne pobieranie danych nie powiodło się (%1, %2):")
                                       .arg(tick.started, tick.device),
                                   failure, next);
                // A download that failed at a report the device holds ends
                // the program as one that stopped there (the close options).
                if (FTickReportNotFetched > 0 || !FTickPassedOver.isEmpty() || FTickNewData)
                    endProgramIfAsked(tick);
            }
        }
        FAutoDownloadScope = nullptr;
        ui().cancel().reset();
    }
    rearm();
    // What waited for the tick to end (Import, Ustawienia, closing the
    // program) runs now, from the event loop.
    const auto waiting = std::exchange(FAfterAutoDownload, {});
    for (const auto &action : waiting)
        QTimer::singleShot(0, this, [action] { guarded(action); });
    // A dialog one of them opens holds the ticks from now on: the box and
    // the status line say so at once, not at the next tick (this runs in
    // the dialog's own loop, after the actions' turn).
    if (!waiting.empty())
        QTimer::singleShot(0, this, [this] {
            guarded([this] {
                if (QApplication::activeModalWidget())
                    autoDownloadHeld();
            });
        });
}

void TZELKBMainForm::endAutoDownloadTick(AutoDownloadTick &aTick, const QList<UnattendedBox> &aBoxes)
{
    if (FTickNewData && FTickNewFiles > 0) {
        FLastStoredFiles = FTickNewFiles;
        FLastStoredAt = QDateTime(autoDownloadToday(), autoDownloadNow());
    }
    // What the tick did; on the status line with the key of the box where
    // the box says why (aKey " (F6)"), in the box itself without it.
    const auto did = [this](const QString &aKey) {
        QString result = FTickNewData ? QStringLiteral("zapisano nowych plików raportów: %1.").arg(FTickNewFiles)
                                      : QStringLiteral("brak nowych danych.");
        if (!FTickOwedFetched.isEmpty())
            result.insert(result.size() - 1,
                          QStringLiteral(" (w tym zaległe: %1)").arg(TOwedReports::numbersText(FTickOwedFetched)));
        // A report the device has and did not hand over whole is no lack of
        // news: the box says why, and the next tick asks for it again.
        if (FTickReportNotFetched > 0) {
            const QString n = QString::number(FTickReportNotFetched);
            result = FTickNewData ? result + QStringLiteral(" Nie pobrano raportu nr %1%2.").arg(n, aKey)
                                  : QStringLiteral("nie pobrano raportu nr %1%2.").arg(n, aKey);
        }
        return result;
    };
    // The news that data came stays beside later ticks; reports passed over
    // stay owed: the status line names them after every tick, the box (F6)
    // says the rest.
    AutoDownloadLine line;
    line.head = aTick.statusHead() + did(QStringLiteral(" (F6)"));
    if (!FTickNewData)
        line.stored = lastStoredText();
    line.owed = owedStatusText(5);
    setAutoDownloadStatus(line);
    // The box names the owed reports in a paragraph of their own.
    const QString result = did(QString()) + (line.stored.isEmpty() ? QString() : QLatin1Char(' ') + line.stored);
    // The notices the read-out gave on its way (a report the printer did not
    // hand over, a file it broke off, a report passed over) stand in the box
    // until a tick ends without any; a download that came to its end
    // otherwise closes it, unless reports are still owed: the box then keeps
    // their list for F6 without coming up again.
    QStringList notices, causes;
    for (const UnattendedBox &b : aBoxes)
        if (b.answer == mrOK && !notices.contains(b.text)) {
            notices << b.text;
            causes << causeKey(b.text);
        }
    // What the tick dropped of the list file is said once, as a notice.
    for (const QString &said : owedDroppedNotices()) {
        notices << said;
        causes << causeKey(said);
    }
    // The same words at another report are another cause.
    QList<int> reports = FTickPassedOver;
    reports << FTickReportNotFetched;
    for (const int n : reports)
        if (n > 0)
            causes << QStringLiteral("raport nr %1").arg(n);
    const QStringList causesSaid = FBoxCauses;
    const bool closedByUser = !FAutoDownloadBoxText.isEmpty() && !ui().noticeStands(AutoDownloadNotice);
    forgetFailures();
    // A report passed over is explained in its own notice.
    const QString owed = owedReportsText(!FTickOwedSaid.isEmpty());
    if (notices.isEmpty() && owed.isEmpty()) {
        closeAutoDownloadBox();
        setNextAttemptSaid(QString());
        return;
    }
    setNextAttemptSaid(nextAttemptText());
    if (notices.isEmpty()) {
        // Said when they were passed over: the box stands with the list (F6)
        // and comes up by itself no more.
        FAutoDownloadBoxIcon = MsgIcon::Warning;
        FAutoDownloadBoxText = QStringLiteral("Automatyczne pobieranie danych (%1, %2): %3\n\n%4 %5")
                                   .arg(aTick.started, aTick.device, owed, QStringLiteral("Wynik: ") + result,
                                        FNextAttemptSaid);
        if (ui().noticeStands(AutoDownloadNotice))
            showAutoDownloadBox(FAutoDownloadBoxIcon, FAutoDownloadBoxText);
        return;
    }
    const QString text = QStringLiteral("Automatyczne pobieranie danych (%1, %2) zakończyło się z uwagami:\n\n"
                                        "%3\n\n%4%5 %6 To okno zamknie się samo, gdy pobieranie zakończy się "
                                        "bez uwag.")
                             .arg(aTick.started, aTick.device, notices.join(QLatin1Char('\n')),
                                  owed.isEmpty() ? QString() : owed + QStringLiteral("\n\n"),
                                  QStringLiteral("Wynik: ") + result, FNextAttemptSaid);
    // The user closed a box that said all of this: it is said again on the
    // status line only (F6 brings the box back with what it says now).
    FBoxCauses = causes;
    if (closedByUser && std::all_of(causes.begin(), causes.end(),
                                    [&](const QString &c) { return causesSaid.contains(c); })) {
        FAutoDownloadBoxIcon = MsgIcon::Warning;
        FAutoDownloadBoxText = text;
        return;
    }
    showAutoDownloadBox(MsgIcon::Warning, text);
}

QString TZELKBMainForm::AutoDownloadTick::statusHead() const
{
    // The device is named in the box.
    return QStringLiteral("Automatyczne pobieranie %1: ").arg(started);
}

void TZELKBMainForm::runAutoDownload(AutoDownloadTick &aTick)
{
    BusyGuard busy(nullptr, kActivity);
    const bool printer = Config().DeviceType == 0;
    // The window of the download is never shown: it takes neither the front
    // nor the keys of the window the user works in.
    auto *form = new TZELKBPrinoutsForm;
    FAutoDownloadForm = form;
    FTickNewData = false;
    FTickNewFiles = 0;
    FTickReportNotFetched = 0;
    FTickPassedOver.clear();
    FTickOwedSaid.clear();
    FTickOwedFetched.clear();
    FTickOwedDropped.clear();
    FTickDroppedSaid.clear();
    struct Free
    {
        TZELKBMainForm *main;
        AutoDownloadTick &tick;
        bool printer;
        ~Free()
        {
            // The window goes, also when the read-out failed; the device it
            // read is named by its unique number when it gave one.
            QPointer<TZELKBPrinoutsForm> form = qobject_cast<TZELKBPrinoutsForm *>(main->FAutoDownloadForm.data());
            main->FAutoDownloadForm = nullptr;
            if (form && !form->FiscalNo().isEmpty())
                tick.device = deviceText(printer, form->FiscalNo());
            // What the device folder is owed, also after a download that failed.
            if (form && !form->SaveFilePath().isEmpty())
                main->takeOwedReports(*form);
            delete form.data();
        }
    } free{this, aTick, printer};

    form->FSourceIndex = printer ? SDCardTransmission : CDCardCashTransmission;
    form->FromNo = 0;
    form->ToNo = MaxDailyReportNo;
    form->RangeType = rtFromNumber;
    form->FullRange = false;
    form->OnlyNew = true;
    form->FExternalData = Config().Directory;
    // What the tick waits for, on the status line: the device's first
    // answer, then each report or file as the read-out asks for it.
    form->FLinkStatus = [this, &aTick](const QString &aText) {
        setTickStage(aTick, aText.isEmpty() ? QStringLiteral("pobieranie danych...") : aText);
    };
    form->FUpdateStatus = [this, &aTick](const QByteArray &, const QByteArray &aMessage, int) {
        setTickStage(aTick, fromCp1250(aMessage));
    };
    openLinkOrRaise(printer);
    form->OpenData();

    if (!form->FiscalNo().isEmpty())
        aTick.device = deviceText(printer, form->FiscalNo());
    takeOwedReports(*form);
    if (form->FNewData) {
        FLastBalloonText = QStringLiteral("Pobrano nowe dane");
        TrayIcon->showMessage(windowTitle(), FLastBalloonText, QSystemTrayIcon::Information);
    }
    endProgramIfAsked(aTick);
}

void TZELKBMainForm::endProgramIfAsked(const AutoDownloadTick &aTick)
{
    // "Zamknij po pobraniu" ends the program after a download that stored
    // new data; "Zamknij gdy brak danych" after every download that came to
    // its end, new data or not, also one that stopped or failed at a report
    // the device did not hand over whole: nobody may be there to see the
    // box, so the error output and the transmission log name it, and the
    // next start asks for it again (after a third stop at it, by its own
    // number, and for the reports behind it).
    if (!(FTickNewData && Config().CloseAfterDownload) && !Config().CloseIfNoData)
        return;
    if (FTickReportNotFetched > 0 || !FOwedReports.isEmpty()) {
        QList<int> left = FOwedReports;
        if (FTickReportNotFetched > 0 && !left.contains(FTickReportNotFetched))
            left << FTickReportNotFetched;
        QStringList said;
        if (FTickReportNotFetched > 0)
            said << QStringLiteral("nie pobrano raportu nr %1").arg(FTickReportNotFetched);
        if (!FOwedReports.isEmpty())
            said << QStringLiteral("raporty zaległe: %1 (plik %2 w folderze urządzenia %3)")
                        .arg(TOwedReports::numbersText(FOwedReports), TOwedReports::FileName,
                             QDir::toNativeSeparators(FOwedFolder));
        const QString text = (left.size() == 1 ? QStringLiteral("Automatyczne pobieranie danych (%1, %2): %3; następne "
                                                                "uruchomienie programu zapyta o niego ponownie.")
                                               : QStringLiteral("Automatyczne pobieranie danych (%1, %2): %3; następne "
                                                                "uruchomienie programu zapyta o nie ponownie."))
                                 .arg(aTick.started, aTick.device, said.join(QStringLiteral("; ")));
        qWarning("%s", qUtf8Printable(text));
        Logger().Log(QStringLiteral("Koniec programu"), text);
    }
    FEndedItself = true;
    if (FTerminate)
        FTerminate();
    else
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TZELKBMainForm::takeOwedReports(const TZELKBPrinoutsForm &aForm)
{
    // What it stored: after a failure too, the reports that came whole before it.
    FTickNewData = aForm.FNewData;
    FTickNewFiles = aForm.FNewFiles;
    FTickReportNotFetched = aForm.FReportNotFetched;
    FTickPassedOver = aForm.FPassedOver;
    FTickOwedSaid = aForm.FOwedSaid;
    FTickOwedFetched = aForm.FOwedFetched;
    FOwedReports = aForm.FOwedReports;
    FOwedMissing = aForm.FOwedMissing;
    FOwedUnread = aForm.FOwedUnread;
    FOwedFolder = aForm.SaveFilePath();
    FOwedState = aForm.FOwedState;
    FTickOwedDropped = aForm.FOwedDropped;
    // Said on the error output once, not at every tick, what shows as
    // nothing written out (as config.xml's values are): a control byte of
    // the file must not reach the terminal.
    if (!FOwedUnread.isEmpty() && FOwedUnread != FOwedUnreadSaid) {
        QStringList unread;
        for (const QString &l : FOwedUnread)
            unread << QStringLiteral("„%1”").arg(TXML::shownInMessage(l, OwedReportsText::QuotedLineMax));
        qWarning("%s", qUtf8Printable(QStringLiteral("Raporty zaległe: wierszy pliku %1 program nie odczytał (zostają w "
                                                     "nim): %2")
                                          .arg(QDir::toNativeSeparators(FOwedFolder + TOwedReports::FileName),
                                               unread.join(QStringLiteral(", ")))));
    }
    FOwedUnreadSaid = FOwedUnread;
    FOwedListProblem = aForm.FOwedListProblem;
    if (!FOwedListProblem.isEmpty() && FOwedListProblem != FOwedListProblemSaid)
        qWarning("%s", qUtf8Printable(QStringLiteral("Raporty zaległe: pliku %1 program nie może odczytać (%2) i "
                                                     "zostawia go bez zmian.")
                                          .arg(QDir::toNativeSeparators(FOwedFolder + TOwedReports::FileName),
                                               FOwedListProblem)));
    FOwedListProblemSaid = FOwedListProblem;
    // What the list lost by this tick: it happens once (this runs again as
    // the tick's window goes).
    for (const QString &said : owedDroppedNotices())
        if (!FTickDroppedSaid.contains(said)) {
            FTickDroppedSaid << said;
            qWarning("%s", qUtf8Printable(QStringLiteral("Automatyczne pobieranie danych: ") + said));
        }
}

QString TZELKBMainForm::portHeldElsewhereStatus()
{
    return QStringLiteral("pominięte, port %1 zajmuje inny program (być może inna kopia programu odczytuje "
                          "urządzenie).")
        .arg(fromCp1250(Trim(FPrinter().PortName())));
}

void TZELKBMainForm::openLinkOrRaise(bool aPrinter)
{
    // A serial port or hub channel that cannot be opened: its driver has said
    // so (a box nobody needs to answer); there is nothing to read.
    const QByteArray port = FPrinter().PortName();
    const bool opened = OpenPort(port, aPrinter);
    // A line an earlier tick left stopped (the device said XOFF and never
    // XON) takes the commands again: the port's reset lets its output go on.
    if (opened && aPrinter)
        FPrinter().ResetCommunication();
    const QByteArray trimmed = Trim(port);
    if (!opened && Config().PortTypeID != 1 && FPrinter().PortHeldElsewhere())
        throw LinkAdvice::EPortHeldElsewhere(TFPrinter::PortHeldElsewhereText(trimmed));
    if (!opened && Config().PortTypeID != 1 && !trimmed.isEmpty() && trimmed.toUpper() != "BRAK")
        throw LinkAdvice::ENoAnswer(LinkAdvice::withHint(
            QStringLiteral("Nie można otworzyć portu %1.").arg(QString::fromLocal8Bit(trimmed))));
}

void TZELKBMainForm::openPortAtStart()
{
    if (!Config().AutoDownload) {
        // A device that cannot be reached: the box says what to check, as a read-out's does.
        guarded([this] { LinkAdvice::awaitFirstAnswer(nullptr, [this] { OpenPort(FPrinter().PortName(), true); }); });
        return;
    }
    // The program may have been started to poll from the notification area:
    // nobody needs to be here, and a device that cannot be reached now is
    // reported in the automatic download's box, which the first tick that
    // gets through closes.
    AutoDownloadTick start;
    start.started = clockText(autoDownloadNow());
    start.device = deviceText(Config().DeviceType == 0, QByteArray());
    Unattended nobody;
    try {
        openLinkOrRaise(true);
    } catch (const LinkAdvice::EPortHeldElsewhere &) {
        // Another copy polls the same port: the status line says so, no box.
        const QString next = nextAttemptText();
        setNextAttemptSaid(next);
        setAutoDownloadStatus(endOfTickLine(start.statusHead() + portHeldElsewhereStatus(), QString(), next));
    } catch (...) {
        autoDownloadFailed(start.started,
                           QStringLiteral("Nie można połączyć się z urządzeniem przy uruchomieniu programu (%1, %2):")
                               .arg(start.started, start.device),
                           failureText(nobody.boxes()), nextAttemptText());
    }
}
