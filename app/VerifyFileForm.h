#pragma once
// "Weryfikacja pliku": shown by the printouts window while the printer
// verifies a whole electronic-copy file ("Trwa weryfikacja"), then modally
// with the verdict until "OK"; the header then no longer says that the
// verification runs. Lives for one verification.

#include <QDialog>

class HeaderPanel;
class QLabel;
class QPushButton;

class TZELKBVerifyFileForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBVerifyFileForm(QWidget *parent = nullptr);

    // The verdict in the state label, the header saying the verification
    // has ended; "OK" becomes enabled.
    void ShowResult(bool aSuccess);

    HeaderPanel *Header;
    QLabel *StateLB; // "Trwa weryfikacja" at first
    QPushButton *OKBT;
};
