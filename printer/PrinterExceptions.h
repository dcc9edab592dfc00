#pragma once
// The printer driver's exceptions. Constructing one has no side effect;
// FiscalPrinter::RaiseCommError shows the driver's link error box first and
// then throws, as the program expects of a broken printer link.
//
// - EPX280CommError: a port time-out, system or port error, a user break on
//   the serial port or hub, a read on a parallel port.
// - ELinkLost (an EPX280CommError): the link itself is gone (the TCP
//   connection closed, the hub's session broke, the serial line hung up):
//   nothing more can come on it until it is opened again.
// - EOutputHeld (an ELinkLost): with nobody at the program, the printer took
//   no byte of a command for the unattended limit: it stopped the serial
//   line with XOFF and did not let it go on.
// - EPrinterSilent (an EPX280CommError): the printer stopped answering in
//   an electronic-copy transfer (packets given up, one after another).
// - FiscalPrinter::ECommError: Esc ended a wait for a TCP reply. It is the
//   printer driver's own class; the cash-register driver has another one of
//   the same name in its own namespace.
// - EPX280Error: the printer reported an error to the diagnosis command, or
//   the device asked to verify a document is no printer.
// - EUnsafeText: outside text refused before it could reach a printer command
//   or a path (a typed unique number or control number, a device folder or
//   file name asked for, a file name a printer sent); nothing was sent.

#include "foundation/Exceptions.h"

#include <QString>

class EPX280CommError : public Exception
{
public:
    using Exception::Exception;
};

class ELinkLost : public EPX280CommError
{
public:
    // "Utracono połączenie z drukarką", what was going on (when given), ": "
    // and the cause (the link's own words).
    explicit ELinkLost(const QString &cause, const QString &during = QString())
        : EPX280CommError(QStringLiteral("Utracono połączenie z drukarką")
                          + (during.isEmpty() ? QString() : QLatin1Char(' ') + during) + QStringLiteral(": ") + cause),
          m_cause(cause)
    {
    }
    const QString &cause() const { return m_cause; }

protected:
    // A subclass that words the whole message itself.
    struct WholeMessage {};
    ELinkLost(WholeMessage, const QString &message) : EPX280CommError(message), m_cause(message) {}

private:
    QString m_cause;
};

class EPrinterSilent : public EPX280CommError
{
public:
    using EPX280CommError::EPX280CommError;
};

class EOutputHeld : public ELinkLost
{
public:
    // `held` says what the printer did ("... nie przyjęła polecenia"), `rest`
    // what follows it ("; transmisję przerwano. Sprawdź ...").
    EOutputHeld(const QString &held, const QString &rest)
        : ELinkLost(WholeMessage{}, held + rest), m_held(held), m_rest(rest)
    {
    }
    // The same words, saying what the program was doing when the printer
    // held its command ("podczas sprawdzania, czy ma nowe pliki").
    EOutputHeld during(const QString &doing) const { return EOutputHeld(m_held + QLatin1Char(' ') + doing, m_rest); }

private:
    QString m_held, m_rest;
};

class EPX280Error : public Exception
{
public:
    using Exception::Exception;
};

class EUnsafeText : public Exception
{
public:
    using Exception::Exception;
};

namespace FiscalPrinter {

class ECommError : public Exception
{
public:
    using Exception::Exception;
};

// Caption of the box RaiseCommError shows.
inline const QString CommErrorCaption = QStringLiteral("Błąd komunikacji z drukarką");

// Shows Msg in a modal box captioned CommErrorCaption with the error icon, then throws ECommError(Msg).
[[noreturn]] void RaiseCommError(const QString &Msg);

} // namespace FiscalPrinter
