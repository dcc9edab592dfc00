// TZELKBPrinoutsForm: verification of stored electronic-copy data by the
// connected printer: a whole file, a file's daily report, a found document.
#include "app/PrinoutsForm.h"

#include "app/DailyReportVerifyForm.h"
#include "app/ReceiptVerifyForm.h"
#include "app/VerificationSupport.h"
#include "app/VerificationTypeForm.h"
#include "app/VerifyFileForm.h"
#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/UiServices.h"
#include "foundation/Version.h"
#include "printer/FPrinter.h"
#include "records/DailyReportExtractor.h"
#include "records/ReportFileHeader.h"
#include "records/SearchRec.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

// From this electronic-copy version on a document's printed text is verified whole.
constexpr TVersion kWholeTextVersion(1, 0, 310);

bool wholeTextCopy(const TReportFileHeader &h)
{
    try {
        return TVersion(h.ECopyVersion) >= kWholeTextVersion;
    } catch (const EVersionConversionError &) {
        return false;
    }
}

void badFileBox()
{
    ui().messageBox(MsgIcon::Error, QStringLiteral("Informacja"), QStringLiteral("Błędny plik lub brak dostępu"), mbOK);
}

// More printout data than any stored file holds (a few kilobytes a day)
// are no printout data: they are not sent.
constexpr qint64 kMaxVerifiedData = 16 * 1024 * 1024;

// The printout data of a stored file and the signature that follows them:
// the text after the first ':' of the 100 bytes at data position + total
// data size, up to the first CR, without blanks and control characters
// around it. A file that ends before or right after its data gives a short
// payload or an empty signature: the printer judges them. False only when
// nothing can be sent: the header places the data past the end of the file
// (or gives a negative place or size), or they exceed kMaxVerifiedData.
bool readPayload(QFile &f, const TReportFileHeader &h, QByteArray *data, QByteArray *hash)
{
    const qint64 size = f.size();
    const qint64 pos = h.PrintoutDataPos, len = h.DataSize, total = h.TotalDataSize;
    if (pos < 0 || len < 0 || total < 0 || pos > size || (len > 0 && pos == size))
        return false;
    if (qMin(len, size - pos) > kMaxVerifiedData)
        return false;
    if (!f.seek(pos))
        return false;
    *data = f.read(qMin(len, size - pos));
    hash->clear();
    if (pos + total >= size)
        return true; // the file ends with its data: no signature follows
    if (!f.seek(pos + total))
        return false;
    const QByteArray tail = f.read(100);
    QByteArray sign = tail.mid(tail.indexOf(':') + 1);
    const qsizetype cr = sign.indexOf('\r');
    if (cr >= 0)
        sign.truncate(cr);
    *hash = Trim(sign);
    return true;
}

} // namespace

void TZELKBPrinoutsForm::VerifyBTClick()
{
    const TPrintoutRow *r = PrintoutsSet->currentRow();
    if (r && IsCacheMemory(r->File)) {
        ShowInfo(QStringLiteral("Weryfikacja plików odczytanych z pamięci podręcznej nie jest możliwa"));
        return;
    }
    TReportFileHeader header;
    if (!r || !ReadHeaderFromFile(r->File, header, true))
        return;
    TZELKBVerificationTypeForm dialog(this);
    if (!dialog.Execute())
        return;
    if (dialog.GetVerificationType() == vtDailyReport)
        VerifyDailyReport(wholeTextCopy(header));
    else
        VerifyFile();
}

void TZELKBPrinoutsForm::VerifyFile()
{
    const TPrintoutRow *r = PrintoutsSet->currentRow();
    if (!r)
        return;
    const QString file = r->File;
    TReportFileHeader header;
    QFile f(file);
    if (!ReadHeaderFromFile(file, header, true) || !f.open(QIODevice::ReadOnly))
        return badFileBox();
    QByteArray data, hash;
    if (!readPayload(f, header, &data, &hash)) {
        ShowError(QStringLiteral("Plik „%1” jest uszkodzony: jego nagłówek wskazuje dane wydruku poza końcem pliku "
                                 "lub dane większe niż 16 MB.\r\nWeryfikacja nie została wykonana.")
                      .arg(file));
        return;
    }
    f.close();

    TZELKBVerifyFileForm dialog(this);
    dialog.show();
    ui().processEvents();
    // The dialog gets painted before the printer takes the link.
    QEventLoop pause;
    QTimer::singleShot(200, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
    const std::optional<bool> verdict = Verification::askPrinter(this, [&] {
        return FPrinter().CheckFile(data, hash, QDW_ECOPY_COM_VERYFICATION_TYPE_FILE, fromCp1250(FFiscalNo));
    });
    dialog.hide();
    if (!verdict)
        return; // no verdict: the driver has shown the link error
    dialog.ShowResult(*verdict);
    dialog.exec();
}

void TZELKBPrinoutsForm::VerifyDailyReport(bool aTextMode)
{
    const TPrintoutRow *r = PrintoutsSet->currentRow();
    if (!r)
        return;
    const QString file = r->File;
    auto *w = new TZELKBReportForm;
    Verification::showWindow(w);
    // Data that are no electronic copy leave the window for the user to fill in.
    if (!FECopy)
        return;
    TDailyReportExtractor reader;
    const QByteArray uniqueNo = reader.ExtractSerialNumber(file);
    const QByteArray hash = reader.ExtractDailyHashNumber(file);
    if (aTextMode)
        w->Load(reader.ParseDailyReportText(file), uniqueNo, hash);
    else
        w->Load(reader.Parse(file, true), uniqueNo, hash);
}

void TZELKBPrinoutsForm::CheckFoundDocument(const TRcpData &aDocument)
{
    TSearchRec one;
    one.PrintoutNoFrom = one.PrintoutNoTo = aDocument.PrintoutNumber;
    one.DocNoFrom = one.DocNoTo = -1;
    one.DocumentType = DocKind::All;
    one.OneDocMode = true;
    const QString file = aDocument.FileName;

    // The form of the document's own file decides (the cache keeps the newest form).
    bool wholeText = true;
    if (!IsCacheMemory(file)) {
        TReportFileHeader header;
        if (!ReadHeaderFromFile(file, header, true))
            return badFileBox();
        wholeText = wholeTextCopy(header);
    }
    TDailyReportExtractor reader;
    TReceipt receipt;
    if (!reader.ExtractReceipt(one, file, nullptr, receipt, {}, {})) {
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Inforamacja"),
                        QStringLiteral("Nie znaleziono paragonu spełniającego zadane kryteria"), mbOK);
        return;
    }
    auto *w = new TZELKBReceiptForm;
    Verification::showWindow(w);
    if (wholeText)
        w->Load(receipt, reader.ExtractReceiptText(file, aDocument.FirstLine, aDocument.LastLine));
    else
        w->Load(receipt);
}
