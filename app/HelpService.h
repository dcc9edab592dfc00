#pragma once
// How the program's windows ask for help. Every window names its topic by a
// help keyword (a property of the window); a window without a keyword of its
// own uses the main window's. Help requests go to one hook, which opens the
// page "html/<keyword>.html" of the help folder "OmbrixPomoc" beside the
// program in the help window, but only while the main window is showing (not
// hidden in the tray) and the help folder is there. F1 anywhere in the
// program asks for the help of the window it was pressed in.

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class HelpService : public QObject
{
    Q_OBJECT
public:
    // The main window; F1 is watched from now on. nullptr stops it.
    static void install(QWidget *mainWindow);

    // The help hook: shows the topic of the keyword (see above).
    static void request(const QString &keyword);
    // Help of the window w (its keyword or the main window's).
    static void requestFor(QWidget *w);
    // Closes every help window (the main window closing).
    static void closeAll();

    // The help folder exists ("the viewer is available").
    static bool isAvailable();
    // <help folder>html/<keyword>.html
    static QString topicFile(const QString &keyword);

    static void setKeyword(QWidget *window, const QString &keyword);
    // The keyword of the window holding w: its own, else the main window's.
    // For the main window: the active MDI child's own keyword, else its own.
    // A box saying that a device did not answer: "Brak odpowiedzi urządzenia";
    // the automatic download's standing box otherwise: AutoDownloadKeyword.
    static QString keywordOf(QWidget *w);

    // The page on the automatic download (its box, F6, the status line, the
    // reports still owed).
    static inline const QString AutoDownloadKeyword = QStringLiteral("Automatyczne pobieranie");

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    static QString ownKeyword(const QWidget *w);
};
