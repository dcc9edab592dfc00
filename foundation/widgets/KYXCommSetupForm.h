#pragma once
// The settings dialog of a serial port: speed, data bits, parity, stop bits
// and flow control of a port component's port state. The program installs it
// with InstallCommSetupDialog(); TKYXCommDevice::SystemCommSetup then shows it.
// Flow control left as it was keeps the state's other line flags untouched.

#include "foundation/serial/KYXCommDevice.h"

#include <QDialog>

class QComboBox;

class TKYXCommSetupForm : public QDialog
{
    Q_OBJECT
public:
    enum Flow { flowXonXoff, flowHardware, flowNone };

    TKYXCommSetupForm(const QString &portName, const TKYXCommState &state, QWidget *parent = nullptr);
    // The state with the dialog's choices written in.
    TKYXCommState State() const;

    QComboBox *BaudRateCB;
    QComboBox *DataBitsCB;
    QComboBox *ParityCB;
    QComboBox *StopBitsCB;
    QComboBox *FlowCB;

    static Flow FlowOf(const TKYXCommState &state);

private:
    TKYXCommState m_state;
};

// Makes TKYXCommSetupForm the port settings dialog of the port components.
void InstallCommSetupDialog();
