#pragma once
// The program's help viewer: one top-level window with a QTextBrowser that
// shows a page of the help folder (OmbrixPomoc/html/<keyword>.html beside the
// program). Links between the pages work inside the window. A page that is
// not there shows a short "not found" page naming the topic. The window's
// title names the page shown ("Pomoc - " and the page's own title). Asked
// for from a modal dialog, the window becomes one of that dialog's windows,
// so that it is not blocked while the dialog is open. Closed, it leaves the
// keys to the window it was asked for from (on a display without a window
// manager, ModalFocusReturn gives them back).

#include <QPointer>
#include <QWidget>

class QAction;
class QTextBrowser;

class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    // The one help window, created on first use; nullptr after closeAll()
    // until the next use.
    static HelpWindow *instance();
    // The help window when one exists (nothing is created).
    static HelpWindow *existing();
    // Closes and frees the help window, if any.
    static void closeAll();

    // Shows the page file for the topic keyword, raising the window. A
    // window not yet on the screen opens centred over `over` (the main
    // window), inside the screen.
    void showTopic(const QString &pageFile, const QString &keyword, const QWidget *over = nullptr);

    // The page shown (its file), empty when the not-found page is shown.
    QString currentPage() const { return m_page; }
    QString currentKeyword() const { return m_keyword; }
    QTextBrowser *browser() const { return m_browser; }

    // Back and forward through the pages seen (Alt+Left, Alt+Right); Esc closes.
    QAction *BackAction = nullptr;
    QAction *ForwardAction = nullptr;

private:
    explicit HelpWindow(QWidget *parent = nullptr);
    // "Pomoc - " and the title of the page shown.
    void showPageTitle();
    QTextBrowser *m_browser;
    QString m_page;
    QString m_keyword;
};
