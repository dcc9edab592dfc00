// Network, command and currency exchanges of a register on a network.
#include "cashregister/RuvikDevice.h"
#include "cashregister/RuvikFieldFormat.h"

#include <QScopeGuard>

using namespace RuvikField;

namespace {

// A number right-aligned with blanks in `width` characters; negative or wider refused.
QByteArray blankPadded(qint64 v, int width, const QString &field)
{
    // Called only for its checks; its result is dropped and the blank-padded form is returned
    // instead, so 21 in width 6 becomes "    21".
    zeros(v, width, field); // refuses a negative or too wide number
    return QByteArray::number(v).rightJustified(width, ' ');
}

// Hour and minute, each right-aligned in 2 with a blank (08:05 -> " 8 5").
QByteArray scheduleTime(const QDateTime &t)
{
    // Only the time of day is used and the date part is ignored, so each time takes exactly four
    // characters.
    return QByteArray::number(t.time().hour()).rightJustified(2, ' ') +
           QByteArray::number(t.time().minute()).rightJustified(2, ' ');
}

} // namespace

void TRuvikDevice::SetEthernetPacket(const QByteArray &Ip, const QByteArray &Mask, const QByteArray &Gate,
                                     const QByteArray &DNS)
{
    // Four fields of 15 characters follow the "DA#03" prefix, with the DNS last; sendOneShot gets
    // task 'A' and subtype 3, matching that prefix.
    const QByteArray packet = "DA#03" + rightWhole(Ip, 15, QStringLiteral("adres IP")) +
                              rightWhole(Mask, 15, QStringLiteral("maska")) +
                              rightWhole(Gate, 15, QStringLiteral("brama")) + rightLast(DNS, 15);
    sendOneShot('A', 3, QStringLiteral("Pakiet startowy konfiguracja ustawień sieci"),
                QStringLiteral("Pakiet konfiguracji ustawień sieci"), packet,
                QStringLiteral("Pakiet konfiguracji ustawień sieci"));
}

void TRuvikDevice::SetEthernetServicePacket(int Service, int LocalPort, const QByteArray &RemoteIP, int RemotePort,
                                            int Protocol, int Option)
{
    // Checked here because the cast to quint64 below would otherwise turn a negative option into a
    // huge value.
    if (Option < 0)
        refuse(QStringLiteral("opcja usługi"), QStringLiteral("liczba ujemna (%1)").arg(Option));
    // After "DA#04" come service in 2, local port in 6, remote address in 15, remote port in 6,
    // protocol in 2 and the option as 2 hexadecimal characters, then 32 blanks.
    const QByteArray packet = "DA#04" + zeros(Service, 2, QStringLiteral("usługa")) +
                              zeros(LocalPort, 6, QStringLiteral("port lokalny")) +
                              rightWhole(RemoteIP, 15, QStringLiteral("adres zdalny")) +
                              zeros(RemotePort, 6, QStringLiteral("port zdalny")) +
                              zeros(Protocol, 2, QStringLiteral("protokół")) +
                              hex(quint64(Option), 2, QStringLiteral("opcja usługi")) + QByteArray(32, ' ');
    sendOneShot('A', 4, QStringLiteral("Pakiet startowy konfiguracji usług sieciowy"),
                QStringLiteral("Pakiet konfiguracji konfiguracji usług sieciowy"), packet,
                QStringLiteral("Pakiet konfiguracji konfiguracji usług sieciowy"));
}

void TRuvikDevice::SetFTPManager(const QByteArray &FTPServerName, int FTPPort, const QByteArray &FTPPath,
                                 const QByteArray &FTPLogin, const QByteArray &FTPPassword,
                                 const QByteArray &FTPConnectionOptions, const QByteArray &FTPOptions,
                                 bool FTPActive)
{
    // Built once, so the very bytes placed in the packet are the ones registered as a secret and
    // later removed.
    const QByteArray password = rightWhole(FTPPassword, 20, QStringLiteral("hasło FTP"));
    // After "DA#05" come server in 60, port blank-padded in 6, the active flag, login in 20,
    // password in 20, path in 60, connection options in 2 and finally the options.
    const QByteArray packet = "DA#05" + rightWhole(FTPServerName, 60, QStringLiteral("serwer FTP")) +
                              blankPadded(FTPPort, 6, QStringLiteral("port FTP")) + flag(FTPActive) +
                              rightWhole(FTPLogin, 20, QStringLiteral("użytkownik FTP")) + password +
                              rightWhole(FTPPath, 60, QStringLiteral("ścieżka FTP")) +
                              rightWhole(FTPConnectionOptions, 2, QStringLiteral("opcje połączenia FTP")) +
                              rightLast(FTPOptions, 2);
    // The password never reaches the transmission monitor or the log in the clear.
    FLogSecrets.append(password);
    // The guard removes the password on every exit from this method, including an exception out of
    // sendOneShot, so the secret list does not keep growing with each call.
    auto forget = qScopeGuard([&] { FLogSecrets.removeAll(password); });
    sendOneShot('A', 5, QStringLiteral("Pakiet startowy konfiguracji Menadżera FTP"),
                QStringLiteral("Pakiet konfiguracji Menadżera FTP"), packet,
                QStringLiteral("Pakiet konfiguracji Menadżera FTP"));
}

void TRuvikDevice::SetFTPManagerOptions(const QByteArray &FTPOptions, const QDateTime &FTPStart,
                                        const QDateTime &FTPStop, int FTPConnectAfter, int FTPRetransmitionCount,
                                        int FTPConnectionGap, const QByteArray &FTPReportOptions,
                                        const QByteArray &FTPExportOptions, const QByteArray &FTPExportOptionsEx,
                                        const QByteArray &FTPReportOptionsEx, const QByteArray &FTPReportOptions2,
                                        const QByteArray &FTPReportOptions3)
{
    const QString opts = QStringLiteral("opcje harmonogramu FTP");
    // After "DA#06" come options in 8, start and stop as four-character times, then connect-after
    // in 4, retry count in 2 and gap in 4, all blank-padded, then six 8-character option fields,
    // the last through rightLast; all option fields share the one label opts.
    const QByteArray packet =
        "DA#06" + rightWhole(FTPOptions, 8, opts) + scheduleTime(FTPStart) + scheduleTime(FTPStop) +
        blankPadded(FTPConnectAfter, 4, QStringLiteral("połączenie po")) +
        blankPadded(FTPRetransmitionCount, 2, QStringLiteral("liczba powtórzeń")) +
        blankPadded(FTPConnectionGap, 4, QStringLiteral("odstęp połączeń")) + rightWhole(FTPReportOptions, 8, opts) +
        rightWhole(FTPExportOptions, 8, opts) + rightWhole(FTPExportOptionsEx, 8, opts) +
        rightWhole(FTPReportOptionsEx, 8, opts) + rightWhole(FTPReportOptions2, 8, opts) +
        rightLast(FTPReportOptions3, 8);
    sendOneShot('A', 6, QStringLiteral("Pakiet startowy harmonogramu Menadżera FTP"),
                QStringLiteral("Pakiet harmonogramu Menadżera FTP"), packet,
                QStringLiteral("Pakiet harmonogramu Menadżera FTP"));
}

void TRuvikDevice::SendCommand(int Code, bool sync, const QByteArray &Par1, const QByteArray &Par2)
{
    // After "D>#00" come the code in 3 characters, the sync flag as "01" or "00", then both
    // parameters in 20 characters each.
    const QByteArray packet = "D>#00" + zeros(Code, 3, QStringLiteral("kod komendy")) + (sync ? "01" : "00") +
                              right(Par1, 20) + right(Par2, 20);
    sendOneShot('>', 0, QStringLiteral("Pakiet startowy komendy"), QStringLiteral("Pakiet komendy"), packet,
                QStringLiteral("Pakiet komendy"));
}

void TRuvikDevice::SetOnlinePrintoutNo(const QByteArray &No)
{
    // Zeros in front up to 10 characters; a longer number, the packet's last field, goes whole.
    const QByteArray packet = "Dk" + No.rightJustified(10, '0');
    // Subtype -1 because this packet has no "#nn" part, the same value ruvikTaskOf gives a
    // one-letter code. For No "123" the packet is "Dk0000000123".
    sendOneShot('k', -1, QStringLiteral("Pakiet startowy ustawiania numeru wydruku w buforze online"),
                QStringLiteral("Pakiet ustawiania numeru wydruku w buforze online"), packet,
                QStringLiteral("Pakiet ustawiania numeru wydruku w buforze online"));
}

void TRuvikDevice::ChangeCurrency(const QByteArray &aName, const QDateTime &aDateTime)
{
    // Irreversible on a fiscal register: the caller asks the user first.
    const QDate d = aDateTime.date();
    const QTime t = aDateTime.time();
    // The name in 4, then year in 4, and month, day, hour and minute in 2 each, all from
    // aDateTime; seconds are dropped.
    const QByteArray packet = "D2#00" + right(aName, 4) + zeros(d.year(), 4, QStringLiteral("rok")) +
                              zeros(d.month(), 2, QStringLiteral("miesiąc")) + zeros(d.day(), 2, QStringLiteral("dzień")) +
                              zeros(t.hour(), 2, QStringLiteral("godzina")) + zeros(t.minute(), 2, QStringLiteral("minuta"));
    // Built here rather than through sendOneShot: the start packet for task '2', subtype 1 goes
    // first and the data packet second, and the two descriptions are appended in that same order
    // so each lines up with its packet.
    FTxPackets.clear();
    FTxPacketsInfo.clear();
    AddStartPacket('2', 1, "0", "0", 0);
    FTxPackets.append(packet);
    FTxPacketsInfo.append(QStringLiteral("Pakiet startowy programowania zmiany waluty"));
    FTxPacketsInfo.append(QStringLiteral("Pakiet programowania zmiany waluty"));
    SendPackets(true, true, false);
}

bool TRuvikDevice::CheckNewHeader()
{
    // FRxPackets is cleared too, so whatever it holds after the call came from this exchange
    // alone.
    FTxPackets.clear();
    FTxPacketsInfo.clear();
    FRxPackets.clear();
    AddStartPacket('B', 1, "0", "0", 0);
    // Only a start packet for task 'B' is sent, and the method returns what SendPackets reports.
    return SendPackets(false, false, false);
}
