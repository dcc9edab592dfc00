#include "foundation/widgets/QtUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "platform/Deadline.h"

namespace {

struct ButtonSpec
{
    MsgButton button;
    QMessageBox::ButtonRole role;
};

// In the order a system box shows them.
const ButtonSpec kButtons[] = {
    {mbYes, QMessageBox::YesRole},     {mbYesToAll, QMessageBox::YesRole}, {mbOK, QMessageBox::AcceptRole},
    {mbAll, QMessageBox::YesRole},     {mbNo, QMessageBox::NoRole},        {mbNoToAll, QMessageBox::NoRole},
    {mbAbort, QMessageBox::RejectRole}, {mbRetry, QMessageBox::AcceptRole}, {mbIgnore, QMessageBox::AcceptRole},
    {mbCancel, QMessageBox::RejectRole}, {mbClose, QMessageBox::RejectRole}, {mbHelp, QMessageBox::HelpRole},
};

// The caption of a box's button: Yes and No carry their letters as in Qt's
// own Polish question boxes ("&Tak", "&Nie"), so that T or N (Alt+T, Alt+N)
// answers from the keyboard.
QString buttonCaption(MsgButton b)
{
    switch (b) {
    case mbYes: return QStringLiteral("&Tak");
    case mbNo: return QStringLiteral("&Nie");
    case mbYesToAll: return QStringLiteral("Ta&k dla wszystkich");
    case mbNoToAll: return QStringLiteral("Ni&e dla wszystkich");
    default: return msgButtonText(b);
    }
}

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

bool isUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Set on a standing box that waits for the main window to come on the screen.
constexpr char kWaitsForMainWindow[] = "vxWaitsForMainWindow";

} // namespace

QtUi::QtUi(QObject *parent) : QObject(parent), m_mainWindowWatch(this) {}

bool QtUi::MainWindowWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->m_mainWindow && event->type() == QEvent::Show && !m_ui->m_mainWindowShown) {
        // The main window comes on the screen: the boxes that waited for it
        // come up after it, above it, once it is there.
        m_ui->m_mainWindowShown = true;
        QTimer::singleShot(0, m_ui, [ui = m_ui] { ui->showWaitingNotices(); });
    }
    return false;
}

QtUi::~QtUi()
{
    while (m_busy > 0)
        setBusy(false);
}

QWidget *QtUi::dialogParent() const
{
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    if (QWidget *w = QApplication::activeWindow())
        return w;
    if (m_mainWindow && m_mainWindow->isVisible())
        return m_mainWindow;
    return nullptr;
}

int QtUi::showMessageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                         MsgButton defaultButton)
{
    if (!buttons)
        buttons = mbOK;
    QMessageBox box(dialogParent());
    box.setIcon(qtIcon(icon));
    box.setWindowTitle(caption);
    box.setText(text);
    QList<QPair<QAbstractButton *, MsgButton>> made;
    for (const ButtonSpec &b : kButtons) {
        if (!buttons.testFlag(b.button))
            continue;
        QPushButton *btn = box.addButton(buttonCaption(b.button), b.role);
        made.append({btn, b.button});
        if (b.button == defaultButton)
            box.setDefaultButton(btn);
    }
    // Esc answers Cancel where there is one; otherwise Qt's own choice
    // (No of a Yes/No question, the one button of a single-button box).
    for (const auto &m : made)
        if (m.second == mbCancel)
            box.setEscapeButton(m.first);

    box.exec();
    for (const auto &m : made)
        if (m.first == box.clickedButton())
            return msgResultOf(m.second);
    return buttons.testFlag(mbNo) ? mrNo : mrCancel;
}

void QtUi::showNotice(const QString &key, MsgIcon icon, const QString &caption, const QString &text)
{
    QPointer<QWidget> &slot = m_notices[key];
    auto *box = qobject_cast<QMessageBox *>(slot.data());
    if (!box) {
        // Parented to the main window: no box outlives it, closing the
        // program never waits for one, and a window manager keeps it above it.
        box = new QMessageBox(m_mainWindow);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The keys stay with the window the user types in (a window manager
        // is asked not to hand them to the box); F6 gives them to it.
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowModality(Qt::NonModal);
        box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        slot = box;
    }
    box->setIcon(qtIcon(icon));
    box->setWindowTitle(caption);
    box->setText(text);
    if (!mainWindowShown()) {
        // At the main window's own start: shown above it once it is on the screen.
        box->setProperty(kWaitsForMainWindow, true);
        return;
    }
    if (!box->isVisible()) {
        box->show();
        placeNotice(box);
    }
    // A new text brings it forward (the main window may lie over it) while
    // the user works in the program, but never over a modal dialog the user
    // answers, nor over another program's window.
    if (!QApplication::activeModalWidget() && applicationActive())
        box->raise();
}

void QtUi::closeNotice(const QString &key)
{
    QPointer<QWidget> box = m_notices.take(key);
    if (!box)
        return;
    if (box->isVisible())
        box->close();
    else
        box->deleteLater();
}

bool QtUi::noticeStands(const QString &key) const
{
    return notice(key) != nullptr;
}

bool QtUi::activateNotice(const QString &key)
{
    QWidget *box = notice(key);
    if (!box)
        return false;
    if (!box->isVisible()) {
        box->setProperty(kWaitsForMainWindow, false);
        box->show();
        placeNotice(box);
    }
    box->raise();
    box->activateWindow();
    return true;
}

QWidget *QtUi::notice(const QString &key) const
{
    QWidget *box = m_notices.value(key).data();
    return box && (box->isVisible() || box->property(kWaitsForMainWindow).toBool()) ? box : nullptr;
}

bool QtUi::mainWindowShown() const
{
    return m_mainWindow && m_mainWindowShown;
}

void QtUi::placeNotice(QWidget *box) const
{
    QWidget *main = m_mainWindow;
    if (!main)
        return;
    // At the main window's lower right, above its status line: the
    // workspace's windows open at its upper left.
    const QRect area = main->geometry();
    int bottom = area.bottom();
    if (const auto *mw = qobject_cast<const QMainWindow *>(main); mw && mw->statusBar()->isVisible())
        bottom = area.top() + mw->statusBar()->geometry().top() - 1;
    // Its size as shown (a message box takes it when it shows), with the
    // frame a window manager adds when that is known.
    const QSize size = box->frameGeometry().size();
    constexpr int margin = 8;
    QPoint at(area.right() - margin - size.width() + 1, bottom - margin - size.height() + 1);
    if (const QScreen *screen = main->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - size.width() + 1)));
        at.setY(qBound(room.top(), at.y(), qMax(room.top(), room.bottom() - size.height() + 1)));
    }
    box->move(at);
}

void QtUi::showWaitingNotices()
{
    for (const QPointer<QWidget> &box : std::as_const(m_notices)) {
        if (!box || !box->property(kWaitsForMainWindow).toBool())
            continue;
        box->setProperty(kWaitsForMainWindow, false);
        box->show();
        placeNotice(box);
        box->raise();
    }
}

QString QtUi::askOpenFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), caption, dir, filter);
}

QStringList QtUi::askOpenFileNames(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileNames(dialogParent(), caption, dir, filter);
}

QString QtUi::askSaveFileName(const QString &caption, const QString &dir, const QString &filter,
                           const QString &defaultSuffix)
{
    QFileDialog dlg(dialogParent(), caption, dir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

QString QtUi::askFolder(const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(dialogParent(), caption, dir);
}

bool QtUi::openWithAssociatedProgram(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtUi::setBusy(bool busy)
{
    if (busy) {
        if (m_busy++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busy > 0) {
        if (--m_busy == 0)
            QApplication::restoreOverrideCursor();
    }
}

void QtUi::setStatusText(const QString &text)
{
    m_status = text;
    emit statusTextChanged(text);
}

void QtUi::setMainWindow(QWidget *w)
{
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(&m_mainWindowWatch);
    m_mainWindow = w;
    m_mainWindowShown = w && w->isVisible();
    if (!w)
        return;
    // Its first show lets the boxes that waited for it come up.
    w->installEventFilter(&m_mainWindowWatch);
    for (const QPointer<QWidget> &box : std::as_const(m_notices)) {
        if (!box || box->parentWidget())
            continue;
        const bool shown = box->isVisible();
        box->setParent(w, box->windowFlags());
        if (shown)
            box->show();
    }
    if (m_mainWindowShown)
        showWaitingNotices();
}

void QtUi::pump()
{
    if (m_pumping++ == 0) {
        m_modalAtPump = QApplication::activeModalWidget();
        qApp->installEventFilter(this);
    }
    const int heldBefore = m_heldByDialog;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A dialog or menu opened from inside this pump ran its own loop and is
    // closed again: the transfer under it goes on with what was left of its time.
    while (m_heldByDialog > heldBefore) {
        --m_heldByDialog;
        WaitClock::endUserWait();
    }
    if (--m_pumping == 0)
        qApp->removeEventFilter(this);
}

bool QtUi::applicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool QtUi::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        // A modal dialog opened from inside the pump (by a window the user
        // works in beside an automatic download) holds the transfer under it
        // until it closes, and so does a menu that runs a loop of its own (a
        // tool button's, such as the preview's "Eksport"): that time is the
        // user's, not the device's. A menu or list that opens without a loop
        // (a menu bar's, a combo box's) holds nothing: the pump returns at
        // once, and with it the transfer's time.
        const auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && (w->isModal() || w->windowType() == Qt::Popup) && w != m_modalAtPump) {
            ++m_heldByDialog;
            WaitClock::beginUserWait();
        }
    }
    if (!isUserInput(event->type()))
        return QObject::eventFilter(watched, event);
    // A box opened from inside the pump (a timer's slot) must still be answerable.
    if (QApplication::activeModalWidget() != m_modalAtPump)
        return QObject::eventFilter(watched, event);
    const bool escape =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    if (pumpingUnattended()) {
        // Nobody started this transfer (the automatic download): the windows
        // the user works in take their input as usual, Esc included, unless
        // the Esc is meant for the transfer.
        if (escape && escapeBreaksTransfer(watched)) {
            cancel().set();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    if (escape && escapeBreaksTransfer(watched))
        cancel().set();
    return true;
}
