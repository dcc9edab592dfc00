#include "app/HelpWindow.h"

#include <QFileInfo>
#include <QTextBrowser>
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
    m_browser = new QTextBrowser(this);
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    layout->addWidget(m_browser);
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

void HelpWindow::showTopic(const QString &pageFile, const QString &keyword)
{
    m_keyword = keyword;
    setWindowTitle(QStringLiteral("Pomoc - %1").arg(keyword));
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
    show();
    raise();
    activateWindow();
}
