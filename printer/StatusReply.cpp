/*
 * Parses the printer's status, documents and cash-information answers into labelled lines. Each
 * function splits the answer with ReplyTokens, strips and checks the trailing two-digit checksum
 * where the answer carries one, and fills a StatusReply. errorText is the caller's code-to-message
 * lookup, so this parser does not depend on the error table.
 */
#include "printer/StatusReply.h"

#include "foundation/CodePage.h"
#include "foundation/Delphi.h"
#include "foundation/SeqUtils.h"
#include "printer/PrinterCommands.h"
#include "printer/PrinterProtocol.h"
#include "printer/ReplyTokens.h"

#include <algorithm>

using namespace PrinterProtocol;
namespace PC = PrinterCommands;

namespace {

// How printers report a letter that is not used or is tax-free: as the
// status answers give them, and as the rates are programmed.
constexpr const char *UnusedRateCodes[] = {PC::RateUnusedPosNet, PC::RateUnused};
constexpr const char *FreeRateCodes[] = {PC::RateFreePosNet, PC::RateFree};

// True when any of the codes passes test against rate, so both the status-answer form and the
// programmed form of a code are recognised.
bool rateIs(const QByteArray &rate, const auto &codes, bool (*test)(const QByteArray &, const QByteArray &))
{
    return std::any_of(std::begin(codes), std::end(codes), [&](const char *c) { return test(rate, c); });
}

QString str(const QByteArray &b)
{
    return fromCp1250(b);
}

// A without its last two characters, which are compared with the checksum of the rest.
QByteArray withoutChecksum(const QByteArray &A, FMReplyChecksum &c)
{
    // An answer shorter than two characters gives an empty body. The received digits are
    // upper-cased first, so lower-case hex still matches; for example, body "AB" gives
    // 0xFF^0x41^0x42 = 0xFC, and a tail of "fc" matches.
    const QByteArray body = A.left(std::max<qsizetype>(0, A.size() - 2));
    c.checked = true;
    c.received = A.right(2);
    c.computed = frameChecksum(body);
    c.matches = UpperCaseAscii(c.received) == hexByte(c.computed);
    return body;
}

} // namespace

StatusReply ParseStatusAnswer(const QByteArray &A, bool cashInfo, bool Param23, bool Macedonia,
                              const std::function<QByteArray(int)> &errorText)
{
    StatusReply r;
    // The text before the first '#' is the answer code, and only the checksummed code sets
    // withSum.
    const bool withSum = ReplyTokens(A).next('#') == PC::StatusWithChecksum;
    const int slashes = int(A.count('/'));
    // Each letter adds one rate field and one totalizer field, so the letter count follows from
    // the '/' count. For example, a plain answer with 20 slashes gives 20/2 - 2 = 8 letters, or 9
    // with a checksum. The cash form first drops one slash for the Macedonian trailing field and
    // adds one letter for Param23.
    int n = cashInfo ? (slashes - (Macedonia ? 1 : 0)) / 2 - 2 + (Param23 ? 1 : 0)
                     : slashes / 2 - 2 + (withSum ? 1 : 0);
    n = std::clamp(n, 0, 26); // a garbled answer cannot ask for letters past 'Z'
    // The Macedonian cash form ends with a CR-separated field, and no checksum is stripped from
    // it.
    const bool macedonianEnd = cashInfo && Macedonia;
    ReplyTokens t(withSum && !macedonianEnd ? withoutChecksum(A, r.checksum) : A);
    t.next(PC::AnsStatusStart);
    QList<QString> &l = r.lines;

    const QByteArray errorField = t.next(';');
    int errorCode = 0;
    const QByteArray message = TryStrToInt(errorField, &errorCode) ? errorText(errorCode) : QByteArray("???");
    r.printerError = !message.isEmpty();
    l << (r.printerError ? QStringLiteral("Ostatni błąd = ") + str(message)
                         : QStringLiteral("Ostatni błąd: ") + str(errorField));
    l << QStringLiteral("Tryb fiskalny = ") + str(t.next(';'));
    l << QStringLiteral("Tryb transakcyjny = ") + str(t.next(';'));
    l << QStringLiteral("Poprawna transakcja = ") + str(t.next(';'));
    t.next(';');
    l << QStringLiteral("Ilość zerowań RAM = ") + str(t.next(';'));
    const QByteArray year = t.next(';'), month = t.next(';'), day = t.next('/');
    l << QStringLiteral("Data ostatniego zapisu = ") + str(year + '-' + month + '-' + day);
    for (int i = 0; i < n; ++i) {
        const QString prefix = QStringLiteral("PTU ") + QChar(u'A' + i) + QStringLiteral(" = ");
        const QByteArray rate = t.next('/');
        if (rateIs(rate, UnusedRateCodes, SeqUtils::TaxRateIsUnused))
            l << prefix + QStringLiteral("Stawka nieużywana");
        else if (rateIs(rate, FreeRateCodes, SeqUtils::TaxRateIsFree))
            l << prefix + QStringLiteral("ZW");
        else
            l << prefix + str(rate) + QLatin1Char('%');
    }
    l << QStringLiteral("   Ilość paragonów: ") + str(t.next('/'));
    for (int i = 0; i < n; ++i)
        l << QStringLiteral("Totalizer ") + QChar(u'A' + i) + QStringLiteral(" = ") + str(t.next('/'));
    // Totalizer Z is present only in forms whose letter count did not gain one from Param23 or the
    // checksum.
    if (cashInfo ? !Param23 : !withSum)
        l << QStringLiteral("Totalizer Z = ") + str(t.next('/'));
    l << QStringLiteral("Gotówka w kasie = ") + str(t.next('/'));
    if (macedonianEnd) {
        l << QStringLiteral("Numer unikatowy = ") + str(t.next(CR));
        l << QStringLiteral("Gotówka w drugiej walucie = ") + str(t.next('/'));
    } else {
        // Everything left is the unique number; a checksum has already been removed when one was
        // present.
        l << QStringLiteral("Numer unikatowy = ") + str(t.rest());
    }
    return r;
}

StatusReply ParseDocumentsAnswer(const QByteArray &A)
{
    StatusReply r;
    const bool withSum = ReplyTokens(A).next('#') == PC::DocumentsWithChecksum;
    ReplyTokens t(withSum ? withoutChecksum(A, r.checksum) : A);
    t.next('#');
    // Skips the letter after '#'. Everything after the first '/' is compared whole with "0".
    ReplyTokens fields(t.rest().mid(1)); // after the answer's letter
    r.lines << QStringLiteral("Numer ostatniego dokumentu = ") + str(fields.next('/'));
    // The printers' flag of their totalizers: "0" while they hold sums.
    r.lines << (fields.rest() == "0" ? QStringLiteral("Stan totalizerów: Niezerowe")
                                     : QStringLiteral("Stan totalizerów: Zerowe"));
    return r;
}

StatusReply ParseAdditionalCashAnswer(const QByteArray &A, QChar dateSeparator)
{
    StatusReply r;
    // This answer is always checksum-checked, whatever its code.
    ReplyTokens t(withoutChecksum(A, r.checksum));
    t.next('#');
    ReplyTokens f(t.rest().mid(1)); // after the answer's letter
    const QString sep(dateSeparator);
    const QByteArray y = f.next(';'), m = f.next(';'), d = f.next(';');
    QList<QString> &l = r.lines;
    l << QStringLiteral("Data fiskalizacji: ") + str(y) + sep + str(m) + sep + str(d);
    l << QStringLiteral("Liczba zapisanych rekordów dobowych: ") + str(f.next(';'));
    l << QStringLiteral("Liczba wolnych rekordów w pamięci fiskalnej: ") + str(f.next(';'));
    l << QStringLiteral("Liczba towarów zablokowanych: ") + str(f.next(';'));
    for (char letter = 'A'; letter <= 'G'; ++letter)
        l << QStringLiteral("Aktualna wartość paragonu w stawce ") + QLatin1Char(letter) + QStringLiteral(": ")
                 + str(f.next('/'));
    return r;
}
