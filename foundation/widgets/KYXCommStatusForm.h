#pragma once
// A small tool window that shows a port component's _DebugMsg. The component
// never makes one itself: attach one with TKYXCommDevice::SetStatusForm.

#include "foundation/serial/KYXCommDevice.h"

#include <QWidget>

class QLabel;

class TKYXCommStatusForm : public QWidget, public TKYXCommStatusWindow
{
    Q_OBJECT
public:
    explicit TKYXCommStatusForm(QWidget *parent = nullptr);
    QString Status() const override;
    void SetStatus(const QString &text) override;

private:
    QLabel *m_status;
};
