/*
 * Names the window the user must close, in words that follow "na zamknięcie": a message box by its
 * first line, a menu plainly, any other window by its caption.
 */
#include "foundation/widgets/DialogName.h"

#include <QMenu>
#include <QMessageBox>

namespace DialogName {

QString of(const QWidget *aWindow, const QString &aProgramTitle)
{
    if (const auto *box = qobject_cast<const QMessageBox *>(aWindow)) {
        // A box counts as a question if it has the question icon, a Yes or No button, or more than
        // one button.
        const bool question = box->icon() == QMessageBox::Question
                              || (box->standardButtons() & (QMessageBox::Yes | QMessageBox::No))
                              || box->buttons().size() > 1;
        QString said = box->text().section(QLatin1Char('\n'), 0, 0).simplified();
        constexpr int words = 40;
        if (said.size() > words) {
            const qsizetype blank = said.lastIndexOf(QLatin1Char(' '), words);
            // Example: a 60-character line whose last blank within 40 lies at 35 keeps 35
            // characters and the ellipsis; with no blank past the 20th it is cut at 40.
            said = said.left(blank > words / 2 ? blank : words) + QStringLiteral("…");
        }
        return QStringLiteral("okna %1 „%2”").arg(question ? QStringLiteral("pytania") : QStringLiteral("komunikatu"),
                                                  said);
    }
    if (qobject_cast<const QMenu *>(aWindow))
        return QStringLiteral("menu");
    const QString title = aWindow->windowTitle();
    if (title.isEmpty() || title == aProgramTitle)
        return QStringLiteral("okna dialogowego");
    return QStringLiteral("okna „%1”").arg(title);
}

} // namespace DialogName
