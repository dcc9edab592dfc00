#include "app/HelpService.h"

#include "app/HelpWindow.h"
#include "app/LinkAdvice.h"
#include "app/MainForm.h"
#include "foundation/Paths.h"
#include "foundation/widgets/QtUi.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QWidget>

Q_LOGGING_CATEGORY(lcHelp, "vx.help", QtWarningMsg)

namespace {
const char kKeywordProperty[] = "helpKeyword";
QPointer<QWidget> g_main;
HelpService *g_filter = nullptr;
} // namespace

void HelpService::install(QWidget *mainWindow)
{
    g_main = mainWindow;
    if (mainWindow && !g_filter) {
        g_filter = new HelpService(qApp);
        qApp->installEventFilter(g_filter);
    } else if (!mainWindow && g_filter) {
        qApp->removeEventFilter(g_filter);
        delete g_filter;
        g_filter = nullptr;
    }
}

bool HelpService::isAvailable()
{
    return QDir(GetHelpFileName()).exists();
}

QString HelpService::topicFile(const QString &keyword)
{
    return GetHelpFileName() + QStringLiteral("html/") + keyword + QStringLiteral(".html");
}

void HelpService::request(const QString &keyword)
{
    qCDebug(lcHelp).noquote() << QStringLiteral("***************** Help: ") + keyword;
    // Hidden in the tray, the program shows no help.
    if (!g_main || !g_main->isVisible() || !isAvailable())
        return;
    HelpWindow::instance()->showTopic(topicFile(keyword), keyword, g_main);
}

void HelpService::requestFor(QWidget *w)
{
    request(keywordOf(w));
}

void HelpService::closeAll()
{
    HelpWindow::closeAll();
}

void HelpService::setKeyword(QWidget *window, const QString &keyword)
{
    window->setProperty(kKeywordProperty, keyword);
}

QString HelpService::ownKeyword(const QWidget *w)
{
    return w ? w->property(kKeywordProperty).toString() : QString();
}

QString HelpService::keywordOf(QWidget *w)
{
    // From w up to its window, and through an MDI sub-window to the child
    // it holds; the first keyword found wins.
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (p == g_main) {
            if (auto *area = p->findChild<QMdiArea *>()) {
                if (QMdiSubWindow *sub = area->activeSubWindow()) {
                    const QString k = ownKeyword(sub->widget());
                    if (!k.isEmpty())
                        return k;
                }
            }
            break;
        }
        const QString k = ownKeyword(p);
        if (!k.isEmpty())
            return k;
        // The box of a device that did not answer (it says what to check)
        // has the page on what to check.
        if (auto *box = qobject_cast<QMessageBox *>(p)) {
            if (LinkAdvice::carriesHint(box->text()))
                return LinkAdvice::HelpKeyword;
            // The automatic download's box (what failed, what is owed) has
            // the page on the automatic download.
            if (auto *boxes = dynamic_cast<QtUi *>(&ui());
                boxes && boxes->notice(TZELKBMainForm::AutoDownloadNotice) == box)
                return AutoDownloadKeyword;
        }
        if (p->isWindow())
            break;
    }
    return ownKeyword(g_main);
}

bool HelpService::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1
        && !static_cast<QKeyEvent *>(event)->isAutoRepeat() && watched->isWidgetType()) {
        // The key event goes to the focus widget first; one request per press.
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            w = QApplication::activeWindow();
        if (!w)
            w = static_cast<QWidget *>(watched);
        requestFor(w->focusWidget() ? w->focusWidget() : w);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
