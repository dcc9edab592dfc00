/*
 * Builds the print-range dialog: a header, two options with "Wszystkie dokumenty" checked at
 * first, and OK/Anuluj wired to accept and reject. The caller reads GetPrintAll after the dialog
 * closes; it reports only which option is checked, not whether OK was pressed.
 */
#include "app/SelectPrintModeForm.h"

#include "app/HeaderPanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TZELKBSelectPrintModeForm::TZELKBSelectPrintModeForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RODORSelectPrintModeForm"));
    setWindowTitle(QStringLiteral("Wybór wydruku"));
    setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HeaderPanel(QStringLiteral("Wybór wydruku"), QStringLiteral("Wybór zakresu drukowania"), this));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    layout->addLayout(body);

    // Each option by its letter (Alt+A, Alt+W); Enter is OK, Esc cancels.
    PrintSelectedRG = new QRadioButton(QStringLiteral("&Aktualny dokument"), this);
    PrintAllRG = new QRadioButton(QStringLiteral("&Wszystkie dokumenty"), this);
    // Both buttons share this parent, so Qt keeps them mutually exclusive; checking one here means
    // exactly one stays checked.
    PrintAllRG->setChecked(true);
    body->addWidget(PrintSelectedRG);
    body->addWidget(PrintAllRG);
    body->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBT = new QPushButton(QStringLiteral("OK"), this);
    OKBT->setDefault(true);
    CancelBT = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(OKBT);
    buttons->addWidget(CancelBT);
    body->addLayout(buttons);
    connect(OKBT, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBT, &QPushButton::clicked, this, &QDialog::reject);
}

bool TZELKBSelectPrintModeForm::GetPrintAll() const
{
    // False therefore means "Aktualny dokument" is the one checked.
    return PrintAllRG->isChecked();
}
