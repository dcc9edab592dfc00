// TZELKBPrinoutsForm: the reports an electronic-copy device folder is owed.
// After every download of new data the window works out what the folder
// lacks against what the device says it holds (app/OwedReports.h): a report
// left out of an answer, one the device said it lacks inside its own medium
// list, one a tick failed or stopped at. A report the device begins to send
// and never hands over whole (damaged in its own memory) would otherwise
// stop every download of new data at itself for good: the automatic
// download's ticks count their stops and failures at one report, and the
// third in a row passes it over for the reports behind it. Every later
// download of new data asks for each owed report by its own number first
// (the ticks less and less often while it keeps failing), and a report
// stored whole by any download leaves the list.
#include "app/PrinoutsForm.h"

#include "app/StagedFolder.h"
#include "foundation/Exceptions.h"
#include "foundation/Logger.h"
#include "foundation/UiServices.h"
#include "records/IDFileReader.h"
#include "records/ReportFileHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

// The highest daily report a media list names (its open medium, which the
// reader adds after the media, aside); 0 when it cannot be read.
int highestListed(const QString &aFile, bool aCurrentMedium)
{
    if (!QFileInfo::exists(aFile))
        return 0;
    TIDFileReader list;
    if (!list.LoadFromFile(aFile, aCurrentMedium))
        return 0;
    int top = 0;
    for (int i = 0; i + 1 < list.Count(); ++i)
        if (const TIDFileRecord *m = list.Items(i); m && m->LastReportNo <= MaxDailyReportNo)
            top = qMax(top, m->LastReportNo);
    return top;
}

// Lines each ending with a full stop, one a line.
QString sentences(const QStringList &aLines)
{
    QStringList ended;
    for (const QString &l : aLines)
        ended << (l.endsWith(QLatin1Char('.')) ? l : l + QLatin1Char('.'));
    return ended.join(QLatin1Char('\n'));
}

} // namespace

void TZELKBPrinoutsForm::loadOwed(const QString &aFolder)
{
    FOwed = TOwedReports::load(aFolder);
    FOwedAtStart = FOwed;
    publishOwed(FOwed);
    FOwedCommitted = false;
    FOwedAsked.clear();
    FOwedUnread.clear();
    for (const QByteArray &l : FOwed.unreadLines())
        FOwedUnread << QString::fromUtf8(l);
    if (!FOwedUnread.isEmpty())
        Logger().Log(QStringLiteral("Raporty zaległe"),
                     QStringLiteral("wiersze pliku %1, których nie odczytano: %2")
                         .arg(TOwedReports::FileName, FOwedUnread.join(QStringLiteral(" | "))));
    // The scan that found where "Nowe dane" begins, when the folder is still that one.
    FOwedHeld = storedReports(aFolder).whole();
    FOwedDeviceTop = deviceTopIn(aFolder, QString());
    // A list lost or edited since: a download of new data asks for what the
    // folder lacks from its start, not from the next download on.
    if (OnlyNew)
        FOwed.reckon(FOwedHeld, FOwedDeviceTop);
    publishOwed(FOwed);
}

QList<int> TZELKBPrinoutsForm::wholeReportsIn(const QStringList &aFolders)
{
    QList<int> held;
    for (const QString &folder : aFolders)
        held << TStoredReports::scan(folder).whole();
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    return held;
}

int TZELKBPrinoutsForm::deviceTopIn(const QString &aFolder, const QString &aStage)
{
    // The lists this download brought, else those stored.
    const auto file = [&](const QString &name) {
        return !aStage.isEmpty() && QFileInfo::exists(aStage + name) ? aStage + name : aFolder + name;
    };
    return qMax(highestListed(file(QStringLiteral("id.txt")), true),
                highestListed(file(QStringLiteral("idhist.txt")), false));
}

void TZELKBPrinoutsForm::publishOwed(const TOwedReports &aOwed)
{
    FOwedReports = aOwed.owed();
    FOwedCauses.clear();
    for (const int n : FOwedReports)
        if (!aOwed.cause(n).isEmpty())
            FOwedCauses << QStringLiteral("nr %1: %2").arg(n).arg(aOwed.cause(n));
}

int TZELKBPrinoutsForm::owedReach() const
{
    const int held = FOwedHeld.isEmpty() ? 0 : FOwedHeld.last();
    return qMax(FOwedDeviceTop, held) + 1;
}

void TZELKBPrinoutsForm::heldWhole(int aReportNo)
{
    const auto at = std::lower_bound(FOwedHeld.begin(), FOwedHeld.end(), aReportNo);
    if (at == FOwedHeld.end() || *at != aReportNo)
        FOwedHeld.insert(at, aReportNo);
    if (FOwed.remove(aReportNo))
        FOwedFetched << aReportNo;
}

QList<int> TZELKBPrinoutsForm::owedToAsk() const
{
    QList<int> ask;
    if (!OnlyNew)
        return ask;
    const QDateTime now = TOwedReports::clock()();
    // A person asks for all of them; the ticks let one that keeps failing rest.
    for (const int n : FOwed.owed())
        if (!ofAutoDownload() || FOwed.due(n, now))
            ask << n;
    return ask;
}

void TZELKBPrinoutsForm::owedFailed(int aReportNo, const QString &aWhy)
{
    FOwed.failed(aReportNo, aWhy, TOwedReports::clock()());
    FOwedMissing << QStringLiteral("raport nr %1: %2").arg(aReportNo).arg(aWhy);
}

bool TZELKBPrinoutsForm::passOverStop(int aReportNo, const QString &aWhy, bool aBegun)
{
    // Only the ticks count: a user who reads the device sees the stop and its
    // box, and decides. A report past all the device holds and past the next
    // one it will make (a printer restarted in the middle of a scan) is no
    // report to owe, unless it began to send it.
    if (!ofAutoDownload() || aReportNo <= 0 || FOwed.owes(aReportNo) || (!aBegun && aReportNo > owedReach()))
        return false;
    if (!FOwed.stopAt(aReportNo, aWhy))
        return false;
    FPassedOver << aReportNo;
    FOwedSaid << aReportNo;
    Logger().Log(QStringLiteral("Raporty zaległe"),
                 QStringLiteral("raport nr %1 pominięty po %2 próbach").arg(aReportNo).arg(TOwedReports::PassOverAfter));
    return true;
}

void TZELKBPrinoutsForm::stageOwed(TStagedFolder &aStage)
{
    // A tick that came to its end without stopping anywhere.
    if (ofAutoDownload() && FReportNotFetched == 0)
        FOwed.noStop();
    // What the folder lacks, worked out for a download of new data: the
    // folder as it will be once this download is in (what it held, with
    // the reports stored whole since), against the device's lists.
    if (OnlyNew) {
        const int top = qMax(FOwedDeviceTop, deviceTopIn(aStage.target(), aStage.path()));
        const QList<int> dropped = FOwed.reckon(FOwedHeld, top);
        if (!dropped.isEmpty())
            Logger().Log(QStringLiteral("Raporty zaległe"),
                         QStringLiteral("poza raportami, które urządzenie ma (do nr %1), nie są zaległe: %2")
                             .arg(top)
                             .arg(TOwedReports::numbersText(dropped)));
    }
    publishOwed(FOwed);
    if (FOwed == FOwedAtStart)
        return;
    if (FOwed.isEmpty()) {
        aStage.leaveOut(TOwedReports::FileName);
        return;
    }
    QString error;
    const QString path = aStage.path() + TOwedReports::FileName;
    if (!FOwed.save(path, &error))
        throw EFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(QDir::toNativeSeparators(path), error));
}

void TZELKBPrinoutsForm::keepAfterFailure(TStagedFolder &aStage, const std::exception &aFailure, int aStopAt,
                                          const QString &aWhy, bool aBegun)
{
    // A disc that failed is no report's failure, and its writes may not hold.
    // Only a download of new data keeps what came: it adds reports the
    // folder lacks, where another read-out would replace stored copies with
    // those of a read-out that did not come to its end.
    if (!OnlyNew || dynamic_cast<const EFileError *>(&aFailure))
        return;
    if (aStopAt > 0) {
        FReportNotFetched = aStopAt;
        if (passOverStop(aStopAt, aWhy, aBegun))
            FReportNotFetched = 0;
    }
    try {
        stageOwed(aStage);
        const bool reports = !QDir(aStage.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
        if (!reports && FOwed == FOwedAtStart)
            return;
        aStage.commit(TStagedFolder::TopLevel::Keep);
        FOwedCommitted = true;
    } catch (const std::exception &e) {
        // The download's own failure is the one to tell; what came stays to be asked again.
        Logger().Log(QStringLiteral("Raporty zaległe"), QStringLiteral("Nie zapisano: %1").arg(QString::fromUtf8(e.what())));
        FOwedCommitted = false;
    }
}

void TZELKBPrinoutsForm::dropUncommitted()
{
    if (FOwedCommitted)
        return;
    FNewData = false;
    FOwedFetched.clear();
    FPassedOver.clear();
    FOwedSaid.clear();
    publishOwed(FOwedAtStart);
}

QString TZELKBPrinoutsForm::wholeReportProblem(const QString &aFile, TReportFileHeader &aHeader)
{
    const qint64 size = QFileInfo(aFile).size();
    if (!ReadHeaderFromFile(aFile, aHeader, true))
        return EndsInsideHeader(aFile)
            ? QStringLiteral("plik urwał się w nagłówku, po %1 bajtach").arg(size)
            : QStringLiteral("nagłówek pliku nie dał się odczytać (nadeszło %1 bajtów)").arg(size);
    if (EndsBeforeItsData(aFile, aHeader))
        return QStringLiteral("nadeszło %1 z %2 bajtów").arg(size).arg(AnnouncedFileSize(aHeader));
    if (EndsInsideSignature(aFile, aHeader))
        return QStringLiteral("plik urwał się w podpisie po danych wydruku: nadeszło %1 bajtów").arg(size);
    return QString();
}

void TZELKBPrinoutsForm::owedBoxes(const QString &aDevice, const QStringList &aPassed, const QString &aFolder)
{
    const QString list = QStringLiteral("plik %1 w folderze urządzenia %2")
                             .arg(TOwedReports::FileName, QDir::toNativeSeparators(aFolder));
    if (!aPassed.isEmpty()) {
        const bool one = FPassedOver.size() == 1;
        const QString first = QString::number(FPassedOver.value(0));
        ui().messageBox(
            MsgIcon::Warning, QStringLiteral("Uwaga"),
            (one ? QStringLiteral("%1 nie przekazała w całości raportu, na którym zatrzymało się %2 kolejnych prób "
                                  "automatycznego pobierania:\n%3\nPominięto go i pobrano raporty zapisane po nim; "
                                  "jest na liście raportów zaległych (%4). Można go też odczytać ręcznie: Funkcje → "
                                  "Import, kopia elektroniczna, wg numerów raportów dobowych, od %5 do %5.")
                 : QStringLiteral("%1 nie przekazała w całości raportów, na których zatrzymało się po %2 kolejnych "
                                  "prób automatycznego pobierania:\n%3\nPominięto je i pobrano raporty zapisane po "
                                  "nich; są na liście raportów zaległych (%4). Można je też odczytać ręcznie: Funkcje → "
                                  "Import, kopia elektroniczna, wg numerów raportów dobowych, od %5 do %5 (i tak "
                                  "każdy)."))
                .arg(aDevice)
                .arg(TOwedReports::PassOverAfter)
                .arg(sentences(aPassed), list, first),
            mbOK);
    }
    // The automatic download says what is still owed on its status line and
    // in its box (F6), not in a box at every tick.
    if (!FOwedMissing.isEmpty() && !ofAutoDownload())
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                        QStringLiteral("Raporty zaległe (%1) nie nadeszły w całości i pozostają na liście:\n%2")
                            .arg(list, FOwedMissing.join(QLatin1Char('\n'))),
                        mbOK);
}

void TZELKBPrinoutsForm::showOwedReports()
{
    OwedList->clear();
    // The automatic download's window is never shown: its main window says what is owed.
    const bool download = !ofAutoDownload()
        && (FSourceIndex == SDCardTransmission || FSourceIndex == PrinterInternalCard
            || FSourceIndex == CDCardCashTransmission);
    const QString folder = FSaveFilePath;
    if (!download || folder.isEmpty() || !QDir(folder).exists()) {
        OwedPanel->hide();
        return;
    }
    // What the folder lacks as the next download of new data will work it out.
    TOwedReports owed = TOwedReports::load(folder);
    owed.reckon(wholeReportsIn({folder}), deviceTopIn(folder, QString()));
    FShownOwed = owed;
    for (const int n : owed.owed()) {
        auto *item = new QListWidgetItem(QStringLiteral("nr %1").arg(n), OwedList);
        item->setData(Qt::UserRole, n);
        item->setToolTip(owed.cause(n));
    }
    OwedPanel->setVisible(OwedList->count() > 0);
}

void TZELKBPrinoutsForm::showOwedReport(int aReportNo)
{
    const QString cause = FShownOwed.cause(aReportNo);
    const int failures = FShownOwed.failures(aReportNo);
    QString text = QStringLiteral("Raport dobowy nr %1 jest zaległy: urządzenie go ma, a folder urządzenia nie ma go w "
                                  "całości.\n")
                       .arg(aReportNo);
    text += cause.isEmpty() ? QStringLiteral("Przyczyna: raportu brak w folderze między raportami, które folder ma.\n")
                            : QStringLiteral("Przyczyna ostatniej próby: %1.\n").arg(cause);
    if (failures > 0)
        text += QStringLiteral("Nieudane próby z rzędu: %1.\n").arg(failures);
    text += QStringLiteral("\nKażde pobieranie nowych danych pyta o niego ponownie (automatyczne pobieranie coraz "
                           "rzadziej, gdy wciąż nie przychodzi) i zapisuje go, gdy nadejdzie w całości. Można go też "
                           "odczytać ręcznie: Funkcje → Import, kopia elektroniczna, wg numerów raportów dobowych, od "
                           "%1 do %1. Aby z niego zrezygnować, wpisz jego numer w wierszu „porzucone:” pliku %2 w "
                           "folderze urządzenia.")
                .arg(aReportNo)
                .arg(TOwedReports::FileName);
    PrintoutsEdit->setPlainText(text);
}
