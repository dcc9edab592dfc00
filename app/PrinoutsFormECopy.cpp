// TZELKBPrinoutsForm: the electronic copy. The printer's download (its media
// lists and one file per daily report, or its cache memory), the stored
// electronic-copy folders (opened where they lie or copied from a card
// reader), the report generator set up from the files' read-out headers, and
// the single files the main window opens into the window (a dump, an ".ecb"
// block file) or saves from it.
//
// A download writes into the staging folder of the device folder and puts
// its files in place only when it has ended: Esc or a printer that stops
// answering leave every earlier file whole. The media lists and the cache at
// the top of the device folder are replaced only by newer ones.
#include "app/PrinoutsForm.h"

#include "app/CsvExport.h"
#include "app/SearchReceiptPanel.h"

#include <QPlainTextEdit>

#include "app/DeviceModelRules.h"
#include "app/ECBFile.h"
#include "app/LinkAdvice.h"
#include "app/PrintoutPrinting.h"
#include "app/StagedFolder.h"
#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/Logger.h"
#include "foundation/Messages.h"
#include "foundation/UiServices.h"
#include "foundation/Version.h"
#include "printer/FPrinter.h"
#include "printer/PrinterProtocol.h"
#include "records/DailyReportFormatter.h"
#include "records/IDFileReader.h"
#include "records/ReportFileHeader.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

QString withSlash(QString p)
{
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

// The daily report number a stored file's name begins with, -1 when none.
int reportNoOfName(const QString &aPath)
{
    int n = -1;
    if (!TryStrToInt(QFileInfo(aPath).fileName().left(4), &n))
        n = -1;
    return n;
}

// The daily report files of a folder and of its direct subfolders (the
// hundreds folders of a download), sorted by file name.
QStringList eCopyTextFiles(const QString &aFolder)
{
    QStringList found;
    const QStringList mask = ECopyReportFileMasks();
    for (const QFileInfo &f : QDir(aFolder).entryInfoList(mask, QDir::Files, QDir::Name))
        found << f.absoluteFilePath();
    for (const QFileInfo &sub : QDir(aFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QFileInfo &f : QDir(sub.absoluteFilePath()).entryInfoList(mask, QDir::Files, QDir::Name))
            found << f.absoluteFilePath();
    std::stable_sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    return found;
}

// The hundreds folder a daily report's file lies in ("0001" for 1..99, "0100" for 100..199).
QString hundredsFolderOf(int aReportNo)
{
    int h = aReportNo / 100 + 1;
    if (h > 1)
        h = (h - 1) * 100;
    return ZeroPad(h, 4);
}

// True when the printer is in fiscal mode (its status byte says so). A
// printer out of fiscal mode files under its number with '-' first, and
// keeps its daily reports on its other drive under other names.
bool printerIsFiscal()
{
    quint8 status = 0;
    FPrinter().ReadStatusByte(PrinterProtocol::ENQ, status);
    return (status & PrinterProtocol::ENQFiscalBit) != 0;
}

const QString kBrokenOffByUser =
    QStringLiteral("Odczyt został przerwany przez użytkownika; wcześniejsze dane pozostały bez zmian.");

bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

} // namespace

// ---- Progress ------------------------------------------------------------------------------

QByteArray TZELKBPrinoutsForm::ProgressText(qint64 aTotalData, qint64 aSpeed)
{
    QByteArray text = toCp1250(QStringLiteral("Przesłano: "));
    text += aTotalData < 1024 ? QByteArray::number(aTotalData) + QByteArray("B ")
                              : QByteArray::number(aTotalData / 1024) + QByteArray("kB ");
    text += ", ";
    text += aSpeed < 10240 ? QByteArray::number(aSpeed) + QByteArray(" B/s")
                           : QByteArray::number(aSpeed / 1024) + QByteArray(" kB/s");
    return text;
}

void TZELKBPrinoutsForm::OnProgressHandle(qint64 aTotalData, qint64 aSpeed)
{
    reportStatus(ProgressText(aTotalData, aSpeed));
}

// ---- The printer's electronic copy ------------------------------------------------------------

void TZELKBPrinoutsForm::TransferDataFromPrinter(bool aInternal)
{
    TFPrinter &printer = FPrinter();
    Logger().Log(QStringLiteral("TransferDataFromPrinter"), QStringLiteral("begin"));
    // The progress callback lives for this transfer only, and the end is reported on every path.
    QByteArray endStatus = "Koniec";
    struct End
    {
        TZELKBPrinoutsForm *w;
        QByteArray &text;
        ~End()
        {
            FPrinter().SetOnProgressCallback({});
            w->reportStatus(text);
        }
    } end{this, endStatus};

    QByteArray uniqueNo;
    if (!DeviceFolder.isEmpty()) {
        Logger().Log(QStringLiteral("TransferDataFromPrinter"), QStringLiteral("folder: ") + DeviceFolder);
        uniqueNo = toCp1250(DeviceFolder);
    } else {
        uniqueNo = Trim(printer.ReadPrinterUniqueNo());
    }
    uniqueNo.replace(" ", "");
    // A printer in fiscal mode keeps its daily reports as "%4.4d.bz" on its
    // fiscal drive; they are asked for and stored under those names.
    const bool fiscal = printerIsFiscal();
    const QString folder = CreateDataDir(uniqueNo, true, fiscal);
    FSaveFilePath = folder;
    TStagedFolder stage(folder);
    loadOwed(folder);
    if (FClearData)
        clearFileList();
    const int rowsBefore = PrintoutsSet->count();

    QByteArray versionText;
    qint64 answerTime = 0;
    printer.ReadVersion(true, versionText, answerTime);
    const QByteArray M = DeviceModelRules::PrinterModelText(versionText);
    printer.ResetCommunication();

    if (DeviceModelRules::IsLowLinkSpeed(M, Config().PortTypeID, Config().PortSpeed)) {
        if (ui().messageBox(MsgIcon::Question, QStringLiteral("Pytanie"),
                            QStringLiteral("Niska prędkość komunikacji dla tego urządzenia. Kontynuować ?"),
                            mbYes | mbNo, mbNone, mbYes)
            != mrYes)
            return;
        // For this run: the settings saved at exit are the confirmed ones.
        if (Config().Timeout < 100000)
            Config().Timeout = 100000;
    }

    // What this transfer listed goes again unless its files are put in place.
    bool committed = false;
    RowsUntilCommitted dropRows{PrintoutsSet, rowsBefore, committed, &FNewData};
    // A transfer that does not come to its end keeps nothing of its own but
    // the reports a download of new data got whole before it failed
    // (keepAfterFailure); the window then lists what the device folder holds.
    const auto brokenOff = [&](const QString &why) {
        endStatus = toCp1250(QStringLiteral("Koniec. ") + why);
        committed = true; // the rows are dealt with here
        dropUncommitted();
        listStoredECopy(folder);
    };

    bool anySuccess = false; // a report file came
    int asking = 0;          // the report being asked for, while it is
    // The printer fell silent on an owed report: a new one it then says
    // nothing of failed with it, not at itself.
    bool silentOnOwed = false;
    try {
        // The current medium's list narrows the range; the history fills the media list.
        std::optional<std::pair<int, int>> medium;
        bool history = false;
        if (!aInternal) {
            if (FUpdateStatus)
                FUpdateStatus("id.txt", "Pobieranie pliku id", -1);
            Logger().Log(QStringLiteral("get id file"), QStringLiteral("file: ") + folder + QStringLiteral("id.txt"));
            const bool idOk =
                printer.ECopyGetFile("id.txt", stage.path() + QStringLiteral("id.txt"), QByteArray(), false);
            if (idOk) {
                Logger().Log(QStringLiteral("TransferDataFromPrinter"), QStringLiteral("TIDFileReader.Create"));
                TIDFileReader current;
                Logger().Log(QStringLiteral("TransferDataFromPrinter"), QStringLiteral("lIDFileReader.LoadFromFile"));
                if (current.LoadFromFile(stage.path() + QStringLiteral("id.txt"), true) && current.Count() > 0) {
                    const TIDFileRecord *m = current.Items(0);
                    FromNo = qMax(FromNo, m->FirstReportNo);
                    ToNo = qMin(ToNo, m->LastReportNo);
                    medium = std::make_pair(m->FirstReportNo, m->LastReportNo);
                }
            }
            if (FUpdateStatus)
                FUpdateStatus("idhist.txt", toCp1250(QStringLiteral("Pobieranie pliku z historią")), -1);
            Logger().Log(QStringLiteral("idhist.txt"), folder + QStringLiteral("idhist.txt"));
            const bool histOk =
                printer.ECopyGetFile("idhist.txt", stage.path() + QStringLiteral("idhist.txt"), QByteArray(), false);
            if (histOk) {
                FIDFileReader = std::make_unique<TIDFileReader>();
                history = FIDFileReader->LoadFromFile(stage.path() + QStringLiteral("idhist.txt"), false) && idOk;
            }
        }
        printer.SetOnProgressCallback([this](qint64 total, qint64 speed) { OnProgressHandle(total, speed); });
        if (history)
            fillMediaList();
        FOwedDeviceTop = qMax(FOwedDeviceTop, deviceTopIn(folder, stage.path()));

        int first = 0, last = 0;
        if (RangeType == rtFromNumber) {
            first = qMax(FromNo, 1);
            last = ToNo;
        } else {
            int from = 0, to = 0;
            if (!printer.ECopyGetReportRange(FromDate, ToDate, from, to))
                return;
            first = qMax(from, 1);
            // The same upper bound as every other range; the report dates end the transfer in time.
            last = MaxDailyReportNo;
        }
        QByteArray requestNo = uniqueNo;
        if (DeviceModelRules::NeedsConvertedUniqueNo(M))
            requestNo = ConvertUniqueNo(uniqueNo);

        int stored = 0;
        int missing = 0;   // a report of the medium's list that the printer did not deliver
        bool missingLate = false; // it did send it, later than the download waited
        int lastFailed = 0; // the last report the printer did not deliver, and why
        QString lastError;
        QStringList cut;   // files the printer ended before their data: not stored
        bool cutHadEarlier = false; // one of them was stored before (that copy stays)
        int stoppedAt = 0; // the report at which a cut file stopped the download
        int brokenAt = 0;  // a report the printer began to send and broke off, or may hold
        bool brokenBegun = false; // it began to send it
        QStringList passed; // reports passed over (now owed), with why they did not come
        const auto storeRow = [&](const QString &file, const TReportFileHeader &header) {
            TPrintoutRow row;
            row.PrintoutNo = header.ReportNo;
            row.File = folder + file.mid(stage.path().size());
            row.Date = header.FirstPrintoutDate;
            PrintoutsSet->append(row);
            FNewData = true;
            ++FNewFiles;
            ++stored;
        };
        // The reports the folder is owed, each by its own number, before the
        // new ones, those resting after failures left for a later download;
        // "Nowe dane" asks for the reports after the highest one stored and
        // passes every owed one. Only a whole file leaves the list. One that fails
        // is that report's failure: the download goes on with the others
        // and the new ones, unless the printer sent nothing of it (it may be
        // off or gone: the rest wait for the next download, and the request
        // for the new ones says what became of the printer).
        Unattended *const nobody = Unattended::current();
        for (const int n : owedToAsk()) {
            if (UserCancel()) {
                brokenOff(kBrokenOffByUser);
                return;
            }
            if (FUpdateStatus)
                FUpdateStatus(QByteArray(), toCp1250(QStringLiteral("Pobieranie zaległego raportu nr %1").arg(n)), -1);
            FOwedAsked << n;
            QString file;
            bool ok = false;
            const qsizetype boxesBefore = nobody ? nobody->boxes().size() : 0;
            try {
                ok = printer.ECopyGetFileByNo(n, stage.path(), fiscal, file, requestNo, aInternal);
            } catch (const EFileError &) {
                throw; // the disc, not the printer
            } catch (const std::exception &e) {
                if (printer.UserCancel() || LinkAdvice::isUserBreak(e))
                    throw;
                // On the ticks the list of owed reports says it (the driver's
                // box would come up again at every tick).
                if (nobody)
                    nobody->forgetBoxesFrom(boxesBefore);
                owedFailed(n, messageOf(e));
                // A link that is gone, or a line the printer holds, ends the
                // download: nothing more can be asked (no report is to blame).
                if (dynamic_cast<const ELinkLost *>(&e) || dynamic_cast<const EOutputHeld *>(&e))
                    throw;
                silentOnOwed = true;
                if (!printer.LastECopyBegun())
                    break;
                continue;
            }
            TReportFileHeader header;
            QString why;
            if (!ok || file.isEmpty())
                why = printer.LastECopyError().isEmpty() ? QStringLiteral("brak odpowiedzi") : printer.LastECopyError();
            else
                why = wholeReportProblem(file, header);
            if (!why.isEmpty()) {
                if (!file.isEmpty())
                    QFile::remove(file);
                owedFailed(n, why);
                continue;
            }
            heldWhole(n);
            storeRow(file, header);
        }
        QStringList lacking; // reports inside the medium's list the printer says it has not got (now owed)
        bool rangeAsked = false; // the range asked for a report at all
        for (int i = first; i <= last; ++i) {
            // Owed: asked for above by its own number, or resting.
            if (rangePasses(i))
                continue;
            rangeAsked = true;
            if (UserCancel()) {
                brokenOff(kBrokenOffByUser);
                return;
            }
            if (FUpdateStatus)
                FUpdateStatus(QByteArray(), "Pobieranie raportu nr " + QByteArray::number(i), -1);
            QString file;
            asking = i;
            bool ok = printer.ECopyGetFileByNo(i, stage.path(), fiscal, file, requestNo, aInternal);
            asking = 0;
            if (!ok || file.isEmpty()) {
                lastFailed = i;
                lastError = printer.LastECopyError();
            }
            TReportFileHeader header;
            const bool came = ok && !file.isEmpty();
            // One reading of the file says whether it is whole.
            const ReportFileEnd end = came ? ReadReportFile(file, header) : ReportFileEnd();
            const bool readable = end.headerRead;
            // A file that ends before the data its header announces was cut,
            // and so was one that ends inside its header; one whose header
            // cannot be read otherwise must not replace an earlier copy
            // either. Stored, any of them would pass for a whole file and hide
            // the rest of it from "Nowe dane".
            QString cutWhy;
            if (end.endsBeforeItsData)
                cutWhy = QStringLiteral("nadeszło %1 z %2 bajtów")
                             .arg(QFileInfo(file).size())
                             .arg(AnnouncedFileSize(header));
            else if (end.endsInsideSignature)
                cutWhy = QStringLiteral("plik urwał się w podpisie po danych wydruku: nadeszło %1 bajtów")
                             .arg(QFileInfo(file).size());
            else if (end.goesOnPastItsSignature)
                cutWhy = QStringLiteral("plik jest dłuższy, niż podaje jego nagłówek: nadeszło %1 bajtów, a nagłówek "
                                        "zapowiada %2 bajtów i podpis")
                             .arg(QFileInfo(file).size())
                             .arg(AnnouncedFileSize(header));
            else if (came && !readable
                     && (QFileInfo::exists(folder + file.mid(stage.path().size())) || end.endsInsideHeader))
                cutWhy = QStringLiteral("nagłówek pliku nie dał się odczytać (nadeszło %1 bajtów)")
                             .arg(QFileInfo(file).size());
            if (!cutWhy.isEmpty()) {
                cut << QStringLiteral("%1 (raport nr %2): %3").arg(QFileInfo(file).fileName()).arg(i).arg(cutWhy);
                cutHadEarlier = cutHadEarlier || QFileInfo::exists(folder + file.mid(stage.path().size()));
                QFile::remove(file);
                ok = false;
                file.clear();
            }
            if (!ok || file.isEmpty()) {
                // Before the first file the copy may simply begin later (for a
                // download of new data: below the first report the folder
                // holds): a number the printer answers as one it has not got
                // is passed over. Above it, a number past the medium's list is the end of
                // the copy; one inside it that the printer says it has not got
                // is owed by a download of new data, which goes on behind it.
                // Only the printer's own answer to the request for the file says
                // it has not got it. A file it began to send (a packet of it came,
                // or the file came cut), sent too late, or may hold all the same
                // (it was switched off and on before the first packet came whole,
                // its answer named no file or could not be read) stops the
                // download there, keeping what came before, and "Nowe dane" asks
                // for it again next time rather than after the files behind it.
                const bool began = !cutWhy.isEmpty() || printer.LastECopyBegun();
                const bool notHeld = cutWhy.isEmpty() && printer.LastECopyNotHeld();
                const bool beforeFirst = OnlyNew && !FOwedHeld.isEmpty() ? i < FOwedHeld.first() : !anySuccess;
                if (notHeld && beforeFirst)
                    continue;
                const bool listed = medium && i >= medium->first && i <= medium->second;
                if (notHeld && listed && OnlyNew) {
                    const QString why = QStringLiteral("drukarka odpowiada, że nie ma tego pliku, choć lista nośnika "
                                                       "go obejmuje");
                    FOwed.add(i, why);
                    owedFailed(i, why);
                    lacking << QString::number(i);
                    FOwedSaid << i;
                    anySuccess = true;
                    continue;
                }
                if (!cutWhy.isEmpty()) {
                    stoppedAt = i;
                } else if (printer.LastECopyCameLate()) {
                    missing = i;
                    missingLate = true;
                } else if (!notHeld) {
                    brokenAt = i;
                    brokenBegun = began;
                } else if (listed) {
                    missing = i;
                }
                FReportNotFetched = stoppedAt + missing + brokenAt;
                // The ticks stopped at this report again and again: it is
                // passed over (owed from now on) for the reports behind it.
                const QString why = !cutWhy.isEmpty()    ? cutWhy
                    : printer.LastECopyCameLate()        ? QStringLiteral("nadszedł za późno")
                    : brokenAt > 0                       ? (lastError.isEmpty() ? QStringLiteral("brak odpowiedzi")
                                                                                : lastError)
                                                         : QStringLiteral("drukarka go nie przekazała, choć lista "
                                                                          "nośnika go obejmuje");
                if (FReportNotFetched > 0 && passOverStop(FReportNotFetched, why, began)) {
                    passed << QStringLiteral("raport nr %1: %2").arg(i).arg(why);
                    if (!cutWhy.isEmpty())
                        cut.removeLast();
                    stoppedAt = missing = brokenAt = FReportNotFetched = 0;
                    missingLate = false;
                    anySuccess = true; // the printer holds reports here: one it has not got after it ends the copy
                    continue;
                }
                break;
            }
            anySuccess = true;
            if (readable) {
                if (RangeType == rtFromDate && DateTime::dateOf(header.ReportDate) > DateTime::dateOf(ToDate))
                    break;
                storeRow(file, header);
                // An owed report read again within a range.
                heldWhole(header.ReportNo);
            }
            // A range of one report would give the bar no length at all.
            if (FUpdateProgress)
                FUpdateProgress(i - first + 1, qMax(last - first, 1));
        }
        // The media lists this download brought go in with the reports, also when no report came.
        const QStringList lists = QDir(stage.path()).entryList(QDir::Files, QDir::Name);
        stageOwed(stage);
        stage.commit(TStagedFolder::TopLevel::Keep);
        committed = true;
        FOwedCommitted = true;
        owedBoxes(QStringLiteral("Drukarka"), passed, folder);
        if (!lacking.isEmpty())
            ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                            QStringLiteral("Drukarka odpowiada, że nie ma %1 %2, choć lista nośnika %3; %4 na liście "
                                           "raportów zaległych i następne pobieranie zapyta o %5 ponownie. Pobieranie "
                                           "nie zatrzymało się na %6.")
                                .arg(lacking.size() == 1 ? QStringLiteral("raportu nr") : QStringLiteral("raportów nr"),
                                     lacking.join(QStringLiteral(", ")),
                                     lacking.size() == 1 ? QStringLiteral("go obejmuje") : QStringLiteral("je obejmuje"),
                                     lacking.size() == 1 ? QStringLiteral("jest") : QStringLiteral("są"),
                                     lacking.size() == 1 ? QStringLiteral("niego") : QStringLiteral("nie"),
                                     lacking.size() == 1 ? QStringLiteral("nim") : QStringLiteral("nich")),
                            mbOK);
        // A download that stopped, or brought none of the reports asked for,
        // lists what the folder holds.
        if (stored == 0 && first <= last)
            listStoredECopy(folder);

        const QString storedText = QStringLiteral("zapisano raportów: %1").arg(stored);
        if (!cut.isEmpty()) {
            endStatus = toCp1250(QStringLiteral("Przerwany plik raportu nr %1; ").arg(stoppedAt) + storedText);
            ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                            QStringLiteral("Drukarka przerwała przesyłanie plików, których nie zapisano")
                                + (cutHadEarlier
                                       ? QStringLiteral(" (wcześniej zapisane kopie tych plików pozostały bez zmian)")
                                       : QString())
                                + QStringLiteral(":\n") + cut.join(QLatin1Char('\n'))
                                + QStringLiteral("\nPobieranie zatrzymano na raporcie nr %1; ").arg(stoppedAt)
                                + storedText + QLatin1Char('.'),
                            mbOK);
        } else if (missing > 0 && missingLate) {
            // The files not asked for: up to the medium's last report when the
            // list names it; further ones only when the range went on past it.
            const QString ext = fiscal ? QStringLiteral(".bz") : QStringLiteral(".txt");
            const auto name = [&ext](int n) -> QString { return ZeroPad(n, 4) + ext; };
            int lastKnown = medium && missing <= medium->second ? qMin(medium->second, last) : 0;
            if (lastKnown == 0 && missing >= last)
                lastKnown = missing;
            QString notFetched;
            if (lastKnown == 0) {
                notFetched = QStringLiteral("%1 i dalszych").arg(name(missing));
            } else if (lastKnown - missing < 10) {
                QStringList names;
                for (int n = missing; n <= lastKnown; ++n)
                    names << name(n);
                notFetched = names.join(QStringLiteral(", "));
            } else {
                notFetched = QStringLiteral("%1 - %2 (razem %3)")
                                 .arg(name(missing), name(lastKnown))
                                 .arg(lastKnown - missing + 1);
            }
            endStatus = toCp1250(QStringLiteral("Raport nr %1 nadszedł za późno; ").arg(missing) + storedText);
            ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                            QStringLiteral("Drukarka przesłała raport nr %1 za późno: część pliku nadeszła później, "
                                           "niż program na nią czekał (Timeout w ustawieniach), i pliku nie "
                                           "zapisano. Pobieranie zatrzymano. Nie pobrano plików: %2; %3.")
                                .arg(QString::number(missing), notFetched, storedText),
                            mbOK);
        } else if (brokenAt > 0) {
            endStatus = toCp1250(QStringLiteral("Nie odczytano raportu nr %1; ").arg(brokenAt) + storedText);
            const QString why = lastError.isEmpty() ? QStringLiteral("brak odpowiedzi") : lastError;
            ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                            (brokenBegun ? QStringLiteral("Drukarka zaczęła przesyłać raport nr %1, ale nie przekazała "
                                                          "go w całości (%2); pliku nie zapisano. Pobieranie "
                                                          "zatrzymano; ")
                                         : ofAutoDownload()
                                               ? QStringLiteral("Drukarka nie przekazała raportu nr %1 (%2), choć może "
                                                                "go mieć; pobieranie zatrzymano, by następnym razem "
                                                                "zacząć od niego; ")
                                               : QStringLiteral("Drukarka nie przekazała raportu nr %1 (%2), choć może "
                                                                "go mieć; pobieranie zatrzymano na nim; "))
                                    .arg(QString::number(brokenAt), why)
                                + storedText + QLatin1Char('.'),
                            mbOK);
        } else if (missing > 0) {
            endStatus = toCp1250(QStringLiteral("Nie odczytano raportu nr %1; ").arg(missing) + storedText);
            ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                            QStringLiteral("Drukarka nie przekazała raportu nr %1, choć lista nośnika go obejmuje. "
                                           "Pobieranie zatrzymano; ")
                                    .arg(missing)
                                + storedText + QLatin1Char('.'),
                            mbOK);
        } else if (!anySuccess && FOwedFetched.isEmpty() && rangeAsked
                   && (FClearData || (medium && first <= medium->second))) {
            // Not a copy without news: the printer gave none of the reports asked for.
            const QString what = lists.isEmpty()
                ? QStringLiteral("nic nie zapisano")
                : QStringLiteral("zapisano tylko %1 (%2) w folderze urządzenia %3")
                      .arg(lists.size() == 1 ? QStringLiteral("listę nośników") : QStringLiteral("listy nośników"),
                           lists.join(QStringLiteral(", ")), QDir::toNativeSeparators(folder));
            endStatus = toCp1250(lists.isEmpty() ? QStringLiteral("Koniec, nie pobrano żadnego pliku")
                                                 : QStringLiteral("Koniec, nie pobrano żadnego pliku raportu"));
            ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"),
                            QStringLiteral("Drukarka nie przekazała żadnego pliku raportu z zakresu nr %1 - %2; "
                                           "%3.\nOstatni błąd (raport nr %4): %5.")
                                .arg(QString::number(first), QString::number(last), what,
                                     QString::number(lastFailed),
                                     lastError.isEmpty() ? QStringLiteral("brak odpowiedzi") : lastError),
                            mbOK);
        } else if (!FNewData && OnlyNew) {
            endStatus = toCp1250(QStringLiteral("Koniec, brak nowych danych"));
        }
    } catch (const std::exception &e) {
        if (committed)
            throw; // the files are in place: nothing was broken off
        std::exception_ptr failure = std::current_exception();
        QString text = dynamic_cast<const Exception *>(&e) ? static_cast<const Exception &>(e).message()
                                                           : QString::fromUtf8(e.what());
        // "Nowe dane" asks for the files after the stored ones until one
        // comes. A printer that goes away before anything of the file asked
        // for came names no file: it may hold none of them.
        if (OnlyNew && !anySuccess && !printer.UserCancel() && !printer.LastECopyBegun()) {
            const QString checking = QStringLiteral("podczas sprawdzania, czy ma nowe pliki");
            if (const auto *held = dynamic_cast<const EOutputHeld *>(&e)) {
                // The link was there: the printer said "wait" and did not go on.
                const EOutputHeld said = held->during(checking);
                text = said.message();
                failure = std::make_exception_ptr(said);
            } else if (const auto *lost = dynamic_cast<const ELinkLost *>(&e)) {
                const ELinkLost said(lost->cause(), checking);
                text = said.message();
                failure = std::make_exception_ptr(said);
            } else if (dynamic_cast<const EPrinterSilent *>(&e)) {
                const EPrinterSilent said(QStringLiteral("Drukarka przestała odpowiadać %1.").arg(checking));
                text = said.message();
                failure = std::make_exception_ptr(said);
            }
        } else if (asking > 0 && !printer.UserCancel() && printer.LastECopyBegun()) {
            // The link went, or the printer held a command back, in the middle
            // of a report: it is named, as the report the next download starts with.
            const QString during = QStringLiteral("podczas pobierania raportu nr %1").arg(asking);
            if (const auto *held = dynamic_cast<const EOutputHeld *>(&e)) {
                const EOutputHeld said = held->during(during);
                text = said.message();
                failure = std::make_exception_ptr(said);
            } else if (const auto *lost = dynamic_cast<const ELinkLost *>(&e)) {
                const ELinkLost said(lost->cause(), during);
                text = said.message();
                failure = std::make_exception_ptr(said);
            }
        }
        // The report the exchange was in counts a stop, whether or not a
        // packet of it came; the reports that came whole before it are kept.
        const bool userBreak = printer.UserCancel() || LinkAdvice::isUserBreak(e);
        if (!userBreak)
            keepAfterFailure(stage, e, silentOnOwed && !printer.LastECopyBegun() ? 0 : asking, text,
                             printer.LastECopyBegun());
        brokenOff(userBreak ? kBrokenOffByUser : QStringLiteral("Odczyt został przerwany: %1").arg(text));
        ExtractDataFromFiles();
        if (const TPrintoutRow *r = PrintoutsSet->currentRow())
            ShowFile(r->File);
        std::rethrow_exception(failure);
    }
}

void TZELKBPrinoutsForm::TransferDataFromPrinterCache()
{
    TFPrinter &printer = FPrinter();
    const QByteArray uniqueNo = Trim(printer.ReadPrinterUniqueNo()).replace(" ", "");
    const QString folder = CreateDataDir(uniqueNo, true, printerIsFiscal());
    FSaveFilePath = folder;
    TStagedFolder stage(folder);
    struct CallbackOff
    {
        ~CallbackOff() { FPrinter().SetOnProgressCallback({}); }
    } off;
    printer.SetOnProgressCallback([this](qint64 total, qint64 speed) { OnProgressHandle(total, speed); });
    if (printer.ECopyGetFile("cache.txt", stage.path() + QStringLiteral("cache.txt"), QByteArray(), true)) {
        stage.commit(TStagedFolder::TopLevel::Keep);
        OpenFile(folder + QStringLiteral("cache.txt"));
    } else {
        ui().messageBox(MsgIcon::Error, QStringLiteral("Błąd"), QStringLiteral("Błąd odczytu z pamięci podręcznej"),
                        mbOK);
    }
}

// ---- The media list ------------------------------------------------------------------------------

void TZELKBPrinoutsForm::fillMediaList()
{
    const QSignalBlocker quiet(DevicesCB);
    DevicesCB->clear();
    DevicesCB->addItem(QStringLiteral("Wszystkie"));
    for (int k = 1; k <= FIDFileReader->Count(); ++k)
        DevicesCB->addItem(QStringLiteral("Karta nr ") + QString::number(k));
    DevicesCB->setCurrentIndex(0);
}

void TZELKBPrinoutsForm::listStoredECopy(const QString &aFolder)
{
    FSaveFilePath = aFolder;
    auto history = std::make_unique<TIDFileReader>();
    if (history->LoadFromFile(aFolder + QStringLiteral("idhist.txt"), false)) {
        FIDFileReader = std::move(history);
        fillMediaList();
    } else {
        const QSignalBlocker quiet(DevicesCB);
        DevicesCB->clear();
        DevicesCB->addItem(QStringLiteral("Wszystkie"));
        DevicesCB->setCurrentIndex(0);
    }
    AddExistingFiles(0, MaxDailyReportNo, FFiscalNo);
}

// ---- Stored electronic-copy folders --------------------------------------------------------------

void TZELKBPrinoutsForm::OpenDataFromFiles()
{
    const QString folder = withSlash(DeviceFolder);
    const QStringList files = eCopyTextFiles(folder);
    if (files.isEmpty())
        return;
    FSaveFilePath = folder;
    auto history = std::make_unique<TIDFileReader>();
    if (history->LoadFromFile(folder + QStringLiteral("idhist.txt"), false)) {
        FIDFileReader = std::move(history);
        fillMediaList();
    }
    if (FClearData)
        clearFileList();
    struct End
    {
        TZELKBPrinoutsForm *w;
        ~End() { w->reportStatus("Koniec"); }
    } end{this};
    for (const QString &path : files) {
        if (UserCancel())
            return;
        if (FUpdateStatus)
            FUpdateStatus(QByteArray(), toCp1250(path), -1);
        const int n = reportNoOfName(path);
        if (n > 0) {
            TPrintoutRow row;
            row.PrintoutNo = n;
            row.File = path;
            row.Date = GetFileDate(path);
            PrintoutsSet->append(row);
        }
    }
}

void TZELKBPrinoutsForm::CopyDataFromFiles()
{
    const QString source = withSlash(DeviceFolder);
    const QStringList files = eCopyTextFiles(source);
    if (files.isEmpty())
        return;
    const QString target = CreateDataDir(FFiscalNo, true, true);
    // The copy would replace the very files it reads.
    if (sameFolder(source, target))
        throw Exception(QStringLiteral("Wybrany katalog jest katalogiem danych tego urządzenia: kopiowanie go do "
                                       "samego siebie zniszczyłoby pliki. Otwórz go jako katalog kopii "
                                       "elektronicznej."));
    FSaveFilePath = target;
    TStagedFolder stage(target);
    const int rowsBefore = PrintoutsSet->count();
    QList<TPrintoutRow> copied;
    bool cancelled = false;
    for (const QString &path : files) {
        if (UserCancel()) {
            cancelled = true;
            break;
        }
        const int n = reportNoOfName(path);
        if (n <= 0)
            continue;
        // The copies lie as a download stores them, in the hundreds folders.
        const QString rel = hundredsFolderOf(n) + QLatin1Char('/') + QFileInfo(path).fileName();
        QDir().mkpath(stage.path() + hundredsFolderOf(n));
        QFile::remove(stage.path() + rel);
        if (!QFile::copy(path, stage.path() + rel)) {
            reportStatus("Koniec");
            throw EFileError(QStringLiteral("Nie można skopiować pliku %1").arg(QDir::toNativeSeparators(path)));
        }
        if (FUpdateStatus)
            FUpdateStatus(QByteArray(), toCp1250(path), -1);
        TPrintoutRow row;
        row.PrintoutNo = n;
        row.File = target + rel;
        row.Date = GetFileDate(path);
        copied << row;
    }
    // What was copied before Esc is kept, as the rows that show it.
    stage.commit(TStagedFolder::TopLevel::Keep);
    Q_UNUSED(cancelled);
    PrintoutsSet->truncate(rowsBefore);
    for (const TPrintoutRow &row : copied)
        PrintoutsSet->append(row);
    reportStatus("Koniec");
}

void TZELKBPrinoutsForm::ExtractDataFromFiles()
{
    try {
        if (PrintoutsSet->isEmpty())
            return;
        TReportFileHeader first, last;
        if (!ReadHeaderFromFile(PrintoutsSet->row(0).File, first, true))
            throw Exception(QStringLiteral("Błędne pliki"));
        if (!ReadHeaderFromFile(PrintoutsSet->row(PrintoutsSet->count() - 1).File, last, true)) {
            PrintoutsSet->removeAt(PrintoutsSet->count() - 1);
            if (PrintoutsSet->isEmpty()
                || !ReadHeaderFromFile(PrintoutsSet->row(PrintoutsSet->count() - 1).File, last, true))
                throw Exception(QStringLiteral("Błędne pliki"));
        }
        TDailyReportFormatter &F = *FDailyReportFormatter;
        F.SkipInvoiceIfEmpty = last.Device.contains(QStringLiteral("QVZ E"));
        FReceiptRangeCaption = QStringLiteral("  Zakres nr wydruku (") + QString::number(first.FirstPrintout)
            + QStringLiteral(" - ") + QString::number(last.LastPrintout) + QLatin1Char(')');
        FromNo = first.ReportNo;
        ToNo = last.ReportNo;
        RangeType = rtFromNumber;
        FFirstTaxRate = true;
        F.Init();
        F.AddTotals = true;
        F.AddInvoice = first.DeviceType.contains(QStringLiteral("FV"));
        F.PharmacyVersion = first.DeviceType.contains(QStringLiteral("AE"));
        try {
            F.NewTaxCalc = TVersion(first.Version) >= TVersion(1, 0, 100);
        } catch (const Exception &) {
            F.NewTaxCalc = false;
        }
        F.ResetFullDateFormat = true;
        F.DailyReportVersion = 0;
        F.AddHeader(QByteArray::number(first.ReportNo), QByteArray::number(last.ReportNo).rightJustified(11, ' '),
                    true);
        PrintoutsSet->first();
    } catch (const Exception &e) {
        ShowError(e.message());
    }
}

// ---- Single files --------------------------------------------------------------------------------

void TZELKBPrinoutsForm::OpenFile(const QString &aFileName)
{
    FDumpFile = true;
    TPrintoutRow row;
    row.PrintoutNo = 1;
    row.File = aFileName;
    row.Date = DateTime::now();
    PrintoutsSet->append(row); // shown as the current row (after the read-out, when one runs)
}

void TZELKBPrinoutsForm::OpenECBFile(const QString &aFileName)
{
    const QString text = ConvertECBFile(aFileName);
    if (text.isEmpty())
        return; // the box has said why
    OpenFile(text);
}

bool TZELKBPrinoutsForm::SaveToFile(const QString &aFileName)
{
    if (ActiveTab() == TPrintoutTab::SearchReceiptTab) {
        // The found documents as the tab shows them.
        SaveByteLines(SearchPanel->GetAllSearchResults().value_or(QList<QByteArray>()), aFileName);
        return true;
    }
    return SavePrintoutTabText(ActiveTab(), PrintoutLines(), RangeReportLines(), aFileName);
}

TPrintoutTab TZELKBPrinoutsForm::ActiveTab() const
{
    const QWidget *t = MainControl->currentWidget();
    if (t == DailyReportTab)
        return TPrintoutTab::DailyReportTab;
    if (t == PeriodicalReportTab)
        return TPrintoutTab::PeriodicalReportTab;
    if (t == SearchReceiptTab)
        return TPrintoutTab::SearchReceiptTab;
    return TPrintoutTab::Other;
}

void TZELKBPrinoutsForm::showSearchSummary(const SearchTotals &t)
{
    if (FDailyReportFormatter->LineLen == 0)
        FDailyReportFormatter->LineLen = 44;
    FPendingRangeReport.reset();
    RangeReportMemo->setPlainText(fromCp1250(FDailyReportFormatter->FastTaxReport(
        t.FileTotal, t.FileTaxTotal, t.TaxRates, t.TotalsInTax, t.FirstReceiptNo, t.FirstReceiptDate,
        t.LastReceiptNo, t.LastReceiptDate)));
}
