// TFPrinter: device verification "@EV" of a document text or of the data
// block of a stored electronic-copy file.
#include "printer/FPrinter.h"

#include "foundation/CodePage.h"
#include "foundation/SeqUtils.h"
#include "printer/FieldChecks.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"

using namespace PrinterProtocol;

namespace {

// The data cut into the pieces of the data packets: at least one piece (an
// empty text is one empty piece), the last one holding the end of the data.
QList<QByteArray> piecesOf(const QByteArray &data, int size)
{
    QList<QByteArray> pieces;
    for (qsizetype at = 0;; at += size) {
        pieces.append(data.mid(at, size));
        if (at + size >= data.size())
            return pieces;
    }
}

// A verification that did not happen is no verdict on the document.
[[noreturn]] void notVerified(const QString &why)
{
    FiscalPrinter::RaiseCommError(why + QStringLiteral("\r\n") + QStringLiteral("Weryfikacja nie została wykonana."));
}

} // namespace

bool TFPrinter::CheckReceipt(const QByteArray &aData, const QByteArray &aHashCode, int aID, const QString &aUniqueID)
{
    const QByteArray uid = toCp1250(aUniqueID);
    FieldChecks::requireUniqueNo(uid);
    FieldChecks::requireHash(aHashCode);
    // The text goes out as it is (its length is counted): only a byte that
    // would end the frame in its middle is refused.
    FieldChecks::requireDocumentText(aData);
    if (!CheckIfPrinter())
        throw EPX280Error(QStringLiteral("Weryfikacja możliwa tylko po protokole drukarki oraz w przypadku kas protokole PC2"));
    return verify(piecesOf(aData, VerifyTextPiece), VerifyTextMark, false, aHashCode, aID, uid);
}

bool TFPrinter::CheckFile(const QByteArray &aData, const QByteArray &aHashCode, int aID, const QString &aUniqueID)
{
    const QByteArray uid = toCp1250(aUniqueID);
    FieldChecks::requireUniqueNo(uid);
    FieldChecks::requireHash(aHashCode);
    if (!CheckIfPrinter())
        throw EPX280Error(QStringLiteral("Weryfikacja możliwa tylko na protokole drukarki / PC2"));
    return verify(piecesOf(aData, VerifyFilePiece), VerifyHexMark, true, aHashCode, aID, uid);
}

bool TFPrinter::verify(const QList<QByteArray> &pieces, const QByteArray &mark, bool hex, const QByteArray &aHashCode,
                       int aID, const QByteArray &uid)
{
    // One report of a failed exchange, not the port's box and then another.
    FCOMPort->OnError = nullptr;
    struct RestoreErrorBox
    {
        TFPrinter *p;
        ~RestoreErrorBox() { p->FCOMPort->OnError = [q = p](TKYXCommDevice *s) { q->COMPortError(s); }; }
    } restore{this};

    // Only a break within this exchange is a break: an Esc of an earlier
    // command must not pass a failed exchange off as one.
    FUserCancel = false;
    QByteArray answer;
    try {
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const bool first = i == 0;
            const bool end = i == pieces.size() - 1;
            const QByteArray &piece = pieces.at(i);
            const QByteArray type = first ? VerifyFirstPacket : end ? VerifyLastPacket : VerifyMiddlePacket;
            const QByteArray data = hex ? SeqUtils::ByteStrToHex(piece) : StrPX280(piece);
            Write(type + ';' + QByteArray::number(aID) + CmdVerify + uid + CR + (end ? aHashCode : QByteArray()) + CR
                      + mark + QByteArray::number(piece.size()) + '/' + data + CR,
                  fsAddCRC + fsAddFrame, false);
            if (first && end)
                Write(VerifyLastPacket + QByteArray(CmdVerify) + uid + CR + aHashCode + CR + mark
                          + QByteArray::number(piece.size()) + '/' + CR,
                      fsAddCRC + fsAddFrame, false);
            if (hex && !end) {
                quint8 status = 0;
                ReadStatusByte(ENQ, status); // only paces the printer; the byte is not looked at
            }
        }
        answer = "\\";
        Read(answer, VerifyAnswerMax, false, false);
    } catch (const FiscalPrinter::ECommError &) {
        throw; // Esc over TCP, already announced
    } catch (const std::exception &e) {
        if (FUserCancel)
            throw;
        notVerified(messageOf(e));
    }
    if (answer.isEmpty())
        notVerified(QStringLiteral("Drukarka nie odpowiedziała na zapytanie o weryfikację."));
    if (!answer.contains(CmdVerify))
        notVerified(QStringLiteral("Drukarka odpowiedziała na zapytanie o weryfikację w nieznany sposób."));
    ReplyTokens t(answer);
    t.next(CmdVerify);
    return t.next('/') == VerifyConfirmed;
}
