/*
 * Backs the test UiServices. The constructor installs the object and keeps the one it replaced,
 * and the destructor puts that one back, so nested instances unwind in reverse order. Message
 * boxes and newly opened standing notices both draw from one queue of expected texts, each matched
 * by substring. File and folder dialogs take queued answers front first. Busy calls keep a depth
 * counter, and each pump runs an optional hook.
 */
#include "HeadlessUi.h"

#include <gtest/gtest.h>

#include <utility>

HeadlessUi::HeadlessUi()
{
    m_prev = setUiServices(this);
}

HeadlessUi::~HeadlessUi()
{
    setUiServices(m_prev);
}

void HeadlessUi::expectBox(const QString &textPart, int answer)
{
    m_expected.push_back({textPart, answer, {}});
}

void HeadlessUi::expectBox(const QString &textPart, int answer, std::function<void()> whileShown)
{
    m_expected.push_back({textPart, answer, std::move(whileShown)});
}

QStringList HeadlessUi::boxTexts() const
{
    QStringList r;
    for (const ShownBox &b : m_boxes)
        r << b.text;
    return r;
}

QStringList HeadlessUi::pendingExpectations() const
{
    QStringList r;
    for (const Expectation &e : m_expected)
        r << e.part;
    return r;
}

// The box is recorded before matching, so boxes() also lists unexpected ones. When unscripted, the
// answer is No if offered, else Cancel, else the result of the set flag with the lowest bit up to
// mbClose, else mrOK. For example, buttons OK|Cancel give mrCancel.
int HeadlessUi::showMessageBox(MsgIcon icon, const QString &caption, const QString &text, MsgButtons buttons,
                               MsgButton defaultButton)
{
    m_boxes.append({icon, caption, text, buttons, defaultButton});
    int answer = mrNone;
    std::function<void()> whileShown;
    if (takeExpectation(text, &answer, &whileShown)) {
        if (whileShown)
            whileShown();
        return answer;
    }
    if (!m_allowAny)
        ADD_FAILURE() << "unexpected message box [" << caption.toStdString() << "] " << text.toStdString();
    if (buttons.testFlag(mbNo))
        return mrNo;
    if (buttons.testFlag(mbCancel))
        return mrCancel;
    for (unsigned bit = 1; bit <= mbClose; bit <<= 1)
        if (buttons.testFlag(MsgButton(bit)))
            return msgResultOf(MsgButton(bit));
    return mrOK;
}

// The first queued expectation whose part occurs in the text is taken, even if earlier ones do not
// match. An empty part matches any text.
bool HeadlessUi::takeExpectation(const QString &text, int *answer, std::function<void()> *whileShown)
{
    for (auto it = m_expected.begin(); it != m_expected.end(); ++it) {
        if (text.contains(it->part)) {
            *answer = it->answer;
            // showNotice passes no pointer, so the callback is dropped with the expectation.
            if (whileShown)
                *whileShown = std::move(it->whileShown);
            m_expected.erase(it);
            return true;
        }
    }
    return false;
}

void HeadlessUi::showNotice(const QString &key, MsgIcon, const QString &caption, const QString &text)
{
    // Replacing the text of a standing key consults no expectation.
    if (m_standing.contains(key)) {
        m_standing[key] = text;
        m_notices.append({NoticeEvent::Updated, key, text});
        return;
    }
    int unused = mrNone;
    if (!takeExpectation(text, &unused) && !m_allowAny)
        ADD_FAILURE() << "unexpected standing box [" << caption.toStdString() << "] " << text.toStdString();
    m_standing[key] = text;
    m_notices.append({NoticeEvent::Opened, key, text});
}

void HeadlessUi::closeNotice(const QString &key)
{
    // Closing a key that does not stand records nothing.
    if (m_standing.remove(key))
        m_notices.append({NoticeEvent::Closed, key, QString()});
}

bool HeadlessUi::activateNotice(const QString &key)
{
    if (!m_standing.contains(key))
        return false;
    // Activation records the text the box shows now.
    m_notices.append({NoticeEvent::Activated, key, m_standing.value(key)});
    return true;
}

void HeadlessUi::dismissNotice(const QString &key)
{
    closeNotice(key);
}

QString HeadlessUi::standingNotice(const QString &key) const
{
    return m_standing.value(key);
}

int HeadlessUi::noticesOpened(const QString &key) const
{
    int n = 0;
    for (const NoticeEvent &e : m_notices)
        n += e.kind == NoticeEvent::Opened && e.key == key;
    return n;
}

QString HeadlessUi::askOpenFileName(const QString &c, const QString &d, const QString &f)
{
    m_fileDialogs.append({c, d, f});
    // An empty queue returns a null string, read as a cancelled dialog.
    if (m_files.empty())
        return {};
    QString chosen = m_files.front();
    m_files.pop_front();
    return chosen;
}

QStringList HeadlessUi::askOpenFileNames(const QString &c, const QString &d, const QString &f)
{
    QStringList r;
    // Drains the whole queue, recording one dialog per file taken. With nothing queued it returns
    // an empty list and records no dialog.
    while (!m_files.empty())
        r << askOpenFileName(c, d, f);
    return r;
}

QString HeadlessUi::askSaveFileName(const QString &c, const QString &d, const QString &f, const QString &)
{
    // Save shares the open queue; the suffix is ignored.
    return askOpenFileName(c, d, f);
}

QString HeadlessUi::askFolder(const QString &, const QString &)
{
    if (m_folders.empty())
        return {};
    QString f = m_folders.front();
    m_folders.pop_front();
    return f;
}

bool HeadlessUi::openWithAssociatedProgram(const QString &path)
{
    if (!m_associated)
        return false;
    m_opened << path;
    return true;
}

void HeadlessUi::setBusy(bool busy)
{
    // Only the step from depth 0 counts: true, true, false, false, true gives busyShown 2.
    if (busy && m_busy == 0)
        ++m_busyShown;
    m_busy += busy ? 1 : -1;
}

void HeadlessUi::setStatusText(const QString &text)
{
    m_status << text;
}

void HeadlessUi::pump()
{
    ++m_pumps;
    if (m_pumpHook) {
        // A hook that opens a box pumps no further hook from inside it.
        const std::function<void()> hook = std::exchange(m_pumpHook, nullptr);
        hook();
        // A hook that installed a different one keeps it. A hook that set nullptr is put back,
        // since null here means the slot is unchanged.
        if (!m_pumpHook)
            m_pumpHook = hook;
    }
}
