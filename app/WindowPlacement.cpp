#include "app/WindowPlacement.h"

#include "app/AppInfo.h"

#include <QEvent>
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
