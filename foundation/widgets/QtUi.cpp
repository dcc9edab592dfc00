#include "foundation/widgets/QtUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "foundation/widgets/DialogName.h"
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

// A box or dialog that asks the user something in the middle of an
// operation that shows the busy cursor (held once for the whole read-out)
// has the ordinary arrow over it while it stands: it waits for the user, not
// the user for it. The busy cursor is back when it closes.
// The busy count is read again at the end: what the box's own loop ran
// may have ended the busy cursor, or begun it, meanwhile.
class ArrowWhileAsked
{
public:
    explicit ArrowWhileAsked(const int &busy) : m_busy(busy)
    {
        if (s_asking++ == 0 && m_busy > 0)
            QApplication::changeOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileAsked()
    {
        if (--s_asking == 0 && m_busy > 0)
            QApplication::changeOverrideCursor(Qt::WaitCursor);
    }
    ArrowWhileAsked(const ArrowWhileAsked &) = delete;
    ArrowWhileAsked &operator=(const ArrowWhileAsked &) = delete;

private:
    static inline int s_asking = 0; // boxes standing, one over the other
    const int &m_busy;
};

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
// Set on a standing box that waits for the user to come back to the program.
constexpr char kWaitsForTheUser[] = "vxWaitsForTheUser";
// The corner a standing box was placed in.
constexpr char kCorner[] = "vxCorner";
// How long after a standing box on its own was minimised it is put away
// (one with its main window waits MinimiseWithMainWindowSettlesMs).
constexpr int kMinimiseSettlesMs = 300;

// A standing box with its main window: a dialog that a window manager keeps
// above it, with a title and a close button (no minimise or maximise: it is
// a message). On its own: an ordinary window, which a window manager
// neither minimises nor hides with the main window. (A window manager may
// offer to minimise it all the same: a box minimised so is put away as by
// OK, see NoticeWatch.)
constexpr Qt::WindowFlags kWithMainWindow =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
constexpr Qt::WindowFlags kOnItsOwn =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// How much a picture shows inside a rectangle: the pixels (every second one
// each way) that differ from their right or lower neighbour, as the edges of
// text, lines and the frames of fields and buttons do; an empty page, an
// empty list or the bare workspace show nothing.
qint64 inkIn(const QImage &image, const QRect &rect)
{
    const QRect r = rect.intersected(image.rect().adjusted(0, 0, -1, -1));
    qint64 ink = 0;
    const auto differs = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 48;
    };
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const auto *below = reinterpret_cast<const QRgb *>(image.constScanLine(y + 1));
        for (int x = r.left(); x <= r.right(); x += 2)
            ink += differs(line[x], line[x + 1]) || differs(line[x], below[x]);
    }
    return ink;
}

// A standing box is narrower than a message box of its text would be (half
// the screen, up to 500 pixels): its text wraps, so that it fits in a
// corner of the main window's work area beside the fields and lists of a
// window inside it (the search criteria of "Paragony i Faktury" are about
// 460 pixels wide).
constexpr int kNoticeWidth = 420;
// What a standing box shows of its text at least, in lines, however little
// room the main window leaves it.
constexpr int kNoticeLeastLines = 4;
// The room between a standing box's text and its scroll bar.
constexpr int kNoticeTextGap = 6;

// The text of a standing box: as tall as the text, up to a bound beyond
// which it scrolls (a vertical bar, the wheel, and the keys once it has
// them: Tab from the button).
class NoticeText : public QScrollArea
{
public:
    explicit NoticeText(QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("vx_notice_text"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The most of the text's height it shows before it scrolls.
    void setHeightLimit(int aLimit)
    {
        if (m_limit == aLimit)
            return;
        m_limit = aLimit;
        updateGeometry();
    }
    // Whether the text is taller than what it shows.
    bool scrolls() const { return verticalScrollBar()->maximum() > 0; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int aWidth) const override
    {
        const QWidget *text = widget();
        if (!text)
            return 0;
        const int h = text->heightForWidth(aWidth);
        return qMin(h >= 0 ? h : text->sizeHint().height(), m_limit);
    }
    QSize sizeHint() const override
    {
        const QWidget *text = widget();
        return text ? QSize(text->sizeHint().width(), qMin(text->sizeHint().height(), m_limit)) : QSize();
    }
    QSize minimumSizeHint() const override
    {
        const QWidget *text = widget();
        return text ? QSize(text->minimumSizeHint().width(), qMin(text->minimumSizeHint().height(), m_limit))
                    : QSize();
    }

private:
    int m_limit = QWIDGETSIZE_MAX;
};

class StandingBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;
    // A new icon, caption and text, the box sized to them.
    void setNotice(QMessageBox::Icon anIcon, const QString &aCaption, const QString &aText)
    {
        // The message box lays itself out anew with its icon (sized for
        // the text before, then for the new one): the box is fitted once
        // it has both.
        releaseText();
        m_changing = true;
        setIcon(anIcon);
        setWindowTitle(aCaption);
        setText(aText);
        m_changing = false;
        fit();
    }
    // Narrows the box to kNoticeWidth, its height following its text, and
    // keeps it within the room it has (setRoom): a text too tall for it
    // scrolls. Call after a new text (the message box sizes itself again then).
    void fit()
    {
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *grid = qobject_cast<QGridLayout *>(layout());
        if (!label || !isVisible() || !grid || m_changing)
            return;
        const int frame = frameHeight();
        m_fittedFrame = frame;
        if (grid->indexOf(label) >= 0) {
            // The message box laid its text out (a new text or icon): as
            // wide as it took for it, up to kNoticeWidth.
            if (m_text)
                m_text->hide();
            int width = this->width();
            if (width > kNoticeWidth) {
                label->setWordWrap(true);
                width = kNoticeWidth;
            }
            layout()->activate();
            const int height = layout()->totalHeightForWidth(width);
            if (m_room <= 0 || height + frame <= m_room) {
                if (height > 0 && width != this->width())
                    setFixedSize(width, height);
                return;
            }
            // Too tall for the room: the text scrolls, at this width.
            m_scrollingWidth = width;
            holdText(label, grid);
        }
        // (The message box, sizing itself, may have unwrapped it.)
        label->setWordWrap(true);
        const int width = m_scrollingWidth;
        // The grid keeps the heights it was told until the text says they changed.
        m_text->updateGeometry();
        m_text->setHeightLimit(QWIDGETSIZE_MAX);
        layout()->invalidate();
        int height = layout()->totalHeightForWidth(width);
        if (m_room > 0 && height + frame > m_room) {
            // The box without its text, and the text in what room that leaves.
            m_text->setHeightLimit(0);
            layout()->invalidate();
            const int rest = layout()->totalHeightForWidth(width);
            m_text->setHeightLimit(
                qMax(kNoticeLeastLines * label->fontMetrics().lineSpacing(), m_room - frame - rest));
            layout()->invalidate();
            height = layout()->totalHeightForWidth(width);
        }
        if (height > 0)
            setFixedSize(width, height);
        // A text that scrolls can be read by the keys as well.
        m_text->setFocusPolicy(m_text->scrolls() ? Qt::TabFocus : Qt::NoFocus);
    }
    // The height the box may take on the screen, its frame included (the
    // main window's work area); 0: as tall as its text.
    void setRoom(int aHeight)
    {
        if (m_room == aHeight && m_fittedFrame == frameHeight())
            return;
        m_room = aHeight;
        fit();
    }
    // The frame a window manager added came or changed since the box was
    // fitted (it comes after the box is shown): it is to be fitted and
    // placed again.
    bool frameChanged() const { return isVisible() && m_fittedFrame != frameHeight(); }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        fit();
    }
    // A new style sets the icon again: the message box lays itself out anew.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            releaseText();
        QMessageBox::changeEvent(event);
    }
    // The message box widens itself again on more than a new text (a
    // change of style or font, a dialog that opens over it): whatever
    // resized it, it is narrowed again and kept inside the screen.
    void resizeEvent(QResizeEvent *event) override
    {
        QMessageBox::resizeEvent(event);
        if (m_resizing || !isVisible())
            return;
        m_resizing = true;
        fit();
        keepOnScreen();
        m_resizing = false;
    }
    // The message box sizes itself again at every layout request.
    bool event(QEvent *event) override
    {
        const bool done = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest) {
            fit();
            QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
        }
        return done;
    }

private:
    // The message box's text label back in its place in the box's grid,
    // before the message box lays itself out anew (a scrolling text would
    // go on sizing the label it held).
    void releaseText()
    {
        if (!m_text || !m_text->widget())
            return;
        auto *grid = qobject_cast<QGridLayout *>(layout());
        const int index = grid ? grid->indexOf(m_text) : -1;
        int row = 0, column = 0, rows = 0, columns = 0;
        if (index >= 0) {
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            grid->removeWidget(m_text);
        }
        QWidget *label = m_text->takeWidget();
        label->setParent(this);
        label->setContentsMargins(0, 0, 0, 0);
        if (index >= 0)
            grid->addWidget(label, row, column, rows, columns);
        label->show();
        m_text->hide();
    }
    // The message box's text label inside the scrolling text, in the
    // label's place in the box's grid.
    void holdText(QLabel *label, QGridLayout *grid)
    {
        if (!m_text)
            m_text = new NoticeText(this);
        const int index = grid->indexOf(label);
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        grid->removeWidget(label);
        if (m_text->widget() == label)
            m_text->takeWidget();
        m_text->setWidget(label);
        label->setAutoFillBackground(false);
        // A little room between the text and the scroll bar.
        label->setContentsMargins(0, 0, kNoticeTextGap, 0);
        grid->addWidget(m_text, row, column, rows, columns);
        m_text->show();
    }

    // What a window manager's frame adds to the box's height, when it is known.
    int frameHeight() const { return qMax(0, frameGeometry().height() - geometry().height()); }

    void keepOnScreen()
    {
        const QScreen *s = screen();
        if (!s)
            return;
        const QRect room = s->availableGeometry();
        const QRect frame = frameGeometry();
        QPoint at = frame.topLeft();
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - frame.width() + 1)));
        at.setY(qBound(room.top(), at.y(), qMax(room.top(), room.bottom() - frame.height() + 1)));
        if (at != frame.topLeft())
            move(at);
    }

    NoticeText *m_text = nullptr;
    int m_scrollingWidth = kNoticeWidth;
    int m_room = 0;
    int m_fittedFrame = 0;
    bool m_resizing = false;
    bool m_changing = false;
};

} // namespace

QtUi::QtUi(QObject *parent) : QObject(parent), m_mainWindowWatch(this), m_noticeWatch(this)
{
    m_heldSay = new QTimer(this);
    m_heldSay->setSingleShot(true);
    m_heldSay->setInterval(HeldSaidAfterMs);
    connect(m_heldSay, &QTimer::timeout, this, [this] { sayHeldBy(); });
    if (!qApp)
        return;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            showNoticesWaitingForTheUser();
    });
    // The user moves on to a field or list the box lies over: the box moves
    // out of the way.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !m_mainWindow || now->window() != m_mainWindow)
            return;
        const QRect keys(now->mapToGlobal(QPoint(0, 0)), now->size());
        for (const QPointer<QWidget> &box : std::as_const(m_notices))
            if (box && box->isVisible() && box->parentWidget() && box->frameGeometry().intersects(keys))
                placeNotice(box);
    });
}

bool QtUi::MainWindowWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_ui->m_mainWindow)
        return false;
    if (event->type() == QEvent::Show && !m_ui->m_mainWindowShown) {
        // The main window comes on the screen: the boxes that waited for it
        // come up after it, above it, once it is there.
        m_ui->m_mainWindowShown = true;
        QTimer::singleShot(0, m_ui, [ui = m_ui] { ui->showWaitingNotices(); });
    } else if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide
               || event->type() == QEvent::Show) {
        QTimer::singleShot(0, m_ui, [ui = m_ui] { ui->followMainWindow(); });
    } else if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && !m_ui->m_placing) {
        // The boxes keep their corner of the main window.
        m_ui->m_placing = true;
        QTimer::singleShot(0, m_ui, [ui = m_ui] {
            ui->m_placing = false;
            for (const QPointer<QWidget> &box : std::as_const(ui->m_notices))
                if (box && box->isVisible() && box->parentWidget())
                    ui->placeNotice(box);
        });
    }
    return false;
}

QtUi::~QtUi()
{
    while (m_busy > 0)
        setBusy(false);
    // A box standing on its own has no main window to go with.
    for (const QPointer<QWidget> &box : std::as_const(m_notices))
        if (box && !box->parentWidget())
            delete box.data();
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
    const ArrowWhileAsked arrow(m_busy);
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
    auto *box = dynamic_cast<StandingBox *>(slot.data());
    if (!box) {
        // Parented to the main window: no box outlives it, closing the
        // program never waits for one, and a window manager keeps it above it.
        box = new StandingBox(m_mainWindow);
        box->setWindowFlags(kWithMainWindow);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The keys stay with the window the user types in (a window manager
        // is asked not to hand them to the box); F6 gives them to it.
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        box->setWindowModality(Qt::NonModal);
        box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box->installEventFilter(&m_noticeWatch);
        slot = box;
    }
    box->setNotice(qtIcon(icon), caption, text);
    if (!mainWindowShown()) {
        // At the main window's own start: shown above it once it is on the screen.
        box->setProperty(kWaitsForMainWindow, true);
        return;
    }
    if (!box->isVisible()) {
        bringUp(box);
        return;
    }
    // Its size follows the new text: placed again, so that a longer text
    // does not reach over the status line.
    placeNotice(box);
    // A new text brings it forward (the main window may lie over it) while
    // the user works in the program, but never over a modal dialog the user
    // answers, nor over another program's window.
    if (!QApplication::activeModalWidget() && applicationActive())
        box->raise();
}

void QtUi::bringUp(QWidget *box)
{
    // The user works in another program: the box does not come over its
    // window; it comes once the user is back, and a taskbar marks the
    // program meanwhile. With the main window out of sight it stands on its
    // own (a window manager keeps it under the window the user works in).
    if (mainWindowInSight() && !applicationActive()) {
        box->setProperty(kWaitsForTheUser, true);
        QApplication::alert(m_mainWindow);
        return;
    }
    box->setProperty(kWaitsForTheUser, false);
    attach(box, mainWindowInSight());
    box->show();
    placeNotice(box);
    if (!mainWindowInSight())
        QApplication::alert(m_mainWindow);
    else if (!QApplication::activeModalWidget())
        box->raise();
}

void QtUi::attach(QWidget *box, bool toMainWindow)
{
    QWidget *parent = toMainWindow ? m_mainWindow.data() : nullptr;
    if (box->parentWidget() == parent)
        return;
    const bool shown = box->isVisible();
    box->setParent(parent, parent ? kWithMainWindow : kOnItsOwn);
    // A box that a window manager minimised with its main window stands in
    // sight on its own: its new window does not start minimised.
    box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
    if (shown)
        box->show();
}

void QtUi::followMainWindow()
{
    if (!mainWindowShown())
        return;
    const bool inSight = mainWindowInSight();
    for (const QPointer<QWidget> &box : std::as_const(m_notices)) {
        if (!box)
            continue;
        if (box->isVisible()) {
            if ((box->parentWidget() != nullptr) == inSight)
                continue;
            attach(box, inSight);
            placeNotice(box);
            if (inSight && applicationActive() && !QApplication::activeModalWidget())
                box->raise();
        } else if (!inSight && box->property(kWaitsForTheUser).toBool()) {
            // It waited for the user to come back to the main window, which
            // is out of sight now: it stands on its own.
            bringUp(box);
        }
    }
}

void QtUi::showNoticesWaitingForTheUser()
{
    for (const QPointer<QWidget> &box : std::as_const(m_notices))
        if (box && !box->isVisible() && box->property(kWaitsForTheUser).toBool())
            bringUp(box);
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
        box->setProperty(kWaitsForTheUser, false);
        attach(box, mainWindowInSight());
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
    return box
            && (box->isVisible() || box->property(kWaitsForMainWindow).toBool()
                || box->property(kWaitsForTheUser).toBool())
        ? box
        : nullptr;
}

bool QtUi::mainWindowShown() const
{
    return m_mainWindow && m_mainWindowShown;
}

bool QtUi::mainWindowInSight() const
{
    return m_mainWindow && m_mainWindow->isVisible() && !m_mainWindow->isMinimized();
}

void QtUi::placeNotice(QWidget *box) const
{
    QWidget *main = m_mainWindow;
    if (!main)
        return;
    // The work area: the main window's central widget (its workspace), which
    // ends above the status line; without one, the window above its status line.
    const auto *mw = qobject_cast<const QMainWindow *>(main);
    QRect area;
    if (mw && mw->centralWidget()) {
        const QWidget *central = mw->centralWidget();
        area = QRect(central->mapTo(main, QPoint(0, 0)), central->size());
    } else {
        area = main->rect();
        if (mw && mw->statusBar()->isVisible())
            area.setBottom(mw->statusBar()->geometry().top() - 1);
    }
    constexpr int margin = 8;
    // Its height within the work area (within the screen while the main
    // window is out of sight): its text scrolls where it must.
    if (auto *standing = dynamic_cast<StandingBox *>(box)) {
        int room = mainWindowInSight() ? area.height() - 2 * margin : 0;
        if (const QScreen *screen = main->screen()) {
            const int screenRoom = screen->availableGeometry().height() - 2 * margin;
            room = room > 0 ? qMin(room, screenRoom) : screenRoom;
        }
        standing->setRoom(room);
    }
    // Its size as shown (a message box takes it when it shows), with the
    // frame a window manager adds when that is known.
    const QSize size = box->frameGeometry().size();
    const int left = area.left() + margin;
    const int right = qMax(left, area.right() - margin - size.width() + 1);
    const int top = area.top() + margin;
    const int bottom = qMax(top, area.bottom() - margin - size.height() + 1);
    // The corners in the order ties go (the lower right first: the
    // workspace's windows open at its upper left).
    const QPoint corners[] = {{right, bottom}, {left, bottom}, {right, top}, {left, top}};
    int chosen = 0;
    if (mainWindowInSight()) {
        // What the window shows, and the widget with the keys in it.
        const QImage picture = main->grab().toImage().convertToFormat(QImage::Format_RGB32).scaled(
            main->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QRect keys;
        if (const QWidget *focus = QApplication::focusWidget(); focus && focus->window() == main
            && focus->isVisible())
            keys = QRect(focus->mapTo(main, QPoint(0, 0)), focus->size());
        struct Score
        {
            bool overKeys;
            qint64 ink;
        };
        Score scores[4];
        for (int i = 0; i < 4; ++i) {
            const QRect at(corners[i], size);
            scores[i] = {keys.intersects(at), inkIn(picture, at)};
        }
        const auto better = [](const Score &a, const Score &b) {
            return a.overKeys != b.overKeys ? !a.overKeys : a.ink < b.ink;
        };
        for (int i = 1; i < 4; ++i)
            if (better(scores[i], scores[chosen]))
                chosen = i;
        // A box that stands stays where it is unless another corner hides
        // clearly less (a box that wanders with every new text is hard to
        // read): the keys' widget, or a quarter less of what is shown.
        bool placed = false;
        const int was = box->property(kCorner).toInt(&placed);
        if (placed && was >= 0 && was < 4 && was != chosen) {
            const Score &now = scores[was];
            const Score &best = scores[chosen];
            if (now.overKeys == best.overKeys && best.ink * 4 > now.ink * 3)
                chosen = was;
        }
    }
    box->setProperty(kCorner, chosen);
    QPoint at = main->mapToGlobal(corners[chosen]);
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
        bringUp(box);
    }
}

QString QtUi::askOpenFileName(const QString &caption, const QString &dir, const QString &filter)
{
    const ArrowWhileAsked arrow(m_busy);
    return QFileDialog::getOpenFileName(dialogParent(), caption, dir, filter);
}

QStringList QtUi::askOpenFileNames(const QString &caption, const QString &dir, const QString &filter)
{
    const ArrowWhileAsked arrow(m_busy);
    return QFileDialog::getOpenFileNames(dialogParent(), caption, dir, filter);
}

QString QtUi::askSaveFileName(const QString &caption, const QString &dir, const QString &filter,
                           const QString &defaultSuffix)
{
    const ArrowWhileAsked arrow(m_busy);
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
    const ArrowWhileAsked arrow(m_busy);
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
        box->setParent(w, kWithMainWindow);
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
    if (m_heldByDialog == 0)
        heldNoMore();
    if (--m_pumping == 0)
        qApp->removeEventFilter(this);
}

void QtUi::sayHeldBy()
{
    // The window that holds it now: the last one opened that still stands.
    if (m_heldByDialog == 0 || !m_heldBy || !m_heldBy->isVisible() || !m_heldFor)
        return;
    const auto *to = m_heldFor->passingStatus();
    if (!to)
        return;
    m_heldSaid = QStringLiteral("czeka na zamknięcie %1.")
                     .arg(DialogName::of(m_heldBy, QGuiApplication::applicationDisplayName()));
    (*to)(m_heldSaid);
}

void QtUi::heldNoMore()
{
    m_heldSay->stop();
    m_heldBy = nullptr;
    // The line the transfer had is back.
    if (m_heldFor && !m_heldSaid.isEmpty())
        if (const auto *to = m_heldFor->passingStatus())
            (*to)(QString());
    m_heldFor = nullptr;
    m_heldSaid.clear();
}

bool QtUi::applicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool QtUi::NoticeWatch::eventFilter(QObject *watched, QEvent *event)
{
    // A window manager framed the box after it was placed (a title bar
    // more): it is fitted into its room and placed again.
    if (event->type() == QEvent::Move) {
        if (auto *box = dynamic_cast<StandingBox *>(watched); box && box->frameChanged())
            QTimer::singleShot(0, box, [box, ui = m_ui] {
                if (box->isVisible() && box->frameChanged())
                    ui->placeNotice(box);
            });
    }
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        // A standing box the user minimised (a window manager offers it for
        // every dialog, whatever the box asks) would be lost where nothing
        // lists minimised windows, and later texts would go into a box
        // nobody sees: it is put away as by OK, and F6 brings it back. (One
        // that went with its minimised main window comes back on its own,
        // followMainWindow.)
        // A window manager minimises a box that goes with the main window
        // together with it, and the box's news may come before the main
        // window's: the box is judged once both have had time to come.
        auto *w = static_cast<QWidget *>(watched);
        if (w->isMinimized()) {
            const bool withMainWindow = w->parentWidget() != nullptr;
            const int settles = withMainWindow ? MinimiseWithMainWindowSettlesMs : kMinimiseSettlesMs;
            QTimer::singleShot(settles, w, [w, ui = m_ui, withMainWindow] {
                if (w->isVisible() && w->isMinimized() && (!withMainWindow || ui->mainWindowInSight()))
                    w->close();
            });
        }
    }
    return false;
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
            if (pumpingUnattended()) {
                m_heldBy = const_cast<QWidget *>(w);
                m_heldFor = pumpingFor();
                m_heldSay->start();
            }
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
