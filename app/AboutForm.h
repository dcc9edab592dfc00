#pragma once
// TZELKBAboutForm: the about box, created once at start-up and shown modally
// by the main window's "O programie" action. It shows the product line with
// the version and the program's title.

#include <QDialog>

class QLabel;

class TZELKBAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBAboutForm(QWidget *parent = nullptr);
    ~TZELKBAboutForm() override;

    QLabel *ProductLabel;
    QLabel *TitleLabel;
};

extern TZELKBAboutForm *RODORAboutForm;
