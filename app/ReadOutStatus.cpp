#include "app/ReadOutStatus.h"

#include "app/Guarded.h"
#include "app/LinkAdvice.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"

#include <QRegularExpression>

namespace ReadOutStatus {

QString oneLine(const QString &aMessage)
{
    // A message may go on after a line break ("Wykryto błąd portu:" and the
    // port's flags, a register's error code and its meaning): that is still
    // the cause. A blank line (also of "\r\n") starts the hint of what to
    // check, the file to delete.
    static const QRegularExpression blankLine(QStringLiteral("\\n[ \\t\\r]*\\n"));
    const QString text = aMessage.section(blankLine, 0, 0).simplified();
    if (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('?')))
        return text;
    return defaultErrorText(text);
}

QString failureText(const QString &aMessage)
{
    const QString cause = oneLine(aMessage);
    return FailurePrefix + (cause.isEmpty() ? QStringLiteral("nieznany błąd.") : cause);
}

QString failureText(const std::exception &e)
{
    if (LinkAdvice::isUserBreak(e))
        return BrokenOffText;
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
