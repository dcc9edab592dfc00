// TZELKBPrinoutsForm: the reports an electronic-copy device folder is owed.
// A report the device begins to send and never hands over whole (damaged in
// its own memory, it comes spoilt or cut at every request) would otherwise
// stop every download of new data at itself for good: "Nowe dane" asks for
// the reports after the highest stored one. The automatic download's ticks
// count their stops at one report; the third in a row passes it over, puts
// it on the folder's list of owed reports and goes on with the reports behind
// it. Every later download of new data asks for each owed report by its own
// number first, and a report stored whole by any download leaves the list.
#include "app/PrinoutsForm.h"

#include "app/StagedFolder.h"
#include "foundation/Exceptions.h"
#include "foundation/Logger.h"
#include "foundation/UiServices.h"
#include "records/ReportFileHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void TZELKBPrinoutsForm::loadOwed(const QString &aFolder)
{
    FOwed = TOwedReports::load(aFolder);
    FOwedAtStart = FOwed;
    FOwedReports = FOwed.owed();
    FOwedCommitted = false;
}

bool TZELKBPrinoutsForm::passOverStop(int aReportNo)
{
    // Only the ticks count: a user who reads the device sees the stop and its
    // box, and decides.
    if (!ofAutoDownload() || aReportNo <= 0 || FOwed.owes(aReportNo))
        return false;
    if (!FOwed.stopAt(aReportNo))
        return false;
    FPassedOver << aReportNo;
    Logger().Log(QStringLiteral("Raporty zaległe"),
                 QStringLiteral("raport nr %1 pominięty po %2 próbach").arg(aReportNo).arg(TOwedReports::PassOverAfter));
    return true;
}

void TZELKBPrinoutsForm::stageOwed(TStagedFolder &aStage)
{
    // A tick that came to its end without stopping anywhere.
    if (ofAutoDownload() && FReportNotFetched == 0)
        FOwed.noStop();
    FOwedReports = FOwed.owed();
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

void TZELKBPrinoutsForm::owedAfterFailure(const QString &aFolder, const std::exception &aFailure)
{
    if (FOwedCommitted)
        return; // it failed after its files were put in place
    // What the download stored goes with it: so do the owed reports it
    // stored, and a report it passed over has nothing behind it stored.
    FOwed = FOwedAtStart;
    FOwedFetched.clear();
    FPassedOver.clear();
    if (!FOwed.owes(FReportNotFetched) && !dynamic_cast<const EFileError *>(&aFailure))
        passOverStop(FReportNotFetched);
    FOwedReports = FOwed.owed();
    if (FOwed == FOwedAtStart)
        return;
    const QString path = aFolder + TOwedReports::FileName;
    QString error;
    const bool saved = FOwed.isEmpty() ? QFile::remove(path) || !QFileInfo::exists(path) : FOwed.save(path, &error);
    // The download's own failure is the one to tell; the count is lost at worst.
    if (!saved)
        Logger().Log(QStringLiteral("Raporty zaległe"),
                     QStringLiteral("Nie można zapisać pliku %1: %2").arg(QDir::toNativeSeparators(path), error));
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
    return QString();
}

void TZELKBPrinoutsForm::owedBoxes(const QString &aDevice, const QStringList &aPassed, const QStringList &aMissing,
                                   const QString &aFolder)
{
    FOwedMissing = aMissing;
    const QString list = QStringLiteral("plik %1 w folderze urządzenia %2")
                             .arg(TOwedReports::FileName, QDir::toNativeSeparators(aFolder));
    if (!aPassed.isEmpty()) {
        const QString first = QString::number(FPassedOver.value(0));
        ui().messageBox(
            MsgIcon::Warning, QStringLiteral("Uwaga"),
            QStringLiteral("%1 nie przekazała w całości raportu, na którym zatrzymało się %2 kolejnych prób "
                           "automatycznego pobierania:\n%3\nPominięto go i pobrano raporty zapisane po nim. Jest na "
                           "liście raportów zaległych (%4): każde pobieranie nowych danych zapyta o niego ponownie i "
                           "zapisze go, gdy nadejdzie w całości. Można go też odczytać ręcznie: Funkcje → Import, "
                           "kopia elektroniczna, wg numerów raportów dobowych, od %5 do %5.")
                .arg(aDevice)
                .arg(TOwedReports::PassOverAfter)
                .arg(aPassed.join(QLatin1Char('\n')), list, first),
            mbOK);
    }
    // The automatic download says what is still owed on its status line and
    // in its box (F6), not in a box at every tick.
    if (!aMissing.isEmpty() && !ofAutoDownload())
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                        QStringLiteral("Raporty zaległe (%1) nie nadeszły w całości i pozostają na liście:\n%2")
                            .arg(list, aMissing.join(QLatin1Char('\n'))),
                        mbOK);
}
