#pragma once
// What the cash-register emulator holds: for each task code of a start
// packet ("N#00", "M", "y#02", "@#39"...) the packet texts it answers with,
// in order, each optionally tagged with a report number, a date (YYYYMMDD)
// or an electronic-copy file number so that a request for a range gets only
// its part:
//   by number   tasks Z, z, b, v and @#02 (first and last number of the start packet);
//   by date     tasks Y, y, a, u and @#01 (YYYYMMDD or YYMMDD, compared as dates);
//   by file     task @#05 (the file number in the first number).
// The electronic copy's tasks @#02 and @#01 take both ends from the first
// number (NNNNNNNNNN, YYMMDDYYMMDD), as the program sends them.
// A task with no entry is unknown to the register (error 01). Packet texts
// are the frames' texts without STX, terminator and check code; an encoder
// of the packet layouts fills them (standard() carries a small sample).
//
// As JSON: {"tasks": {"N#00": [{"text": "...", "no": 3, "date": "20240131",
// "file": 7}, ...], ...}} with texts in Latin-1 (one character per byte).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

struct CashRegisterPacket
{
    QByteArray text;
    int no = -1;       // report number, -1: none
    QByteArray date;   // YYYYMMDD, empty: none
    int file = -1;     // electronic-copy file number, -1: none
};

struct CashRegisterScenario
{
    QMap<QByteArray, QList<CashRegisterPacket>> tasks;

    // Identity, versions, daily reports 1..5, a currency change, a card
    // closing and a small electronic copy (media list, files, cache).
    static CashRegisterScenario standard();
    static CashRegisterScenario fromJson(const QByteArray &json);
    static CashRegisterScenario fromFile(const QString &path);
    QByteArray toJson() const;

    // The texts a start packet of `task` with these numbers gets (empty list:
    // nothing in range; use hasTask() for an unknown task).
    QList<QByteArray> answer(const QByteArray &task, const QByteArray &first, const QByteArray &last) const;
    bool hasTask(const QByteArray &task) const { return tasks.contains(task); }
    void add(const QByteArray &task, const QByteArray &text, int no = -1, const QByteArray &date = {}, int file = -1);
};

// Packet texts of the sample, built field by field (the emulator's own reading).
namespace CashRegisterSample {
// The status answer (task p): fiscal flag, online buffer, model name
// (ten characters), application, fiscal and printer versions, flags.
QByteArray statusText(const QByteArray &model, int applVersion, const QByteArray &printer);
// A piece of an electronic-copy file: index, end sign, file name, count, data.
QByteArray ecopyText(int index, bool last, const QByteArray &name, const QByteArray &data);
} // namespace CashRegisterSample
