/*
 * Shows a port's speed, framing and flow control in combo boxes filled from the given state.
 * State() writes the choices into a copy of that state, and it changes the line flags only when
 * the chosen flow differs from what FlowOf reads. InstallCommSetupDialog makes this form the hook
 * behind ShowCommSetupDialog.
 */
#include "foundation/widgets/KYXCommSetupForm.h"

#include "foundation/serial/LinkDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

TKYXCommSetupForm::Flow TKYXCommSetupForm::FlowOf(const TKYXCommState &state)
{
    const TKYXDCBFlags f = state.Flags;
    // Software flow wins: a state with both Xon/Xoff and CTS flags reads as Xon/Xoff. The values
    // follow FlowCB's item order.
    if (f.contains(dcbOutX) || f.contains(dcbInX))
        return flowXonXoff;
    if (f.contains(dcbOutxCtsFlow) || f.contains(dcbRtsHandshake))
        return flowHardware;
    return flowNone;
}

TKYXCommSetupForm::TKYXCommSetupForm(const QString &portName, const TKYXCommState &state, QWidget *parent)
    : QDialog(parent), m_state(state)
{
    setWindowTitle(QStringLiteral("Właściwości: %1").arg(portName));

    BaudRateCB = new QComboBox(this);
    // Each rate is also the item's data, so findData and currentData go by rate, not by position.
    for (int i = cbr110; i <= cbr256000; ++i) {
        const int v = BaudRateValue(TKYXCommBaudRate(i));
        BaudRateCB->addItem(QString::number(v), v);
    }
    // A rate outside the list is appended, so the box can still show it and hand it back
    // unchanged.
    if (BaudRateCB->findData(state.BaudRate) < 0)
        BaudRateCB->addItem(QString::number(state.BaudRate), state.BaudRate);
    BaudRateCB->setCurrentIndex(BaudRateCB->findData(state.BaudRate));

    DataBitsCB = new QComboBox(this);
    for (int b = 4; b <= 8; ++b)
        DataBitsCB->addItem(QString::number(b), b);
    // A ByteSize outside 4 to 8 finds no item and leaves the box with no current item.
    DataBitsCB->setCurrentIndex(DataBitsCB->findData(state.ByteSize));

    ParityCB = new QComboBox(this);
    ParityCB->addItems({QStringLiteral("Brak"), QStringLiteral("Nieparzysta"), QStringLiteral("Parzysta"),
                        QStringLiteral("Znacznik"), QStringLiteral("Odstęp")});
    // Parity and stop bits map the item index straight to the enum value, here and in State(), so
    // the item order must match the enum's.
    ParityCB->setCurrentIndex(int(state.Parity));

    StopBitsCB = new QComboBox(this);
    StopBitsCB->addItems({QStringLiteral("1"), QStringLiteral("1,5"), QStringLiteral("2")});
    StopBitsCB->setCurrentIndex(int(state.StopBits));

    FlowCB = new QComboBox(this);
    FlowCB->addItems({QStringLiteral("Xon / Xoff"), QStringLiteral("Sprzętowe"), QStringLiteral("Brak")});
    FlowCB->setCurrentIndex(int(FlowOf(state)));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Liczba bitów na sekundę:"), BaudRateCB);
    form->addRow(QStringLiteral("Bity danych:"), DataBitsCB);
    form->addRow(QStringLiteral("Parzystość:"), ParityCB);
    form->addRow(QStringLiteral("Bity stopu:"), StopBitsCB);
    form->addRow(QStringLiteral("Sterowanie przepływem:"), FlowCB);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
}

TKYXCommState TKYXCommSetupForm::State() const
{
    TKYXCommState s = m_state;
    s.BaudRate = BaudRateCB->currentData().toInt();
    s.ByteSize = DataBitsCB->currentData().toInt();
    s.Parity = TKYXCommParity(ParityCB->currentIndex());
    s.StopBits = TKYXCommStopBits(StopBitsCB->currentIndex());
    const Flow flow = Flow(FlowCB->currentIndex());
    // Flow left as it was returns the flags untouched, so any mix FlowOf would not rebuild
    // survives.
    if (flow == FlowOf(m_state))
        return s;
    // RTS handshake is kept for now, so that the next line can tell whether RTS drove the
    // handshake.
    TKYXDCBFlags f = s.Flags - TKYXDCBFlags{dcbOutX, dcbInX, dcbOutxCtsFlow};
    const bool rtsWasHandshake = f.contains(dcbRtsHandshake) && !f.contains(dcbRtsEnable);
    switch (flow) {
    case flowXonXoff:
        f = f + TKYXDCBFlags{dcbOutX, dcbInX};
        break;
    case flowHardware:
        f = f - TKYXDCBFlags{dcbRtsEnable} + TKYXDCBFlags{dcbOutxCtsFlow, dcbRtsHandshake};
        break;
    case flowNone:
        break;
    }
    // Example: {OutxCtsFlow, RtsHandshake} switched to None loses CTS above, then trades
    // RtsHandshake for RtsEnable, leaving {RtsEnable}.
    if (flow != flowHardware && rtsWasHandshake)
        f = f - TKYXDCBFlags{dcbRtsHandshake} + TKYXDCBFlags{dcbRtsEnable};
    s.Flags = f;
    return s;
}

void InstallCommSetupDialog()
{
    SetCommSetupDialog([](const QString &portName, TKYXCommState &state) {
        // The form runs modally over the active window; on cancel the caller's state is not
        // written.
        TKYXCommSetupForm form(portName, state, QApplication::activeWindow());
        if (form.exec() != QDialog::Accepted)
            return false;
        state = form.State();
        return true;
    });
}
