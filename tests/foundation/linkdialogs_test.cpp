// The hub channel dialog, the port settings dialog and the status window.
#include "foundation/serial/KYXCommDevice.h"
#include "foundation/serial/LinkDialogs.h"
#include "foundation/widgets/KYXCommSetupForm.h"
#include "foundation/widgets/KYXCommStatusForm.h"
#include "foundation/widgets/VUXCommHubPropForm.h"
#include "support/HeadlessUi.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

// The form is checked straight after construction, before any dialog is installed. The number
// field is read-only and follows the selected channel. Numeric fields show a trailing pad space,
// so the comparisons use displayText() or trimmed().
TEST(HubChannelDialog, ShowsItsFieldsAsGiven)
{
    TVUXCommHubPropForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("VUXCommHub - właściwości"));
    EXPECT_FALSE(form.ChannelNumber->isEnabled());
    EXPECT_EQ(form.ChannelNumber->displayText(), QStringLiteral("1 "));
    ASSERT_EQ(form.ChannelName->count(), 2);
    EXPECT_EQ(form.ChannelName->itemText(0), QStringLiteral("VUXCOMMHUB Borsal"));
    EXPECT_EQ(form.ChannelName->itemText(1), QStringLiteral("VUXCOMMHUB Mirel"));
    EXPECT_EQ(form.PortName(), QStringLiteral("VUXCOMMHUB Borsal"));
    EXPECT_EQ(form.ClientName->text(), QStringLiteral("Przeglądarka"));
    EXPECT_EQ(form.StandardTimeoutED->displayText(), QStringLiteral("10000 "));
    EXPECT_EQ(form.TestTimeoutED->displayText(), QStringLiteral("60000 "));

    // Picking index 1 makes ChannelNumber read 2, so the number is the combo index plus one.
    // PortName() follows the combo's current text.
    form.ChannelName->setCurrentIndex(1);
    EXPECT_EQ(form.ChannelNumber->text().trimmed(), QStringLiteral("2"));
    EXPECT_EQ(form.PortName(), QStringLiteral("VUXCOMMHUB Mirel"));

    // Not checked here: a field left blank reaches the caller as blanks.
    form.StandardTimeoutED->clear();
    // Choice() copies the field texts as they are, without trimming. The untouched test timeout
    // therefore keeps its pad space, and callers that parse numbers must trim every field.
    const THubChannelChoice c = form.Choice();
    EXPECT_EQ(c.PortName, "VUXCOMMHUB Mirel");
    EXPECT_EQ(c.StandardTimeout, QStringLiteral("      "));
    EXPECT_EQ(c.TestTimeout, QStringLiteral("60000 "));
    form.StandardTimeoutED->setText(QStringLiteral("abc"));
    EXPECT_EQ(form.StandardTimeoutED->displayText().trimmed(), QString()); // digits only
}

// ShowHubChannelDialog runs whatever form was installed last and copies its choice out only when
// the dialog is accepted.
TEST(HubChannelDialog, OkHandsTheChoiceOverAndCancelChangesNothing)
{
    TVUXCommHubPropForm form;
    // The form is registered as the dialog that ShowHubChannelDialog shows. Unregistering it with
    // nullptr at the end stops later tests from reaching a destroyed form.
    InstallHubChannelDialog(&form);
    form.ChannelName->setCurrentIndex(1);
    THubChannelChoice choice;
    // The zero-delay timer only fires once the modal loop inside ShowHubChannelDialog is running.
    // It then closes the dialog as if OK were pressed; without it the call would wait for a user.
    QTimer::singleShot(0, &form, &QDialog::accept);
    EXPECT_TRUE(ShowHubChannelDialog(choice));
    EXPECT_EQ(choice.PortName, "VUXCOMMHUB Mirel");
    EXPECT_EQ(choice.StandardTimeout.trimmed(), QStringLiteral("10000"));

    THubChannelChoice untouched;
    // On reject the function returns false and leaves the passed struct untouched, so callers keep
    // their previous settings.
    QTimer::singleShot(0, &form, &QDialog::reject);
    EXPECT_FALSE(ShowHubChannelDialog(untouched));
    EXPECT_TRUE(untouched.PortName.isEmpty());
    InstallHubChannelDialog(nullptr);
    EXPECT_FALSE(ShowHubChannelDialog(untouched)); // none installed: cancelled
}

// State() starts from the state given to the constructor and changes only the fields the combos
// control.
TEST(PortSettingsDialog, WritesTheChoicesIntoThePortState)
{
    const TKYXCommState printer; // 9600 8N1, XON/XOFF, DTR and RTS off
    TKYXCommSetupForm form(QStringLiteral("COM2"), printer);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Właściwości: COM2"));
    EXPECT_EQ(form.BaudRateCB->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(form.FlowCB->currentIndex(), int(TKYXCommSetupForm::flowXonXoff));

    // Speed alone: the flags stay exactly as they were.
    form.BaudRateCB->setCurrentText(QStringLiteral("115200"));
    // Only the speed changed, and the flow combo still shows XON/XOFF. Flags that compare equal to
    // the original show that reapplying the same flow choice leaves every other flag bit alone.
    TKYXCommState s = form.State();
    EXPECT_EQ(s.BaudRate, 115200);
    EXPECT_EQ(s.Flags, printer.Flags);

    form.DataBitsCB->setCurrentText(QStringLiteral("7"));
    form.ParityCB->setCurrentIndex(int(cprEven));
    form.StopBitsCB->setCurrentIndex(int(csb2));
    // Hardware flow sets CTS output flow and RTS handshake and clears both XON/XOFF bits, while
    // dcbBinary stays set.
    form.FlowCB->setCurrentIndex(int(TKYXCommSetupForm::flowHardware));
    s = form.State();
    EXPECT_EQ(s.ByteSize, 7);
    EXPECT_EQ(s.Parity, cprEven);
    EXPECT_EQ(s.StopBits, csb2);
    EXPECT_TRUE(s.Flags.contains(dcbBinary));
    EXPECT_TRUE(s.Flags.contains(dcbOutxCtsFlow));
    EXPECT_TRUE(s.Flags.contains(dcbRtsHandshake));
    EXPECT_FALSE(s.Flags.contains(dcbOutX) || s.Flags.contains(dcbInX));

    // Choosing no flow control clears the CTS and XON/XOFF bits together.
    form.FlowCB->setCurrentIndex(int(TKYXCommSetupForm::flowNone));
    EXPECT_FALSE(form.State().Flags.contains(dcbOutxCtsFlow));
    EXPECT_FALSE(form.State().Flags.contains(dcbOutX));

    TKYXCommState odd;
    odd.BaudRate = 250000; // what a UART made of 256000
    // 250000 is not one of the listed rates, yet State() must return it unchanged, not a listed
    // neighbour.
    TKYXCommSetupForm keeps(QStringLiteral("COM1"), odd);
    EXPECT_EQ(keeps.State().BaudRate, 250000);
}

TEST(PortStatusWindow, MirrorsTheDebugMessage)
{
    HeadlessUi ui;
    TKYXCommDevice port;
    // With no status form attached the message is not kept: the getter reads back empty. The text
    // is held only while a form is attached.
    port.Set_DebugMsg(QStringLiteral("ignored"));
    EXPECT_EQ(port._DebugMsg(), QString());
    TKYXCommStatusForm window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("KYXComm Status"));
    port.SetStatusForm(&window);
    port.Set_DebugMsg(QStringLiteral("czekam"));
    EXPECT_EQ(port._DebugMsg(), QStringLiteral("czekam"));
    EXPECT_EQ(window.Status(), QStringLiteral("czekam"));
    // The window is declared after the port, so it is destroyed first. Detaching here keeps the
    // port from holding a pointer to a dead form.
    port.SetStatusForm(nullptr);
}
