#include "app/WindowPlacement.h"

#include "app/AppInfo.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QStyle>
#include <QMdiSubWindow>
#include <QSettings>
#include <QWidget>

namespace {
const QString kGeometry = QStringLiteral("Geometry");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kState = QStringLiteral("State"); // 0 normal, 1 minimized, 2 maximized

int stateOf(const QWidget *w)
{
    if (w->isMaximized())
        return 2;
    if (w->isMinimized())
        return 1;
    return 0;
}

// The room the top-level window w has for its inner geometry on the screen
// it stands on: the screen's free area less its frame. Before the window was
// first shown a window manager's frame is not known: room for a title bar
// is kept all the same. Empty when no screen is known.
QRect roomOnScreen(const QWidget *w)
{
    QScreen *screen = QGuiApplication::screenAt(w->geometry().center());
    if (!screen)
        screen = w->screen();
    if (!screen)
        return {};
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                     frame.bottom() - inner.bottom());
    if (margins.top() <= margins.bottom())
        margins.setTop(margins.bottom() + w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w));
    return screen->availableGeometry().marginsRemoved(margins);
}

// g moved (and shrunk, down to w's least size) into bounds.
QRect fitInto(const QWidget *w, QRect g, const QRect &bounds)
{
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    g.setSize(g.size().boundedTo(bounds.size()).expandedTo(least));
    if (g.right() > bounds.right())
        g.moveRight(bounds.right());
    if (g.bottom() > bounds.bottom())
        g.moveBottom(bounds.bottom());
    if (g.left() < bounds.left())
        g.moveLeft(bounds.left());
    if (g.top() < bounds.top())
        g.moveTop(bounds.top());
    return g;
}
} // namespace

std::unique_ptr<QSettings> placementSettings()
{
    return std::make_unique<QSettings>(AppInfo::SettingsOrganization, AppInfo::SettingsApplication);
}

WindowPlacement::WindowPlacement(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

QString WindowPlacement::group() const
{
    return m_window ? m_window->objectName() : QString();
}

QWidget *WindowPlacement::target() const
{
    if (!m_window)
        return nullptr;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(m_window->parentWidget()))
        return sub;
    return m_window;
}

bool WindowPlacement::restore()
{
    m_restored = true;
    QWidget *w = target();
    if (!w || group().isEmpty())
        return false;
    const auto settings = placementSettings();
    QSettings &s = *settings;
    s.beginGroup(group());
    bool done = false;
    if (w->isWindow()) {
        const QByteArray g = s.value(kGeometry).toByteArray();
        done = !g.isEmpty() && w->restoreGeometry(g);
    } else if (s.contains(kWidth) && s.contains(kHeight)) {
        const QRect r(s.value(kLeft).toInt(), s.value(kTop).toInt(), s.value(kWidth).toInt(),
                      s.value(kHeight).toInt());
        if (r.width() > 0 && r.height() > 0) {
            w->setGeometry(r);
            const int state = s.value(kState).toInt();
            if (state == 2)
                w->setWindowState(w->windowState() | Qt::WindowMaximized);
            else if (state == 1)
                w->setWindowState(w->windowState() | Qt::WindowMinimized);
            done = true;
        }
    }
    s.endGroup();
    m_hadStored = m_hadStored || done;
    return done;
}

void WindowPlacement::keepInside()
{
    QWidget *w = target();
    if (!w || w->isMaximized() || w->isMinimized() || w->isFullScreen())
        return;
    QRect bounds;
    if (w->isWindow())
        bounds = roomOnScreen(w); // the frame around the window stays on the screen too
    else if (auto *sub = qobject_cast<QMdiSubWindow *>(w); sub && sub->mdiArea() && sub->mdiArea()->isVisible())
        bounds = QRect(QPoint(0, 0), sub->mdiArea()->viewport()->size());
    if (bounds.isEmpty())
        return;
    const QRect g = fitInto(w, w->geometry(), bounds);
    if (g != w->geometry())
        w->setGeometry(g);
}

void WindowPlacement::centreOver(QWidget *window, const QWidget *over)
{
    if (!window || !over || !window->isWindow())
        return;
    // Over the window as it stands, or as it will stand again when restored.
    const QRect under = over->isVisible() && !over->isMinimized() ? over->frameGeometry() : over->normalGeometry();
    QRect g(QPoint(0, 0), window->size());
    g.moveCenter(under.center());
    window->setGeometry(g);
    const QRect bounds = roomOnScreen(window);
    if (!bounds.isEmpty())
        window->setGeometry(fitInto(window, g, bounds));
}

void WindowPlacement::save()
{
    QWidget *w = target();
    if (!w || group().isEmpty())
        return;
    const auto settings = placementSettings();
    QSettings &s = *settings;
    s.beginGroup(group());
    if (w->isWindow()) {
        s.setValue(kGeometry, w->saveGeometry());
    } else {
        // The normal geometry, so a maximized child comes back maximized over
        // the size it had before.
        const QRect r = stateOf(w) == 0 ? w->geometry() : w->normalGeometry();
        s.setValue(kLeft, r.left());
        s.setValue(kTop, r.top());
        s.setValue(kWidth, r.width());
        s.setValue(kHeight, r.height());
        s.setValue(kState, stateOf(w));
    }
    s.endGroup();
    s.sync();
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            if (!m_restored) {
                m_restored = true;
                restore();
            }
            if (!m_keptInside) {
                m_keptInside = true;
                // A dialog with nothing stored opens over the window it
                // belongs to. This runs before the dialog's own showEvent,
                // which would centre it, but not once it was placed: and
                // with no window manager nothing else would (it would stand
                // at the screen's top-left).
                if (!m_hadStored && m_window->isWindow() && m_window->parentWidget()
                    && !m_window->testAttribute(Qt::WA_Moved))
                    centreOver(m_window, m_window->parentWidget()->window());
                // Also after a restore the window did itself before it showed.
                keepInside();
            }
            break;
        case QEvent::Hide:
            if (m_restored && !event->spontaneous())
                save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
