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
// (the ticks less and less often while it keeps failing) and by no other
// request: its range of new reports passes every owed one, so none holds a
// newer report back. A report stored whole by any download leaves the list.
#include "app/PrinoutsForm.h"

#include "app/OwedReportsText.h"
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
    FOwed = TOwedReports::load(aFolder, &FOwedListProblem);
    FOwedAtStart = FOwed;
    if (!FOwedListProblem.isEmpty())
        Logger().Log(QStringLiteral("Raporty zaległe"),
                     QStringLiteral("pliku %1 nie można odczytać (%2); zostaje bez zmian")
                         .arg(TOwedReports::FileName, FOwedListProblem));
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
        noteDropped(FOwed.reckon(FOwedHeld, FOwedDeviceTop), FOwedDeviceTop);
    publishOwed(FOwed);
    // "Nowe dane" asks for the reports after the highest one the folder
    // holds whole: a cut or headerless file above it is asked for again at
    // once, not first when a newer report is stored (the start was reckoned
    // from the highest file name). What was listed of those files goes.
    const int heldTop = FOwedHeld.isEmpty() ? 0 : FOwedHeld.last();
    if (OnlyNew && RangeType == rtFromNumber && FromNo > heldTop + 1) {
        FromNo = heldTop + 1;
        int keep = PrintoutsSet->count();
        while (keep > 0 && PrintoutsSet->row(keep - 1).PrintoutNo > heldTop)
            --keep;
        PrintoutsSet->truncate(keep);
    }
}

bool TZELKBPrinoutsForm::rangePasses(int aReportNo) const
{
    // A download of new data asks for an owed report by its own number
    // only, when its rest has run out, and never for one the user gave up:
    // its range passes them, so that one that cannot be had holds none of
    // the reports behind it back.
    return OnlyNew && (FOwedAsked.contains(aReportNo) || FOwed.owes(aReportNo) || FOwed.givenUp().contains(aReportNo));
}

void TZELKBPrinoutsForm::noteDropped(const QList<int> &aDropped, int aTop)
{
    if (aDropped.isEmpty())
        return;
    for (const int n : aDropped)
        if (!FOwedDropped.contains(n))
            FOwedDropped << n;
    std::sort(FOwedDropped.begin(), FOwedDropped.end());
    Logger().Log(QStringLiteral("Raporty zaległe"),
                 QStringLiteral("poza raportami, które urządzenie ma (do nr %1), nie są zaległe: %2")
                     .arg(aTop)
                     .arg(TOwedReports::numbersText(aDropped)));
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
    FOwedState = aOwed;
    FOwedReports = aOwed.owed();
}

int TZELKBPrinoutsForm::owedReach() const
{
    const int held = FOwedHeld.isEmpty() ? 0 : FOwedHeld.last();
    return qMax(FOwedDeviceTop, held);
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
    FOwedMissing.insert(aReportNo, aWhy);
}

bool TZELKBPrinoutsForm::passOverStop(int aReportNo, const QString &aWhy, bool aBegun)
{
    // Only the ticks count: a user who reads the device sees the stop and its
    // box, and decides. A report past all the device is known to hold (its
    // media lists, the folder) is no report to owe, unless it began to send
    // it: the request for the next report it will make is no proof it has it
    // (a printer restarted just after that request says nothing of it).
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

bool TZELKBPrinoutsForm::stageOwed(TStagedFolder &aStage)
{
    // A tick that came to its end without stopping anywhere.
    if (ofAutoDownload() && FReportNotFetched == 0)
        FOwed.noStop();
    // The file as it lies now: the user may have edited it while the
    // download ran. What they wrote stands, with what this download changed.
    QString problem;
    const TOwedReports now = FOwedListProblem.isEmpty() ? TOwedReports::load(aStage.target(), &problem) : FOwed;
    if (FOwedListProblem.isEmpty() && !problem.isEmpty()) {
        FOwedListProblem = problem;
        Logger().Log(QStringLiteral("Raporty zaległe"),
                     QStringLiteral("pliku %1 nie można odczytać (%2); zostaje bez zmian")
                         .arg(TOwedReports::FileName, problem));
    }
    if (FOwedListProblem.isEmpty() && !(now == FOwedAtStart)) {
        FOwed = FOwed.withEditsOf(FOwedAtStart, now);
        FOwedUnread.clear();
        for (const QByteArray &l : FOwed.unreadLines())
            FOwedUnread << QString::fromUtf8(l);
    }
    // What the folder lacks, worked out for a download of new data: the
    // folder as it will be once this download is in (what it held, with
    // the reports stored whole since), against the device's lists.
    if (OnlyNew) {
        const int top = qMax(FOwedDeviceTop, deviceTopIn(aStage.target(), aStage.path()));
        noteDropped(FOwed.reckon(FOwedHeld, top), top);
    }
    publishOwed(FOwed);
    // A file that cannot be read is left as it is: the user mends it, and
    // the next download reckons what is owed again.
    if (!FOwedListProblem.isEmpty() || FOwed == now)
        return false;
    if (FOwed.isEmpty()) {
        aStage.leaveOut(TOwedReports::FileName);
        return true;
    }
    QString error;
    const QString path = aStage.path() + TOwedReports::FileName;
    if (!FOwed.save(path, &error))
        throw EFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(QDir::toNativeSeparators(path), error));
    return true;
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
        const bool listChanges = stageOwed(aStage);
        const bool reports = !QDir(aStage.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
        if (!reports && !listChanges)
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
    // Nothing was written: the list stands as it stood.
    FOwedDropped.clear();
    publishOwed(FOwedAtStart);
}

QString TZELKBPrinoutsForm::wholeReportProblem(const QString &aFile, TReportFileHeader &aHeader)
{
    const ReportFileEnd end = ReadReportFile(aFile, aHeader);
    const qint64 size = end.size >= 0 ? end.size : QFileInfo(aFile).size();
    if (!end.headerRead)
        return end.endsInsideHeader
            ? QStringLiteral("plik urwał się w nagłówku, po %1 bajtach").arg(size)
            : QStringLiteral("nagłówek pliku nie dał się odczytać (nadeszło %1 bajtów)").arg(size);
    if (end.endsBeforeItsData)
        return QStringLiteral("nadeszło %1 z %2 bajtów").arg(size).arg(AnnouncedFileSize(aHeader));
    if (end.endsInsideSignature)
        return QStringLiteral("plik urwał się w podpisie po danych wydruku: nadeszło %1 bajtów").arg(size);
    if (end.goesOnPastItsSignature)
        return QStringLiteral("plik jest dłuższy, niż podaje jego nagłówek: nadeszło %1 bajtów, a nagłówek zapowiada "
                              "%2 bajtów i podpis")
            .arg(size)
            .arg(AnnouncedFileSize(aHeader));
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
    // What the download's rewrite of the list dropped, said to the person
    // who read the device (the automatic download says it in its own box).
    if (!ofAutoDownload()) {
        const QStringList dropped = OwedReportsText::dropped(FOwedDropped, aFolder);
        if (!dropped.isEmpty())
            ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"), dropped.join(QLatin1Char('\n')), mbOK);
    }
    // The automatic download says what is still owed on its status line and
    // in its box (F6), not in a box at every tick.
    if (!FOwedMissing.isEmpty() && !ofAutoDownload()) {
        QStringList missing;
        for (auto i = FOwedMissing.cbegin(); i != FOwedMissing.cend(); ++i)
            missing << QStringLiteral("raport nr %1: %2").arg(i.key()).arg(i.value());
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                        QStringLiteral("Raporty zaległe (%1) nie nadeszły w całości i pozostają na liście:\n%2")
                            .arg(list, missing.join(QLatin1Char('\n'))),
                        mbOK);
    }
    if (!FOwedListProblem.isEmpty() && !ofAutoDownload())
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                        QStringLiteral("Pliku %1 w folderze urządzenia %2 nie można odczytać (%3); program zostawił "
                                       "go bez zmian. Raporty zaległe wyliczono z samego folderu urządzenia.")
                            .arg(TOwedReports::FileName, QDir::toNativeSeparators(aFolder), FOwedListProblem),
                        mbOK);
}

void TZELKBPrinoutsForm::showOwedReports()
{
    OwedList->clear();
    // The automatic download's window is never shown: its main window says
    // what is owed. A read-out into a device folder lists it, and so does a
    // device folder opened from the disc (Plik → Otwórz katalog kopii
    // elektronicznej), read only.
    const bool download = !ofAutoDownload()
        && (FSourceIndex == SDCardTransmission || FSourceIndex == PrinterInternalCard
            || FSourceIndex == CDCardCashTransmission);
    QString folder = FSaveFilePath;
    if (FSourceIndex == SDCard) {
        folder = QDir::cleanPath(DeviceFolder);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
    }
    if ((!download && FSourceIndex != SDCard) || folder.isEmpty() || folder == QStringLiteral("/")
        || !QDir(folder).exists()) {
        OwedPanel->hide();
        return;
    }
    // What the folder lacks as the next download of new data will work it out.
    TOwedReports owed = TOwedReports::load(folder);
    owed.reckon(wholeReportsIn({folder}), deviceTopIn(folder, QString()));
    FShownOwed = owed;
    FShownOwedFolder = folder;
    for (const int n : owed.owed()) {
        auto *item = new QListWidgetItem(QStringLiteral("nr %1").arg(n), OwedList);
        item->setData(Qt::UserRole, n);
        item->setToolTip(owed.cause(n));
    }
    OwedPanel->setVisible(OwedList->count() > 0);
}

void TZELKBPrinoutsForm::showOwedReport(int aReportNo)
{
    const QDateTime now = TOwedReports::clock()();
    QString text = QStringLiteral("Raport dobowy nr %1 jest zaległy: folder urządzenia nie ma go w całości.\n\n")
                       .arg(aReportNo);
    // What the device or the link said at the last attempt, as it said it.
    text += (FShownOwed.cause(aReportNo).isEmpty() && FShownOwed.failures(aReportNo) == 0
                 ? QStringLiteral("Przyczyna: %1.\n")
                 : QStringLiteral("Przyczyna ostatniej próby: %1.\n"))
                .arg(OwedReportsText::why(FShownOwed, aReportNo, now));
    text += QStringLiteral("Automatyczne pobieranie do tego folderu zapyta o niego %1.\n\n")
                .arg(OwedReportsText::nextAsk(FShownOwed, aReportNo, now));
    text += OwedReportsText::whatToDo(1, aReportNo, FShownOwedFolder);
    // Sentences, not a printout: wrapped to the pane, so that all of it
    // is read without scrolling sideways.
    PrintoutsEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    PrintoutsEdit->setPlainText(text);
}
