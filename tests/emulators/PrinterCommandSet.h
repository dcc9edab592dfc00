#pragma once
// The printer emulator's side of the commands the program's windows never
// send: programming and port queues, information queries, sale, pharmacy and
// report commands. FiscalPrinterEmulator hands each framed request to
// answer() first. Programming commands change the scenario's PrinterState
// and queries answer from it; sale, pharmacy and report commands are only
// recorded (a printer answers them with nothing).
//
// Status answers ("#u", "#s", "2#s", "22#s", "23#s"):
//   <code>#X<error>;<fiscal>;<transaction>;<correct>;0;<RAM resets>;<yy>;<mm>;<dd>/
//   <rate>/ for each letter, <receipts>/, <total>/ for each letter, [<total Z>/,]
//   <cash>/<unique number>[checksum]
// code "2" carries a checksum and no total Z, "23" has no total Z; the code
// echoes the query's number ("1" for none).

#include "tests/emulators/PrinterScenario.h"

#include <QByteArray>

#include <optional>

class PrinterCommandSet
{
public:
    struct Frame
    {
        QByteArray command; // "#s", "$p"...
        QByteArray params;  // the text before it
        QByteArray tail;    // the text after it, checksum removed when there is one
    };

    // Whether requests of this command carry a checksum; nullopt for a
    // command this set does not know.
    static std::optional<bool> checksummed(const QByteArray &command, const QByteArray &params);
    // The whole answer frame (empty: none) when this set handles the request.
    static std::optional<QByteArray> answer(PrinterScenario &s, const Frame &f);
    // The status answer with answer code `code`.
    static QByteArray statusAnswer(const PrinterScenario &s, const QByteArray &code);
};
