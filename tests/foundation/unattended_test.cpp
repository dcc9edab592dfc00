// Nobody at the program: every box is answered without being shown, by one
// rule, and what it said is kept; the pump of a transfer is somebody's again.
#include "foundation/Messages.h"
#include "foundation/UiServices.h"
#include "support/HeadlessUi.h"

#include <gtest/gtest.h>

#include <optional>

TEST(Unattended, EveryBoxIsAnsweredByOneRuleAndKept)
{
    const struct
    {
        const char *name;
        MsgButtons buttons;
        MsgButton unattended;
        std::optional<int> answer; // none: the question ends what asked it
    } cases[] = {
        {"a notice is taken as read", mbOK, mbNone, mrOK},
        {"a box without buttons is one too", MsgButtons(), mbNone, mrOK},
        {"a box of one other button", mbYes, mbNone, mrYes},
        {"a question with the answer its asker gave", mbYes | mbNo, mbYes, mrYes},
        {"the other answer", mbYes | mbNo, mbNo, mrNo},
        {"a question without one", mbYes | mbNo, mbNone, std::nullopt},
        {"an answer the box does not offer", mbOK | mbCancel, mbYes, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessUi ui; // any box it were shown would fail the test
        Unattended nobody;
        std::optional<int> got;
        try {
            got = ui.messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"), QStringLiteral("Tekst"), c.buttons,
                                mbNone, c.unattended);
        } catch (const EUnattendedQuestion &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Tekst"));
        }
        EXPECT_EQ(got, c.answer);
        EXPECT_TRUE(ui.boxes().isEmpty());
        ASSERT_EQ(nobody.boxes().size(), 1);
        EXPECT_EQ(nobody.boxes().first().text, QStringLiteral("Tekst"));
        EXPECT_EQ(nobody.boxes().first().icon, MsgIcon::Warning);
        EXPECT_EQ(nobody.boxes().first().answer, c.answer.value_or(mrNone));
    }
}

TEST(Unattended, TheDriversBoxesGoThroughTheSameRule)
{
    HeadlessUi ui;
    Unattended nobody;
    EXPECT_EQ(KYXMessageDlg(QStringLiteral("Czy przerwać komunikację ?"), mtError, mbYes | mbNo, 0, 2, mbYes), mrYes);
    EXPECT_THROW(KYXMessageDlg(QStringLiteral("Pytanie bez odpowiedzi"), mtConfirmation, mbYes | mbNo, 0, 0),
                 EUnattendedQuestion);
    ShowError(QStringLiteral("Brak danych"));
    ASSERT_EQ(nobody.boxes().size(), 3);
    EXPECT_EQ(nobody.boxes()[2].answer, mrOK);
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(Unattended, FileDialogsCountAsCancelled)
{
    HeadlessUi ui;
    ui.queueFileName(QStringLiteral("/tmp/a.txt"));
    ui.queueFolder(QStringLiteral("/tmp"));
    {
        Unattended nobody;
        EXPECT_TRUE(ui.openFileName(QStringLiteral("Otwórz"), QString(), QString()).isEmpty());
        EXPECT_TRUE(ui.openFileNames(QStringLiteral("Otwórz"), QString(), QString()).isEmpty());
        EXPECT_TRUE(ui.saveFileName(QStringLiteral("Zapisz"), QString(), QString()).isEmpty());
        EXPECT_TRUE(ui.folder(QStringLiteral("Folder"), QString()).isEmpty());
        EXPECT_TRUE(ui.fileDialogs().isEmpty());
    }
    // Somebody is there again: the dialogs ask.
    EXPECT_EQ(ui.openFileName(QStringLiteral("Otwórz"), QString(), QString()), QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(ui.folder(QStringLiteral("Folder"), QString()), QStringLiteral("/tmp"));
}

// What the pump runs (a key the user pressed in a window of their own) is
// the user's: its boxes are shown and answered, its Esc belongs to its window.
TEST(Unattended, ThePumpIsTheUsersAndTheEscFilterDecidesForTheTransfer)
{
    HeadlessUi ui;
    int pumped = 0;
    bool escForTransfer = false;
    ui.setPumpHook([&] {
        ++pumped;
        EXPECT_EQ(Unattended::current(), nullptr);
        EXPECT_TRUE(ui.pumpingUnattended());
        EXPECT_EQ(ui.messageBox(MsgIcon::Question, QString(), QStringLiteral("Pytanie użytkownika"), mbYes | mbNo),
                  mrYes);
        escForTransfer = ui.escapeBreaksTransfer(nullptr);
    });
    ui.expectBox(QStringLiteral("Pytanie użytkownika"), mrYes);
    ui.expectBox(QStringLiteral("Pytanie użytkownika"), mrYes);
    EXPECT_TRUE(ui.escapeBreaksTransfer(nullptr)); // somebody is there
    {
        Unattended nobody;
        EXPECT_FALSE(ui.escapeBreaksTransfer(nullptr)); // no filter: no Esc is the transfer's
        ui.processEvents();
        EXPECT_FALSE(escForTransfer);
        EXPECT_EQ(Unattended::current(), &nobody);
        nobody.setEscapeFilter([](QObject *) { return true; });
        ui.processEvents();
        EXPECT_TRUE(escForTransfer);
        EXPECT_TRUE(nobody.boxes().isEmpty());
    }
    EXPECT_EQ(pumped, 2);
    EXPECT_EQ(ui.boxes().size(), 2);
    EXPECT_FALSE(ui.pumpingUnattended());
}

TEST(Unattended, AnInnerScopeHandsWhatItKeptToTheOuterOne)
{
    HeadlessUi ui;
    Unattended outer;
    ShowInfo(QStringLiteral("pierwszy"));
    {
        Unattended inner;
        ShowInfo(QStringLiteral("drugi"));
        EXPECT_EQ(Unattended::current(), &inner);
        EXPECT_EQ(inner.boxes().size(), 1);
    }
    EXPECT_EQ(Unattended::current(), &outer);
    ASSERT_EQ(outer.boxes().size(), 2);
    EXPECT_EQ(outer.boxes()[1].text, QStringLiteral("drugi"));
}
