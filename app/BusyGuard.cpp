#include "app/BusyGuard.h"

#include "foundation/UiServices.h"

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>

namespace {
BusyGuard *g_innermost = nullptr;
}

// Refuses close requests of the busy window for as long as its guard lives.
// An MDI child is closed through its sub-window, which asks the child first,
// so watching the child itself covers both.
class BusyGuard::CloseFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            BusyGuard::reportRefusedClose();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

BusyGuard::BusyGuard(QWidget *busyWindow, const QString &activity)
    : m_window(busyWindow), m_activity(activity), m_background(Unattended::current() != nullptr),
      m_outer(g_innermost)
{
    g_innermost = this;
    if (busyWindow) {
        m_filter = new CloseFilter(busyWindow);
        busyWindow->installEventFilter(m_filter);
    }
    if (!m_outer)
        emit BusyState::instance()->busyChanged(true);
}

BusyGuard::~BusyGuard()
{
    // Guards end in the reverse order of their start (they live on the stack).
    g_innermost = m_outer;
    if (m_window && m_filter) {
        m_window->removeEventFilter(m_filter);
        delete m_filter;
    }
    if (!g_innermost)
        emit BusyState::instance()->busyChanged(false);
}

bool BusyGuard::isBusy()
{
    return g_innermost != nullptr;
}

bool BusyGuard::onlyInBackground()
{
    for (BusyGuard *g = g_innermost; g; g = g->m_outer)
        if (!g->m_background)
            return false;
    return true;
}

bool BusyGuard::linkFree()
{
    // Named by the outermost background operation (the automatic download,
    // not the read-out it runs).
    const BusyGuard *background = nullptr;
    for (const BusyGuard *g = g_innermost; g; g = g->m_outer)
        if (g->m_background)
            background = g;
    if (!background)
        return true;
    ui().setStatusText(QStringLiteral("Trwa %1: urządzenie jest zajęte, spróbuj ponownie, gdy się zakończy "
                                      "(Esc w oknie głównym przerywa).")
                           .arg(background->m_activity));
    QApplication::beep();
    return false;
}

QString BusyGuard::activity()
{
    if (g_innermost && !g_innermost->m_activity.isEmpty())
        return g_innermost->m_activity;
    return QStringLiteral("praca z urządzeniem");
}

bool BusyGuard::refusesClose(QWidget *w)
{
    if (!w)
        return false;
    for (BusyGuard *g = g_innermost; g; g = g->m_outer) {
        QWidget *busy = g->m_window;
        if (!busy)
            continue;
        if (w == busy || w->isAncestorOf(busy))
            return true;
    }
    return false;
}

QString BusyGuard::refusalText()
{
    return QStringLiteral("Trwa %1: okna nie można zamknąć, dopóki się nie zakończy (Esc przerywa).").arg(activity());
}

void BusyGuard::reportRefusedClose()
{
    ui().setStatusText(refusalText());
    QApplication::beep();
}

BusyState *BusyState::instance()
{
    static BusyState s;
    return &s;
}
