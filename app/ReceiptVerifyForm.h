#pragma once
// TZELKBReceiptForm, "Weryfikacja Paragonu / Faktury": an MDI child in which
// the user has the connected fiscal printer confirm one receipt or invoice.
// The document is typed in (date, items with their tax letters or rates,
// totals, time, the device's unique number and the control number) or filled
// from a found document of the electronic copy, either as values or as its
// whole printed text. "Sprawdź" builds the document's verification text and
// sends it with the control number to FPrinter().CheckReceipt.
//
// Created by the main window ("Nowy", "Otwórz" of a ".rcp" file, "Sprawdź
// paragon") and by the printouts window for a found document; frees itself
// when closed. The entries are saved to and loaded from ".rcp" files (an XML
// document, root "Receipt", every value an attribute of the root).
//
// The verdict label shows the printer's answer to the entries as they were
// checked: any edit clears it, and so does a check that ends without an
// answer (the printer driver shows the link error).

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <optional>

class HeaderPanel;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class TReceipt;
class WindowPlacement;

class TZELKBReceiptForm : public QWidget
{
    Q_OBJECT
public:
    explicit TZELKBReceiptForm(QWidget *parent = nullptr);
    ~TZELKBReceiptForm() override;

    // Rows of the item grid (1..ItemRows), columns 1 (name) and 2 (tax symbol or rate).
    static constexpr int ItemRows = 255;

    // Fills the entries from a found document (its values).
    void Load(const TReceipt &aReceipt);
    // Shows a found document's printed text (Windows-1250) in place of the entries.
    void Load(const TReceipt &aReceipt, const QByteArray &aData);

    // ".rcp" files. LoadFromFile shows "Nie można otworzyć pliku" for a file
    // that cannot be read and leaves the window as it was; SaveToFile raises
    // EFileError when the file cannot be written (an earlier file stays whole).
    void LoadFromFile(const QString &FileName);
    void SaveToFile(const QString &FileName) const;
    // The name a save dialog suggests: the document type, the unique number,
    // the date and time of the printout ("Paragon ABC1234567890 2024-01-02 0900").
    QString SuggestedFileName() const;

    // "Sprawdź": has the printer verify the document.
    void SpeedButton2Click();
    // The verification text of the entries or of the shown text, without the
    // unique number; no value after a warning box about a wrong entry.
    std::optional<QByteArray> VerificationText() const;
    // "Wyczyść": empties the item cells (the other fields stay).
    void Clear();
    void DocTypeCBChange();
    void SetTotalEditEnalbed(bool aValue);

    // 1 receipt, 2 invoice (the bits 1, 4 and 8 count as a receipt).
    int DocType() const { return FDocType; }
    bool IsReceipt() const;
    // The text of an item cell (row 1..ItemRows, column 1 or 2).
    QString Cell(int aRow, int aColumn) const;
    void SetCell(int aRow, int aColumn, const QString &aText);

    HeaderPanel *Header;
    QLineEdit *IDNoEdit;      // "Numer unikatowy"
    QLineEdit *ControlNoEdit; // "Numer kontrolny"
    QPushButton *SpeedButton2; // "Sprawdź"
    QLabel *VerificationLabel;
    QWidget *EntryPanel;       // the entries, hidden while a printed text is shown
    QComboBox *DocTypeCB;      // "Paragon", "Faktura"
    QDateEdit *PrintoutDatePicker;
    QTimeEdit *PrintoutTimePicker;
    QTableWidget *ItemsGrid; // columns "Lp.", "Nazwa Towaru", "Symbol stawki VAT"
    QLineEdit *TotalEdit;    // "Razem brutto"
    QLineEdit *VATEdit;      // "Razem VAT"
    QPushButton *ClearBT;
    QPlainTextEdit *PrintoutsEdit; // the found document's printed text

private:
    void resetVerdict();
    void selectDocType(int aDocType);

    int FDocType = 1;
    WindowPlacement *FPlacement = nullptr;
};
