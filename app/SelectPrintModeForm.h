#pragma once
// "Wybór wydruku": asked by the printouts window before it prints from its
// search tab, whether the document shown or every document found goes out.

#include <QDialog>

class QRadioButton;
class QPushButton;

class TZELKBSelectPrintModeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBSelectPrintModeForm(QWidget *parent = nullptr);

    // "Wszystkie dokumenty" is checked.
    bool GetPrintAll() const;

    QRadioButton *PrintSelectedRG; // "Aktualny dokument" (Alt+A)
    QRadioButton *PrintAllRG;      // "Wszystkie dokumenty" (Alt+W), checked at first
    QPushButton *OKBT;
    QPushButton *CancelBT;
};
