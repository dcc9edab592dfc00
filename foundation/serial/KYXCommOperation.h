#pragma once
// One transfer of the port component: what to move and what came of it. The
// component owns one persistent operation for its synchronous calls (its
// error kind and code are LastErrorType/LastError); asynchronous calls use
// one-shot operations. The caller fills an operation and clears Terminated
// before handing it to a worker; the worker writes the results and sets
// Terminated; the caller reads the results only after seeing Terminated
// (TKYXCommWaitThread hands the results over under its lock; the flag is
// atomic, so that it may be asked at any time).

#include <QByteArray>
#include <QString>

#include <atomic>

enum TKYXCommErrorType { cetNone, cetUserBreak, cetTimeout, cetSystem, cetDevice };
enum TKYXCommOperationType { cotSyncRead, cotSyncWrite, cotAsyncRead, cotAsyncWrite, cotSyncPacketRead };
enum TKYXCommThreadSyncMode { ctsmNone, ctsmVCLThread, ctsmThread };

// Line-error flags of a transfer ended as cetDevice (the values of LastError).
enum TKYXCommLineError : int {
    ceRxOver = 0x0001,   // the driver's input queue overflowed
    ceOverrun = 0x0002,  // the UART lost a byte
    ceRxParity = 0x0004, // parity error
    ceFrame = 0x0008,    // framing error
    ceBreak = 0x0010,    // break on the line
};

// LastError of a write ended as cetTimeout because the device took none of
// it for longer than the limit of the unattended operation that runs
// (Unattended::heldWriteLimitMs): it stopped the line's output with XOFF, or
// takes no data at all. A plain time-out's LastError is -1.
inline constexpr int ceOutputHeld = -2;

class TKYXCommDevice;
class TKYXCommWaitThread;

struct TKYXCommOperation
{
    TKYXCommDevice *Owner = nullptr;
    TKYXCommWaitThread *Thread = nullptr; // the worker that performs it; none until first used
    bool FreeOnTerminate = false;         // one-shot operation made by the component
    TKYXCommOperationType OperationType = cotSyncRead;
    QString TaskInfo;                     // status text of the transfer
    QByteArray Data;                      // bytes to write, or bytes received
    int DataLength = 0;                   // bytes to move (at most, for reads with an end string)
    QByteArray EOFString;                 // end string of a read
    int LengthDone = 0;                   // bytes moved (also after a failure)
    TKYXCommErrorType ErrorType = cetNone;
    int Error = 0;                        // errno, line-error flags, or -1
    TKYXCommThreadSyncMode SyncMode = ctsmNone;
    int ThreadTimeout = -1;               // worker's wait limit in ms; -1 none
    // Finished (the hand-off flag). Atomic: whoever holds an operation may
    // ask whether it is idle while a worker still runs it (WriteAsync and
    // ReadAsync refuse one that is not); the results are read only after
    // seeing it set.
    std::atomic<bool> Terminated{true};
};
