// The program's message boxes, seen through the headless UiServices.
#include "foundation/Messages.h"
#include "support/HeadlessUi.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// Each helper shows one box with OK only and no default button. The two error helpers share a
// caption and differ only in icon.
TEST(Messages, ShowInfoShowErrorMsgError)
{
    HeadlessUi ui;
    ui.allowAnyBox();
    ShowInfo(QStringLiteral("Zapisano"));
    ShowError(QStringLiteral("Brak danych"));
    // MsgError takes raw single-byte text, which reaches the box already converted to a QString.
    MsgError(QByteArray("B\xb3\xb9" "d portu"));
    ASSERT_EQ(ui.boxes().size(), 3);
    const struct { MsgIcon icon; const char16_t *caption; const char16_t *text; } expected[] = {
        {MsgIcon::Information, u"Informacja", u"Zapisano"},
        {MsgIcon::Warning, u"Błąd", u"Brak danych"}, // the exclamation icon, not the error icon
        {MsgIcon::Error, u"Błąd", u"Błąd portu"},
    };
    for (int i = 0; i < 3; ++i) {
        const ShownBox &b = ui.boxes()[i];
        EXPECT_EQ(b.icon, expected[i].icon) << i;
        EXPECT_EQ(b.caption, QString::fromUtf16(expected[i].caption)) << i;
        EXPECT_EQ(b.text, QString::fromUtf16(expected[i].text)) << i;
        EXPECT_EQ(b.buttons, MsgButtons(mbOK)) << i;
        EXPECT_EQ(b.defaultButton, mbNone) << i;
    }
}

// The type picks the icon and caption, and the buttons pass through unchanged. DefButton counts
// the set buttons in order from 1, but position 1 and positions past the end give mbNone. For
// example, Yes|No with 2 gives No, with 1 gives none, and Abort|Retry|Ignore with 4 gives none.
TEST(Messages, KYXMessageDlgPlainBoxes)
{
    struct Case
    {
        TMsgDlgType type;
        MsgButtons buttons;
        int defButton;
        MsgIcon icon;
        const char16_t *caption;
        MsgButton def;
        int answer;
    };
    const Case cases[] = {
        {mtConfirmation, mbYes | mbNo, 2, MsgIcon::Question, u"Potwierdzenie", mbNo, mrNo},
        {mtConfirmation, mbYes | mbNo, 1, MsgIcon::Question, u"Potwierdzenie", mbNone, mrYes},
        {mtWarning, mbAbort | mbRetry | mbIgnore, 3, MsgIcon::Warning, u"Uwaga", mbIgnore, mrIgnore},
        {mtWarning, mbAbort | mbRetry | mbIgnore, 4, MsgIcon::Warning, u"Uwaga", mbNone, mrAbort},
        {mtError, mbRetry | mbCancel, 2, MsgIcon::Error, u"Błąd", mbCancel, mrRetry},
        {mtInformation, mbYes | mbNo | mbCancel, 3, MsgIcon::Information, u"Informacja", mbCancel, mrCancel},
        {mtInformation, mbOK | mbCancel, 0, MsgIcon::Information, u"Informacja", mbNone, mrOK},
        {mtCustom, mbOK, 2, MsgIcon::None, u"", mbNone, mrOK},
    };
    for (const Case &c : cases) {
        HeadlessUi ui;
        // The scripted answer for this text is what KYXMessageDlg returns, so each case checks
        // that the result passes through unchanged.
        ui.expectBox(QStringLiteral("Pytanie"), c.answer);
        EXPECT_EQ(KYXMessageDlg(QStringLiteral("Pytanie"), c.type, c.buttons, 0, c.defButton), c.answer);
        ASSERT_EQ(ui.boxes().size(), 1);
        const ShownBox &b = ui.boxes().first();
        EXPECT_EQ(b.icon, c.icon) << int(c.type);
        EXPECT_EQ(b.caption, QString::fromUtf16(c.caption));
        EXPECT_EQ(b.buttons, c.buttons);
        EXPECT_EQ(b.defaultButton, c.def) << int(c.buttons) << " def " << c.defButton;
    }
}

// Button sets with Help, YesToAll or Close go down another path. There the first set button
// becomes the default, a Close-only box gets none, and a custom box is captioned with the
// application's display name.
TEST(Messages, KYXMessageDlgGeneralDialog)
{
    HeadlessUi ui;
    ui.expectBox(QStringLiteral("Kontynuować?"), mrOK);
    ui.expectBox(QStringLiteral("Nadpisać?"), mrYesToAll);
    ui.expectBox(QStringLiteral("Własny"), mrClose);
    EXPECT_EQ(KYXMessageDlg(QStringLiteral("Kontynuować?"), mtWarning, mbOK | mbHelp, 0, 2), mrOK);
    EXPECT_EQ(KYXMessageDlg(QStringLiteral("Nadpisać?"), mtConfirmation, mbYes | mbNo | mbYesToAll, 0, 3),
              mrYesToAll);
    EXPECT_EQ(KYXMessageDlg(QStringLiteral("Własny"), mtCustom, mbClose, 0, 1), mrClose);
    ASSERT_EQ(ui.boxes().size(), 3);
    EXPECT_EQ(ui.boxes()[0].defaultButton, mbOK); // DefButton does not apply here
    EXPECT_EQ(ui.boxes()[0].caption, QStringLiteral("Uwaga"));
    EXPECT_EQ(ui.boxes()[1].defaultButton, mbYes);
    EXPECT_EQ(ui.boxes()[1].icon, MsgIcon::Question);
    EXPECT_EQ(ui.boxes()[2].icon, MsgIcon::None);
    EXPECT_EQ(ui.boxes()[2].caption, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(ui.boxes()[2].defaultButton, mbNone);
}
