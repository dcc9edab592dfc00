#pragma once
// What the program says about a device that does not answer. While the first
// answer of a device is awaited the status says so; a failure that means the
// device never answered (a time-out, a port or connection that fails, no
// unique number) reaches the user with the driver's own message followed by
// what to check: power, cable, the port (or host and port) in the settings.
// A break by the user, a device's refusal and a hub service that does not
// answer (its message says to check the service) get no such hint.

#include "foundation/Exceptions.h"

#include <QString>

#include <exception>
#include <functional>

namespace LinkAdvice {

// The status while the first answer is awaited.
inline const QString WaitingText = QStringLiteral("Oczekiwanie na odpowiedź urządzenia...");
// The status after the device gave no answer.
inline const QString NoAnswerText = QStringLiteral("Urządzenie nie odpowiedziało.");
// The help topic of what to check (F1 on a box that gives the hint).
inline const QString HelpKeyword = QStringLiteral("Brak odpowiedzi urządzenia");

// A failure that carries the hint in its message.
class ENoAnswer : public Exception
{
public:
    using Exception::Exception;
};

// The serial port did not open because another program holds it (another
// copy of this one reading the device, say): the message says so, with no
// hint of power and cable, which are not what is wrong.
class EPortHeldElsewhere : public Exception
{
public:
    using Exception::Exception;
};

// What to check, naming the link the settings give (port, or host and port).
QString hint();
// aMessage, an empty line and the hint.
QString withHint(const QString &aMessage);
// Whether a text (a box's) carries the hint as withHint gives it.
bool carriesHint(const QString &aText);
// aText without the hint (and what follows it).
QString withoutHint(const QString &aText);
// Whether e means that the device did not answer (see above).
bool isNoAnswer(const std::exception &e);
// Whether e is a transfer broken off by a break (an Esc, or a question
// answered "break off"), of either driver.
bool isUserBreak(const std::exception &e);

// Runs a first exchange with a device: `status` gets WaitingText before it
// (and an empty text after it, NoAnswerText when it failed so). A failure
// that means no answer is raised again as ENoAnswer with the hint; any other
// error passes on unchanged.
void awaitFirstAnswer(const std::function<void(const QString &)> &status, const std::function<void()> &exchange);

} // namespace LinkAdvice
