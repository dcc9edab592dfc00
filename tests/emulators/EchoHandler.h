#pragma once
// Sends back every byte it gets, as it gets it.

#include "tests/emulators/ProtocolHandler.h"

class EchoHandler : public ProtocolHandler
{
public:
    QByteArray received(const QByteArray &bytes) override { return bytes; }
};
