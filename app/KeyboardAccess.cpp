#include "app/KeyboardAccess.h"

#include "foundation/RegionalFormat.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>

void installTabSwitching(QWidget *window, QTabWidget *tabs)
{
    // The next tab the user can see and use: a window may hide some of its tabs.
    auto step = [tabs](int delta) {
        const int n = tabs->count();
        for (int i = 1; i < n; ++i) {
            const int t = ((tabs->currentIndex() + delta * i) % n + n) % n;
            if (tabs->isTabVisible(t) && tabs->isTabEnabled(t)) {
                tabs->setCurrentIndex(t);
                return;
            }
        }
    };
    const struct
    {
        QKeySequence keys;
        int delta;
    } bindings[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto &b : bindings) {
        auto *sc = new QShortcut(b.keys, window);
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        const int delta = b.delta;
        QObject::connect(sc, &QShortcut::activated, tabs, [step, delta] { step(delta); });
    }
}

namespace {

// A date typed whole ("01-03-2025"): the field moves on to the month by
// itself once the day has its two digits, so the '-' typed next would skip
// the month. A separator right after such a move is taken as already done.
class TypedSeparatorFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QDateEdit *>(watched);
        if (!edit || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // F4 or Alt+Down opens the calendar, as they open a drop-down list.
        if ((key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)
            || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
            openCalendarPopup(edit);
            return true;
        }
        const QString text = key->text();
        const bool separator = text.size() == 1 && QStringLiteral("-./").contains(text[0]);
        if (separator && m_advanced) {
            m_advanced = false;
            return true;
        }
        m_advanced = false;
        if (text.size() == 1 && text[0].isDigit()) {
            const int before = edit->currentSectionIndex();
            // Let the field take the digit now, then see whether it moved on.
            edit->removeEventFilter(this);
            QCoreApplication::sendEvent(edit, event);
            edit->installEventFilter(this);
            m_advanced = edit->currentSectionIndex() != before;
            return true;
        }
        return false;
    }

private:
    bool m_advanced = false;
};

} // namespace

void openCalendarPopup(QDateEdit *edit)
{
    if (!edit->calendarPopup() || edit->isReadOnly() || !edit->isEnabled())
        return;
    // The field opens its calendar when its arrow is pressed: press it.
    QStyleOptionComboBox opt;
    opt.initFrom(edit);
    opt.editable = true;
    opt.subControls = QStyle::SC_All;
    const QRect arrow = edit->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, edit);
    const QPointF at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
}

void applyDateFieldFormat(QDateEdit *edit)
{
    edit->setDisplayFormat(RegionalFormat::current().dateFieldFormat);
    edit->installEventFilter(new TypedSeparatorFilter(edit));
}
