#pragma once
// "Nowy": the main window asks which check window to open, "Paragon lub
// faktura" (the receipt and invoice window, chosen at first) or "Raport
// dobowy" (the daily-report window). Created per use and shown modally.

#include <QDialog>

class QPushButton;
class QRadioButton;

class TZELKBNewForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBNewForm(QWidget *parent = nullptr);

    // "Paragon lub faktura" is selected.
    bool GetReceipt() const;

    QRadioButton *ReceiptRG; // "Paragon lub faktura"
    QRadioButton *ReportRG;  // "Raport dobowy"
    QPushButton *OpenBT;     // "Otwórz" (default)
    QPushButton *CancelBT;   // "Anuluj"
};
