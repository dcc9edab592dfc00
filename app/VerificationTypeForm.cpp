/*
 * Builds the modal "Weryfikacja" dialog that asks whether to verify the daily report or the whole
 * electronic-copy file. The constructor lays out a header, two radio buttons with the daily report
 * checked, and OK and Cancel wired to accept and reject. Execute runs the dialog modally, and
 * GetVerificationType reads which radio button is checked; the two buttons share a parent, so they
 * are mutually exclusive.
 */
#include "app/VerificationTypeForm.h"

#include "app/HeaderPanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TZELKBVerificationTypeForm::TZELKBVerificationTypeForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZELKBVerificationTypeForm"));
    setWindowTitle(QStringLiteral("Weryfikacja"));
    setMinimumWidth(340);
    auto *layout = new QVBoxLayout(this);
    // Zero outer margins leave the header panel flush with the dialog edges, while the body below
    // gets its own margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new HeaderPanel(QStringLiteral("Wybór weryfikacji"), QStringLiteral("Wybierz typ weryfikacji"), this));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 10, 12, 12);
    layout->addLayout(body, 1);
    VerifyDailyReport = new QRadioButton(QStringLiteral("&Raport dobowy"), this);
    VerifyDailyReport->setObjectName(QStringLiteral("VerifyDailyReport"));
    // Checked at start, so pressing OK with no change verifies the daily report.
    VerifyDailyReport->setChecked(true);
    VerifyFile = new QRadioButton(QStringLiteral("&Plik kopii elektronicznej"), this);
    VerifyFile->setObjectName(QStringLiteral("VerifyFile"));
    body->addWidget(VerifyDailyReport);
    body->addWidget(VerifyFile);
    body->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    // As the default button, OK is the one that Enter presses.
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    body->addLayout(buttons);
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TZELKBVerificationTypeForm::Execute()
{
    return exec() == QDialog::Accepted;
}

TVerificationType TZELKBVerificationTypeForm::GetVerificationType() const
{
    // Whenever the daily report button is not checked, the result is vtFile.
    return VerifyDailyReport->isChecked() ? vtDailyReport : vtFile;
}
