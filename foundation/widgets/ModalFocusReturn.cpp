#include "foundation/widgets/ModalFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

#if QT_CONFIG(xcb)
xcb_connection_t *xConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t windowProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t atom)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t value = XCB_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// A window manager that keeps to the desktop conventions names a window of
// its own on the root window, and that window names itself; a manager that
// ended leaves the name of a window that is gone or is another's.
bool windowManagerRuns(xcb_connection_t *c, xcb_window_t root)
{
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    const xcb_atom_t check = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (check == XCB_ATOM_NONE)
        return false;
    const xcb_window_t wm = windowProperty(c, root, check);
    return wm != XCB_NONE && windowProperty(c, wm, check) == wm;
}
#endif

// Whether the display's input focus is on no window at all (none, a root
// window, or "whichever window is under the mouse") with no window manager to
// pass it on. False off X.
bool displayFocusWentNowhere()
{
#if QT_CONFIG(xcb)
    xcb_connection_t *c = xConnection();
    if (!c || xcb_connection_has_error(c))
        return false;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!reply)
        return false;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    bool nowhere = focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT;
    xcb_window_t root = XCB_NONE;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        if (root == XCB_NONE)
            root = it.data->root;
        if (focus == it.data->root) {
            nowhere = true;
            root = it.data->root;
        }
    }
    return nowhere && root != XCB_NONE && !windowManagerRuns(c, root);
#else
    return false;
#endif
}

bool isShown(const QWidget *w)
{
    return w && w->isVisible() && !w->isMinimized();
}

} // namespace

namespace {
const char kReturnTo[] = "vxReturnActivationTo";
} // namespace

void ModalFocusReturn::setReturnTo(QWidget *window, QWidget *to)
{
    window->setProperty(kReturnTo, QVariant::fromValue(QPointer<QObject>(to)));
}

ModalFocusReturn::ModalFocusReturn(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

ModalFocusReturn::~ModalFocusReturn()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ModalFocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && m_activateWhenExposed && m_mainWindow && watched == m_mainWindow->windowHandle()
        && m_mainWindow->windowHandle()->isExposed()) {
        // On the screen now: the display takes a focus for it.
        m_activateWhenExposed = false;
        QTimer::singleShot(0, this, [this] { giveBack(m_mainWindow); });
        return false;
    }
    if ((type != QEvent::Hide && type != QEvent::Show) || event->spontaneous() || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
        return false;
    if (type == QEvent::Show) {
        // The main window shown (at the start): an X server alone gives it no
        // input focus, so its menus and letters would not work until a click.
        if (w == m_mainWindow)
            m_activateWhenExposed = true;
        return false;
    }
    // A modal window, or any other window of the program that had the keys
    // (the help window closed with Esc).
    // (Qt has taken the activation from the hidden window already; its
    // focus window is left until the display says where the focus went.)
    if (!w->isModal() && (!w->windowHandle() || QGuiApplication::focusWindow() != w->windowHandle()))
        return false;
    QPointer<QWidget> owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (auto *to = qobject_cast<QWidget *>(w->property(kReturnTo).value<QPointer<QObject>>().data()); isShown(to))
        owner = to;
    // Once the hiding is through: the display has then dropped the focus (if
    // the window had it), and code that opens the next modal window at once
    // has shown it.
    QTimer::singleShot(0, this, [this, owner] { giveBack(owner); });
    return false;
}

void ModalFocusReturn::giveBack(QPointer<QWidget> owner)
{
    // A window of the program has the keys already (Qt passes them from a
    // box to the dialog under it itself), or a menu is open.
    if (QApplication::activeWindow() || QApplication::activePopupWidget())
        return;
    QWidget *target = QApplication::activeModalWidget();
    if (!isShown(target))
        target = isShown(owner) ? owner.data() : nullptr;
    if (!target && isShown(m_mainWindow))
        target = m_mainWindow;
    // The display decides last: a focus on any window at all (another
    // program's, the user's choice while the modal window closed by itself)
    // stays where it is, and so does one a window manager handles.
    if (!target || !displayFocusWentNowhere())
        return;
    target->activateWindow();
}
