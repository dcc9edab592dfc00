#pragma once
// TZELKBProgressForm: a small progress dialog (a text and a bar), created at
// start-up with the other long-lived windows. Nothing shows it yet.

#include <QDialog>

class QLabel;
class QProgressBar;

class TZELKBProgressForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBProgressForm(QWidget *parent = nullptr);
    ~TZELKBProgressForm() override;

    QLabel *InfoLabel;
    QProgressBar *ProgressBar;
};

extern TZELKBProgressForm *RODORProgressForm;
