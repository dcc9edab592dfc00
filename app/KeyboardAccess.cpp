#include "app/KeyboardAccess.h"

#include "foundation/RegionalFormat.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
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

// A date or time field takes a value typed over it as typed, wherever the
// typing starts: on the first part Tab or the field's letter selected, over
// the whole text Ctrl+A selected, or at the cursor a click left.
//  - The first key of an entry types over a part: the first one when the
//    whole text is selected, the one under the cursor when nothing is (Qt
//    would put the whole value into the first part alone, or insert the
//    digit beside the digits already there).
//  - The field moves on to the next part by itself once a part has all its
//    digits, so the separator typed next ("01-03-2025") would skip a part:
//    a separator right after such a move is taken as already done.
//  - Once the keys typed since the entry began make a whole value in the
//    field's order ("01-03-2025", "01032025", "09:00"), the field holds
//    that value, even when the entry began on a later part; a whole value
//    that is no real date or time ("31-02-2025") leaves the value the field
//    had before the entry.
class TypedEntryFilter : public QObject
{
public:
    explicit TypedEntryFilter(QDateTimeEdit *edit)
        : QObject(edit), m_edit(edit), m_line(edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit || m_forwarding)
            return false;
        if (event->type() == QEvent::FocusIn) {
            endEntry();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // F4 or Alt+Down opens the calendar, as they open a drop-down list.
        if (auto *dateEdit = qobject_cast<QDateEdit *>(m_edit);
            dateEdit
            && ((key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)
                || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier))) {
            openCalendarPopup(dateEdit);
            return true;
        }
        // Ctrl, Alt and Meta with a digit are keys of the window, not typing.
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString text = command ? QString() : key->text();
        const QChar c = text.size() == 1 ? text[0] : QChar();
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool separator = !c.isNull() && QStringLiteral("-./:").contains(c);
        if ((!digit && !separator) || !m_line || m_edit->isReadOnly()) {
            endEntry();
            return false;
        }
        // A click, a key or the program moved the cursor since: a new entry.
        if (!m_typed.isEmpty() && lineState() != m_stateAfter)
            endEntry();
        if (m_typed.isEmpty()) {
            if (separator)
                return false;
            beginEntry();
        }
        m_typed += c;
        if (separator && m_advanced) {
            m_advanced = false;
        } else {
            const int before = m_edit->currentSectionIndex();
            m_forwarding = true;
            QCoreApplication::sendEvent(m_edit, event);
            m_forwarding = false;
            m_advanced = digit && m_edit->currentSectionIndex() != before;
        }
        takeWholeValue();
        m_stateAfter = lineState();
        return true;
    }

private:
    struct LineState
    {
        QString text;
        int cursor = -1, selectionStart = -1;
        qsizetype selectionLength = 0;
        bool operator==(const LineState &) const = default;
    };
    LineState lineState() const
    {
        return {m_line->text(), m_line->cursorPosition(), m_line->selectionStart(), m_line->selectedText().size()};
    }

    void endEntry()
    {
        m_typed.clear();
        m_advanced = false;
    }

    void beginEntry()
    {
        m_before = m_edit->dateTime();
        const QString selected = m_line->selectedText();
        const QDateTimeEdit::Section under = m_edit->currentSection();
        if (selected.isEmpty())
            m_edit->setSelectedSection(under);
        else if (selected != m_edit->sectionText(under))
            m_edit->setSelectedSection(m_edit->sectionAt(0));
    }

    static int widthOf(QDateTimeEdit::Section part) { return part == QDateTimeEdit::YearSection ? 4 : 2; }

    // The keys typed since the entry began, cut into the field's parts: at a
    // separator, or where a part has all its digits. Empty unless they fill
    // every part, the last one to its full width.
    QStringList typedParts() const
    {
        const int parts = m_edit->sectionCount();
        QStringList groups(1);
        for (const QChar c : m_typed) {
            if (!c.isDigit())
                groups.append(QString());
            else if (groups.size() < parts && groups.last().size() == widthOf(m_edit->sectionAt(int(groups.size()) - 1)))
                groups.append(QString(c));
            else
                groups.last() += c;
        }
        if (groups.size() != parts)
            return {};
        for (int i = 0; i < parts; ++i) {
            const int width = widthOf(m_edit->sectionAt(i));
            if (groups[i].isEmpty() || groups[i].size() > width || (i == parts - 1 && groups[i].size() != width))
                return {};
        }
        return groups;
    }

    void takeWholeValue()
    {
        const QStringList parts = typedParts();
        if (parts.isEmpty())
            return;
        // The parts the field does not show (a date field's time) stay as they are.
        const QDateTime now = m_edit->dateTime();
        int year = now.date().year(), month = now.date().month(), day = now.date().day();
        int hour = now.time().hour(), minute = now.time().minute(), second = now.time().second();
        for (int i = 0; i < parts.size(); ++i) {
            const int value = parts[i].toInt();
            switch (m_edit->sectionAt(i)) {
            case QDateTimeEdit::YearSection: year = value; break;
            case QDateTimeEdit::MonthSection: month = value; break;
            case QDateTimeEdit::DaySection: day = value; break;
            case QDateTimeEdit::HourSection: hour = value; break;
            case QDateTimeEdit::MinuteSection: minute = value; break;
            case QDateTimeEdit::SecondSection: second = value; break;
            default: return; // a part typed as a name (AM/PM, a month's name)
            }
        }
        const QDateTime typed(QDate(year, month, day), QTime(hour, minute, second));
        const bool real = typed.date().isValid() && typed.time().isValid() && typed >= m_edit->minimumDateTime()
            && typed <= m_edit->maximumDateTime();
        const QDateTime wanted = real ? typed : m_before;
        if (wanted != now)
            m_edit->setDateTime(wanted);
    }

    QDateTimeEdit *m_edit;
    QLineEdit *m_line;
    QString m_typed; // the digits and separators of the entry
    QDateTime m_before; // the value when the entry began
    LineState m_stateAfter;
    bool m_advanced = false;
    bool m_forwarding = false;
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

void takeTypedValues(QDateTimeEdit *edit)
{
    edit->installEventFilter(new TypedEntryFilter(edit));
}

void applyDateFieldFormat(QDateEdit *edit)
{
    edit->setDisplayFormat(RegionalFormat::current().dateFieldFormat);
    takeTypedValues(edit);
}

namespace {

// Watches the menus of a menu bar for the Esc that closes them.
class MenuEscFilter : public QObject
{
public:
    explicit MenuEscFilter(QMenuBar *bar) : QObject(bar), m_bar(bar) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            // Where the keys were when the menu opened (Alt+L from a field).
            QWidget *focus = m_bar->window()->focusWidget();
            if (focus != m_bar)
                m_before = focus;
            return false;
        }
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape
            || static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier)
            return false;
        // The menu closes and leaves the bar with the keys, on the menu's
        // title; a second Esc there would give them back. That Esc is
        // pressed here, once the menu has gone, and the keys go back to
        // where they were when the menu opened.
        QTimer::singleShot(0, m_bar, [this] {
            QMenuBar *bar = m_bar;
            if (!bar || QApplication::activePopupWidget() || bar->window()->focusWidget() != bar)
                return;
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &esc);
            if (m_before && bar->window()->focusWidget() == bar && m_before->isVisible() && m_before->isEnabled())
                m_before->setFocus(Qt::MenuBarFocusReason);
        });
        return false;
    }

private:
    QPointer<QMenuBar> m_bar;
    QPointer<QWidget> m_before;
};

// Swallows the Alt keys that reached a field: no shortcut took them.
class AltKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Alt is AltGr on some keyboards (the Polish letters): typing.
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (!(mods & Qt::AltModifier) || (mods & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        const QString text = key->text();
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;
        // Only where the letter would be typed, or pick an entry by its first letter.
        QObject *w = watched;
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w) && !qobject_cast<QTextEdit *>(w)
            && !qobject_cast<QPlainTextEdit *>(w) && !qobject_cast<QComboBox *>(w))
            return false;
        QApplication::beep();
        return true;
    }
};

} // namespace

void leaveMenuBarOnEsc(QMenuBar *bar)
{
    auto *filter = new MenuEscFilter(bar);
    for (QAction *a : bar->actions())
        if (QMenu *menu = a->menu())
            menu->installEventFilter(filter);
}

void refuseAltKeysThatNameNothing(QCoreApplication *app)
{
    static QPointer<AltKeyFilter> installed;
    if (installed || !app)
        return;
    installed = new AltKeyFilter(app);
    app->installEventFilter(installed);
}
