#pragma once
// "Weryfikacja pliku": shown by the printouts window while the printer
// verifies a whole electronic-copy file ("Trwa weryfikacja"), then modally
// with the verdict until "OK". Lives for one verification.

#include <QDialog>

class QLabel;
class QPushButton;

class TZELKBVerifyFileForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBVerifyFileForm(QWidget *parent = nullptr);

    // The verdict in the state label; "OK" becomes enabled.
    void ShowResult(bool aSuccess);

    QLabel *StateLB; // "Trwa weryfikacja" at first
    QPushButton *OKBT;
};
