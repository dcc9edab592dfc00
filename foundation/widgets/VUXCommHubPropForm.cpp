/*
 * Builds a modal dialog that picks a channel of the device communication hub and its two read
 * time-outs. The channel-number field is read-only and follows the combo box's index, starting at
 * 1. On OK, `Choice` packs the port name and the time-out fields' shown texts.
 * `InstallHubChannelDialog` hands the lower layers a callback that runs the dialog with `exec`
 * and, on OK, fills their choice.
 */
#include "foundation/widgets/VUXCommHubPropForm.h"

#include "foundation/serial/PortList.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TVUXCommHubPropForm *VUXCommHubPropForm = nullptr;

TVUXCommHubPropForm::TVUXCommHubPropForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VUXCommHubPropForm"));
    setWindowTitle(QStringLiteral("VUXCommHub - właściwości"));

    // Input masks: two and six optional digits, blank as the empty place.
    ChannelNumber = new QLineEdit(this);
    ChannelNumber->setObjectName(QStringLiteral("ChannelNumber"));
    ChannelNumber->setInputMask(QStringLiteral("00; "));
    ChannelNumber->setText(QStringLiteral("1"));
    // Only `ChannelNameChange` changes this field, so it always shows the combo's index plus one.
    ChannelNumber->setEnabled(false);

    ChannelName = new QComboBox(this);
    ChannelName->setObjectName(QStringLiteral("ChannelName"));
    ChannelName->setEditable(false);
    ChannelName->addItems(HubPortNames());
    // Index 0 matches the "1" set in the channel-number field above, so the two agree before any
    // change signal fires.
    ChannelName->setCurrentIndex(0);

    ClientName = new QLineEdit(QStringLiteral("Przeglądarka"), this);
    ClientName->setObjectName(QStringLiteral("ClientName"));

    StandardTimeoutED = new QLineEdit(this);
    StandardTimeoutED->setObjectName(QStringLiteral("StandardTimeoutED"));
    StandardTimeoutED->setInputMask(QStringLiteral("000000; "));
    StandardTimeoutED->setText(QStringLiteral("10000"));
    TestTimeoutED = new QLineEdit(this);
    TestTimeoutED->setObjectName(QStringLiteral("TestTimeoutED"));
    TestTimeoutED->setInputMask(QStringLiteral("000000; "));
    TestTimeoutED->setText(QStringLiteral("60000"));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Anuluj"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Numer kanału:"), ChannelNumber);
    form->addRow(QStringLiteral("Nazwa kanału:"), ChannelName);
    form->addRow(QStringLiteral("Połączony jako Master:"), ClientName);
    auto *group = new QGroupBox(QStringLiteral(" Timeout "), this);
    auto *times = new QFormLayout(group);
    times->addRow(QStringLiteral("Standardowy:"), StandardTimeoutED);
    times->addRow(QStringLiteral("Podczas testów:"), TestTimeoutED);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(group);
    top->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized by the user.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(ChannelName, &QComboBox::currentIndexChanged, this, &TVUXCommHubPropForm::ChannelNameChange);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TVUXCommHubPropForm::ChannelNameChange()
{
    // Index 2 shows "3". Past 99 the two-digit mask would cut the number.
    ChannelNumber->setText(QString::number(ChannelName->currentIndex() + 1));
}

void TVUXCommHubPropForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
}

QString TVUXCommHubPropForm::PortName() const
{
    return ChannelName->currentText();
}

THubChannelChoice TVUXCommHubPropForm::Choice() const
{
    // What the fields show, blanks of their masks included.
    return {PortName().toLatin1(), StandardTimeoutED->displayText(), TestTimeoutED->displayText()};
}

void InstallHubChannelDialog(TVUXCommHubPropForm *form)
{
    // A null form installs an empty callback, which removes any dialog installed before.
    if (!form) {
        SetHubChannelDialog({});
        return;
    }
    // Only the raw pointer is captured, so the form must outlive this installation or be replaced
    // by another call.
    SetHubChannelDialog([form](THubChannelChoice &choice) {
        // Cancel or closing the window returns false and leaves `choice` as it was.
        if (form->exec() != QDialog::Accepted)
            return false;
        choice = form->Choice();
        return true;
    });
}
