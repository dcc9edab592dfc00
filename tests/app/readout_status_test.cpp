// The status line after a failed read-out and the automatic download's own:
// the cause as one line, whatever the message's line breaks.
#include "app/ReadOutStatus.h"

#include "cashregister/RuvikDevice.h"
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

TEST(ReadOutStatus, TheCauseIsTheMessageUpToItsFirstBlankLineOnOneLine)
{
    const struct
    {
        const char *what;
        QString message, status;
    } cases[] = {
        {"a port error and the port's flags on lines of their own",
         QStringLiteral("Wykryto błąd portu: \r\nReceive Parity Error (4)\r\nBreak Detected (16)"),
         QStringLiteral("Wykryto błąd portu: Receive Parity Error (4) Break Detected (16)")},
        {"a port error without flags", QStringLiteral("Wykryto błąd portu: "), QStringLiteral("Wykryto błąd portu:")},
        {"a register's error code and its meaning",
         QStringLiteral("Kasa odesłała kod błędu 01\nBłędny typ zadania"),
         QStringLiteral("Kasa odesłała kod błędu 01 Błędny typ zadania.")},
        {"what to check after a blank line",
         QStringLiteral("Brak odpowiedzi urządzenia.\n\nSprawdź, czy urządzenie jest włączone."),
         QStringLiteral("Brak odpowiedzi urządzenia.")},
        {"a blank line of CR LF",
         QStringLiteral("Przekroczony czas odczytu\r\n\r\nSprawdź kabel."), QStringLiteral("Przekroczony czas odczytu.")},
        {"a question", QStringLiteral("Czy drukarka jest włączona?"), QStringLiteral("Czy drukarka jest włączona?")},
        {"no message", QString(), QStringLiteral("nieznany błąd.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadOutStatus::failureText(Exception(c.message)), ReadOutStatus::FailurePrefix + c.status);
    }
}

// A transfer the user broke off did not fail: the line says so, not the driver's words for the break.
TEST(ReadOutStatus, ABreakByTheUserIsNoFailure)
{
    EXPECT_EQ(ReadOutStatus::failureText(Exception(RuvikDevices::UserBreakText)),
              QStringLiteral("Odczyt przerwany przez użytkownika."));
}
