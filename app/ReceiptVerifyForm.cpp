/*
 * A window for checking a receipt or invoice against its control number. The user types, loads or
 * opens the document's date, time, items, totals and unique number, and Sprawdź asks the connected
 * printer whether the control number matches. Input comes either from the entry panel or, after
 * Load with printed data, from the printout's text; VerificationText builds the text to check from
 * whichever of the two is shown. FDocType follows the combo through DocTypeCBChange and decides
 * both how tax cells enter the text and which check kind the printer gets. Any edit blanks the
 * verdict, and the entries can be saved to an XML check file and restored from it.
 */
#include "app/ReceiptVerifyForm.h"

#include "app/EntryGrid.h"
#include "app/Guarded.h"
#include "app/HeaderPanel.h"
#include "app/HelpService.h"
#include "app/KeyboardAccess.h"
#include "app/VerificationSupport.h"
#include "app/WindowPlacement.h"
#include "foundation/CodePage.h"
#include "foundation/Common.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"
#include "foundation/XML.h"
#include "printer/FPrinter.h"
#include "records/Receipt.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Verification;

namespace {

// This is the root element name of the check file; SaveToFile and LoadFromFile must use the same
// one.
const QString kRcpRoot = QStringLiteral("Receipt");
// The document type was not stored by earlier versions: a file without it is a receipt.
const QString kDocTypeAttr = QStringLiteral("DocTypeCB");

QString cellName(int aColumn, int aRow)
{
    // Example: cellName(2, 5) gives "cell.2.5", the tax cell of row 5.
    return QStringLiteral("cell.%1.%2").arg(aColumn).arg(aRow);
}

QString rateHeader(int aDocType)
{
    // Type 1 shows the tax-symbol header; any other type shows the tax-value header.
    return aDocType == 1 ? QStringLiteral("Symbol stawki VAT") : QStringLiteral("Wartość stawki VAT");
}

} // namespace

TZELKBReceiptForm::TZELKBReceiptForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZELKBReceiptForm"));
    setWindowTitle(QStringLiteral("Weryfikacja Paragonu / Faktury"));
    HelpService::setKeyword(this, QStringLiteral("Weryfikacja paragonu"));
    // As narrow as the entries allow; the height is what the layout needs, so
    // the window fits the workspace of a 1024x600 screen (the item list shrinks).
    setMinimumWidth(579);
    resize(640, 600);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Header = new HeaderPanel(QStringLiteral("Weryfikacja paragonu lub faktury"),
                             QStringLiteral("Należy wybrać typ dokumentu oraz dokładnie wypełnić wszystkie pola."), this);
    outer->addWidget(Header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 10);
    outer->addLayout(body, 1);

    // The device, the control number and the verdict.
    auto *top = new QGridLayout;
    auto *idLabel = new QLabel(QStringLiteral("Numer &unikatowy"), this);
    top->addWidget(idLabel, 0, 0);
    IDNoEdit = new QLineEdit(this);
    idLabel->setBuddy(IDNoEdit);
    IDNoEdit->setObjectName(QStringLiteral("IDNoEdit"));
    top->addWidget(IDNoEdit, 1, 0);
    auto *controlLabel = new QLabel(QStringLiteral("Numer &kontrolny"), this);
    top->addWidget(controlLabel, 0, 1);
    ControlNoEdit = new QLineEdit(this);
    controlLabel->setBuddy(ControlNoEdit);
    ControlNoEdit->setObjectName(QStringLiteral("ControlNoEdit"));
    top->addWidget(ControlNoEdit, 1, 1);
    SpeedButton2 = new QPushButton(QStringLiteral("&Sprawdź"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setMinimumWidth(90);
    top->addWidget(SpeedButton2, 1, 2);
    top->setColumnStretch(0, 1);
    top->setColumnStretch(1, 1);
    body->addLayout(top);
    VerificationLabel = newVerdictLabel(this);
    body->addWidget(VerificationLabel);

    // The entries.
    EntryPanel = new QWidget(this);
    EntryPanel->setObjectName(QStringLiteral("EntryPanel"));
    auto *entry = new QVBoxLayout(EntryPanel);
    entry->setContentsMargins(0, 0, 0, 0);
    auto *when = new QHBoxLayout;
    auto *typeLabel = new QLabel(QStringLiteral("&Typ Dokumentu:"), EntryPanel);
    when->addWidget(typeLabel);
    DocTypeCB = new QComboBox(EntryPanel);
    typeLabel->setBuddy(DocTypeCB);
    DocTypeCB->setObjectName(QStringLiteral("DocTypeCB"));
    DocTypeCB->addItems({QStringLiteral("Paragon"), QStringLiteral("Faktura")});
    when->addWidget(DocTypeCB);
    when->addSpacing(12);
    auto *dateLabel = new QLabel(QStringLiteral("&Data wydruku:"), EntryPanel);
    when->addWidget(dateLabel);
    PrintoutDatePicker = new QDateEdit(QDate::currentDate(), EntryPanel);
    dateLabel->setBuddy(PrintoutDatePicker);
    PrintoutDatePicker->setObjectName(QStringLiteral("PrintoutDatePicker"));
    PrintoutDatePicker->setCalendarPopup(true);
    applyDateFieldFormat(PrintoutDatePicker);
    when->addWidget(PrintoutDatePicker);
    when->addSpacing(12);
    auto *timeLabel = new QLabel(QStringLiteral("&Czas wydruku:"), EntryPanel);
    when->addWidget(timeLabel);
    PrintoutTimePicker = new QTimeEdit(QTime(0, 0), EntryPanel);
    timeLabel->setBuddy(PrintoutTimePicker);
    PrintoutTimePicker->setObjectName(QStringLiteral("PrintoutTimePicker"));
    PrintoutTimePicker->setDisplayFormat(QStringLiteral("HH:mm"));
    takeTypedValues(PrintoutTimePicker);
    when->addWidget(PrintoutTimePicker);
    when->addStretch(1);
    entry->addLayout(when);

    // Not Alt+P: that letter opens the main window's "Pomoc" menu.
    auto *itemsLabel = new QLabel(QStringLiteral("P&ozycje paragonu:"), EntryPanel);
    entry->addWidget(itemsLabel);
    // Typed like a spreadsheet: name, Tab, tax symbol, Tab, the next item.
    ItemsGrid = new EntryGrid(ItemRows, 3, 1, EntryPanel);
    itemsLabel->setBuddy(ItemsGrid);
    ItemsGrid->setObjectName(QStringLiteral("ItemsGrid"));
    ItemsGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Lp."), QStringLiteral("Nazwa Towaru"), QStringLiteral("Symbol stawki VAT")});
    ItemsGrid->verticalHeader()->hide();
    ItemsGrid->verticalHeader()->setDefaultSectionSize(ItemsGrid->fontMetrics().height() + 6);
    ItemsGrid->setColumnWidth(0, 40);
    ItemsGrid->setColumnWidth(1, 320);
    ItemsGrid->setColumnWidth(2, 120);
    ItemsGrid->horizontalHeader()->setStretchLastSection(true);
    // Column 0 holds fixed, read-only row numbers 1..ItemRows, and SetCell never writes this
    // column.
    for (int r = 1; r <= ItemRows; ++r) {
        auto *no = new QTableWidgetItem(QString::number(r));
        no->setFlags(Qt::ItemIsEnabled);
        no->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ItemsGrid->setItem(r - 1, 0, no);
    }
    entry->addWidget(ItemsGrid, 1);

    auto *totals = new QHBoxLayout;
    auto *totalLabel = new QLabel(QStringLiteral("&Razem brutto:"), EntryPanel);
    totals->addWidget(totalLabel);
    TotalEdit = new QLineEdit(EntryPanel);
    totalLabel->setBuddy(TotalEdit);
    TotalEdit->setObjectName(QStringLiteral("TotalEdit"));
    totals->addWidget(TotalEdit);
    totals->addSpacing(12);
    auto *vatLabel = new QLabel(QStringLiteral("Razem &VAT:"), EntryPanel);
    totals->addWidget(vatLabel);
    VATEdit = new QLineEdit(EntryPanel);
    vatLabel->setBuddy(VATEdit);
    VATEdit->setObjectName(QStringLiteral("VATEdit"));
    totals->addWidget(VATEdit);
    totals->addStretch(1);
    ClearBT = new QPushButton(QStringLiteral("&Wyczyść"), EntryPanel);
    ClearBT->setObjectName(QStringLiteral("ClearBT"));
    totals->addWidget(ClearBT);
    entry->addLayout(totals);
    body->addWidget(EntryPanel, 1);

    PrintoutsEdit = newPrintedTextMemo(this);
    body->addWidget(PrintoutsEdit, 1);

    // Runs once before the signal is connected, so FDocType and the tax header match the combo's
    // first item.
    DocTypeCBChange();
    connect(DocTypeCB, &QComboBox::currentIndexChanged, this, [this] { DocTypeCBChange(); });
    connectGuarded(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(ClearBT, &QPushButton::clicked, this, [this] { Clear(); });
    // Any edit blanks the verdict, so a verdict on screen never belongs to entries changed since.
    watchEdits(this, [this] { resetVerdict(); });
    FPlacement = new WindowPlacement(this);
}

TZELKBReceiptForm::~TZELKBReceiptForm() = default;

bool TZELKBReceiptForm::IsReceipt() const
{
    return DocKind::isReceiptKind(FDocType);
}

QString TZELKBReceiptForm::Cell(int aRow, int aColumn) const
{
    // Rows are 1-based, and a cell never given an item reads as empty.
    const QTableWidgetItem *it = ItemsGrid->item(aRow - 1, aColumn);
    return it ? it->text() : QString();
}

void TZELKBReceiptForm::SetCell(int aRow, int aColumn, const QString &aText)
{
    // Only the name and tax columns of existing rows can be written; anything else is ignored.
    if (aRow < 1 || aRow > ItemRows || aColumn < 1 || aColumn > 2)
        return;
    if (QTableWidgetItem *it = ItemsGrid->item(aRow - 1, aColumn))
        it->setText(aText);
    else if (!aText.isEmpty())
        ItemsGrid->setItem(aRow - 1, aColumn, new QTableWidgetItem(aText));
}

void TZELKBReceiptForm::resetVerdict()
{
    clearVerdict(VerificationLabel);
}

void TZELKBReceiptForm::Clear()
{
    // Clears only names and tax cells; the date, time, totals and numbers stay as they are.
    for (int r = 1; r <= ItemRows; ++r) {
        SetCell(r, 1, QString());
        SetCell(r, 2, QString());
    }
}

void TZELKBReceiptForm::DocTypeCBChange()
{
    // Index 1 ("Faktura") gives type 2; index 0 gives type 1.
    FDocType = DocTypeCB->currentIndex() == 1 ? 2 : 1;
    ItemsGrid->horizontalHeaderItem(2)->setText(rateHeader(FDocType));
    // The total entry is enabled for either type.
    SetTotalEditEnalbed(true);
}

void TZELKBReceiptForm::SetTotalEditEnalbed(bool aValue)
{
    TotalEdit->setEnabled(aValue);
}

void TZELKBReceiptForm::selectDocType(int aDocType)
{
    const int index = DocKind::isReceiptKind(aDocType) ? 0 : 1;
    // setCurrentIndex emits no change signal when the index is already selected, so the update is
    // run directly to keep FDocType in step.
    if (DocTypeCB->currentIndex() == index)
        DocTypeCBChange();
    else
        DocTypeCB->setCurrentIndex(index); // runs DocTypeCBChange
}

void TZELKBReceiptForm::Load(const TReceipt &aReceipt)
{
    // Switches to the entry panel, so VerificationText reads the grid and the edits.
    PrintoutsEdit->hide();
    EntryPanel->show();
    // The grid is emptied first so rows beyond the receipt's items lose older text; items past
    // ItemRows are not shown.
    Clear();
    for (int i = 0; i < aReceipt.Count() && i < ItemRows; ++i) {
        const TReceiptItem *item = aReceipt.Items(i);
        SetCell(i + 1, 1, item->Name);
        SetCell(i + 1, 2, item->PTU);
    }
    const QString caption = DocKind::isReceiptKind(aReceipt.DocType) ? QStringLiteral("Weryfikacja paragonu")
                                                                       : QStringLiteral("Weryfikacja faktury");
    setWindowTitle(caption);
    Header->setCaption(caption);
    selectDocType(aReceipt.DocType);
    IDNoEdit->setText(aReceipt.UniqueNo);
    setDateTime(PrintoutDatePicker, PrintoutTimePicker, aReceipt.Timestamp, aReceipt.Timestamp);
    TotalEdit->setText(MyCurrToStr(aReceipt.Total));
    VATEdit->setText(MyCurrToStr(aReceipt.TotalTax));
    ControlNoEdit->setText(aReceipt.Hash);
}

void TZELKBReceiptForm::Load(const TReceipt &aReceipt, const QByteArray &aData)
{
    // Shows the printed text instead of the entries; from then on VerificationText reads that
    // text, not the grid.
    selectDocType(aReceipt.DocType);
    PrintoutsEdit->setPlainText(shownPrintedText(aData));
    PrintoutsEdit->show();
    EntryPanel->hide();
    ControlNoEdit->setText(aReceipt.Hash);
    IDNoEdit->setText(aReceipt.UniqueNo);
}

std::optional<QByteArray> TZELKBReceiptForm::VerificationText() const
{
    // isVisibleTo(this) tests the memo's visibility within the window, so the choice holds even
    // before the window itself is shown.
    if (PrintoutsEdit->isVisibleTo(const_cast<TZELKBReceiptForm *>(this)))
        return toCp1250(ClearNoText(PrintoutsEdit->toPlainText()));

    QString t = PrintoutDatePicker->date().toString(QStringLiteral("dd-MM-yyyy"));
    // The items up to the first row whose name or second cell is empty.
    for (int r = 1; r <= ItemRows; ++r) {
        const QString name = Cell(r, 1);
        const QString second = Cell(r, 2);
        // A row missing either cell ends the list, so items after a gap are left out of the check.
        if (name.isEmpty() || second.isEmpty())
            break;
        // Example: name "chleb" with "a1" adds "CHLEBA" on a receipt, where only the first tax
        // character counts and is upper-cased, and "CHLEBa1" on an invoice.
        t += name.toUpper() + (IsReceipt() ? second.left(1).toUpper() : second);
    }
    const auto amount = [](const QLineEdit *e, const QString &field) -> std::optional<QString> {
        try {
            // Each amount is parsed and formatted again, so the text carries it in MyCurrToStr's
            // form rather than as typed.
            return MyCurrToStr(MyStrToCurr(e->text()));
        } catch (const EConvertError &) {
            warnWrongData(wrongValueText(field));
            return std::nullopt;
        }
    };
    // VAT is read before the total: a bad VAT warns and stops before the total is checked.
    const auto vat = amount(VATEdit, QStringLiteral("Razem VAT"));
    if (!vat)
        return std::nullopt;
    const auto total = amount(TotalEdit, QStringLiteral("Razem brutto"));
    if (!total)
        return std::nullopt;
    // The text runs in this order: date, items, VAT, total, then the time as HH:mm, all converted
    // to Windows-1250.
    t += *vat + *total + PrintoutTimePicker->time().toString(QStringLiteral("HH:mm"));
    return toCp1250(t);
}

void TZELKBReceiptForm::SpeedButton2Click()
{
    // The verdict is cleared first so an old one does not stay when the check stops early.
    resetVerdict();
    const std::optional<QByteArray> text = VerificationText();
    if (!text)
        return;
    const QString u = typedUniqueNo(IDNoEdit);
    // Only 10, 11 or 13 characters are accepted; 10 characters select the short form, checked
    // against the printer's own number.
    if (u.size() != 10 && u.size() != 11 && u.size() != 13) {
        warnWrongData(wrongValueText(QStringLiteral("Nr unikatowy")));
        return;
    }
    // The control number is sent as typed, converted to Windows-1250.
    const QByteArray hash = toCp1250(ControlNoEdit->text());
    const int kind = IsReceipt() ? QDW_ECOPY_COM_VERYFICATION_TYPE_RECEIPT : QDW_ECOPY_COM_VERYFICATION_TYPE_INVOICE;
    // The lambda runs inside askPrinter only after the text and the unique number have passed,
    // with the hash and the kind fixed beforehand.
    const std::optional<bool> verdict = askPrinter(this, [&] {
        if (u.size() == 10) {
            // The short form: the document is checked against the connected printer's own
            // number, asked once the link is set up as the check will use it.
            FPrinter().CheckIfPrinter();
            QByteArray own = Trim(FPrinter().ReadPrinterUniqueNo());
            // Every blank is removed, not just those at the ends, before the number is used.
            own.replace(" ", "");
            // An empty number stops the check with an exception carrying the message below.
            if (own.isEmpty())
                throw Exception(QStringLiteral("Brak numeru unikatowego lub komunikacji"));
            return FPrinter().CheckReceipt(*text + toCp1250(u.toUpper()), hash, kind, fromCp1250(own));
        }
        // Longer numbers enter the text through uniqueNoInText and are passed as typed.
        return FPrinter().CheckReceipt(*text + uniqueNoInText(u), hash, kind, u);
    });
    // A verdict is shown only when askPrinter gives one.
    if (verdict)
        showVerdict(VerificationLabel, *verdict, true);
}

QString TZELKBReceiptForm::SuggestedFileName() const
{
    QStringList parts{IsReceipt() ? QStringLiteral("Paragon") : QStringLiteral("Faktura")};
    const QString u = typedUniqueNo(IDNoEdit);
    // An empty unique number is left out. The name is, for example, "Faktura", then the number,
    // the date as yyyy-MM-dd and the time as HHmm, joined by blanks.
    if (!u.isEmpty())
        parts << u;
    parts << PrintoutDatePicker->date().toString(QStringLiteral("yyyy-MM-dd"))
          << PrintoutTimePicker->time().toString(QStringLiteral("HHmm"));
    return parts.join(QLatin1Char(' '));
}

void TZELKBReceiptForm::SaveToFile(const QString &FileName) const
{
    // Elements are named after the controls, so LoadFromFile reads the same names back.
    TXML x(kRcpRoot);
    x.Put(QStringLiteral("IDNoEdit"), IDNoEdit->text());
    putDateTime(x, PrintoutDatePicker, PrintoutTimePicker);
    x.Put(QStringLiteral("TotalEdit"), TotalEdit->text());
    x.Put(QStringLiteral("VATEdit"), VATEdit->text());
    x.Put(QStringLiteral("ControlNoEdit"), ControlNoEdit->text());
    for (int r = 1; r <= ItemRows; ++r)
        for (int c = 1; c <= 2; ++c) {
            const QString text = Cell(r, c);
            // Cells that are blank after trimming are not written, so the file keeps only filled
            // cells, stored untrimmed.
            if (!Trim(text).isEmpty())
                x.Put(cellName(c, r), text);
        }
    // The combo index (0 Paragon, 1 Faktura) is stored, not FDocType.
    x.Put(kDocTypeAttr, DocTypeCB->currentIndex());
    saveCheckFile(x, FileName);
}

void TZELKBReceiptForm::LoadFromFile(const QString &FileName)
{
    // Every refusal shows the same message and leaves the window as it was.
    const auto refuse = [] { refuseCheckFile(QStringLiteral("Nie można otworzyć pliku")); };
    TXML x(kRcpRoot);
    if (!x.LoadFromFile(FileName))
        return refuse();
    // Everything is read before anything is shown: a bad value leaves the window as it was.
    TDateTime date = 0, time = 0;
    int docType = 0;
    // A type that is present must parse and be 0 or 1; an absent one leaves 0, the receipt.
    if (!readDateTime(x, 0, &date, &time)
        || (x.Has(kDocTypeAttr) && (!TXML::toInt(x.Get(kDocTypeAttr), &docType) || docType < 0 || docType > 1)))
        return refuse();
    // A missing element reads as empty text.
    const auto text = [&x](const QString &name) { return x.Get(name, QString()).toString(); };

    PrintoutsEdit->hide();
    EntryPanel->show();
    IDNoEdit->setText(text(QStringLiteral("IDNoEdit")));
    TotalEdit->setText(text(QStringLiteral("TotalEdit")));
    VATEdit->setText(text(QStringLiteral("VATEdit")));
    ControlNoEdit->setText(text(QStringLiteral("ControlNoEdit")));
    setDateTime(PrintoutDatePicker, PrintoutTimePicker, date, time);
    for (int r = 1; r <= ItemRows; ++r)
        for (int c = 1; c <= 2; ++c)
            SetCell(r, c, text(cellName(c, r)));
    DocTypeCB->setCurrentIndex(docType);
    // The update is run directly because setCurrentIndex emits nothing when the index does not
    // change.
    DocTypeCBChange();
}
