/*
 * Builds the "Weryfikacja pliku" dialog, which shows that a whole-file verification is running and
 * later shows its verdict. The constructor sets a header noting that this may take minutes, a bold
 * state label reading "Trwa weryfikacja", and an OK button that starts disabled. ShowResult puts
 * the verdict text shared by the verification windows into the label, rewrites the header comment
 * and enables OK, which accepts the dialog.
 */
#include "app/VerifyFileForm.h"

#include "app/HeaderPanel.h"
#include "app/VerificationSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TZELKBVerifyFileForm::TZELKBVerifyFileForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZELKBVerifyFileForm"));
    setWindowTitle(QStringLiteral("Weryfikacja"));
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Header = new HeaderPanel(QStringLiteral("Weryfikacja pliku"),
                             QStringLiteral("Trwa weryfikacja pliku kopii elektronicznej. Może to potrwać kilka minut."),
                             this);
    layout->addWidget(Header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 10, 12, 12);
    layout->addLayout(body, 1);
    auto *state = new QHBoxLayout;
    state->addWidget(new QLabel(QStringLiteral("Status:"), this));
    StateLB = new QLabel(QStringLiteral("Trwa weryfikacja"), this);
    StateLB->setObjectName(QStringLiteral("StateLB"));
    QFont bold = StateLB->font();
    bold.setBold(true);
    StateLB->setFont(bold);
    state->addWidget(StateLB, 1);
    body->addLayout(state);
    body->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBT = new QPushButton(QStringLiteral("OK"), this);
    OKBT->setObjectName(QStringLiteral("OKBT"));
    // Disabled until ShowResult, so OK cannot be pressed before there is a verdict.
    OKBT->setEnabled(false);
    buttons->addWidget(OKBT);
    body->addLayout(buttons);
    connect(OKBT, &QPushButton::clicked, this, &QDialog::accept);
}

void TZELKBVerifyFileForm::ShowResult(bool aSuccess)
{
    // Uses the same Positive and Negative texts as the verdict labels of the other verification
    // windows.
    StateLB->setText(aSuccess ? Verification::Positive : Verification::Negative);
    // The verdict stands alone: "Trwa weryfikacja ... Może to potrwać kilka
    // minut." beside it would say the printer is still at it.
    Header->setComment(QStringLiteral("Weryfikacja pliku kopii elektronicznej zakończona."));
    // OK becomes usable only here; clicking it accepts the dialog.
    OKBT->setEnabled(true);
}
