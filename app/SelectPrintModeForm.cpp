#include "app/SelectPrintModeForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TZELKBSelectPrintModeForm::TZELKBSelectPrintModeForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RODORSelectPrintModeForm"));
    setWindowTitle(QStringLiteral("Wybór wydruku"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("<b>Wybór wydruku</b><br>Wybór zakresu drukowania"), this);
    layout->addWidget(header);

    PrintSelectedRG = new QRadioButton(QStringLiteral("Aktualny dokument"), this);
    PrintAllRG = new QRadioButton(QStringLiteral("Wszystkie dokumenty"), this);
    PrintAllRG->setChecked(true);
    layout->addWidget(PrintSelectedRG);
    layout->addWidget(PrintAllRG);
    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBT = new QPushButton(QStringLiteral("OK"), this);
    OKBT->setDefault(true);
    CancelBT = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(OKBT);
    buttons->addWidget(CancelBT);
    layout->addLayout(buttons);
    connect(OKBT, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBT, &QPushButton::clicked, this, &QDialog::reject);
}

bool TZELKBSelectPrintModeForm::GetPrintAll() const
{
    return PrintAllRG->isChecked();
}
