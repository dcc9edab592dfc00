// TFPrinter: the electronic-copy transfer "@EP": requests, packets, retries,
// gaps and the second pass, progress, storing the files, and the number of
// the first daily report of a date range.
#include "printer/FPrinter.h"

#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/Logger.h"
#include "platform/Deadline.h"
#include "platform/HubClient.h"
#include "platform/PlatformError.h"
#include "platform/TcpClient.h"
#include "printer/ECopyPackets.h"
#include "printer/FieldChecks.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <optional>

using namespace PrinterProtocol;

namespace {

// A millisecond tick count for the transfer speed.
qint64 tickMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// One packet of the file being transferred, in the order received. A gap is
// a packet given up in the first pass; the second pass fills gaps and
// packets that came without data. The number is the printer's number of the
// packet (-1 for a gap: the packet never came).
struct Slot
{
    QByteArray data;
    bool gap = false;
    int number = -1;
};

QByteArray joined(const QList<Slot> &cached)
{
    QByteArray all;
    for (const Slot &s : cached)
        all += s.data;
    return all;
}

// The packet taken last, as the printer sent it: a copy of it (the answer to
// an "again" asked while it was on its way) carries its number, its end mark
// and its data.
struct Taken
{
    int number = 0;
    int endMark = 0;
    QByteArray data;
};

// Packets given up one after another: the printer no longer answers.
struct PrinterGone
{
};

bool anyGap(const QList<Slot> &cached)
{
    return std::any_of(cached.cbegin(), cached.cend(), [](const Slot &s) { return s.gap; });
}

QByteArray hundredsFolder(int reportNo)
{
    int h = reportNo / 100 + 1;
    if (h > 1)
        h = (h - 1) * 100;
    return ZeroPadB(h, 4);
}

QByteArray dayMonthYear(TDateTime t)
{
    const QDate d = DateTime::toQDate(t);
    return ZeroPadB(d.day(), 2) + ZeroPadB(d.month(), 2) + ZeroPadB(d.year(), 4);
}

// An error of the link (the driver's, or the TCP or hub layer's own), as
// opposed to a reply that does not parse (a field that is no number, a bad
// hex pair): that one may be a late answer taken for another.
bool isLinkError(const std::exception &e)
{
    if (dynamic_cast<const PlatformError *>(&e))
        return true;
    return dynamic_cast<const Exception *>(&e) && !dynamic_cast<const EConvertError *>(&e);
}

// Why a transfer broke off, for the user: a link error says it itself; a
// reply that does not parse is the printer's answer that could not be read.
QString reasonOf(const std::exception &e)
{
    if (isLinkError(e))
        return messageOf(e);
    return QStringLiteral("odpowiedź drukarki nie dała się odczytać");
}

// The file a packet names is the file asked for: the printer's card keeps
// names without regard to case.
bool sameFileName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isDailyReportKind(TFMRecordType k)
{
    return k == fmrtNewDailyReport || k == fmrtNewDailyReportWithTotals || k == fmrtNewPhmDailyReportWithTotals;
}

} // namespace

// ---- requests and packets ------------------------------------------------------------

void TFPrinter::ECopyRead(int aIndex, const QByteArray &aFrom, const QByteArray &aTo, int lType, const QByteArray &aDir,
                          TDataFormat aDataFormat, bool aReadCache)
{
    FUserCancel = false;
    QByteArray s = Config().BigPackets ? ECopyBigPackets : ECopySmallPackets;
    if (aReadCache)
        s += ECopyCacheMark;
    s += CmdECopy + QByteArray::number(lType) + '/' + QByteArray::number(aIndex) + '/' + aDir + CR + aFrom + CR + aTo
         + CR + QByteArray::number(int(aDataFormat)) + '/';
    try {
        Write(s, fsAddCRC + fsAddFrame, false);
    } catch (...) {
        if (FUserCancel)
            throw;
        // A link that is gone is said to be so at once: nothing can answer
        // on it, and no later read must take it for a reply that did not
        // come (behind the hub a printer that went away reads as silence;
        // only the hub's refusal of the send tells). A request lost on the
        // way otherwise shows as a reply that does not come.
        try {
            throw;
        } catch (const ELinkLost &) {
            throw;
        } catch (const ETcpCancelled &) {
        } catch (const ETcpError &e) {
            if (e.systemError() != ETIMEDOUT)
                linkLost(e.message());
        } catch (const EHubError &e) {
            if (e.kind() != EHubError::Cancelled && e.kind() != EHubError::Timeout)
                linkLost(e.message());
        } catch (...) {
        }
    }
}

QByteArray TFPrinter::ExtractData(const QByteArray &aData, TDataFormat aDataFormat)
{
    return ECopyPackets::extractData(aData, aDataFormat);
}

void TFPrinter::reportProgress(qint64 bytes)
{
    if (!FOnProgressCallback)
        return;
    FDataTransfered += bytes;
    const qint64 seconds = (tickMs() - FStartTime) / 1000;
    FTransferSpeed = seconds > 0 ? FDataTransfered / seconds : 0;
    FOnProgressCallback(FDataTransfered, FTransferSpeed);
}

// ---- one transfer -------------------------------------------------------------------------

bool TFPrinter::ECopyGetFiles(const QByteArray &aFrom, const QByteArray &aTo, const TOnFileDownloaded &onFileDownloaded,
                              bool aOneFileMode, const QByteArray &aUniqueID, bool aReadCache)
{
    const int kind = aReadCache ? ECopyKindCache : ECopyKindFile;
    // A file asked for by its name is named in every packet of it; the cache
    // (and each file of a series) names itself, the same in all its packets.
    const bool nameAsked = !aReadCache && aOneFileMode;
    QList<Slot> cached;  // the packets of the file being transferred
    int index = -1;      // the slot of the last packet handled in this pass
    int retries = 0;     // failures of the awaited packet in a row
    int gapsInARow = 0;  // packets given up with no good packet between them
    int withData = 0;    // good packets that carried data
    TDataFormat format = dfMixed;
    bool gaps = false;   // the first pass gave packets up
    bool secondPass = false;
    // The printer answers every request, in order, however late, and a late
    // answer may come together with the next one. So a packet is taken only
    // when it is the next packet of the file asked for: its name is that
    // file's, its number follows the number of the packet taken last (the
    // first packet of a pass starts the count; a packet given up takes its
    // number along). A packet that came after its time-out was asked
    // "again" and comes twice: the printer's copy of the packet taken last
    // (its number, end mark and data) is dropped, and so is an older packet
    // of the file (a late answer to an earlier request) and a packet of
    // another file (a late answer to an earlier transfer); none of them is
    // the answer awaited, and nothing is asked for them. What fits none of
    // that cannot be placed in the file: the transfer fails, nothing is
    // stored, and the file is asked for again another time.
    std::optional<Taken> last;   // the packet taken last in this pass
    std::optional<int> expected; // the number the next packet must carry
    std::optional<QByteArray> ownName; // the cache's (a series' file's) name, from its first packet
    int asked = 0;       // requests since the last packet taken
    int unanswered = 0;  // requests of this transfer whose answer has not been read (as far as is known)
    int requests = 0;    // requests of this transfer
    int dropped = 0;     // good packets read and not taken
    bool troubled = false; // a read failed, or a packet came that was not the next one
    // A packet given up may still come, later than the reads waited for it:
    // answers read off the line after a give-up, and packets dropped then, are
    // the printer's late answers. A transfer that then fails says so, rather
    // than blaming the file.
    bool gaveUp = false;
    int lateAnswers = 0;
    // The given-up packets as the second pass brought them: the first pass
    // holding one of them in another place took it there, late, for the
    // packet after it.
    QList<QByteArray> filled;
    bool shifted = false;
    const auto sent = [&] {
        ++asked;
        ++requests;
        ++unanswered;
    };
    const auto ask = [&](int step) {
        // Next and again: a cache transfer asks in the pass's format, a file
        // transfer always in format 1 (the printer keeps the format of the start).
        sent();
        if (aReadCache)
            ECopyRead(ECopyKindCache, QByteArray(), QByteArray(), step, QByteArray(), format, true);
        else
            ECopyRead(ECopyKindFile, QByteArray(), QByteArray(), step, QByteArray(), dfMixed, false);
    };
    const auto start = [&](TDataFormat f) {
        asked = 0;
        sent();
        ECopyRead(kind, aFrom, aTo, ECopyStart, aUniqueID, f, aReadCache);
    };
    // Before anything else is asked, answers still due are read and dropped,
    // so that the next request meets its own answer: an answer to each request
    // that has not come (a packet given up may still come, and the answers to
    // "again" after it, and the copies of a packet that came late). With
    // untilQuiet the line is read off until it has been quiet for a time-out,
    // whatever is counted: a transfer that had trouble and ends without its
    // file may be out of step with its printer. In all the wait lasts no
    // longer than a packet is waited for before it is given up; Esc breaks
    // it, as any read. Each answer is waited for twice the time-out: the
    // printer's answer to an "again" asked a time-out after a packet that
    // came late comes that much after the packet. An answer later than that
    // cannot be told from a lost one (the packets that then come are told
    // by their names and numbers).
    const auto readOff = [&](bool untilQuiet) {
        int due = unanswered;
        unanswered = 0;
        if (due == 0 && !untilQuiet)
            return;
        // A packet's wait: over TCP the reply time-out of the link. The
        // reads' own limits (the TCP reply time-out, and in R58 packets the
        // answer time-out) are set to each wait for its read.
        const int tcpReplyTimeout = FTcpReplyTimeout;
        const int configTimeout = Config().Timeout;
        const int timeout = FUseTCPConnection ? tcpReplyTimeout : configTimeout;
        const auto restore = qScopeGuard([&] {
            FTcpReplyTimeout = tcpReplyTimeout;
            Config().Timeout = configTimeout;
        });
        const Deadline limit(qint64(timeout) * (ECopyRetries + 1));
        for (; (due > 0 || untilQuiet) && !limit.expired(); --due) {
            QByteArray rest("\\");
            const int wait = limit.slice(2 * timeout);
            FTcpReplyTimeout = wait;
            Config().Timeout = wait;
            if (!ReadTimeOut(rest, ECopyPacketReadMax, wait) || rest.isEmpty())
                break;
            if (gaveUp)
                ++lateAnswers;
        }
    };
    FLastECopyError.clear();
    FLastECopyCameLate = false;
    FLastECopyBegun = false;
    FLastECopyNotHeld = false;
    // A transfer that ends without its file leaves the line as it found it.
    // When a packet was given up and answers came after it all the same, the
    // printer did send it, too late: what failed then is telling its late
    // answers apart, not the file (a link error still says itself).
    const auto fail = [&](const QString &why, bool mayBeLate = true) {
        readOff(troubled);
        FLastECopyCameLate = mayBeLate && gaveUp && (lateAnswers > 0 || shifted);
        FLastECopyError = FLastECopyCameLate
            ? QStringLiteral("drukarka odpowiedziała za późno: część pliku, na którą program przestał czekać po %1 "
                             "próbach, nadeszła później, a spóźnionych odpowiedzi drukarki nie dało się dopasować "
                             "do części pliku; pliku nie zapisano")
                  .arg(ECopyRetries + 1)
            : why;
        return false;
    };
    const QString outOfStep =
        QStringLiteral("odpowiedzi drukarki nie dało się dopasować do kolejnych części pliku; pliku nie zapisano");
    const QString otherDivision = QStringLiteral("drukarka przesłała plik ponownie w innym podziale");
    try {
        start(format);
        for (;;) {
            QByteArray packet("\\");
            // A link that is gone raises: it is neither a packet that did not
            // come nor, after a give-up, the printer's late answers.
            if (!readTimeOutOnLiveLink(packet, ECopyPacketReadMax, Config().Timeout))
                packet.clear();
            const bool good = !packet.isEmpty() && CheckPacketCRC(packet);
            if (!good) {
                // Nothing in time, or an answer spoilt on the line: whatever
                // it was, it is not counted as an answer. The packet is asked
                // again; should it come after all, its copy is told as such.
                troubled = true;
                if (++retries <= ECopyRetries) {
                    ask(ECopyAgain);
                    continue;
                }
                // Given up. The cache has no second pass, and several files
                // in one transfer would have to be fetched again from the first.
                gaveUp = true;
                if (aReadCache || !aOneFileMode)
                    return fail(QStringLiteral("pakiet nie nadszedł poprawnie mimo powtórzeń"));
                // A printer that has gone silent would have gaps added for ever.
                if (++gapsInARow >= ECopyMaxGapsInARow)
                    throw PrinterGone();
                // The packet given up may still come, and the answers to
                // "again" after it: they are read off before the next packet
                // is asked. One later still carries a number before the next
                // packet's and is dropped then.
                readOff(false);
                if (!secondPass) {
                    cached.append({QByteArray(), true});
                    gaps = true;
                } else if (index + 1 >= cached.size() || cached.at(index + 1).gap) {
                    // the gap this pass was to fill stays open
                    return fail(QStringLiteral("brakujących części pliku nie udało się pobrać ponownie"));
                }
                // In the second pass a packet the first pass has is passed over.
                ++index;
                if (expected)
                    ++*expected;
                retries = 0;
                ask(ECopyNext);
                continue;
            }
            const ECopyPackets::Packet p = ECopyPackets::parse(packet);
            // A name the printer sends is checked before anything is done with it.
            if (!p.fileName.isEmpty())
                FieldChecks::requireDeviceFileName(p.fileName);
            const bool ends = p.endMark == ECopyEndOfFile || p.endMark == ECopyEndOfTransfer;
            const bool noData = p.data.isEmpty();
            // A packet that is not taken: it is no answer awaited, and the
            // read goes on. Answers to this transfer's requests are counted;
            // more of them than were asked cannot come from a printer in step.
            const auto drop = [&](bool answersThisTransfer) {
                troubled = true;
                if (answersThisTransfer && unanswered > 0)
                    --unanswered;
                if (gaveUp)
                    ++lateAnswers;
                return ++dropped <= requests + 2 * (ECopyRetries + 1);
            };
            // The file the packet belongs to.
            const QByteArray &want = nameAsked ? aFrom : ownName.value_or(p.fileName);
            if (!sameFileName(p.fileName, want)) {
                if (ends && noData && nameAsked) {
                    // The printer's answer about a file it has not got may
                    // name no file at all; a printer switched off and on names
                    // none either (it knows of no transfer); an end under
                    // another name is no end of this file.
                    if (p.fileName.isEmpty() && !secondPass && index == -1 && retries == 0 && asked == 1
                        && !troubled) {
                        FLastECopyNotHeld = true;
                        return fail(QStringLiteral("drukarka nie ma tego pliku"));
                    }
                    return fail(QStringLiteral("drukarka zakończyła przesyłanie, nie podając pliku (mogła zostać "
                                               "wyłączona i włączona)"));
                }
                // A packet of another file: a late answer to an earlier
                // transfer. A packet naming no file cannot be placed.
                if (p.fileName.isEmpty() || !drop(false))
                    return fail(outOfStep);
                continue;
            }
            if (last && p.number == last->number) {
                // The printer's copy of the packet taken last.
                if (p.data == last->data && p.endMark == last->endMark) {
                    if (!drop(true))
                        return fail(outOfStep);
                    continue;
                }
                return fail(outOfStep); // another packet under the same number
            }
            if (!expected && secondPass && cached.value(0).number >= 0 && p.number > cached.value(0).number) {
                // Before the second pass's first packet: a late answer of the first pass.
                if (!drop(true))
                    return fail(outOfStep);
                continue;
            }
            if (expected && p.number != *expected) {
                // An older packet (one taken before, or one given up) is a
                // late answer; a packet further on cannot be placed.
                if (p.number > *expected || !drop(true))
                    return fail(outOfStep);
                continue;
            }
            if (unanswered > 0)
                --unanswered;
            // Only the answer to the request that opened the transfer, the
            // first one read with nothing asked since, says what the printer
            // holds under the name asked for.
            const bool answersTheStart = !secondPass && index == -1 && retries == 0 && asked == 1 && !troubled;
            const QByteArray data = ExtractData(p.data, format);
            // The printer answers a file it has not got with the end of the
            // transfer and no data: that is no packet of the file.
            if (!data.isEmpty() || !ends)
                FLastECopyBegun = true;
            if (ends && data.isEmpty() && !aReadCache && answersTheStart) {
                FLastECopyNotHeld = true;
                return fail(QStringLiteral("drukarka nie ma tego pliku"));
            }
            retries = 0;
            gapsInARow = 0;
            asked = 0;
            last = Taken{p.number, p.endMark, p.data};
            expected = p.number + 1;
            if (!ownName)
                ownName = p.fileName;
            ++index;
            if (!secondPass) {
                cached.append({data, false, p.number});
            } else if (index < cached.size()) {
                Slot &s = cached[index];
                if (s.number >= 0 && s.number != p.number) {
                    // The first pass placed this packet elsewhere: filling by position would mix the file up.
                    shifted = std::any_of(cached.cbegin(), cached.cend(), [&](const Slot &c) {
                        return !c.gap && c.number >= 0 && filled.contains(c.data);
                    });
                    return fail(otherDivision);
                }
                if (s.gap || s.data.isEmpty()) {
                    if (s.gap)
                        filled.append(data);
                    s = {data, false, p.number};
                } else if (s.data != data) { // cut otherwise than the first time: filling by position would mix the file up
                    shifted = filled.contains(s.data);
                    return fail(otherDivision);
                }
            } else if (!data.isEmpty()) {
                // The first pass ended before this packet: what it kept is not the whole file.
                return fail(otherDivision);
            }
            if (!data.isEmpty())
                ++withData;
            if (ends) {
                if (gaps) {
                    // The whole file once more, in the encoding that survives
                    // any line; only the gaps are taken from it. What is still
                    // due of the first pass is read off first.
                    readOff(false);
                    format = dfHex;
                    start(dfHex);
                    index = -1;
                    last.reset();
                    expected.reset();
                    secondPass = true;
                    gaps = false;
                    continue;
                }
                readOff(false);
                // A first pass that took an answer out of step holds more
                // packets than the file has: the second pass ends before them.
                // (The answer past a last packet given up carries no data.)
                const auto beyond = cached.cbegin() + std::min<qsizetype>(index + 1, cached.size());
                if (secondPass && std::any_of(beyond, cached.cend(), [](const Slot &s) { return !s.data.isEmpty(); })) {
                    shifted = std::any_of(beyond, cached.cend(), [&](const Slot &s) { return filled.contains(s.data); });
                    return fail(otherDivision);
                }
                if (anyGap(cached)) // the second pass ended before filling every gap
                    return fail(QStringLiteral("brakujących części pliku nie udało się pobrać ponownie"));
                if (onFileDownloaded)
                    onFileDownloaded(joined(cached), p.fileName);
                if (!aOneFileMode) {
                    // The next file of the series: its own name, its own count.
                    cached.clear();
                    index = -1;
                    last.reset();
                    expected.reset();
                    ownName.reset();
                }
            }
            if (p.endMark == ECopyEndOfTransfer || (p.endMark == ECopyEndOfFile && aOneFileMode)) {
                // Not the printer's answer that it has not got the file (that
                // one ended the transfer above): it may have it.
                if (withData == 0)
                    return fail(QStringLiteral("drukarka zakończyła przesyłanie, nie przesyłając danych pliku"));
                readOff(false);
                return true;
            }
            // Packets that keep coming leave the reads no time to wait: Esc is looked at here too.
            pumpAndCheckBreak(FUseTCPConnection);
            ask(ECopyNext);
            reportProgress(data.size());
        }
    } catch (const EUnsafeText &) {
        readOff(true);
        throw;
    } catch (const ELinkLost &e) {
        // Nothing more can come: no file the printer lacks and no late
        // answer, and a series of downloads must not go on as if it had.
        if (FUserCancel)
            throw;
        FLastECopyError = e.message();
        throw;
    } catch (const PrinterGone &) {
        // Not a file the printer lacks: the link is gone, and a series of
        // downloads must not go on as if it had come to the end of the copy.
        // A file none of whose packets came may be one the printer has not got.
        purgeAfterError();
        throw EPrinterSilent(
            (FLastECopyBegun ? QStringLiteral("Drukarka przestała odpowiadać; pobieranie pliku %1 zostało przerwane.")
                             : QStringLiteral("Drukarka przestała odpowiadać na pytanie o plik %1."))
                .arg(fromCp1250(aFrom)));
    } catch (const std::exception &e) {
        if (FUserCancel)
            throw;
        troubled = true; // an answer that does not parse may be no answer to what was asked
        // A link error is no late answer; a reply that does not parse may be one.
        return fail(reasonOf(e), !isLinkError(e));
    } catch (...) {
        if (FUserCancel)
            throw;
        troubled = true;
        return fail(QStringLiteral("odpowiedź drukarki nie dała się odczytać"));
    }
}

void TFPrinter::onFileFinish(const QByteArray &aData, const QByteArray &)
{
    FLastFileData = aData;
}

// ---- stored files ---------------------------------------------------------------------------

void TFPrinter::storeFile(const QString &path, const QByteArray &data, bool logSteps)
{
    const auto log = [logSteps](const QString &text) {
        if (logSteps)
            Logger().Log(QStringLiteral("ECopyGetFile"), text);
    };
    log(QStringLiteral("create file: ") + path);
    // Written beside and put in place whole: a failure leaves an earlier file as it was.
    QSaveFile f(path);
    try {
        if (!f.open(QIODevice::WriteOnly))
            throw EFileError(QStringLiteral("Nie można utworzyć pliku %1: %2").arg(path, f.errorString()));
        log(QStringLiteral("before write"));
        // The flush before the commit: the commit does not fail on a write
        // cut short in its own flush (a full disc), and would put the part
        // written in place, a file the printer seems to have cut.
        if (f.write(data) != data.size() || !f.flush())
            throw EFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, f.errorString()));
        log(QStringLiteral("after write"));
        if (!f.commit())
            throw EFileError(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, f.errorString()));
        log(QStringLiteral("end"));
    } catch (const EFileError &e) {
        if (logSteps)
            Logger().Log(QStringLiteral("exception"), e.message());
        throw;
    }
}

bool TFPrinter::ECopyGetFile(const QByteArray &aFileName, const QString &aSaveFile, const QByteArray &aUniqueID,
                             bool aReadCache)
{
    FieldChecks::requireFileName(aFileName);
    FieldChecks::requireDeviceFolder(aUniqueID);
    FDataTransfered = 0;
    FTransferSpeed = 0;
    FStartTime = tickMs();
    const TOnFileDownloaded finish = [this](const QByteArray &d, const QByteArray &n) { onFileFinish(d, n); };
    const bool ok = aReadCache ? ECopyGetFiles(ECopyCacheFrom, ECopyCacheTo, finish, true, aUniqueID, true)
                               : ECopyGetFiles(aFileName, QByteArray(), finish, true, aUniqueID, false);
    Logger().Log(QStringLiteral("ECopyGetFile"), QStringLiteral("empty exit"));
    if (ok && !FLastFileData.isEmpty())
        storeFile(aSaveFile, FLastFileData, true);
    return ok;
}

bool TFPrinter::ECopyGetFileByNo(int aReportNo, const QString &aSavePath, bool aFiscal, QString &aFileName,
                                 const QByteArray &aUniqueID, bool aInternal)
{
    QByteArray uid = Trim(aUniqueID);
    if (!FieldChecks::isPlainWord(uid, 13))
        throw EUnsafeText(QStringLiteral("Numer unikatowy \"") + FieldChecks::shown(uid)
                          + QStringLiteral("\" jest błędny: dozwolone są tylko litery i cyfry."));
    if (!uid.isEmpty() && !aInternal)
        uid[0] = ECopyCardMark;
    const QByteArray fileName = ZeroPadB(aReportNo, 4) + (aFiscal ? ECopyFiscalExt : ECopyTextExt);
    const QByteArray hundreds = hundredsFolder(aReportNo);
    const QByteArray deviceFolder = QByteArray(aFiscal ? ECopyFiscalDrive : ECopyTextDrive) + Copy(uid, 1, 8) + '.'
                                    + Copy(uid, 9, 3) + ECopyDeviceDirSep + hundreds;
    const TOnFileDownloaded finish = [this](const QByteArray &d, const QByteArray &n) { onFileFinish(d, n); };
    const bool ok = ECopyGetFiles(fileName, QByteArray(), finish, true, deviceFolder, false);
    aFileName.clear();
    if (ok && !FLastFileData.isEmpty()) {
        QString folder = aSavePath;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        folder += QLatin1StringView(hundreds) + QLatin1Char('/');
        if (!QDir().mkpath(folder))
            throw EFileError(QStringLiteral("Nie można utworzyć folderu %1").arg(folder));
        const QString path = folder + QLatin1StringView(fileName);
        storeFile(path, FLastFileData, false);
        aFileName = path;
    }
    return ok;
}

// ---- the first report of a date range ----------------------------------------------------------

bool TFPrinter::ECopyGetReportRange(TDateTime aFromDate, TDateTime aToDate, int &aFromNo, int &aToNo)
{
    const QDateTime from = DateTime::toQDateTime(aFromDate);
    SetErrorMode(1);
    FMSetFirstRecord(QByteArray::number(from.date().year() - 2000), QByteArray::number(from.date().month()),
                     QByteArray::number(from.date().day()), QByteArray::number(from.time().hour()),
                     QByteArray::number(from.time().minute()), QByteArray::number(from.time().second()),
                     ECopyRangePositionVersion);
    aFromNo = 0;
    aToNo = 0;
    RFMRecord record;
    for (int i = 0; i < ECopyRangeRecords; ++i) {
        FMReadRecord(record, false, false);
        if (isDailyReportKind(record.RecordType)) {
            const int year = StrToIntDef(record.Year, 0) + 2000;
            const int month = StrToInt(record.Month);
            const int day = StrToInt(record.Day);
            StrToInt(record.Hour);
            StrToInt(record.Minute);
            StrToInt(record.Second);
            TDateTime reportDay = 0;
            if (!DateTime::tryEncodeDate(year, month, day, &reportDay))
                throw EConvertError(QStringLiteral("Błędna data raportu: %1-%2-%3").arg(year).arg(month).arg(day));
            if (DateTime::dateOf(aFromDate) > reportDay || DateTime::dateOf(aToDate) < reportDay)
                return false;
            aFromNo = StrToIntDef(record.ReportNumber, 0);
            return true;
        }
        if (FMEOF())
            break;
    }
    return ECopyAskForFirstReport(aFromDate, aToDate, aFromNo);
}

bool TFPrinter::ECopyAskForFirstReport(TDateTime aFromDate, TDateTime aToDate, int &aFromNo)
{
    ECopyRead(ECopyKindDateRange, dayMonthYear(aFromDate), dayMonthYear(aToDate), ECopyStart, QByteArray(), dfMixed,
              false);
    QByteArray first;
    Read(first, 1, true, false);
    QByteArray answer = first;
    if (!ReadTimeOut(answer, ECopyRangeReadMax, Config().Timeout))
        return false;
    ReplyTokens t(answer);
    t.next(CmdECopy);
    t.next('/');
    t.next('/');
    const QByteArray name = t.next(CR);
    aFromNo = StrToIntDef(name.left(4), -1);
    return aFromNo != -1;
}
