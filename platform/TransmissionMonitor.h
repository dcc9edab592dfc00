#pragma once
// Where the cash-register driver reports every block it sends or receives
// while its monitoring is on. The default monitor does nothing (there is no
// monitoring service on this platform); tests install a recorder.

#include <QByteArray>

class TransmissionMonitor
{
public:
    enum Direction { Received = 0, Sent = 1 };

    virtual ~TransmissionMonitor();
    // Opens the monitor for a client; false when none can be had.
    virtual bool openMonitor(const QByteArray &clientName);
    virtual void logData(const QByteArray &data, Direction direction);
};

// The installed monitor (the do-nothing one until something is installed).
TransmissionMonitor &transmissionMonitor();
// Installs `monitor` (not owned; nullptr restores the default) and returns the previous one.
TransmissionMonitor *setTransmissionMonitor(TransmissionMonitor *monitor);
