#include "app/Guarded.h"

#include "app/AppInfo.h"
#include "cashregister/RuvikDevice.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"
#include "printer/PrinterExceptions.h"

#include <QString>

QString defaultErrorText(const QString &message)
{
    if (message.isEmpty() || message.back() <= QLatin1Char('.'))
        return message;
    return message + QLatin1Char('.');
}

void showCurrentException() noexcept
{
    QString text;
    try {
        throw;
    } catch (const FiscalPrinter::ECommError &) {
        // The printer driver showed this one as it raised it (an Esc during a
        // TCP wait, a verification no device answered): one box per failure.
        return;
    } catch (const RuvikDevices::ECommError &) {
        // So did the cash-register driver (a register that does not answer or
        // gave up in the middle of its answer).
        return;
    } catch (const Exception &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Nieznany błąd");
    }
    try {
        ui().messageBox(MsgIcon::Error, AppInfo::Title, defaultErrorText(text), mbOK);
    } catch (...) {
        // A box that cannot be shown must not take the program down.
        qWarning("unhandled error: %s", qUtf8Printable(text));
    }
}
