// Service transfers of the register's memory. Both are announced by an
// ordinary programming exchange (task R, subtype 99) and then leave the
// packet protocol: the blocks travel as bare text with a four-character check,
// answered byte by byte.
#include "cashregister/RuvikDevice.h"

#include "foundation/CommonUtils.h"
#include "foundation/Delphi.h"

#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>

namespace {

constexpr char cEOT = 0x04, cACK = 0x06, cNAK = 0x15;

// The seven header parts of a dump answer; the sixth is the data size in decimal.
constexpr int kStepSize[7] = {20, 10, 20, 10, 1, 9, 9};
constexpr int kSizePart = 5;
constexpr int kDumpBlock = 256;
constexpr int kUploadBlock = 128;
constexpr int kUploadSends = 3;
// The register always takes whole blocks: the last block of an image is
// filled up with this byte.
constexpr char kUploadPadding = 0x00;

void saveWhole(const QString &fileName, const QByteArray &data)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw Exception(QStringLiteral("Nie można zapisać pliku %1: %2").arg(fileName, f.errorString()));
}

} // namespace

bool TRuvikDevice::DumpMemory(int Index, const QString &FileName, bool Binary)
{
    FTxPackets.clear();
    FTxPacketsInfo.clear();
    AddStartPacket('R', 0, QByteArray::number(Index), QByteArray(), 99);
    FProcessName = QStringLiteral("Pakiet startowy pobierania pamięci z kasy");
    FTxPacketsInfo.append(FProcessName);

    const int rd = Comm.RdTimeout(), wr = Comm.WrTimeout(), tcpLimit = FTcpTimeOut;
    QByteArray file;     // what goes to the file, in order
    bool whole = false;
    NoClosePort = true;
    auto cleanUp = qScopeGuard([&] {
        // Only the link this dump ran on is closed.
        try {
            SetActive(false);
        } catch (...) {
        }
        Comm.SetRdTimeout(rd);
        Comm.SetWrTimeout(wr);
        FTcpTimeOut = tcpLimit;
        NoClosePort = false;
    });
    try {
        // A refused announcement shows its boxes; the register may still send.
        SendPackets(true, true, false);
        FProcessName = QStringLiteral("Pakiet pobierania pamięci z kasy");
        FTxPacketsInfo.append(FProcessName);
        Comm.SetRdTimeout(DumpTimeout);
        Comm.SetWrTimeout(DumpTimeout);
        FTcpTimeOut = DumpTimeout;

        qint64 size = -1;
        for (int part = 0; part < 7; ++part) {
            QByteArray text;
            if (!Read(text, kStepSize[part]) || text.size() != kStepSize[part])
                throw Exception(QStringLiteral("Memory dump error in part%1").arg(part + 1));
            if (part == kSizePart) {
                bool ok = false;
                size = Trim(text).toLongLong(&ok);
                if (!ok || size < 0)
                    throw Exception(QStringLiteral("Memory dump error in part%1: \"%2\" is not a size")
                                        .arg(part + 1)
                                        .arg(QString::fromLatin1(text)));
            }
            if (!Binary)
                file += text + "\r\n";
        }

        qint64 saved = 0;
        int badInRow = 0;
        while (saved < size) {
            const int n = int(qMin<qint64>(size - saved, kDumpBlock));
            QByteArray block, check;
            if (!Read(block, n) || block.size() != n)
                throw Exception(QStringLiteral("Memory dump error in main part"));
            if (!Read(check, 4) || check.size() != 4)
                throw Exception(QStringLiteral("Memory dump error in checksum"));
            if (GetCRC(block, false) == check.toUpper()) {
                file += block;
                saved += n;
                badInRow = 0;
                Write(QByteArray(1, saved < size ? cACK : cEOT));
            } else if (++badInRow > MaxDumpBlockRetries) {
                // The register would send the block for ever: give up and tell it so.
                Write(QByteArray(1, cEOT));
                throw Exception(QStringLiteral("Memory dump error: block %1 bad %2 times")
                                    .arg(saved / kDumpBlock + 1)
                                    .arg(badInRow));
            } else {
                Write(QByteArray(1, cNAK));
            }
            pumpOrBreak();
        }
        whole = true;
    } catch (...) {
        // What did arrive is kept beside the file, never under its name.
        if (!file.isEmpty()) {
            try {
                saveWhole(FileName + QStringLiteral(".czesciowy"), file);
            } catch (...) {
            }
        }
        throw;
    }
    if (whole)
        saveWhole(FileName, file);
    return whole;
}

bool TRuvikDevice::SendMemory(const QString &FileName, bool Debug)
{
    FLastExchangeError.clear();
    QFile f(FileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        FLastExchangeError = QStringLiteral("Nie można otworzyć pliku %1").arg(FileName);
        return false;
    }
    const QByteArray image = f.readAll();
    f.close();

    FTxPackets.clear();
    FTxPacketsInfo.clear();
    AddStartPacket('R', 1, "2", QByteArray(), 99);
    FProcessName = QStringLiteral("Pakiet startowy wysyłania pamięci do kasy");
    FTxPacketsInfo.append(FProcessName);
    NoClosePort = true; // the link stays open for the blocks (and afterwards, until CloseComPort)
    FTxPackets.append("DR#99");
    SendPackets(true, true, false);
    FProcessName = QStringLiteral("Pakiet wysyłania pamięci do kasy");
    FTxPacketsInfo.append(FProcessName);
    pump();

    QList<int> notTaken;
    for (qsizetype pos = 0, blockNo = 1; pos < image.size(); pos += kUploadBlock, ++blockNo) {
        QByteArray block = image.mid(pos, kUploadBlock);
        block.append(QByteArray(kUploadBlock - block.size(), kUploadPadding));
        const QByteArray text = strToHex(block).toUpper();
        const QByteArray frame = text + GetCRC(text, false);
        bool taken = false;
        for (int send = 0; send < kUploadSends && !taken; ++send) {
            Write(frame);
            char c = 0;
            if (!readChar(c)) {
                if (Debug)
                    break;
                FLastExchangeError = QStringLiteral("Kasa nie odpowiada (blok pamięci nr %1).").arg(blockNo);
                return false;
            }
            if (c == cEOT) {
                Write(QByteArray(1, cEOT));
                FLastExchangeError = QStringLiteral("Kasa przerwała przyjmowanie pamięci (blok nr %1).").arg(blockNo);
                return false;
            }
            taken = c == cACK;
        }
        if (!taken) {
            // A block the register did not take leaves its memory corrupt.
            notTaken.append(int(blockNo));
            if (!Debug) {
                Write(QByteArray(1, cEOT));
                FLastExchangeError = QStringLiteral("Kasa nie przyjęła bloku pamięci nr %1.").arg(blockNo);
                return false;
            }
        }
        pumpOrBreak();
    }
    if (!notTaken.isEmpty()) {
        QStringList nos;
        for (int n : notTaken)
            nos.append(QString::number(n));
        FLastExchangeError = QStringLiteral("Kasa nie przyjęła bloków pamięci nr %1.").arg(nos.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

void TRuvikDevice::PutChar(char Msg)
{
    SetActive(true);
    auto close = qScopeGuard([&] {
        try {
            SetActive(false);
        } catch (...) {
        }
    });
    Write(QByteArray(1, Msg));
}
