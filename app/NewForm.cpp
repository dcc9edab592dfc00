/*
 * Asks which check window to open: a modal dialog with a header panel, two radio buttons with
 * "Paragon lub faktura" checked, and "Anuluj" and "Otwórz" wired to reject and accept. After
 * accept, the caller reads GetReceipt to learn the choice.
 */
#include "app/NewForm.h"

#include "app/HeaderPanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TZELKBNewForm::TZELKBNewForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZELKBNewForm"));
    setWindowTitle(QStringLiteral("Nowy"));
    setFixedSize(401, 225);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HeaderPanel(QStringLiteral("Wybór typu dokumentu"),
                                      QStringLiteral("Wybierz jaki dokument chcesz utworzyć."), this));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 10, 12, 12);
    layout->addLayout(body, 1);
    ReceiptRG = new QRadioButton(QStringLiteral("&Paragon lub faktura"), this);
    ReceiptRG->setObjectName(QStringLiteral("ReceiptRG"));
    // Checked from the start, so one choice is always made. The two buttons share a parent and so
    // exclude each other: a false GetReceipt means "Raport dobowy".
    ReceiptRG->setChecked(true);
    ReportRG = new QRadioButton(QStringLiteral("&Raport dobowy"), this);
    ReportRG->setObjectName(QStringLiteral("ReportRG"));
    body->addWidget(ReceiptRG);
    body->addWidget(ReportRG);
    body->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CancelBT = new QPushButton(QStringLiteral("&Anuluj"), this);
    CancelBT->setObjectName(QStringLiteral("CancelBT"));
    OpenBT = new QPushButton(QStringLiteral("&Otwórz"), this);
    OpenBT->setObjectName(QStringLiteral("OpenBT"));
    // As the default button, Enter opens the chosen window.
    OpenBT->setDefault(true);
    buttons->addWidget(CancelBT);
    buttons->addWidget(OpenBT);
    body->addLayout(buttons);
    connect(OpenBT, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBT, &QPushButton::clicked, this, &QDialog::reject);
}

bool TZELKBNewForm::GetReceipt() const
{
    return ReceiptRG->isChecked();
}
