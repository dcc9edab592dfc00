// What the program under test shows the keys, written to a file for the
// scripts that drive it by real keys on a virtual X display: they wait for
// the state a key needs (the window that takes it, the page a button led to,
// the read-out at its end) instead of sleeping. A display tells which window
// has the X focus; what happens inside a window (a page of the wizard, the
// field with the cursor, a transfer that still holds the input) it does not.
//
// A Qt generic plugin, loaded into the program by the environment alone
// (no code of the program knows of it):
//   QT_PLUGIN_PATH=<folder holding generic/> QT_QPA_GENERIC_PLUGINS=vxstateprobe:<state file>
// The file holds one line, replaced whole whenever it changes:
//   window=<title> inner=<title> focus=<object name>:<class> page=<page> popup=<menu> default=<button> busy=<0|1>
// window: the window that has the keys ("-" none); inner: the active window
// inside it (a window of the main window's workspace; "-" none); focus: its
// focus widget (a list's with "@<its current row>/<the rows under it>", the
// folders a tree lists in its current one);
// page: the current page of the first page stack shown in it ("-" none);
// popup: the open menu or list ("-" none); default: the text of the button
// Enter presses there (without "&"; "-" none); busy: 1 while the busy cursor
// shows (a transfer runs and drops the keys).
// A second line tells the main window's status line (a window shows it,
// not the display):
//   statusline=<the top of the status bar on the screen, -1 none> <its first panel's whole text>
// the whole text being the panel's tool tip where the panel shows it cut,
// and beside it what the panel draws, measured in its own font against
// the room its label has:
//   statusdrawn=<the drawn text's width in pixels>/<the room> <the text the panel draws>
// A third line tells the message boxes the program holds, shown or not:
//   boxes=<none, or for each: shown|hidden, minimised|normal, with|alone (with the main window or on its own)>
// Beside it, <state file>.status keeps every text the status line showed,
// one a line, in their order: a script reads what a tick of the automatic
// download said (each opens with "Automatyczne pobieranie <its start> (Esc
// ...") after later ticks have replaced it on the line. A text that stood
// less than the probe's 20 ms may be missed; a tick's end stands until the
// next tick.
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

QString nameOf(const QObject *o)
{
    if (!o)
        return QStringLiteral("-");
    QString name = (o->objectName().isEmpty() ? QStringLiteral("?") : o->objectName()) + QLatin1Char(':')
        + QLatin1String(o->metaObject()->className());
    if (const auto *list = qobject_cast<const QAbstractItemView *>(o); list && list->model())
        name += QLatin1Char('@') + QString::number(list->currentIndex().row()) + QLatin1Char('/')
            + QString::number(list->model()->rowCount(list->currentIndex()));
    return name;
}

QWidget *keysWindow()
{
    if (QWidget *w = QApplication::activeWindow())
        return w;
    const QWindow *focus = QGuiApplication::focusWindow();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (focus && w->windowHandle() == focus)
            return w;
    return nullptr;
}

class StateProbe : public QObject
{
public:
    explicit StateProbe(const QString &file) : m_file(file), m_statusLog(file + QStringLiteral(".status"))
    {
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, &StateProbe::write);
        m_poll.start();
    }

private:
    void write()
    {
        QWidget *window = keysWindow();
        QString inner = QStringLiteral("-");
        QString page = QStringLiteral("-");
        QString defaultButton = QStringLiteral("-");
        if (window) {
            for (const QMdiArea *area : window->findChildren<QMdiArea *>())
                if (area->activeSubWindow() && area->activeSubWindow()->widget())
                    inner = area->activeSubWindow()->widget()->windowTitle();
            for (const QStackedWidget *stack : window->findChildren<QStackedWidget *>())
                if (stack->isVisible() && stack->currentWidget()) {
                    page = stack->currentWidget()->objectName();
                    break;
                }
            for (const QPushButton *b : window->findChildren<QPushButton *>())
                if (b->isDefault() && b->isVisible() && b->isEnabled() && b->window() == window)
                    defaultButton = b->text().remove(QLatin1Char('&'));
        }
        const QString first = QStringLiteral("window=%1 inner=%2 focus=%3 page=%4 popup=%5 default=%6 busy=%7\n")
                                 .arg(window ? window->windowTitle() : QStringLiteral("-"), inner,
                                      nameOf(QApplication::focusWidget()), page,
                                      nameOf(QApplication::activePopupWidget()), defaultButton,
                                      QApplication::overrideCursor() ? QStringLiteral("1") : QStringLiteral("0"));
        const QString status = statusLine();
        logStatus(status);
        const QString line = first + status + boxes();
        if (line == m_last)
            return;
        QSaveFile f(m_file);
        if (f.open(QIODevice::WriteOnly) && f.write(line.toUtf8()) == line.toUtf8().size() && f.commit())
            m_last = line;
    }

    // The status line of the first main window that shows one.
    static QString statusLine()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            const auto *main = qobject_cast<const QMainWindow *>(w);
            if (!main || !main->isVisible() || !main->statusBar()->isVisible())
                continue;
            const QStatusBar *bar = main->statusBar();
            QString text, drawn;
            int width = 0, room = 0;
            if (const auto *panel = bar->findChild<const QLabel *>()) {
                text = panel->toolTip().isEmpty() ? panel->text() : panel->toolTip();
                drawn = panel->text();
                width = panel->fontMetrics().horizontalAdvance(drawn);
                room = panel->contentsRect().width() - 2 * panel->margin();
            }
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            drawn.replace(QLatin1Char('\n'), QLatin1Char(' '));
            return QStringLiteral("statusline=%1 %2\nstatusdrawn=%3/%4 %5\n")
                .arg(bar->mapToGlobal(QPoint(0, 0)).y())
                .arg(text)
                .arg(width)
                .arg(room)
                .arg(drawn);
        }
        return QStringLiteral("statusline=-1 \nstatusdrawn=0/0 \n");
    }

    // The status line's text appended to the history when it changed.
    void logStatus(const QString &statusLine)
    {
        // Past the top, the first line only, without its '\n'.
        const QString text = statusLine.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 1);
        if (text == m_lastStatus)
            return;
        if (!m_statusLog.isOpen() && !m_statusLog.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
        if (m_statusLog.write(bytes) == bytes.size() && m_statusLog.flush())
            m_lastStatus = text;
    }

    static QString boxes()
    {
        QStringList said;
        for (const QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QMessageBox"))
                said << QStringLiteral("%1,%2,%3")
                            .arg(w->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"),
                                 w->isMinimized() ? QStringLiteral("minimised") : QStringLiteral("normal"),
                                 w->parentWidget() ? QStringLiteral("with") : QStringLiteral("alone"));
        return QStringLiteral("boxes=%1\n").arg(said.isEmpty() ? QStringLiteral("none") : said.join(QLatin1Char(' ')));
    }

    QString m_file;
    QString m_last;
    QFile m_statusLog;
    QString m_lastStatus;
    QTimer m_poll;
};

} // namespace

class StateProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "state_probe.json")
public:
    QObject *create(const QString &key, const QString &parameters) override
    {
        if (key.compare(QLatin1String("vxstateprobe"), Qt::CaseInsensitive) != 0 || parameters.isEmpty())
            return nullptr;
        return new StateProbe(parameters);
    }
};

#include "state_probe.moc"
