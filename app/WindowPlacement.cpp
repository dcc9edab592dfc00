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
    return done;
}

void WindowPlacement::keepInside()
{
    QWidget *w = target();
    if (!w || w->isMaximized() || w->isMinimized() || w->isFullScreen())
        return;
    QRect bounds;
    if (w->isWindow()) {
        QScreen *screen = QGuiApplication::screenAt(w->geometry().center());
        if (!screen)
            screen = w->screen();
        if (!screen)
            return;
        // The frame around the window stays on the screen too. Before the
        // window was first shown a window manager's frame is not known: room
        // for a title bar is kept all the same.
        const QRect frame = w->frameGeometry();
        const QRect inner = w->geometry();
        QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
        if (margins.top() <= margins.bottom())
            margins.setTop(margins.bottom() + w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w));
        bounds = screen->availableGeometry().marginsRemoved(margins);
    } else if (auto *sub = qobject_cast<QMdiSubWindow *>(w); sub && sub->mdiArea() && sub->mdiArea()->isVisible()) {
        bounds = QRect(QPoint(0, 0), sub->mdiArea()->viewport()->size());
    }
    if (bounds.isEmpty())
        return;
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    QRect g = w->geometry();
    g.setSize(g.size().boundedTo(bounds.size()).expandedTo(least));
    if (g.right() > bounds.right())
        g.moveRight(bounds.right());
    if (g.bottom() > bounds.bottom())
        g.moveBottom(bounds.bottom());
    if (g.left() < bounds.left())
        g.moveLeft(bounds.left());
    if (g.top() < bounds.top())
        g.moveTop(bounds.top());
    if (g != w->geometry())
        w->setGeometry(g);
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
                // Also after a restore the window did itself before it showed.
                m_keptInside = true;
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
