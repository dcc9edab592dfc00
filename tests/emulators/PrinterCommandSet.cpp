/*
 * Answers the printer emulator's programming, port-queue, information and status requests from a
 * PrinterScenario, reading and changing the PrinterState it holds. It also reads and writes that
 * state as the "state" object of a scenario file. checksummed() decides, from the command code and
 * its parameters, whether a request frame carries a checksum. answer() then returns the whole
 * answer frame, an empty array when the printer stays silent, or nullopt when the request is not
 * this set's to handle. Every status query goes through statusAnswer(), which builds one text from
 * the device, its state and the last fiscal-memory record.
 */
#include "tests/emulators/PrinterCommandSet.h"

#include "foundation/CodePage.h"
#include "printer/PrinterCommands.h"
#include "printer/PrinterProtocol.h"

#include <QJsonArray>

#include <stdexcept>

using namespace PrinterProtocol;
namespace PC = PrinterCommands;

namespace {

// Commands framed without a checksum (the rest carry one).
bool frameOnly(const QByteArray &command, const QByteArray &params)
{
    // The plain status queries and "24#s" come without a checksum. Any other "#s" parameter, such
    // as "50", counts as carrying one here, and checksummed() refines that further.
    if (command == "#s")
        return params.isEmpty() || params == "2" || params == "22" || params == "23" || params == "24";
    if (command == "$d") // the display; the deposits "6$d" ... "11$d" carry one
        return !(params == PC::DepositInInc || params == PC::DepositInDec || params == PC::DepositOutInc
                 || params == PC::DepositOutDec);
    return command == "#u" || command == "#c" || command == "&a" || command == "&r";
}

// Every command code of the set.
const char *const kCodes[] = {
    PC::DateAndTime, PC::TaxRates, PC::Header, PC::ReadHeaderCmd, PC::NIP, PC::Denomination, PC::UniqueID,
    PC::ExchangeRate, PC::Queue, PC::ReadClock, PC::SalePossibilityCmd, PC::ReadExchangeRateCmd,
    PC::EFTAuthorization, PC::ReceiptValue, PC::Test, PC::Database, PC::NotFiscalPrintMode, PC::ReceiptOpenCmd,
    PC::ReceiptLineCmd, PC::ReceiptLinePlu, PC::Deposit, PC::ReceiptEnd, PC::ReceiptClose2Cmd, PC::Payment,
    PC::ReceiptClose3Cmd, PC::CardSale, PC::CardReturn, PC::FeedCmd, PC::CashIn, PC::CashOut, PC::CashLevel,
    PC::LoginCmd, PC::LogoutCmd, PC::DepositReturnCmd, PC::CashReturnCmd, PC::CashReportCmd,
    PC::PharmReceiptLineCmd, PC::PharmReceiptLinePlu, PC::PharmReceiptOpenCmd, PC::DrugValuation,
    PC::ValuationCancel, PC::ValuationsErase, PC::Order, PC::PrescriptionPosNet, PC::Prescription, PC::Compounded0,
    PC::Compounded1, PC::Compounded2, PC::ActionDescription, PC::DescriptionErase, PC::AdditionalPort,
    PC::PharmCashReportCmd, PC::Shift1, PC::Shift2, PC::Shift3, PC::Periodical, PC::Daily, "@a", "@d",
    PC::Accounting, PC::Monthly, "#u", "#s"};

// A linear search of kCodes. A new command code must be listed there, or checksummed() gives
// nullopt for it and answer() never reaches its branch.
bool known(const QByteArray &command)
{
    for (const char *c : kCodes)
        if (command == c)
            return true;
    return false;
}

QByteArray hexOf(const QByteArray &data)
{
    // Uppercase hex with no separators: bytes 0x0A 0xFF give "0AFF". QByteArray::fromHex in
    // fromJson reads this form back.
    return data.toHex().toUpper();
}

int yearOf(int y)
{
    // Two-digit years count from 2000, so 24 gives 2024, while 2024 passes unchanged.
    return y < 100 ? y + 2000 : y;
}

} // namespace

// ---- state from a scenario file ------------------------------------------------------

PrinterState PrinterState::fromJson(const QJsonObject &o)
{
    // Starts from PrinterState's defaults, so any key the file leaves out keeps its default value.
    PrinterState s;
    const auto bytes = [](const QJsonValue &v) { return toCp1250(v.toString()); };
    // A list key that is present replaces the whole list, even with an empty array. An absent key
    // keeps the default list.
    const auto list = [&](const char *k, QList<QByteArray> &out) {
        if (!o.contains(QLatin1StringView(k)))
            return;
        out.clear();
        for (const QJsonValue &v : o.value(QLatin1StringView(k)).toArray())
            out.append(bytes(v));
    };
    const auto text = [&](const char *k, QByteArray &out) {
        if (o.contains(QLatin1StringView(k)))
            out = bytes(o.value(QLatin1StringView(k)));
    };
    // toInt(out) keeps the current value when the key is missing or is not a number.
    const auto number = [&](const char *k, int &out) { out = o.value(QLatin1StringView(k)).toInt(out); };
    if (o.contains(QLatin1StringView("clock"))) {
        s.clock = QDateTime::fromString(o.value(QLatin1StringView("clock")).toString(),
                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A clock that is present but does not match the format stops loading with an exception,
        // rather than running with an invalid clock.
        if (!s.clock.isValid())
            throw std::runtime_error("state: clock is not a date \"yyyy-MM-dd HH:mm:ss\"");
    }
    list("rates", s.rates);
    text("header", s.header);
    list("totals", s.totals);
    // Checked after the read, so seven totals are needed whether the file gave them or the default
    // list was kept.
    if (s.totals.size() != 7)
        throw std::runtime_error("state: totals must name the seven letters A to G");
    text("totalZ", s.totalZ);
    text("cash", s.cash);
    number("receipts", s.receipts);
    number("lastDocument", s.lastDocument);
    text("totalsFlag", s.totalsFlag);
    // The maps are merged: entries the file names are added or replaced, and nothing already in
    // the state is removed. The same holds for queues and tests below.
    const QJsonObject rates = o.value(QLatin1StringView("exchangeRates")).toObject();
    for (auto it = rates.begin(); it != rates.end(); ++it)
        s.exchangeRates.insert(toCp1250(it.key()), bytes(it.value()));
    const QJsonObject queues = o.value(QLatin1StringView("queues")).toObject();
    // Keys are port numbers written as text, and values are hex strings in the form toJson writes.
    // A key that is not a number becomes port 0.
    for (auto it = queues.begin(); it != queues.end(); ++it)
        s.inQueues.insert(it.key().toInt(), QByteArray::fromHex(it.value().toString().toLatin1()));
    text("receiptValue", s.receiptValue);
    text("salePossibility", s.salePossibility);
    const QJsonObject eft = o.value(QLatin1StringView("eft")).toObject();
    // Only a non-empty "eft" object is read. Its lines are appended to those already in the state.
    if (!eft.isEmpty()) {
        s.eftState = bytes(eft.value(QLatin1StringView("state")));
        s.eftError = bytes(eft.value(QLatin1StringView("error")));
        for (const QJsonValue &v : eft.value(QLatin1StringView("lines")).toArray())
            s.eftLines.append(bytes(v));
    }
    const QJsonObject tests = o.value(QLatin1StringView("tests")).toObject();
    for (auto it = tests.begin(); it != tests.end(); ++it)
        s.tests.insert(it.key().toInt(), bytes(it.value()));
    text("fiscalized", s.fiscalized);
    number("dailyRecords", s.dailyRecords);
    number("freeRecords", s.freeRecords);
    number("blockedGoods", s.blockedGoods);
    list("receiptValues", s.receiptValues);
    return s;
}

QJsonObject PrinterState::toJson() const
{
    // The inverse of fromJson's byte conversion, so a saved state reads back to the same bytes.
    const auto text = [](const QByteArray &b) { return QJsonValue(fromCp1250(b)); };
    const auto list = [&](const QList<QByteArray> &l) {
        QJsonArray a;
        for (const QByteArray &b : l)
            a.append(text(b));
        return a;
    };
    QJsonObject o;
    o[QStringLiteral("clock")] = clock.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Empty rates are left out, so reading the file back keeps PrinterState's default rates
    // instead of an empty list.
    if (!rates.isEmpty())
        o[QStringLiteral("rates")] = list(rates);
    o[QStringLiteral("header")] = text(header);
    o[QStringLiteral("totals")] = list(totals);
    o[QStringLiteral("totalZ")] = text(totalZ);
    o[QStringLiteral("cash")] = text(cash);
    o[QStringLiteral("receipts")] = receipts;
    o[QStringLiteral("lastDocument")] = lastDocument;
    o[QStringLiteral("totalsFlag")] = text(totalsFlag);
    QJsonObject rateMap;
    for (auto it = exchangeRates.begin(); it != exchangeRates.end(); ++it)
        rateMap[fromCp1250(it.key())] = text(it.value());
    o[QStringLiteral("exchangeRates")] = rateMap;
    QJsonObject queues;
    // Only the incoming queues are saved, as uppercase hex. Anything written to the outgoing
    // queues is not in the file.
    for (auto it = inQueues.begin(); it != inQueues.end(); ++it)
        queues[QString::number(it.key())] = QString::fromLatin1(hexOf(it.value()));
    o[QStringLiteral("queues")] = queues;
    o[QStringLiteral("receiptValue")] = text(receiptValue);
    o[QStringLiteral("salePossibility")] = text(salePossibility);
    QJsonObject eft;
    eft[QStringLiteral("state")] = text(eftState);
    eft[QStringLiteral("error")] = text(eftError);
    eft[QStringLiteral("lines")] = list(eftLines);
    o[QStringLiteral("eft")] = eft;
    QJsonObject testMap;
    for (auto it = tests.begin(); it != tests.end(); ++it)
        testMap[QString::number(it.key())] = text(it.value());
    o[QStringLiteral("tests")] = testMap;
    o[QStringLiteral("fiscalized")] = text(fiscalized);
    o[QStringLiteral("dailyRecords")] = dailyRecords;
    o[QStringLiteral("freeRecords")] = freeRecords;
    o[QStringLiteral("blockedGoods")] = blockedGoods;
    o[QStringLiteral("receiptValues")] = list(receiptValues);
    return o;
}

// ---- answers -----------------------------------------------------------------------------

std::optional<bool> PrinterCommandSet::checksummed(const QByteArray &command, const QByteArray &params)
{
    // The same known-command gate that answer() applies.
    if (!known(command))
        return std::nullopt;
    // "#s" with "", "2", "22", "23" or "24" gives false, "50" gives true, and any other parameter,
    // such as "30", gives nullopt, as an unknown command does.
    if (command == "#s" && !frameOnly(command, params) && params != "50")
        return std::nullopt; // the fiscal-memory commands
    return !frameOnly(command, params);
}

QByteArray PrinterCommandSet::statusAnswer(const PrinterScenario &s, const QByteArray &code)
{
    const PrinterDevice &d = s.device;
    const PrinterState &st = d.state;
    // Only the code equal to PC::StatusWithChecksum gets a checksum. Every other code goes out
    // framed without one.
    const bool withSum = code == PC::StatusWithChecksum;
    QByteArray a = code + "#X" + QByteArray::number(d.lastError) + ';';
    a += (d.status & ENQFiscalBit) ? "1" : "0";
    // The transaction, correct and following fields are fixed at 0, 1 and 0. Only the RAM-reset
    // count is taken from the summary.
    a += ";0;1;0;" + QByteArray::number(d.summary.RamResetCount) + ';';
    // With no records, a default-built RFMRecord supplies the date texts and the fallback rates.
    const RFMRecord last = s.records.empty() ? RFMRecord() : s.records.back();
    a += last.Year + ';' + last.Month + ';' + last.Day + '/';
    for (int i = 0; i < 7; ++i) {
        const char letter = char('A' + i);
        // A letter beyond the state's own rates takes the last record's PTU for that letter. An
        // empty rate is sent as PC::RateUnusedPosNet; with three state rates, for example, D to G
        // come from the record.
        QByteArray rate = i < st.rates.size() ? st.rates[i] : last.PTU[letter];
        a += (rate.isEmpty() ? QByteArray(PC::RateUnusedPosNet) : rate) + '/';
    }
    a += QByteArray::number(st.receipts) + '/';
    // Totals are written in state order. PrinterState::fromJson insists on seven of them when
    // loading.
    for (const QByteArray &t : st.totals)
        a += t + '/';
    // Codes "2" and "23" leave out total Z, while "1" and "22" carry it.
    if (code != "2" && code != "23")
        a += st.totalZ + '/';
    a += st.cash + '/' + d.uniqueNo;
    return frame(a, withSum);
}

std::optional<QByteArray> PrinterCommandSet::answer(PrinterScenario &s, const Frame &f)
{
    PrinterState &st = s.device.state;
    const QByteArray &cmd = f.command;
    // The ';'-separated numbers before the command code, such as the date parts, or the queue
    // operation, port and direction.
    const QList<QByteArray> nums = f.params.split(';');
    // "#u" gets the same answer as a bare "#s", with code "1".
    if (cmd == "#u")
        return statusAnswer(s, "1");
    if (cmd == "#s") {
        // The answer code echoes the query: "22#s" answers with "22", and a bare "#s" answers with
        // "1".
        if (f.params.isEmpty() || f.params == "2" || f.params == "22" || f.params == "23")
            return statusAnswer(s, f.params.isEmpty() ? QByteArray("1") : f.params);
        if (f.params == "50")
            return frame("50#S" + QByteArray::number(st.lastDocument) + '/' + st.totalsFlag, true);
        // Fiscalization text and the three counts, each followed by ';', then each stored receipt
        // value followed by '/'.
        if (f.params == "24") {
            QByteArray a = "24#S" + st.fiscalized + ';' + QByteArray::number(st.dailyRecords) + ';'
                           + QByteArray::number(st.freeRecords) + ';' + QByteArray::number(st.blockedGoods) + ';';
            for (const QByteArray &v : st.receiptValues)
                a += v + '/';
            return frame(a, true);
        }
        // Agrees with checksummed(), which gives nullopt for these parameters too.
        return std::nullopt; // the fiscal-memory read-out
    }
    if (!known(cmd))
        return std::nullopt;

    // programming
    if (cmd == PC::DateAndTime) {
        // Fewer than five numbers leaves the clock unchanged, but the printer still stays silent.
        // Missing seconds read as 0, so "24;3;5;8;30" sets 2024-03-05 08:30:00.
        if (nums.size() >= 5)
            st.clock = QDateTime(QDate(yearOf(nums[0].toInt()), nums[1].toInt(), nums[2].toInt()),
                                 QTime(nums[3].toInt(), nums[4].toInt(), nums.value(5).toInt()));
        return QByteArray();
    }
    if (cmd == PC::ReadClock) {
        const QDateTime &c = st.clock;
        // The year goes out as two digits with no padding, so 2024-03-05 08:30:00 is sent as
        // "24;3;5;8;30;0".
        return frame("1#C" + QByteArray::number(c.date().year() % 100) + ';' + QByteArray::number(c.date().month())
                         + ';' + QByteArray::number(c.date().day()) + ';' + QByteArray::number(c.time().hour()) + ';'
                         + QByteArray::number(c.time().minute()) + ';' + QByteArray::number(c.time().second()),
                     false);
    }
    if (cmd == PC::TaxRates) {
        // Optional names (CR-ended) come before the rates.
        const QByteArray rates = f.tail.mid(f.tail.lastIndexOf('\r') + 1);
        QList<QByteArray> r = rates.split('/');
        // "23/8/" splits into "23", "8" and an empty piece. Dropping that piece leaves two rates,
        // padded to seven with PC::RateUnusedPosNet; mid(0, 7) cuts any beyond seven.
        r.removeLast(); // after the last '/'
        while (r.size() < 7)
            r.append(PC::RateUnusedPosNet);
        st.rates = r.mid(0, 7);
        return QByteArray();
    }
    if (cmd == PC::Header) {
        st.header = f.tail.left(f.tail.indexOf('\xff'));
        return QByteArray();
    }
    if (cmd == PC::ReadHeaderCmd)
        return frame("1#" + QByteArray(PC::AnsHeader) + st.header, true);
    if (cmd == PC::NIP) {
        st.nip = f.tail.left(f.tail.indexOf('/'));
        return QByteArray();
    }
    if (cmd == PC::Denomination) {
        // Only counted; the denomination's content is not kept.
        ++st.denominations;
        return QByteArray();
    }
    if (cmd == PC::UniqueID) {
        s.device.uniqueNo = f.tail.left(f.tail.indexOf('/'));
        return QByteArray();
    }
    if (cmd == PC::ExchangeRate) {
        const qsizetype cr = f.tail.indexOf('\r');
        // A tail of "EUR\r4.3210/..." stores "4.3210" under "EUR". ReadExchangeRateCmd finds the
        // name the same way, and an unknown name answers with an empty rate.
        st.exchangeRates.insert(f.tail.left(cr), f.tail.mid(cr + 1).split('/').first());
        return QByteArray();
    }
    if (cmd == PC::ReadExchangeRateCmd) {
        const QByteArray name = f.tail.left(f.tail.indexOf('\r'));
        return frame("1" + QByteArray(PC::AnsExchangeRate) + st.exchangeRates.value(name) + '/', true);
    }
    if (cmd == PC::Queue) {
        // nums holds the operation, the port and, for size and clear, the direction.
        const int port = nums.value(1).toInt();
        const QByteArray op = nums.value(0);
        if (op == PC::QueueSize) {
            // A non-const lookup adds an empty queue for a port that has none, so an unknown port
            // answers with size 0.
            const QByteArray &q = nums.value(2) == PC::QueueWriteTo ? st.outQueues[port] : st.inQueues[port];
            return frame(f.params + PC::Queue + QByteArray::number(q.size()) + '/', true);
        }
        if (op == PC::QueueRead) {
            // Takes at most n bytes from the front and removes them. With 3 bytes queued and n =
            // 10, the answer carries "3/" and those three bytes in hex.
            const int n = f.tail.split('/').first().toInt();
            QByteArray &q = st.inQueues[port];
            const QByteArray data = q.left(n);
            q.remove(0, data.size());
            return frame(f.params + PC::Queue + QByteArray::number(data.size()) + '/' + hexOf(data) + '\r', true);
        }
        if (op == PC::QueueWrite) {
            // The hex text between the first '/' and the CR is decoded and appended to the port's
            // outgoing queue.
            const QByteArray hex = f.tail.mid(f.tail.indexOf('/') + 1).split('\r').first();
            st.outQueues[port] += QByteArray::fromHex(hex);
            return QByteArray();
        }
        if (op == PC::QueueClear) {
            (nums.value(2) == PC::QueueWriteTo ? st.outQueues : st.inQueues).remove(port);
            return QByteArray();
        }
        // An unrecognised queue operation gets no answer.
        return QByteArray();
    }

    // information
    // These two answers end with their text: no checksum follows it.
    if (cmd == PC::SalePossibilityCmd)
        return frame("1" + QByteArray(PC::AnsSalePossibility) + st.salePossibility, false);
    if (cmd == PC::EFTAuthorization) {
        // State and error, each ended by '/', then every stored EFT line ended by a CR.
        QByteArray a = "1" + QByteArray(PC::AnsEFTAuthorization) + st.eftState + '/' + st.eftError + '/';
        for (const QByteArray &l : st.eftLines)
            a += l + '\r';
        return frame(a, false);
    }
    if (cmd == PC::ReceiptValue)
        return frame("1" + QByteArray(PC::AnsReceiptValue) + st.receiptValue + '/', false);
    if (cmd == PC::Test)
        return frame("1" + QByteArray(PC::AnsTest) + st.tests.value(f.params.toInt()), false);

    // sale, pharmacy, reports, database tests: carried out without an answer
    return QByteArray();
}
