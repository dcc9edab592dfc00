#include "app/HelpWindow.h"

#include "app/WindowPlacement.h"
#include "foundation/widgets/ModalFocusReturn.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QPointer<HelpWindow> g_window;
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("HelpToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(bar);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    layout->addWidget(m_browser);

    // The browser's usual keys, wherever the focus is in the window.
    auto makeAction = [this, bar](const QString &text, QStyle::StandardPixmap icon, const QList<QKeySequence> &keys) {
        auto *a = new QAction(style()->standardIcon(icon), text, this);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        QWidget::addAction(a);
        if (bar)
            bar->addAction(a);
        return a;
    };
    BackAction = makeAction(QStringLiteral("Wstecz"), QStyle::SP_ArrowBack,
                           {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)});
    ForwardAction = makeAction(QStringLiteral("Dalej"), QStyle::SP_ArrowForward,
                              {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_Forward)});
    BackAction->setEnabled(false);
    ForwardAction->setEnabled(false);
    connect(BackAction, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(ForwardAction, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, BackAction, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, ForwardAction, &QAction::setEnabled);
    // The title names the page shown, also after a link or Wstecz led to another.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] { showPageTitle(); });
    auto *closeAction = new QAction(this);
    closeAction->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    QWidget::addAction(closeAction);
    resize(640, 520);
}

HelpWindow *HelpWindow::instance()
{
    if (!g_window)
        g_window = new HelpWindow();
    return g_window;
}

HelpWindow *HelpWindow::existing()
{
    return g_window;
}

void HelpWindow::closeAll()
{
    if (g_window) {
        HelpWindow *w = g_window;
        g_window = nullptr;
        w->close();
        delete w;
    }
}

void HelpWindow::showTopic(const QString &pageFile, const QString &keyword, const QWidget *over)
{
    // A modal dialog (the import wizard, the settings) blocks every window
    // but its own: the help window asked for from there becomes one of the
    // dialog's windows, so its links and keys work while the dialog is open.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != this && parentWidget() != modal) {
        const bool wasVisible = isVisible();
        setParent(modal, Qt::Window);
        if (wasVisible)
            show();
    }
    // Asked for from a box that stands without holding the program up (the
    // automatic download's): the keys go back to it when the help closes.
    QWidget *from = QApplication::activeWindow();
    ModalFocusReturn::setReturnTo(
        this, from && from != this && from->windowType() == Qt::Dialog && !from->isModal() ? from : nullptr);
    m_keyword = keyword;
    const QFileInfo page(pageFile);
    if (page.isFile()) {
        m_page = page.absoluteFilePath();
        m_browser->setSearchPaths({page.absolutePath()});
        m_browser->setSource(QUrl::fromLocalFile(m_page));
    } else {
        m_page.clear();
        m_browser->setHtml(QStringLiteral("<h2>Nie znaleziono strony pomocy</h2>"
                                          "<p>Brak opisu tematu <b>%1</b> w pomocy programu.</p>")
                               .arg(keyword.toHtmlEscaped()));
    }
    showPageTitle();
    // Where nothing places a new window (a display with no window manager)
    // it would stand at the screen's top-left; some window managers put it
    // partly below a small screen.
    if (!isVisible() && over)
        WindowPlacement::centreOver(this, over);
    show();
    raise();
    activateWindow();
}

void HelpWindow::showPageTitle()
{
    // A page says what it is about in its title ("O programie" opens the page
    // of the whole program); one without a title goes by the topic asked for.
    const QString title = m_page.isEmpty() ? QString() : m_browser->documentTitle().simplified();
    setWindowTitle(QStringLiteral("Pomoc - %1").arg(title.isEmpty() ? m_keyword : title));
}
