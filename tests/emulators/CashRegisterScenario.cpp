/*
 * Stores canned register answers as lists of packets per task code and selects those that fall in
 * a request's range. add() appends entries in the order the register will send them. standard()
 * fills a general sample set, and answer() decides how to filter from the task code: by report
 * number, by date, by e-copy file or not at all. toJson(), fromJson() and fromFile() save and load
 * the map, leaving out unset numbers and dates and restoring them as -1 and empty.
 */
#include "tests/emulators/CashRegisterScenario.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {

// right() and left() cut to width before padding, so the field is always exactly `width` long.
// num() pads with zeros but never cuts, so a wider number keeps all its digits.
QByteArray right(const QByteArray &s, int width)
{
    return s.left(width).rightJustified(width, ' ');
}

QByteArray left(const QByteArray &s, int width)
{
    return s.left(width).leftJustified(width, ' ');
}

QByteArray num(qint64 v, int width)
{
    return QByteArray::number(v).rightJustified(width, '0');
}

enum class Range { None, Number, Date, File };

// The e-copy tasks are matched whole, and the rest by their first character. "z#02" filters by
// number, "y#04" by date, and "@#39" not at all.
Range rangeOf(const QByteArray &task)
{
    if (task == "@#02")
        return Range::Number;
    if (task == "@#01")
        return Range::Date;
    if (task == "@#05")
        return Range::File;
    if (task.isEmpty())
        return Range::None;
    switch (task.at(0)) {
    case 'Z': case 'z': case 'b': case 'v':
        return Range::Number;
    case 'Y': case 'y': case 'a': case 'u':
        return Range::Date;
    default:
        return Range::None;
    }
}

// A start packet's date as YYYYMMDD (YYMMDD years below 49 in the 2000s); empty when none.
QByteArray normalDate(const QByteArray &s)
{
    const QByteArray t = s.trimmed();
    if (t.size() == 8)
        return t;
    // A two-digit year below 49 gets "20" and any other gets "19": 48 becomes 2048 and 49 becomes
    // 1949. Non-digits read as 0 and get "20".
    if (t.size() == 6)
        return (t.left(2).toInt() < 49 ? "20" : "19") + t;
    return {};
}

} // namespace

namespace CashRegisterSample {

QByteArray statusText(const QByteArray &model, int applVersion, const QByteArray &printer)
{
    // "Rp", the fiscal flag, three ten-digit numbers, the model cut or padded to 10, two
    // four-digit versions, a five-character printer name and three flag characters.
    return "Rp" + QByteArray("1") + num(500, 10) + num(1, 10) + num(120, 10) + left(model, 10) +
           num(applVersion, 4) + num(7, 4) + left(printer, 5) + "000";
}

QByteArray ecopyText(int index, bool last, const QByteArray &name, const QByteArray &data)
{
    // "R@", a six-digit chunk index, a last-chunk flag, the name padded to 40, a space, the data
    // size right-aligned in 6, then the data.
    return "R@" + num(index, 6) + (last ? "1" : "0") + left(name, 40) + ' ' + right(QByteArray::number(data.size()), 6) +
           data;
}

} // namespace CashRegisterSample

void CashRegisterScenario::add(const QByteArray &task, const QByteArray &text, int no, const QByteArray &date, int file)
{
    // Entries accumulate per task, so answer() returns them in the order they were added.
    tasks[task].append(CashRegisterPacket{text, no, date, file});
}

CashRegisterScenario CashRegisterScenario::standard()
{
    using namespace CashRegisterSample;
    CashRegisterScenario s;
    const QByteArray nip = "5250001009";
    const QByteArray unique = "KAS12345678";
    // The 11-character unique number serves every identity request, padded with spaces to 13 for
    // "1#00".
    s.add("N", "RN" + left(nip, 13));
    s.add("N#00", "RN#00" + left(nip, 13) + unique + "F" + "202401020800" + "202401312130");
    s.add("M", "RM" + unique.left(10));
    s.add("1", "R1" + unique);
    s.add("1#00", "R1#00" + left(unique, 13));
    s.add("P", "RP7");
    s.add("e", "Re" + num(130, 4) + num(7, 4) + left("RV512", 5));
    s.add("p", statusText("RX7100", 130, "RV600"));
    // Daily reports 1..5 of January 2024, by number and by date, in every
    // variant of the request the read-outs use.
    const char *reportTasks[] = {"W", "Y", "Z", "y", "z", "y#00", "z#00", "y#01", "z#01", "y#02", "z#02",
                                 "y#03", "z#03", "y#04", "z#04"};
    // Each of the five reports goes to all fifteen request variants. The answer starts with "R"
    // and the task's first letter, so "y#02" answers "Ry…".
    for (int no = 1; no <= 5; ++no) {
        const QByteArray date = "202401" + num(no + 1, 2);
        const QByteArray text = "D" + num(no, 4) + date + "2130" + num(no * 12345, 12) + num(no * 2345, 12);
        for (const char *t : reportTasks)
            s.add(t, "R" + QByteArray(t).left(1) + text, no, date);
    }
    s.add("X", "RX" + QByteArray("D") + num(5, 4) + "20240106" + "2130" + num(61725, 12) + num(11725, 12));
    // A currency change and a card closing among the periodic records.
    s.add("2#00", "R2#00" + QByteArray("C") + "202401030900" + left("EUR", 3) + num(43210, 8));
    // Added after report 5, so it is answered last among the "y#04" entries within its range.
    s.add("y#04", "Ry" + QByteArray("K") + "202401040800" + num(77, 6), 3, "20240104");
    // Electronic copy: the media list by number and date, files, the cache.
    for (int file = 1; file <= 3; ++file) {
        const QByteArray name = "E" + num(file, 7) + ".TXT";
        const QByteArray body = "Paragon nr " + QByteArray::number(file) + "\r\nSuma PLN 12,50\r\n";
        const QByteArray date = "202401" + num(file + 1, 2);
        s.add("@#02", ecopyText(file, file == 3, name, body), file, date);
        s.add("@#01", ecopyText(file, file == 3, name, body), file, date);
        // Each file's body is split at 12 bytes into two chunks with no number or date, keyed only
        // by file number.
        s.add("@#05", ecopyText(0, false, name, body.left(12)), -1, {}, file);
        s.add("@#05", ecopyText(1, true, name, body.mid(12)), -1, {}, file);
    }
    s.add("@#39", ecopyText(0, true, "CACHE.TXT", "Paragon nr 4\r\n"));
    return s;
}

QList<QByteArray> CashRegisterScenario::answer(const QByteArray &task, const QByteArray &first,
                                               const QByteArray &last) const
{
    QList<QByteArray> out;
    // An unknown task gives an empty list.
    const QList<CashRegisterPacket> entries = tasks.value(task);
    const Range range = rangeOf(task);
    // The electronic copy's requests carry both ends of their range in the
    // first number: five digits each by number, YYMMDD each by date.
    QByteArray lo = first.trimmed(), hi = last.trimmed();
    // For example, "0000100003" on "@#02" splits into "00001" and "00003".
    if ((task == "@#02" && lo.size() == 10) || (task == "@#01" && lo.size() == 12)) {
        hi = lo.mid(lo.size() / 2);
        lo = lo.left(lo.size() / 2);
    }
    bool okFirst = false, okLast = false;
    const int from = lo.toInt(&okFirst);
    const int to = hi.toInt(&okLast);
    const QByteArray dFrom = normalDate(lo), dTo = normalDate(hi);
    for (const CashRegisterPacket &p : entries) {
        bool in = true;
        // The number filter applies only when both ends parse and they are not both zero, so 0 to
        // 0 returns everything. Entries with no number always pass.
        if (range == Range::Number && p.no >= 0 && okFirst && okLast && (from || to))
            in = p.no >= from && p.no <= to;
        else if (range == Range::Date && !p.date.isEmpty() && !dFrom.isEmpty() && !dTo.isEmpty())
            in = p.date >= dFrom && p.date <= dTo;
        else if (range == Range::File && p.file >= 0 && okFirst)
            in = p.file == from;
        if (in)
            out.append(p.text);
    }
    return out;
}

QByteArray CashRegisterScenario::toJson() const
{
    QJsonObject taskObj;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        QJsonArray arr;
        for (const CashRegisterPacket &p : it.value()) {
            QJsonObject o;
            // fromLatin1 maps each byte to one code point and toLatin1 reverses it, so
            // Windows-1250 bytes survive the round trip.
            o[QStringLiteral("text")] = QString::fromLatin1(p.text);
            // Unset values are left out. fromJson reads them back through the -1 and empty
            // defaults.
            if (p.no >= 0)
                o[QStringLiteral("no")] = p.no;
            if (!p.date.isEmpty())
                o[QStringLiteral("date")] = QString::fromLatin1(p.date);
            if (p.file >= 0)
                o[QStringLiteral("file")] = p.file;
            arr.append(o);
        }
        taskObj[QString::fromLatin1(it.key())] = arr;
    }
    QJsonObject root;
    root[QStringLiteral("tasks")] = taskObj;
    return QJsonDocument(root).toJson();
}

CashRegisterScenario CashRegisterScenario::fromJson(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // Input that is not valid JSON, or whose root is not an object, throws. A missing "tasks"
    // object yields an empty scenario.
    if (!doc.isObject())
        throw std::runtime_error("scenario: not a JSON object: " + err.errorString().toStdString());
    CashRegisterScenario s;
    const QJsonObject taskObj = doc.object().value(QStringLiteral("tasks")).toObject();
    for (auto it = taskObj.begin(); it != taskObj.end(); ++it) {
        auto &list = s.tasks[it.key().toLatin1()];
        for (const QJsonValue &v : it.value().toArray()) {
            const QJsonObject o = v.toObject();
            list.append(CashRegisterPacket{o.value(QStringLiteral("text")).toString().toLatin1(),
                                           o.value(QStringLiteral("no")).toInt(-1),
                                           o.value(QStringLiteral("date")).toString().toLatin1(),
                                           o.value(QStringLiteral("file")).toInt(-1)});
        }
    }
    return s;
}

CashRegisterScenario CashRegisterScenario::fromFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened throws instead of giving an empty scenario.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return fromJson(f.readAll());
}
