#include "app/WorkspaceActivation.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVariant>

namespace {

const char kOpenedFrom[] = "openedFrom";

QMdiSubWindow *windowOf(QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
            return sub;
    return nullptr;
}

} // namespace

WorkspaceActivation::WorkspaceActivation(QMdiArea *area) : QObject(area), m_area(area)
{
    // Only the active window can hand the activation on: each one is watched
    // from the time it first becomes active (installing again changes nothing).
    connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
        if (sub)
            sub->installEventFilter(this);
    });
}

void WorkspaceActivation::setOpenedFrom(QWidget *child, QWidget *source)
{
    child->setProperty(kOpenedFrom, QVariant::fromValue(QPointer<QWidget>(source)));
}

QMdiSubWindow *WorkspaceActivation::windowToActivateAfter(QMdiSubWindow *closing) const
{
    const auto open = [&](QMdiSubWindow *sub) {
        return sub && sub != closing && sub->mdiArea() == m_area && sub->isVisible();
    };
    if (QWidget *content = closing->widget()) {
        const auto source = content->property(kOpenedFrom).value<QPointer<QWidget>>();
        if (QMdiSubWindow *sub = windowOf(source.data()); open(sub))
            return sub;
    }
    const QList<QMdiSubWindow *> history = m_area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        if (open(*it))
            return *it;
    return nullptr;
}

bool WorkspaceActivation::eventFilter(QObject *watched, QEvent *event)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(watched);
    if (!sub)
        return false;
    if (event->type() == QEvent::Close && sub == m_area->currentSubWindow()) {
        // The close may still be refused; what is noted lasts for this event only.
        m_closing = sub;
        m_next = windowToActivateAfter(sub);
        QTimer::singleShot(0, this, [this] { m_closing = m_next = nullptr; });
    } else if (event->type() == QEvent::Hide && sub == m_closing) {
        // The window is gone from the screen and the focus has moved on, to
        // whichever window it came to: set the right one active.
        QPointer<QMdiSubWindow> next = m_next;
        m_closing = m_next = nullptr;
        if (next)
            m_area->setActiveSubWindow(next);
    }
    return false;
}
