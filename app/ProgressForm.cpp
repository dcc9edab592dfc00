#include "app/ProgressForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TZELKBProgressForm *RODORProgressForm = nullptr;

TZELKBProgressForm::TZELKBProgressForm(QWidget *parent) : QDialog(parent)
{
    RODORProgressForm = this;
    setObjectName(QStringLiteral("RODORProgressForm"));
    setWindowTitle(QStringLiteral("Postęp"));
    auto *layout = new QVBoxLayout(this);
    InfoLabel = new QLabel(this);
    ProgressBar = new QProgressBar(this);
    layout->addWidget(InfoLabel);
    layout->addWidget(ProgressBar);
    resize(360, 90);
}

TZELKBProgressForm::~TZELKBProgressForm()
{
    if (RODORProgressForm == this)
        RODORProgressForm = nullptr;
}
