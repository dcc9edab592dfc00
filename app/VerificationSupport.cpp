#include "app/VerificationSupport.h"

#include "app/BusyGuard.h"
#include "app/LinkAdvice.h"
#include "app/MainForm.h"
#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"
#include "foundation/XML.h"
#include "records/ECopyMarkers.h"
#include "printer/PrinterExceptions.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <cmath>

namespace Verification {

void clearVerdict(QLabel *label)
{
    label->setText(NotVerified);
    label->setStyleSheet(QString());
}

void showVerdict(QLabel *label, bool confirmed, bool coloured)
{
    label->setText(confirmed ? Positive : Negative);
    label->setStyleSheet(coloured ? (confirmed ? QStringLiteral("color: green;") : QStringLiteral("color: red;"))
                                  : QString());
}

QString typedUniqueNo(const QLineEdit *edit)
{
    QString u = Trim(edit->text());
    u.remove(QLatin1Char(' '));
    return u;
}

QByteArray uniqueNoInText(const QString &aUniqueNo)
{
    const QString u = aUniqueNo.toUpper();
    return toCp1250(u.left(3) + QLatin1Char(' ') + u.mid(3));
}

QString wrongValueText(const QString &field)
{
    return QStringLiteral("Błędna wartość \"") + field + QLatin1Char('"');
}

void warnWrongData(const QString &text)
{
    ui().messageBox(MsgIcon::Warning, QStringLiteral("Błędne dane"), text, mbOK);
}

std::optional<bool> askPrinter(QWidget *window, const std::function<bool()> &check)
{
    // The automatic download holds the link, in the middle of its transfer
    // below this window's slot: the status line says to try again.
    if (!BusyGuard::linkFree())
        return std::nullopt;
    // An Esc pressed earlier (to close a box, say) is no break of this check.
    ui().cancel().reset();
    BusyGuard busy(window, QStringLiteral("weryfikacja"));
    // Once for the whole check: the link's transfers inside it only count.
    const TransferCursor busyCursor;
    try {
        bool verdict = false;
        // A printer that does not answer: the status says the check waits for
        // it, and the error says what to check.
        LinkAdvice::awaitFirstAnswer([](const QString &text) { ui().setStatusText(text); },
                                     [&] { verdict = check(); });
        return verdict;
    } catch (const FiscalPrinter::ECommError &) {
        return std::nullopt; // its box has told the user; no verdict
    }
}

void watchEdits(QWidget *window, const std::function<void()> &onEdit)
{
    const auto call = [onEdit] { onEdit(); };
    for (auto *e : window->findChildren<QLineEdit *>()) {
        // The editors inside spin boxes and combo boxes report through their owners.
        if (qobject_cast<QAbstractSpinBox *>(e->parentWidget()) || qobject_cast<QComboBox *>(e->parentWidget()))
            continue;
        QObject::connect(e, &QLineEdit::textChanged, window, call);
    }
    for (auto *e : window->findChildren<QDateTimeEdit *>())
        QObject::connect(e, &QDateTimeEdit::dateTimeChanged, window, call);
    for (auto *e : window->findChildren<QComboBox *>())
        QObject::connect(e, &QComboBox::currentIndexChanged, window, call);
    for (auto *e : window->findChildren<QTableWidget *>())
        QObject::connect(e, &QTableWidget::itemChanged, window, call);
    for (auto *e : window->findChildren<QPlainTextEdit *>())
        QObject::connect(e, &QPlainTextEdit::textChanged, window, call);
}

void showWindow(QWidget *w)
{
    if (RODORMainForm) {
        RODORMainForm->addChildWindow(w);
        return;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

QString shownPrintedText(const QByteArray &aData)
{
    QList<QByteArray> lines = aData.split('\n');
    for (QByteArray &l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
        l = ClearMarkers(l);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return fromCp1250(lines.join('\n'));
}

QLabel *newVerdictLabel(QWidget *parent)
{
    auto *l = new QLabel(NotVerified, parent);
    l->setObjectName(QStringLiteral("VerificationLabel"));
    l->setAlignment(Qt::AlignCenter);
    QFont bold = l->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    l->setFont(bold);
    return l;
}

QPlainTextEdit *newPrintedTextMemo(QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QStringLiteral("PrintoutsEdit"));
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = m->font();
    fixed.setFamily(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    m->setFont(fixed);
    m->hide();
    return m;
}

namespace {

const QString kDateAttr = QStringLiteral("PrintoutDatePicker");
const QString kTimeAttr = QStringLiteral("PrintoutTimePicker");

// The stored number of aName: aDefault when the attribute is absent; no
// value when it is there but is no number of the pickers' range.
std::optional<TDateTime> storedNumber(const TXML &xml, const QString &aName, TDateTime aDefault)
{
    if (!xml.Has(aName))
        return aDefault;
    double v = 0;
    // Up to the last day of the year 9999, as the date pickers go.
    if (!TXML::toDouble(xml.Get(aName), &v) || !std::isfinite(v) || std::fabs(v) > 2958466.0)
        return std::nullopt;
    return v;
}

} // namespace

void putDateTime(TXML &xml, const QDateEdit *date, const QTimeEdit *time)
{
    xml.Put(kDateAttr, DateTime::fromQDate(date->date()));
    xml.Put(kTimeAttr, DateTime::fromQTime(time->time()));
}

bool readDateTime(const TXML &xml, TDateTime aDefault, TDateTime *aDate, TDateTime *aTime)
{
    const std::optional<TDateTime> date = storedNumber(xml, kDateAttr, aDefault);
    const std::optional<TDateTime> time = storedNumber(xml, kTimeAttr, aDefault);
    if (!date || !time)
        return false;
    *aDate = *date;
    *aTime = *time;
    return true;
}

void setDateTime(QDateEdit *date, QTimeEdit *time, TDateTime aDate, TDateTime aTime)
{
    date->setDate(DateTime::toQDate(DateTime::dateOf(aDate)));
    time->setTime(DateTime::toQTime(DateTime::timeOf(aTime)));
}

void saveCheckFile(const TXML &xml, const QString &aFileName)
{
    if (!xml.SaveToFile(aFileName))
        throw EFileError(QStringLiteral("Nie można zapisać pliku „%1”: %2").arg(aFileName, xml.errorString()));
}

void refuseCheckFile(const QString &aMessage)
{
    ui().messageBox(MsgIcon::Error, QStringLiteral("Błąd"), aMessage, mbOK);
}

} // namespace Verification
