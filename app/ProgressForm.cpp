/*
 * A fixed-size progress dialog that stays on top and registers itself in the global
 * RODORProgressForm while it exists. It turns a count, measured against a stored total, into a bar
 * percentage, and OK closes it as accepted.
 */
#include "app/ProgressForm.h"

#include "app/HeaderPanel.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TZELKBProgressForm *RODORProgressForm = nullptr;

TZELKBProgressForm::TZELKBProgressForm(QWidget *parent) : QDialog(parent)
{
    RODORProgressForm = this;
    setObjectName(QStringLiteral("RODORProgressForm"));
    setWindowTitle(QStringLiteral("RODORProgressForm"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Header = new HeaderPanel(QStringLiteral("Generowanie pliku XML"), QStringLiteral("Proszę czekać, generowany jest plik XML"),
                             this);
    layout->addWidget(Header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    layout->addLayout(body);
    MainProgressBar = new QProgressBar(this);
    MainProgressBar->setRange(0, 100);
    MainProgressBar->setValue(0);
    body->addWidget(MainProgressBar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBT = new QPushButton(QStringLiteral("OK"), this);
    buttons->addWidget(OKBT);
    body->addLayout(buttons);
    connect(OKBT, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(360, 150);
}

TZELKBProgressForm::~TZELKBProgressForm()
{
    // The pointer is cleared only while it still points here, so a later form that took it over
    // keeps it.
    if (RODORProgressForm == this)
        RODORProgressForm = nullptr;
}

int TZELKBProgressForm::Progress() const
{
    return MainProgressBar->value();
}

void TZELKBProgressForm::SetProgress(int aValue)
{
    // Computed in 64 bits (a large count times 100 would overflow) and kept
    // on the bar: a value past the total shows a full bar, not an old one.
    const qint64 percent = FTotal > 0 ? qint64(aValue) * 100 / FTotal : 0;
    // Example: a total of 200 and a value of 50 give 25. A value of 300 gives 150, which is held
    // at 100; a negative value is held at 0.
    MainProgressBar->setValue(int(qBound(qint64(0), percent, qint64(100))));
    // repaint draws at once, so the bar moves even while a long job keeps the event loop busy.
    MainProgressBar->repaint();
}
