#include "app/VerificationSupport.h"

#include "app/BusyGuard.h"
#include "app/MainForm.h"
#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/UiServices.h"
#include "foundation/XML.h"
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
    // An Esc pressed earlier (to close a box, say) is no break of this check.
    ui().cancel().reset();
    BusyGuard busy(window, QStringLiteral("weryfikacja"));
    try {
        return check();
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

double dateNumber(const QDate &d)
{
    return DateTime::fromQDate(d);
}

double timeNumber(const QTime &t)
{
    return DateTime::fromQTime(t);
}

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

} // namespace Verification
