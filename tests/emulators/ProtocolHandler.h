#pragma once
// The protocol side of a device emulator: bytes in, bytes out. The transport
// (EmulatorPeer) calls it on its own thread with whatever arrived from the
// program and sends back what it returns; the printer, cash-register and
// taximeter emulators each implement one. A handler keeps its own partial
// frames between calls and drops them when the link reopens.

#include <QByteArray>

class ProtocolHandler
{
public:
    virtual ~ProtocolHandler();
    // Bytes that arrived from the program; returns the bytes to send back (may be empty).
    virtual QByteArray received(const QByteArray &bytes) = 0;
    // A program connected (TCP) or the peer started (pseudo-terminal).
    virtual void linkOpened() {}
    // The program went away (TCP) or the link was closed.
    virtual void linkClosed() {}

    // What the link does with the answer that received() has just returned:
    // hold it back (a device that pauses before it answers) or drop the link
    // once it has gone out (TCP: the connection closes; a pseudo-terminal
    // cannot be dropped and opened again, so a handler stands in for that by
    // itself). With an empty answer the link drops as soon as what went
    // before has gone out. The transport asks once after each received().
    struct LinkAction
    {
        int delayMs = 0;
        bool dropAfter = false;
        // Held: the answer (and every answer after it) waits until a later
        // answer comes with release, however long that takes.
        bool hold = false;
        bool release = false;
        // The answer waits also for the handler's next answer, and the two
        // go out in one write (no sooner than this one was due): a device
        // that writes what it answered while busy together with what it
        // answers next. The answer that joins one so held goes out with it,
        // whatever it asks for itself.
        bool joinNext = false;
        int releaseSpacingMs = 0; // the held answers go out so far apart, the first at once
        // A device at work on the answer says "wait": `waitSignal` goes out
        // at once and then every waitEveryMs, for waitForMs, and the answer
        // after it; with waitForMs -1 it says so for ever and the answer
        // (and every answer after it) never goes. Empty: no such stretch.
        QByteArray waitSignal;
        int waitEveryMs = 1000;
        int waitForMs = 0;
    };
    virtual LinkAction takeLinkAction() { return {}; }
};
