/*
 * Builds and runs the daily-report verification window. The constructor creates every single-line
 * entry through newEdit, which records it in FEdits in creation order, then lays the entries out,
 * sets the tab order and connects the check button and the edit watcher. Either Load fills the
 * entries from a fiscal memory record or switches to a printed text. VerificationText turns
 * whichever view is visible into the text that SpeedButton2Click sends to the printer with the
 * unique number appended. SaveToFile and LoadFromFile walk FEdits by object name, so those names
 * become the file's attribute names.
 */
#include "app/DailyReportVerifyForm.h"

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

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Verification;

namespace {

// Root element name shared by SaveToFile and LoadFromFile; the two must agree or a saved file will
// not load back.
const QString kDrpRoot = QStringLiteral("Data");

// Builds an entry's object name from a prefix and the i-th tax letter: prefix "Sale" and i 2 give
// "SaleCEdit". These names are the attributes of ".drp" files, so changing them stops older files
// from filling the entry.
QString letterName(const char *prefix, int i)
{
    return QLatin1String(prefix) + QChar(QLatin1Char(char('A' + i))) + QStringLiteral("Edit");
}

// The label belongs to parent; with a buddy, its & letter moves focus to that field. Column
// headings pass no buddy and so get no focus target.
QLabel *buddyLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// An amount as the verification text writes it: two decimals and '.'.
QString amountText(const QLineEdit *e)
{
    // No exception is caught here; VerificationText's catch of EConvertError is what turns an
    // unreadable amount into the warning box.
    return MyCurrToStr(MyStrToCurr(e->text()));
}

} // namespace

TZELKBReportForm::TZELKBReportForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZELKBReportForm"));
    setWindowTitle(QStringLiteral("Weryfikacja Raportu Dobowego"));
    HelpService::setKeyword(this, QStringLiteral("Weryfikacja raportu dobowego"));
    resize(640, 470);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Header = new HeaderPanel(QStringLiteral("Weryfikacja raportu dobowego"),
                             QStringLiteral("Jeżeli jakaś pozycja nie wystąpuje na raporcie to należy pozostawić pole "
                                            "puste."),
                             this);
    outer->addWidget(Header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 10);
    outer->addLayout(body, 1);

    // The edits are created in the order the ".drp" file keeps them, then placed.
    ControlNoEdit = newEdit(QStringLiteral("ControlNoEdit"), this);
    // The values live on this panel so both Load overloads can swap it with the printed-text view
    // in a single show or hide.
    ControlPanel1 = new QWidget(this);
    ControlPanel1->setObjectName(QStringLiteral("ControlPanel1"));
    PrintoutNoEdit = newEdit(QStringLiteral("PrintoutNoEdit"), ControlPanel1);
    TotalEdit = newEdit(QStringLiteral("TotalEdit"), ControlPanel1);
    RCPCountEdit = newEdit(QStringLiteral("RCPCountEdit"), ControlPanel1);
    // Each loop creates letters A to G in turn; the order of these loops is the order of FEdits,
    // and so the order a saved file lists them.
    for (int i = 0; i < 7; ++i)
        SaleEdit[i] = newEdit(letterName("Sale", i), ControlPanel1);
    ReportNoEdit = newEdit(QStringLiteral("ReportNoEdit"), ControlPanel1);
    for (int i = 0; i < 7; ++i)
        SaleFEdit[i] = newEdit(letterName("SaleF", i), ControlPanel1);
    for (int i = 0; i < 7; ++i)
        SaleTotEdit[i] = newEdit(letterName("SaleTot", i), ControlPanel1);
    for (int i = 0; i < 7; ++i)
        SaleTotFEdit[i] = newEdit(letterName("SaleTotF", i), ControlPanel1);
    InvoiceCountEd = newEdit(QStringLiteral("InvoiceCountEd"), ControlPanel1);
    TotalFromBeginEd = newEdit(QStringLiteral("TotalFromBeginEd"), ControlPanel1);
    // Although it is shown near the top, this entry is created last, so it comes last in FEdits
    // and in saved files.
    IDNoEdit = newEdit(QStringLiteral("IDNoEdit"), this);

    // The letters: none of the main window's menus (Plik, Funkcje, Narzędzia,
    // Pomoc: l f n p), each once. "Należność narast." and "Ilość faktur" have
    // no letter left in their captions; Tab reaches them from the field above.
    auto *top = new QGridLayout;
    top->addWidget(buddyLabel(QStringLiteral("Nr &kontrolny:"), ControlNoEdit, this), 0, 0);
    top->addWidget(ControlNoEdit, 0, 1);
    top->addWidget(buddyLabel(QStringLiteral("Nr &unikatowy:"), IDNoEdit, this), 1, 0);
    top->addWidget(IDNoEdit, 1, 1);
    SpeedButton2 = new QPushButton(QStringLiteral("&Sprawdź"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setMinimumWidth(90);
    // Spans rows 0 and 1 of column 2, so the button stands beside both numbers.
    top->addWidget(SpeedButton2, 0, 2, 2, 1);
    top->setColumnStretch(1, 1);
    body->addLayout(top);
    VerificationLabel = newVerdictLabel(this);
    body->addWidget(VerificationLabel);

    // The report's numbers, date and totals on the left, its sales per tax
    // letter (receipts and invoices) on the right: the window fits the
    // workspace of a 1024x600 screen.
    auto *columns = new QHBoxLayout(ControlPanel1);
    columns->setContentsMargins(0, 0, 0, 0);
    auto *left = new QGridLayout;
    auto *right = new QGridLayout;
    columns->addLayout(left);
    columns->addSpacing(16);
    columns->addLayout(right);
    columns->addStretch(1);
    // Labels in the two columns belong to ControlPanel1 so they hide with it when a printed text
    // is shown.
    auto label = [this](const QString &text, QWidget *buddy = nullptr) { return buddyLabel(text, buddy, ControlPanel1); };
    // A new window shows today, as the receipt window does: a report is
    // most often checked on the day it was printed.
    PrintoutDatePicker = new QDateEdit(QDate::currentDate(), ControlPanel1);
    PrintoutDatePicker->setObjectName(QStringLiteral("PrintoutDatePicker"));
    PrintoutDatePicker->setCalendarPopup(true);
    applyDateFieldFormat(PrintoutDatePicker);
    PrintoutTimePicker = new QTimeEdit(QTime(0, 0), ControlPanel1);
    PrintoutTimePicker->setObjectName(QStringLiteral("PrintoutTimePicker"));
    PrintoutTimePicker->setDisplayFormat(QStringLiteral("HH:mm"));
    takeTypedValues(PrintoutTimePicker);
    // One table drives both the left column and the tab order below, so a field added here gets
    // its row and its tab stop in the same place.
    const struct
    {
        QString caption;
        QWidget *field;
    } values[] = {
        {QStringLiteral("Da&ta wydruku:"), PrintoutDatePicker},
        {QStringLiteral("Czas w&ydruku:"), PrintoutTimePicker},
        {QStringLiteral("Nr &wydruku:"), PrintoutNoEdit},
        {QStringLiteral("Nr &Raportu:"), ReportNoEdit},
        {QStringLiteral("Należn&ość:"), TotalEdit},
        {QStringLiteral("Należność narast.:"), TotalFromBeginEd},
        {QStringLiteral("&Ilość paragonów:"), RCPCountEdit},
        {QStringLiteral("Ilość faktur:"), InvoiceCountEd},
    };
    int row = 0;
    for (const auto &v : values) {
        left->addWidget(label(v.caption, v.field), row, 0);
        left->addWidget(v.field, row++, 1);
    }
    // The stretch row after the last field keeps the fields packed at the top when the window
    // grows.
    left->setRowStretch(row, 1);

    row = 0;
    right->addWidget(label(QStringLiteral("Paragony")), row, 1, Qt::AlignHCenter);
    right->addWidget(label(QStringLiteral("Faktury")), row++, 2, Qt::AlignHCenter);
    // Row 0 holds the column headings, so letter A lands on row 1 and G on row 7.
    for (int i = 0; i < 7; ++i) {
        const QChar letter(QLatin1Char(char('A' + i)));
        // The tax letter is the key, except F (the "Funkcje" menu's): "z" of "Sprzedaż".
        const QString caption = letter == QLatin1Char('F') ? QStringLiteral("Spr&zedaż F:")
                                                           : QStringLiteral("Sprzedaż &%1:").arg(letter);
        right->addWidget(label(caption, SaleEdit[i]), row, 0);
        right->addWidget(SaleEdit[i], row, 1);
        right->addWidget(SaleFEdit[i], row, 2);
        // "Paragony totalizery" and "Faktury totalizery": kept in the files, never shown.
        SaleTotEdit[i]->hide();
        SaleTotFEdit[i]->hide();
        ++row;
    }
    right->setRowStretch(row, 1);
    body->addWidget(ControlPanel1, 1);

    // Tab follows the layout: the check's own fields, the left column, then
    // the receipts' and the invoices' sales.
    QList<QWidget *> order = {ControlNoEdit, IDNoEdit, SpeedButton2};
    for (const auto &v : values)
        order << v.field;
    for (QLineEdit *e : SaleEdit)
        order << e;
    for (QLineEdit *e : SaleFEdit)
        order << e;
    // setTabOrder links consecutive pairs (ControlNoEdit to IDNoEdit, IDNoEdit to SpeedButton2,
    // and so on); the hidden totalizer entries are not in the list.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // Shares the body's stretch with ControlPanel1; after either Load only one of the two is
    // visible.
    PrintoutsEdit = newPrintedTextMemo(this);
    body->addWidget(PrintoutsEdit, 1);

    connectGuarded(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    watchEdits(this, [this] { resetVerdict(); });
    FPlacement = new WindowPlacement(this);
}

TZELKBReportForm::~TZELKBReportForm() = default;

// Every single-line entry has to be created through this function, in file order, because Edits,
// Edit, SaveToFile and LoadFromFile all iterate FEdits.
QLineEdit *TZELKBReportForm::newEdit(const QString &aName, QWidget *aParent)
{
    auto *e = new QLineEdit(aParent);
    e->setObjectName(aName);
    FEdits.append(e);
    return e;
}

QList<QLineEdit *> TZELKBReportForm::Edits() const
{
    return FEdits;
}

// Linear search that returns the first entry whose object name matches; the names given in the
// constructor are distinct.
QLineEdit *TZELKBReportForm::Edit(const QString &aName) const
{
    for (QLineEdit *e : FEdits)
        if (e->objectName() == aName)
            return e;
    return nullptr;
}

void TZELKBReportForm::resetVerdict()
{
    clearVerdict(VerificationLabel);
}

void TZELKBReportForm::Load(const RFMRecord &aFMRecord, const QByteArray &aUniqueNo, const QByteArray &aHash)
{
    // Shows the values and hides the printed text, the opposite of the other Load, so
    // VerificationText builds its text from the fields.
    PrintoutsEdit->hide();
    ControlPanel1->show();
    IDNoEdit->setText(fromCp1250(aUniqueNo));
    // The record has a single Date, so the same value is passed for both the date picker and the
    // time picker.
    setDateTime(PrintoutDatePicker, PrintoutTimePicker, aFMRecord.Date, aFMRecord.Date);
    // The number is trimmed and reformatted, so leading zeros are dropped ("0007" shows as 7), and
    // text that is not a number shows as 0.
    ReportNoEdit->setText(QString::number(StrToIntDef(Trim(aFMRecord.ReportNumber), 0)));
    for (int i = 0; i < 7; ++i) {
        const char letter = char('A' + i);
        // Sale and InvoiceSale are indexed by the letter character 'A' to 'G', not by i.
        SaleEdit[i]->setText(fromCp1250(aFMRecord.Sale[letter]));
        SaleFEdit[i]->setText(fromCp1250(aFMRecord.InvoiceSale[letter]));
    }
    PrintoutNoEdit->setText(QString::number(StrToIntDef(Trim(aFMRecord.ReportPrintoutNo), 0)));
    // An amount the record does not hold as a number is shown as it stands.
    const auto amount = [](const QByteArray &v) {
        const QString s = fromCp1250(v);
        try {
            return MyCurrToStr(MyStrToCurr(s));
        } catch (const EConvertError &) {
            return s;
        }
    };
    TotalEdit->setText(amount(aFMRecord.TotalSale));
    // The counts are copied unchanged; VerificationText later appends them exactly as they appear
    // in the field.
    RCPCountEdit->setText(fromCp1250(aFMRecord.ReceiptCount));
    InvoiceCountEd->setText(fromCp1250(aFMRecord.InvoiceCount));
    ControlNoEdit->setText(fromCp1250(aHash));
    TotalFromBeginEd->setText(amount(aFMRecord.TotalSaleFromBegin));
}

void TZELKBReportForm::Load(const QByteArray &aData, const QByteArray &aUniqueNo, const QByteArray &aHash)
{
    PrintoutsEdit->setPlainText(shownPrintedText(aData));
    PrintoutsEdit->show();
    ControlPanel1->hide();
    ControlNoEdit->setText(fromCp1250(aHash));
    IDNoEdit->setText(fromCp1250(aUniqueNo));
}

std::optional<QByteArray> TZELKBReportForm::VerificationText() const
{
    // isVisibleTo(this) reflects the show or hide done by Load even before the window itself is on
    // screen, so the visible view decides the source.
    if (PrintoutsEdit->isVisibleTo(const_cast<TZELKBReportForm *>(this)))
        return toCp1250(ClearNoText(PrintoutsEdit->toPlainText()));
    try {
        // The text begins with W, the printout number padded to six digits, the date as dd-MM-yyyy
        // and the report number padded to four digits; printout 12 and report 7 give "W000012",
        // the date, then "0007".
        QString t = QStringLiteral("W") + ZeroPad(StrToInt(PrintoutNoEdit->text()), 6)
            + PrintoutDatePicker->date().toString(QStringLiteral("dd-MM-yyyy"))
            + ZeroPad(StrToInt(ReportNoEdit->text()), 4);
        // Sales of the letters the report prints; an empty field is no letter of it.
        for (const QLineEdit *const *sales : {SaleEdit, SaleFEdit})
            for (int i = 0; i < 7; ++i)
                if (!Trim(sales[i]->text()).isEmpty())
                    t += amountText(sales[i]);
        // The fixed tail follows the letter sales without separators: total due, receipt count,
        // invoice count, accumulated total, then the time as HH:mm.
        t += amountText(TotalEdit);
        t += RCPCountEdit->text() + InvoiceCountEd->text();
        t += amountText(TotalFromBeginEd);
        t += PrintoutTimePicker->time().toString(QStringLiteral("HH:mm"));
        return toCp1250(t);
    } catch (const EConvertError &) {
        // The user is warned here and gets no value back, so SpeedButton2Click stops before
        // contacting the printer.
        warnWrongData(QStringLiteral("Błędne dane"));
        return std::nullopt;
    }
}

void TZELKBReportForm::SpeedButton2Click()
{
    // The verdict is cleared first, so a refused or unanswered check never leaves an earlier
    // verdict showing.
    resetVerdict();
    const std::optional<QByteArray> text = VerificationText();
    if (!text)
        return;
    const QString u = typedUniqueNo(IDNoEdit);
    // Any other length, including an empty field, is refused before the printer is asked.
    if (u.size() != 11 && u.size() != 13) {
        warnWrongData(wrongValueText(QStringLiteral("Nr unikatowy")));
        return;
    }
    // The control number is sent as typed, converted to Windows-1250 without trimming.
    const QByteArray hash = toCp1250(ControlNoEdit->text());
    // When askPrinter returns no value, the label stays as resetVerdict left it.
    const std::optional<bool> verdict = askPrinter(this, [&] {
        return FPrinter().CheckReceipt(*text + uniqueNoInText(u), hash, QDW_ECOPY_COM_VERYFICATION_TYPE_DAILY_REP, u);
    });
    if (verdict)
        showVerdict(VerificationLabel, *verdict, false);
}

QString TZELKBReportForm::SuggestedFileName() const
{
    QStringList parts{QStringLiteral("Raport dobowy")};
    const QString no = Trim(ReportNoEdit->text());
    // A typed report number takes precedence; otherwise the date is used in yyyy-MM-dd form, so
    // names sort by date.
    if (!no.isEmpty())
        parts << QStringLiteral("nr ") + no;
    else
        parts << PrintoutDatePicker->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString u = typedUniqueNo(IDNoEdit);
    if (!u.isEmpty())
        parts << u;
    return parts.join(QLatin1Char(' '));
}

void TZELKBReportForm::SaveToFile(const QString &aFileName) const
{
    TXML x(kDrpRoot);
    // Each entry is written under its object name, including the hidden totalizers.
    for (const QLineEdit *e : FEdits)
        x.Put(e->objectName(), e->text());
    putDateTime(x, PrintoutDatePicker, PrintoutTimePicker);
    saveCheckFile(x, aFileName);
}

void TZELKBReportForm::LoadFromFile(const QString &FileName)
{
    TXML x(kDrpRoot);
    // Everything is read before anything is shown: a bad value leaves the window as it was.
    TDateTime date = 0, time = 0;
    // If the file or its date and time cannot be read, refuseCheckFile is returned before any
    // field is touched.
    if (!x.LoadFromFile(FileName) || !readDateTime(x, DateTime::now(), &date, &time))
        return refuseCheckFile(QStringLiteral("Błędny format pliku"));
    PrintoutsEdit->hide();
    ControlPanel1->show();
    for (QLineEdit *e : FEdits)
        e->setText(x.Get(e->objectName(), QString()).toString());
    setDateTime(PrintoutDatePicker, PrintoutTimePicker, date, time);
}
