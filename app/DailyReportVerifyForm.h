#pragma once
// TZELKBReportForm, "Weryfikacja Raportu Dobowego": an MDI child in which the
// user has the connected fiscal printer confirm one daily report. The values
// (printout and report numbers, date and time, sales per tax letter of
// receipts and invoices, amount due, counts of receipts and invoices,
// accumulated amount due, the device's unique number and the report's control
// number) are typed in, or filled by the printouts window from a stored
// electronic copy, as values or as the report's whole printed text.
// "Sprawdź" builds the report's verification text and sends it to
// FPrinter().CheckReceipt with the daily-report kind.
//
// Created by the main window ("Nowy", "Otwórz" of a ".drp" file, "Sprawdź
// raport dobowy") and by the printouts window; frees itself when closed. The
// entries are saved to and loaded from ".drp" files (an XML document, root
// "Data", one attribute per entry).
//
// Any edit clears the verdict, and so does a check that ends without an
// answer (the printer driver shows the link error).

#include "printer/FMRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class HeaderPanel;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class WindowPlacement;

class TZELKBReportForm : public QWidget
{
    Q_OBJECT
public:
    explicit TZELKBReportForm(QWidget *parent = nullptr);
    ~TZELKBReportForm() override;

    // Fills the values from a daily report record (unique number and hash Windows-1250).
    void Load(const RFMRecord &aFMRecord, const QByteArray &aUniqueNo, const QByteArray &aHash);
    // Shows the report's printed text (Windows-1250) in place of the values.
    void Load(const QByteArray &aData, const QByteArray &aUniqueNo, const QByteArray &aHash);

    // ".drp" files. LoadFromFile shows "Błędny format pliku" for a file that
    // cannot be read and leaves the window as it was; SaveToFile raises
    // EFileError when the file cannot be written (an earlier file stays whole).
    void LoadFromFile(const QString &FileName);
    void SaveToFile(const QString &aFileName) const;
    // The name a save dialog suggests: "Raport dobowy", the report number and
    // the unique number ("Raport dobowy nr 7 ABC1234567890"), or the date
    // when no number is typed.
    QString SuggestedFileName() const;

    // "Sprawdź": has the printer verify the report.
    void SpeedButton2Click();
    // The verification text without the unique number; no value after the
    // warning box about an unreadable number.
    std::optional<QByteArray> VerificationText() const;

    // The single-line entries in the order the ".drp" file keeps them.
    QList<QLineEdit *> Edits() const;
    // The entry of that name, or nullptr.
    QLineEdit *Edit(const QString &aName) const;

    HeaderPanel *Header;
    QLineEdit *ControlNoEdit; // "Nr kontrolny:"
    QLineEdit *IDNoEdit;      // "Nr unikatowy:"
    QPushButton *SpeedButton2; // "Sprawdź"
    QLabel *VerificationLabel;
    QWidget *ControlPanel1;    // the values, hidden while a printed text is shown
    QDateEdit *PrintoutDatePicker;
    QTimeEdit *PrintoutTimePicker;
    QLineEdit *PrintoutNoEdit, *ReportNoEdit;
    QLineEdit *SaleEdit[7];     // "Sprzedaż A:".."Sprzedaż G:", receipts
    QLineEdit *SaleFEdit[7];    // invoices
    QLineEdit *SaleTotEdit[7];  // hidden totalizers, kept in ".drp" files only
    QLineEdit *SaleTotFEdit[7];
    QLineEdit *TotalEdit, *RCPCountEdit, *InvoiceCountEd, *TotalFromBeginEd;
    QPlainTextEdit *PrintoutsEdit;

private:
    QLineEdit *newEdit(const QString &aName, QWidget *aParent);
    void resetVerdict();

    QList<QLineEdit *> FEdits;
    WindowPlacement *FPlacement = nullptr;
};
