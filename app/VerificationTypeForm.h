#pragma once
// "Weryfikacja": the printouts window asks whether the selected electronic-copy
// file's daily report ("Raport dobowy", chosen at first) or the whole file
// ("Plik kopii elektronicznej") is to be verified. Created per use.

#include <QDialog>

class QPushButton;
class QRadioButton;

enum TVerificationType { vtDailyReport = 0, vtFile = 1 };

class TZELKBVerificationTypeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBVerificationTypeForm(QWidget *parent = nullptr);

    // Shows the dialog modally; true when it was closed with "OK".
    bool Execute();
    TVerificationType GetVerificationType() const;

    QRadioButton *VerifyDailyReport; // "Raport dobowy"
    QRadioButton *VerifyFile;        // "Plik kopii elektronicznej"
    QPushButton *OK;
    QPushButton *Cancel;
};
