#pragma once
// A transmission monitor that records what the drivers report, for tests.
// Installs itself on construction and restores the earlier one when destroyed.

#include "platform/TransmissionMonitor.h"

#include <QByteArray>
#include <QList>

class MonitorRecorder : public TransmissionMonitor
{
public:
    struct Block
    {
        QByteArray data;
        Direction direction;
    };

    MonitorRecorder() : m_prev(setTransmissionMonitor(this)) {}
    ~MonitorRecorder() override { setTransmissionMonitor(m_prev); }

    bool openMonitor(const QByteArray &clientName) override
    {
        clients.append(clientName);
        return !refuseOpen;
    }
    void logData(const QByteArray &data, Direction direction) override { blocks.append({data, direction}); }

    bool refuseOpen = false; // as when no monitor can be had
    QList<QByteArray> clients;
    QList<Block> blocks;

private:
    TransmissionMonitor *m_prev;
};
