#pragma once
// The electronic copy of an emulated fiscal printer. Installed on a
// FiscalPrinterEmulator, it answers the transfer "@EP" from the files it
// holds and the verification "@EV" from the files and documents it holds.
//
// Transfer. Files are held as the printer keeps them: the cache (kind 7),
// files by name in the root folder ("id.txt", "idhist.txt": kind 5 with an
// empty device folder), and daily report files (kind 5 by device folder and
// name). A printer in fiscal mode (bit 3 of its ENQ status) keeps its daily
// reports as "%4.4d.bz" on drive "2:", one out of fiscal mode as "%4.4d.txt"
// on drive "1:"; a request for the other drive or extension finds nothing.
// The device folder is the drive, the unique number's characters 1..8 - the
// first one '-' when the card is asked, any letter for the internal copy -
// '.', characters 9..11, '\' and the hundreds folder "%4.4d"; the unique
// number may be given in full or in its short form. Kind 1 answers the first
// packet of the first daily report file whose "Data raportu:" lies in the
// date range, under the name the printer gives it (an empty name when none
// does).
//
// A transfer cuts its file into chunks of SmallPacket or BigPacket bytes as
// its start request asks, and encodes every chunk in the format of the start
// request (later requests' formats are not looked at), so both formats give
// the same chunks. "Next" sends the following chunk, "again" the last one
// sent; the last chunk carries end mark 1 (a file) or 2 (the cache); asked
// past the end, the printer sends the end of the transfer (mark 2, no data).
// An unknown file gives that answer at once. Mixed encoding escapes every
// byte below 0x20 and 0x86 (0x86, byte XOR 0x20).
//
// Verification. Data packets are collected from a packet "1" on; the verdict
// ("@EV1/" confirmed, "@EV0/" not) follows the packet "99" or the closing
// packet. A file (kind 4) is confirmed when the data are the printout data of
// a held file (its header's "Offset Danych Wydruku:" and "Rozmiar Danych
// Wydruku:") and the hash its signature (after the first ':' of the line at
// offset + "Rozmiar Całkowity Danych Wydruku:"; empty for a file that ends
// with its data). A document (kinds 1..3) is
// confirmed when the unique number is the printer's own and a held document
// of that kind has the text (read back from the printer's code page,
// Mazovia) and the control number (blanks and case aside).
//
// Faults concern the chunks of transfers and are counted per chunk. A
// printer switched off and on (switchOffAt) forgets the transfer it had open.
// A late
// chunk keeps the printer busy: its packet goes out lateMs after the request,
// and a request that comes in the meantime ("again", asked by a program that
// waited less) is answered as any printer answers it, after that packet and
// answerGapMs after it (the same chunk once more, for "again").

#include "tests/emulators/ECopyBuilder.h"
#include "tests/emulators/FiscalPrinterEmulator.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <mutex>

class ECopyServer
{
public:
    static constexpr int SmallPacket = 256;
    static constexpr int BigPacket = 2048;

    enum class Fault {
        Drop,        // the chunk's packet is not sent
        BadChecksum, // its checksum is wrong
        BadNumber,   // its packet number is no number
        EmptyData,   // it carries no data
        EndsFile,    // it carries the file's end mark: the file ends early
        Late,        // it goes out late (setLateness), after the program's time-out
    };

    // One transfer as the printer saw it.
    struct Transfer
    {
        int kind = 0;
        QByteArray folder, name; // as asked
        bool found = false;
        bool big = false;
        int format = 1;
        int packetsSent = 0; // answers sent, repetitions included
        int agains = 0;
    };

    // Installs "@EP" and "@EV" on the printer (which must outlive this object).
    explicit ECopyServer(FiscalPrinterEmulator &printer);
    ~ECopyServer();
    ECopyServer(const ECopyServer &) = delete;
    ECopyServer &operator=(const ECopyServer &) = delete;

    // ---- what the printer holds --------------------------------------------------
    void setCache(const QByteArray &bytes);
    // A file of the root folder ("id.txt", "idhist.txt").
    void setRootFile(const QByteArray &name, const QByteArray &bytes);
    // A daily report file, served under the name of the printer's mode.
    void setReportFile(int reportNo, const QByteArray &bytes);
    void removeReportFile(int reportNo);
    QByteArray reportFile(int reportNo) const;
    // True when the printer is in fiscal mode (its ENQ status says so).
    bool fiscal() const;
    // The name the printer keeps a daily report under now: "%4.4d.bz" in
    // fiscal mode, "%4.4d.txt" out of it.
    QByteArray reportName(int reportNo) const;
    QByteArray cache() const;
    QByteArray rootFile(const QByteArray &name) const;
    // A document the printer confirms: kind (1 receipt, 2 invoice, 3 daily
    // report), the text a verification sends (Windows-1250), its control number.
    struct HeldDocument
    {
        int kind;
        QByteArray text, hash;
    };
    void addDocument(int kind, const QByteArray &text, const QByteArray &hash);
    QList<HeldDocument> documents() const;
    void clear();
    // Serves an electronic-copy folder as the program stores it: "cache.txt",
    // "id.txt", "idhist.txt" and "NNNN/NNNN.txt" or "NNNN/NNNN.bz". Returns
    // the number of files taken.
    int loadFolder(const QString &folder);
    // Writes what it holds in that layout, the daily reports under the names
    // of the printer's mode (documents are not written).
    void saveFolder(const QString &folder) const;

    // ---- faults and records -----------------------------------------------------------
    // Chunk `chunk` (from 0) of transfers of the file `name` (empty: any) is
    // answered with the fault the next `times` times it is sent (-1: always);
    // onlyFormat 1 or 2 limits it to transfers in that format.
    void addFault(Fault f, int chunk, int times = 1, int onlyFormat = 0, const QByteArray &name = QByteArray());
    // When chunk `chunk` of a transfer is due, the printer stops answering
    // anything at all (until the printer's faults are cleared).
    void goSilentAt(int chunk, const QByteArray &name = QByteArray());
    // When chunk `chunk` of a file transfer (of the file `name`; empty: any)
    // is due (chunk 0 of a file `name` the printer does not hold: at the
    // request for it), the printer is switched off and on again, once: that request
    // goes unanswered (with midPacket, the power goes while its packet is on
    // its way: the first half of the packet's bytes goes out, the rest never
    // does), over TCP the connection drops, the next `offRequests` requests
    // go unanswered as well (the printer still off), and then it answers
    // again, with no transfer open: "next" and "again" get the end of the
    // transfer with no data and no file name, as every request without a
    // transfer does.
    void switchOffAt(int chunk, int offRequests = 0, const QByteArray &name = QByteArray(), bool midPacket = false);
    // How late a Late chunk comes, and how long after it the printer answers
    // a request that came while it was busy (defaults 1000 ms and 100 ms).
    void setLateness(int lateMs, int answerGapMs);
    // A Late chunk waits for the program instead of a time: it goes out when
    // the next request of the transfer comes (the "again" of a program that
    // has given it up), answerGapMs after that request, with the answer to
    // it right behind. However busy the machine, the packet comes after the
    // program's time-out. setLateness goes back to a time.
    void setLateUntilAskedAgain(int answerGapMs);
    // Instead of a time: a Late chunk goes out only when the printer has been
    // asked `requests` more "@EP" requests after it (each "again" for it and
    // then, when the program gave it up, the request for the next packet),
    // just before its answer to the last of them, whatever the time (0: by
    // time). The answers to the requests in between, that last one and what
    // is asked meanwhile follow it answerGapMs apart, as from a printer busy
    // with it (0: right behind it).
    void setLateUntilRequests(int requests, int answerGapMs = 0);
    // Instead of a time or a count: a Late chunk, and every answer after it,
    // is held on the link until the test lets it go (EmulatorPeer::
    // releaseHeld) at the point of the program's work it waits for.
    void setLateUntilReleased();
    // The printer answers the next `requests` requests for the file of daily
    // report `reportNo` (-1: every one, until the faults are cleared) as it
    // answers for a file it has not got, though it holds it and its media
    // lists name it (a card it cannot read for a while).
    void lackFile(int reportNo, int requests);
    // A report damaged in the printer's memory that hangs its transfer:
    // whenever chunk `chunk` of the file `name` is due, that request and
    // every later one of the transfer go unanswered; the printer answers
    // again the request that opens a new transfer (until the faults are
    // cleared).
    void hangInFile(int chunk, const QByteArray &name);
    // A printer late with every `every`-th answer of its transfers (counted
    // over the "@EP" answers from now on), by `lateMs` after the request:
    // FiscalPrinterEmulator::setLateAnswers for "@EP". Its answers stay in
    // order; joined says which of them share one write.
    void setLateAnswers(int every, int lateMs,
                        FiscalPrinterEmulator::Joined joined = FiscalPrinterEmulator::Joined::Alone);
    // The file name the packets carry instead of the file's own (empty: its own).
    void setAnswerName(const QByteArray &name);
    // The packets name no file at all (the name field empty).
    void setNoAnswerName();
    void clearFaults();
    // Late packets held for the program (setLateUntilAskedAgain,
    // setLateUntilRequests) that went out after it had given them up: it
    // asked for the packet after them while they were held. Counted since
    // the faults were last cleared.
    int lateAfterGiveUp() const;
    QList<Transfer> transfers() const;
    // Verification requests answered: their verdicts in order.
    QList<bool> verdicts() const;

    // ---- building blocks for scenarios ---------------------------------------------
    // The text a verification sends for a printed document: its lines without
    // attribute fields reduced to letters and digits (as ClearNoText does),
    // then the unique number's three letters, a blank and the rest.
    static QByteArray documentText(const QList<QByteArray> &printedLines, const QByteArray &uniqueNo);
    // The printed lines of a printout the builder wrote (attribute fields
    // removed), from its first line to the last one above its control number
    // (two lines above the unique number's line).
    static QList<QByteArray> printedLines(const ecopy::ECopyBuilder &b, const ecopy::Written &w);
    // The file as a printer or a cash register stores it: the builder's
    // header announcing its true sizes (its own, the offset and size of the
    // printout data), the data, and the signature line "Podpis: " + MD5 of
    // the data (32 hex digits) after them.
    static QByteArray signedFile(const ecopy::ECopyBuilder &b);
    // The printout data and the signature of a stored file (false when its
    // header does not place the data inside it; the signature empty when
    // nothing follows the data).
    static bool filePayload(const QByteArray &file, QByteArray *data, QByteArray *sign);
    // The device folder of a daily report as the printer names it.
    static QByteArray reportFolder(const QByteArray &uniqueNo, int reportNo, bool fiscal, bool card);

private:
    struct FaultRule
    {
        Fault fault;
        int chunk, times, onlyFormat;
        QByteArray name;
    };
    struct Current
    {
        bool open = false;
        QByteArray bytes;
        QByteArray name;
        int format = 1;
        int size = SmallPacket;
        int lastMark = 1;
        int sent = -1; // chunk last sent
        int transfer = -1;
    };
    struct Document
    {
        int kind;
        QByteArray text, hash;
    };
    struct Pending
    {
        bool open = false;
        int kind = 0;
        QByteArray uid, mark, data, hash;
    };

    QByteArray answerInTurn(const FiscalPrinterEmulator::Request &r);
    QByteArray answerTransfer(const FiscalPrinterEmulator::Request &r);
    QByteArray answerVerification(const FiscalPrinterEmulator::Request &r);
    QByteArray packet(const FiscalPrinterEmulator::Request &r, int chunk);
    bool findFile(const QByteArray &folder, const QByteArray &name, QByteArray *bytes) const;
    QByteArray firstReportIn(const QByteArray &from, const QByteArray &to) const;
    bool judge(const Pending &p) const;
    bool takeFault(Fault f, int chunk);
    void holdWhileBusy(bool late);

    FiscalPrinterEmulator &m_printer;
    mutable std::recursive_mutex m_mutex;
    QByteArray m_cache;
    QMap<QByteArray, QByteArray> m_root;
    QMap<int, QByteArray> m_reports;
    QList<Document> m_documents;
    QList<FaultRule> m_faults;
    int m_silentAt = -1;
    int m_offAt = -1, m_offRequests = 0;
    bool m_offMidPacket = false;
    QByteArray m_offName;
    int m_lateMs = 1000, m_answerGapMs = 100;
    qint64 m_busyUntilMs = 0; // a late packet holds the printer up to then
    bool m_lateUntilAsked = false;
    QByteArray m_heldLate; // a late packet waiting for the next request
    int m_lateUntilRequests = 0;
    int m_heldGapMs = 0;            // how far apart a held late packet and the answers after it go out
    int m_heldBehind = 0;           // answers waiting behind a held late packet
    bool m_lateUntilReleased = false;
    int m_heldFor = 0;        // requests still to come before a held late packet goes out
    bool m_heldGivenUp = false; // the next packet was asked for while it was held
    int m_lateAfterGiveUp = 0;
    QByteArray m_silentName;
    int m_hangAt = -1;       // hangInFile
    QByteArray m_hangName;
    bool m_hung = false;      // the transfer open now hangs
    QMap<int, int> m_lacking; // report -> requests still answered as for a file it has not got (-1: all)
    QByteArray m_answerName;
    bool m_noAnswerName = false;
    Current m_cur;
    Pending m_pending;
    QList<Transfer> m_transfers;
    QList<bool> m_verdicts;
};
