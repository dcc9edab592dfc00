#include "foundation/widgets/QtUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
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

} // namespace

QtUi::QtUi(QObject *parent) : QObject(parent) {}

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
        QPushButton *btn = box.addButton(msgButtonText(b.button), b.role);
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
        // Parented to the main window: no box outlives it, and closing the
        // program never waits for one.
        box = new QMessageBox(m_mainWindow);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        slot = box;
    }
    box->setIcon(qtIcon(icon));
    box->setWindowTitle(caption);
    box->setText(text);
    if (!box->isVisible())
        box->show();
}

void QtUi::closeNotice(const QString &key)
{
    if (QPointer<QWidget> box = m_notices.take(key))
        box->close();
}

bool QtUi::noticeStands(const QString &key) const
{
    return notice(key) != nullptr;
}

QWidget *QtUi::notice(const QString &key) const
{
    QWidget *box = m_notices.value(key).data();
    return box && box->isVisible() ? box : nullptr;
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
    m_mainWindow = w;
    if (!w)
        return;
    for (const QPointer<QWidget> &box : std::as_const(m_notices)) {
        if (!box || box->parentWidget())
            continue;
        const bool shown = box->isVisible();
        box->setParent(w, box->windowFlags());
        if (shown)
            box->show();
    }
}

void QtUi::pump()
{
    if (m_pumping++ == 0) {
        m_modalAtPump = QApplication::activeModalWidget();
        qApp->installEventFilter(this);
    }
    const int heldBefore = m_heldByDialog;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A dialog opened from inside this pump ran its own loop and is closed
    // again: the transfer under it goes on with what was left of its time.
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
        // until it closes: that time is the user's, not the device's.
        const auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && w->isModal() && w != m_modalAtPump) {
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
