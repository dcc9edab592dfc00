/*
 * Provides a do-nothing monitor and a global slot through which one installed monitor replaces it
 * for every caller.
 */
#include "platform/TransmissionMonitor.h"

TransmissionMonitor::~TransmissionMonitor() = default;

bool TransmissionMonitor::openMonitor(const QByteArray &)
{
    return true;
}

void TransmissionMonitor::logData(const QByteArray &, Direction) {}

namespace {
TransmissionMonitor g_default;
TransmissionMonitor *g_installed = nullptr;
} // namespace

TransmissionMonitor &transmissionMonitor()
{
    // Until a monitor is installed, or after nullptr is installed, the default answers.
    return g_installed ? *g_installed : g_default;
}

TransmissionMonitor *setTransmissionMonitor(TransmissionMonitor *monitor)
{
    TransmissionMonitor *prev = g_installed;
    g_installed = monitor;
    return prev;
}
