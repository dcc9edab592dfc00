#pragma once
// The UiServices of the tests: records every box, answers from a script, and
// fails the test on a box nobody expected. A question nobody scripted is
// answered No (or Cancel, or the first button when neither is offered).

#include "foundation/UiServices.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// A file dialog as it was asked for: its caption, its starting folder (or
// file, for a save with a suggested name) and its filter.
struct AskedFileDialog
{
    QString caption;
    QString dir;
    QString filter;
};

struct ShownBox
{
    MsgIcon icon;
    QString caption;
    QString text;
    MsgButtons buttons;
    MsgButton defaultButton;
};

// A standing box (showNotice) as it was opened, its text replaced, brought
// forward with the keys (activateNotice), and closed.
struct NoticeEvent
{
    enum Kind { Opened, Updated, Activated, Closed };
    Kind kind;
    QString key;
    QString text;
};

class HeadlessUi : public UiServices
{
public:
    // Installs itself; the destructor restores the previous UiServices.
    HeadlessUi();
    ~HeadlessUi() override;

    // The next box whose text contains `textPart` is expected and answered with `answer`.
    void expectBox(const QString &textPart, int answer = mrOK);
    // As above; `whileShown` runs while the box stands, before it is answered
    // (WaitClock::advance there makes a box that stood that long).
    void expectBox(const QString &textPart, int answer, std::function<void()> whileShown);
    // Runs at every pump of the program (as a key press or a timer's slot would).
    void setPumpHook(std::function<void()> hook) { m_pumpHook = std::move(hook); }
    // Any box at all is allowed from now on (answered by the rule above).
    void allowAnyBox(bool allow = true) { m_allowAny = allow; }
    // Answers of file and folder dialogs, taken in order; none left means "cancelled".
    void queueFileName(const QString &path) { m_files.push_back(path); }
    void queueFolder(const QString &path) { m_folders.push_back(path); }

    const QList<ShownBox> &boxes() const { return m_boxes; }
    // The file dialogs asked for so far (open and save).
    const QList<AskedFileDialog> &fileDialogs() const { return m_fileDialogs; }
    QStringList boxTexts() const;
    void clearBoxes() { m_boxes.clear(); }
    // Expected boxes that never came.
    QStringList pendingExpectations() const;
    const QStringList &opened() const { return m_opened; }
    // Whether the desktop has a program to open a file with (default: it has).
    void setAssociatedProgram(bool present) { m_associated = present; }
    const QStringList &statusTexts() const { return m_status; }
    // Everything that happened to standing boxes, in order. Opening one is
    // checked against the expected boxes as a message box is (expectBox; its
    // answer is not used); replacing its text is not.
    const QList<NoticeEvent> &notices() const { return m_notices; }
    // The text of the box of a key while it stands, else a null string.
    QString standingNotice(const QString &key) const;
    // How many boxes of a key were opened so far.
    int noticesOpened(const QString &key) const;
    // The user presses OK on the box of a key.
    void dismissNotice(const QString &key);
    int busyDepth() const { return m_busy; }
    // How often the busy cursor came up (its count went from 0 to 1): each
    // is a change of the cursor a real display draws.
    int busyShown() const { return m_busyShown; }
    // How often the program asked to be pumped (the headless pump does nothing).
    int pumps() const { return m_pumps; }

    bool openWithAssociatedProgram(const QString &path) override;
    void showNotice(const QString &key, MsgIcon icon, const QString &caption, const QString &text) override;
    void closeNotice(const QString &key) override;
    bool noticeStands(const QString &key) const override { return m_standing.contains(key); }
    bool activateNotice(const QString &key) override;
    void setBusy(bool busy) override;
    void setStatusText(const QString &text) override;
    QString statusText() const override { return m_status.isEmpty() ? QString() : m_status.last(); }


protected:
    void pump() override;
    int showMessageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                       MsgButton defaultButton) override;
    QString askOpenFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QStringList askOpenFileNames(const QString &caption, const QString &dir, const QString &filter) override;
    QString askSaveFileName(const QString &caption, const QString &dir, const QString &filter,
                            const QString &defaultSuffix) override;
    QString askFolder(const QString &caption, const QString &dir) override;

private:
    struct Expectation
    {
        QString part;
        int answer;
        std::function<void()> whileShown;
    };
    std::function<void()> m_pumpHook;
    UiServices *m_prev = nullptr;
    std::deque<Expectation> m_expected;
    std::deque<QString> m_files, m_folders;
    // Whether the message box (or standing box) of this text was expected.
    bool takeExpectation(const QString &text, int *answer, std::function<void()> *whileShown = nullptr);

    QList<ShownBox> m_boxes;
    QList<NoticeEvent> m_notices;
    QMap<QString, QString> m_standing;
    QList<AskedFileDialog> m_fileDialogs;
    QStringList m_opened, m_status;
    bool m_allowAny = false;
    bool m_associated = true;
    int m_busy = 0;
    int m_busyShown = 0;
    int m_pumps = 0;
};
