#pragma once
// The hub channel dialog: which channel of the device communication hub the
// printer link uses, and the hub's read time-outs. The program creates one
// instance at start-up (VUXCommHubPropForm) and installs it as the hub
// channel dialog of LinkDialogs.h, through which the printer driver shows it.
// The time-out fields are not checked here: their texts reach the caller as
// typed (blanks included).

#include "foundation/serial/LinkDialogs.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TVUXCommHubPropForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVUXCommHubPropForm(QWidget *parent = nullptr);

    // The chosen hub port name, e.g. "VUXCOMMHUB Borsal".
    QString PortName() const;
    // What OK hands to the caller.
    THubChannelChoice Choice() const;

    QLineEdit *ChannelNumber;
    QComboBox *ChannelName;
    QLineEdit *ClientName;
    QLineEdit *StandardTimeoutED;
    QLineEdit *TestTimeoutED;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

public slots:
    void ChannelNameChange();

protected:
    void showEvent(QShowEvent *event) override; // FormShow: nothing to prepare
};

// The instance created at start-up; nullptr until then.
extern TVUXCommHubPropForm *VUXCommHubPropForm;

// Makes `form` the hub channel dialog of the lower layers (shown modally).
void InstallHubChannelDialog(TVUXCommHubPropForm *form);
