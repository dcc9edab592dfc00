#pragma once
// The kinds of cash register the program tells apart by their answers, each
// with the scenario the register emulator serves for it: what it calls itself
// (or that it does not answer the status request), whether it knows the
// extended identity, in which layout it answers the newer unique-number
// request, which periodic-report packets it sends and in which layout its
// currency and card-closing records come. Every packet is written by the
// emulator's own encoder (RuvikPacketEncoder.h) from the meanings below.
//
// The fiscal memory of every model holds the same meanings: a tax-rate change
// (A 23, B 8, C 5, D 0, E exempt, F and G unused) and the first setting of the
// currency (PLN) on 1 January 2024 (sent with every range), daily reports 1 to 3 of 2, 3 and 4 January
// with a RAM reset and a record of a kind no read-out keeps (6) between the
// first two, then a change of the currency to EUR and the closing of
// electronic-copy card 1 on 5 January.

#include "cashregister/RuvikPacketType.h"
#include "tests/emulators/CashRegisterScenario.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>

#include <array>

namespace CashRegisterModels {

enum class Identity {
    Newer, // "1#00" answered with the marker and 13 characters
    Older, // "1#00" answered as the older request "1" is: 11 characters, no marker
};

enum class CardLayout {
    Plain,  // no marker: date, time and number where a marked closing has them
    Marked, // "#00", then date, time and number
    Id16,   // marked, with the card's id of 16 characters and the check text
    Id18,   // marked, with an id of 18 characters, check text, printout and report ranges
};

struct Model
{
    const char *key;        // the emulator's --register value
    const char *summary;    // one line for --help and the README (UTF-8)
    QByteArray name{};      // the status answer's model name (Windows-1250; the answer keeps ten
                            // characters of it); empty: the status request is refused
    int version = 0;        // the status answer's application version
    bool extendedIdentity = false; // "N#00" answered with the marker and the fiscal-mode dates
    bool olderNipEx = false;       // without the extended identity: "N#00" answered in the older NIP layout (else refused)
    Identity identity = Identity::Newer;
    TRuvikPacketType byDate = kptNone, byNumber = kptNone; // the periodic-report packets it answers
    bool markedReports = true;     // its report and currency records carry the format marker
    CardLayout card = CardLayout::Marked;
};

const QList<Model> &models();
// The model of a --register value; nullptr when there is none.
const Model *model(const QByteArray &key);

// The unique number a model's register reports (11 characters for the older identity).
QByteArray uniqueNumber(const Model &m);
inline const QByteArray kNip = "5250001009";

// The scenario's meanings.
struct Daily
{
    int no;
    QDate date;
    std::array<qint64, 7> sale; // grosze per letter A..G
};
const QList<Daily> &dailies();
// Rates in hundredths of a percent; 10000 exempt, -1 unused.
const std::array<int, 7> &rates();
inline const QDateTime kRatesSet(QDate(2024, 1, 1), QTime(7, 0));
inline const QDateTime kReset(QDate(2024, 1, 3), QTime(6, 15));
inline const QDateTime kCurrencyChange(QDate(2024, 1, 5), QTime(0, 10));
inline const QDateTime kCardClosed(QDate(2024, 1, 5), QTime(0, 20));
inline const QDateTime kFiscalStart(QDate(2023, 12, 1), QTime(8, 0));
inline const QByteArray kCardId16 = "CARD000000000001";
inline const QByteArray kCardId18 = "CARD00000000000001";
inline constexpr int kResetNo = 7;
// The status answer's online buffer: the numbers of the printouts it holds
// (1401 to 1500) and its free room. Printout numbers, no daily report's: past
// the last daily report of every scenario the tests serve.
inline constexpr int kOnlineFirstNo = 1401;
inline constexpr int kOnlineLastNo = 1500;
inline constexpr int kOnlineBufferFree = 500;
inline constexpr int kCancelledReceipts = 1;
// The tax of a gross amount at a rate (hundredths of a percent), rounded half up.
qint64 taxOf(qint64 gross, int rate);

// The register's fiscal memory, identity and versions for both periodic-report requests.
CashRegisterScenario scenario(const Model &m);
// The same with other daily reports (numbered from 1, in order; the reset and
// the passed-over record follow the first): the currency change and the card
// closing come the day after the last one, at the times of kCurrencyChange
// and kCardClosed.
CashRegisterScenario scenario(const Model &m, const QList<Daily> &days);
// A long fiscal memory: dailies() and then one daily report a day up to `count`.
QList<Daily> dailies(int count);

} // namespace CashRegisterModels
