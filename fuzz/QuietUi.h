#pragma once
// The program's UiServices for a fuzz target: nothing is shown and nobody is
// asked; every box is answered as answer() says (OK by default). A target
// that watches the boxes or the status line overrides those.

#include "foundation/UiServices.h"

class QuietUi : public UiServices
{
public:
    void showNotice(const QString &, MsgIcon, const QString &, const QString &) override {}
    void closeNotice(const QString &) override {}
    bool noticeStands(const QString &) const override { return false; }
    bool activateNotice(const QString &) override { return false; }
    bool openWithAssociatedProgram(const QString &) override { return false; }
    void setBusy(bool) override {}
    void setStatusText(const QString &) override {}

protected:
    // The answer to a box.
    virtual int answer(MsgIcon, const QString &, MsgButtons) { return mrOK; }
    int showMessageBox(MsgIcon icon, const QString &, const QString &text, MsgButtons buttons, MsgButton) override
    {
        return answer(icon, text, buttons);
    }
    QString askOpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QStringList askOpenFileNames(const QString &, const QString &, const QString &) override { return {}; }
    QString askSaveFileName(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    QString askFolder(const QString &, const QString &) override { return {}; }
    void pump() override {}
};
