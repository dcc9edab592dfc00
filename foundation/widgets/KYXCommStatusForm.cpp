/*
 * A tool window with a " Status:" label and a stretching label that holds the text; SetStatus
 * repaints at once, so the text shows without waiting for the event loop.
 */
#include "foundation/widgets/KYXCommStatusForm.h"

#include <QHBoxLayout>
#include <QLabel>

TKYXCommStatusForm::TKYXCommStatusForm(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("KYXComm Status"));
    auto *row = new QHBoxLayout(this);
    row->addWidget(new QLabel(QStringLiteral(" Status:"), this));
    m_status = new QLabel(this);
    row->addWidget(m_status, 1);
}

QString TKYXCommStatusForm::Status() const
{
    return m_status->text();
}

void TKYXCommStatusForm::SetStatus(const QString &text)
{
    m_status->setText(text);
    m_status->repaint();
}
