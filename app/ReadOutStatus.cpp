#include "app/ReadOutStatus.h"

#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"

namespace ReadOutStatus {

QString failureText(const QString &aMessage)
{
    // The first line names the cause; what follows (the hint of what to
    // check, the file to delete) is the box's.
    QString cause = aMessage.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (cause.isEmpty())
        cause = QStringLiteral("nieznany błąd");
    const QChar last = cause.back();
    if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?'))
        cause += QLatin1Char('.');
    return FailurePrefix + cause;
}

QString failureText(const std::exception &e)
{
    return failureText(messageOf(e));
}

void showFailure(const std::exception &e)
{
    ui().setStatusText(failureText(e));
}

void showCurrentFailure() noexcept
{
    try {
        try {
            throw;
        } catch (const std::exception &e) {
            showFailure(e);
        } catch (...) {
            ui().setStatusText(failureText(QString()));
        }
    } catch (...) {
        // A status line that cannot be written must not take the program down.
    }
}

} // namespace ReadOutStatus
