#include "foundation/widgets/QtUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

struct ButtonSpec
{
    MsgButton button;
    const char16_t *text;
    QMessageBox::ButtonRole role;
};

// In the order a system box shows them.
const ButtonSpec kButtons[] = {
    {mbYes, u"Tak", QMessageBox::YesRole},
    {mbYesToAll, u"Tak dla wszystkich", QMessageBox::YesRole},
    {mbOK, u"OK", QMessageBox::AcceptRole},
    {mbAll, u"Wszystkie", QMessageBox::YesRole},
    {mbNo, u"Nie", QMessageBox::NoRole},
    {mbNoToAll, u"Nie dla wszystkich", QMessageBox::NoRole},
    {mbAbort, u"Przerwij", QMessageBox::RejectRole},
    {mbRetry, u"Ponów", QMessageBox::AcceptRole},
    {mbIgnore, u"Ignoruj", QMessageBox::AcceptRole},
    {mbCancel, u"Anuluj", QMessageBox::RejectRole},
    {mbClose, u"Zamknij", QMessageBox::RejectRole},
    {mbHelp, u"Pomoc", QMessageBox::HelpRole},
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
        QPushButton *btn = box.addButton(QString::fromUtf16(b.text), b.role);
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

QWidget *QtUi::notice(const QString &key) const
{
    QWidget *box = m_notices.value(key).data();
    return box && box->isVisible() ? box : nullptr;
}

QString QtUi::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), caption, dir, filter);
}

QStringList QtUi::openFileNames(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileNames(dialogParent(), caption, dir, filter);
}

QString QtUi::saveFileName(const QString &caption, const QString &dir, const QString &filter,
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

QString QtUi::folder(const QString &caption, const QString &dir)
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
    emit statusTextChanged(text);
}

void QtUi::processEvents()
{
    if (m_pumping++ == 0) {
        m_modalAtPump = QApplication::activeModalWidget();
        qApp->installEventFilter(this);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (--m_pumping == 0)
        qApp->removeEventFilter(this);
}

bool QtUi::applicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool QtUi::eventFilter(QObject *watched, QEvent *event)
{
    if (!isUserInput(event->type()))
        return QObject::eventFilter(watched, event);
    // A box opened from inside the pump (a timer's slot) must still be answerable.
    if (QApplication::activeModalWidget() != m_modalAtPump)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && applicationActive())
        cancel().set();
    return true;
}
