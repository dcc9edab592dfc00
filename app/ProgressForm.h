#pragma once
// TZELKBProgressForm: a small progress dialog ("Generowanie pliku XML"),
// created at start-up with the other long-lived windows; nothing shows it
// yet. TotalProgress is the count of the whole job; writing Progress moves
// the bar to that count's percentage.

#include <QDialog>

class HeaderPanel;
class QProgressBar;
class QPushButton;

class TZELKBProgressForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBProgressForm(QWidget *parent = nullptr);
    ~TZELKBProgressForm() override;

    int TotalProgress() const { return FTotal; }
    void SetTotalProgress(int aTotal) { FTotal = aTotal; }
    // The bar's position (0..100).
    int Progress() const;
    // The bar goes to the whole part of aValue * 100 / TotalProgress, or to 0
    // when TotalProgress is 0 or less, and is repainted.
    void SetProgress(int aValue);

    HeaderPanel *Header;
    QProgressBar *MainProgressBar;
    QPushButton *OKBT;

private:
    int FTotal = 0;
};

extern TZELKBProgressForm *RODORProgressForm;
