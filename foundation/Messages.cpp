/*
 * Shows every box through ui().messageBox. KYXMessageDlg first looks for a plain style whose
 * button set equals AButtons exactly; only when none matches does it fall back to the general
 * dialog, with its own caption and default rules.
 */
#include "foundation/Messages.h"

#include "foundation/CodePage.h"

#include <QGuiApplication>

#include <array>

void ShowInfo(const QString &Info)
{
    ui().messageBox(MsgIcon::Information, Res::InfoCaption, Info, mbOK);
}

void ShowError(const QString &Error)
{
    ui().messageBox(MsgIcon::Warning, Res::ErrorCaption, Error, mbOK);
}

void MsgError(const QByteArray &Msg)
{
    ui().messageBox(MsgIcon::Error, Res::ErrorCaption, fromCp1250(Msg), mbOK);
}

namespace {

// The button sets of the plain box, each in the order its buttons stand.
const std::array<std::array<MsgButton, 3>, 6> kPlainStyles = {{
    {mbAbort, mbRetry, mbIgnore},
    {mbRetry, mbCancel, mbNone},
    {mbYes, mbNo, mbCancel},
    {mbYes, mbNo, mbNone},
    {mbOK, mbCancel, mbNone},
    {mbOK, mbNone, mbNone},
}};

// Folds a style's three slots into one set so that it can be compared with AButtons as a whole.
MsgButtons setOf(const std::array<MsgButton, 3> &style)
{
    MsgButtons s;
    for (MsgButton b : style)
        s |= b;
    return s;
}

MsgIcon iconOf(TMsgDlgType t)
{
    switch (t) {
    case mtWarning: return MsgIcon::Warning;
    case mtError: return MsgIcon::Error;
    case mtInformation: return MsgIcon::Information;
    case mtConfirmation: return MsgIcon::Question;
    case mtCustom: break;
    }
    // mtCustom gets no icon, and its caption comes back empty.
    return MsgIcon::None;
}

QString captionOf(TMsgDlgType t)
{
    switch (t) {
    case mtWarning: return Res::KYXWarningCaption;
    case mtError: return Res::KYXErrorCaption;
    case mtInformation: return Res::KYXInformationCaption;
    case mtConfirmation: return Res::KYXConfirmationCaption;
    case mtCustom: break;
    }
    return QString();
}

} // namespace

int KYXMessageDlg(const QString &Msg, TMsgDlgType AType, MsgButtons AButtons, int HelpCtx, int DefButton,
                  MsgButton Unattended)
{
    Q_UNUSED(HelpCtx);
    for (const auto &style : kPlainStyles) {
        if (setOf(style) != AButtons)
            continue;
        MsgButton def = mbNone;
        // A default beyond the buttons of the box leaves the first one.
        if (DefButton >= 2 && DefButton <= int(style.size()) && style[DefButton - 1] != mbNone)
            def = style[DefButton - 1];
        return ui().messageBox(iconOf(AType), captionOf(AType), Msg, AButtons, def, Unattended);
    }

    // The general dialog.
    QString caption = captionOf(AType);
    // Only the general dialog swaps the empty custom caption for the program's title; a plain box
    // keeps it empty.
    if (AType == mtCustom)
        caption = QGuiApplication::applicationDisplayName();
    MsgButton def = mbNone;
    // The first of OK, Yes and Retry that is present becomes the default; if none is present,
    // mbNone is passed.
    if (AButtons.testFlag(mbOK))
        def = mbOK;
    else if (AButtons.testFlag(mbYes))
        def = mbYes;
    else if (AButtons.testFlag(mbRetry))
        def = mbRetry;
    return ui().messageBox(iconOf(AType), caption, Msg, AButtons, def, Unattended);
}
