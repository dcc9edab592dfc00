#include "app/LinkAdvice.h"

#include "cashregister/RuvikDevice.h"
#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "platform/HubClient.h"
#include "platform/PlatformError.h"
#include "platform/TcpClient.h"
#include "printer/FPrinter.h"
#include "printer/PrinterExceptions.h"

namespace LinkAdvice {

namespace {

// The text of the "no unique number" stop of a read-out: with the drivers
// used, the usual cause is a device that said nothing.
const QString kNoUniqueNo = QStringLiteral("Brak numeru unikatowego lub komunikacji");

// How every hint opens, whatever the link.
const QString kHintOpening = QStringLiteral("Sprawdź, czy urządzenie jest włączone");

// The register driver's link failures that mean the register said nothing
// (or could not be reached); a break by the user, or a register that gave up
// in the middle of its answer, is not one.
bool isRegisterNoAnswer(const QString &aMessage)
{
    return aMessage == u"Błąd odczytu." || aMessage == u"Błąd zapisu." || aMessage.startsWith(QLatin1String("CommHub:"))
        || aMessage.startsWith(QLatin1String("TCP:")) || aMessage.startsWith(QLatin1String("Kasa nie odpowiada"));
}

// The register driver shows its own box as it raises its error: the hint goes
// into that one box.
[[maybe_unused]] const bool kRegisterAdviceSet = (RuvikDevices::setCommErrorAdvice([](const QString &aMessage) {
                                     return isRegisterNoAnswer(aMessage) ? withHint(aMessage) : aMessage;
                                 }),
                                 true);

} // namespace

QString hint()
{
    if (Config().PortTypeID == 1) {
        QString where = Config().TCPHost;
        if (where.isEmpty())
            where = QStringLiteral("(brak adresu)");
        return kHintOpening
            + QStringLiteral(" i podłączone do sieci oraz czy w oknie "
                             "Narzędzia → Ustawienia (Komunikacja, TCP/IP) podano jego adres i port "
                             "(teraz: %1, port %2).")
            .arg(where)
            .arg(Config().TCPPort);
    }
    QString port = QString::fromLocal8Bit(FPrinter().PortName()).trimmed();
    if (port.isEmpty())
        port = QStringLiteral("brak");
    return kHintOpening
        + QStringLiteral(", czy kabel jest podłączony do urządzenia i do "
                         "komputera oraz czy w oknie Narzędzia → Ustawienia (Komunikacja) wybrano port, do "
                         "którego urządzenie jest podłączone (teraz: %1).")
        .arg(port);
}

QString withHint(const QString &aMessage)
{
    QString m = aMessage.trimmed();
    if (!m.isEmpty() && m.back() > QLatin1Char('.'))
        m += QLatin1Char('.');
    return m + QStringLiteral("\n\n") + hint();
}

bool carriesHint(const QString &aText)
{
    return aText.contains(QStringLiteral("\n\n") + kHintOpening);
}

QString withoutHint(const QString &aText)
{
    const qsizetype at = aText.indexOf(QStringLiteral("\n\n") + kHintOpening);
    return at < 0 ? aText : aText.left(at);
}

bool isUserBreak(const std::exception &e)
{
    if (dynamic_cast<const FiscalPrinter::ECommError *>(&e) || dynamic_cast<const EPX280CommError *>(&e))
        return FPrinter().UserCancel();
    if (dynamic_cast<const ETcpCancelled *>(&e))
        return true;
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->message() == RuvikDevices::UserBreakText;
    return false;
}

bool isNoAnswer(const std::exception &e)
{
    // Esc over TCP: the driver said so already.
    if (dynamic_cast<const FiscalPrinter::ECommError *>(&e))
        return false;
    // The printer held the line (XOFF, or its adapter keeps the command):
    // it is there; its words say what to check.
    if (dynamic_cast<const EOutputHeld *>(&e))
        return false;
    if (dynamic_cast<const EPX280CommError *>(&e))
        return !FPrinter().UserCancel();
    if (dynamic_cast<const ETcpCancelled *>(&e))
        return false;
    // The hub service took the request and did not answer: it hangs, not the
    // device or its cable, and its message says to check the service.
    if (const auto *hub = dynamic_cast<const EHubError *>(&e); hub && hub->kind() == EHubError::Timeout)
        return false;
    if (dynamic_cast<const PlatformError *>(&e))
        return true;
    // The register driver's box said it already, with the hint (registerAdvice).
    if (dynamic_cast<const RuvikDevices::ECommError *>(&e))
        return false;
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->message() == kNoUniqueNo;
    return false;
}

void awaitFirstAnswer(const std::function<void(const QString &)> &status, const std::function<void()> &exchange)
{
    if (status)
        status(WaitingText);
    try {
        exchange();
    } catch (const std::exception &e) {
        if (!isNoAnswer(e)) {
            if (status)
                status(QString());
            throw;
        }
        if (status)
            status(NoAnswerText);
        throw ENoAnswer(withHint(messageOf(e)));
    }
    if (status)
        status(QString());
}

} // namespace LinkAdvice
