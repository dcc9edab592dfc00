#pragma once
// TZELKBPrintoutsReportForm: the early preview window of printout lines,
// kept beside the preview window (TMyPreviewForm) that the program uses.
// Nothing in the program opens it; it is an MDI child ("Podgląd wydruku")
// that shows its lines through our report layer and frees itself when
// closed.
//
// Its data sources step one shared line index, FCount, over the lines: the
// connection source (open 1, first 0), the user data set (first 0) and the
// report data set (first 1, with a step back). Each runs to the end of the
// lines; a value asked past the end is an empty line.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;
class TMyPreviewForm;

class TZELKBPrintoutsReportForm : public QWidget
{
    Q_OBJECT
public:
    explicit TZELKBPrintoutsReportForm(QWidget *parent = nullptr);
    ~TZELKBPrintoutsReportForm() override;

    QString Title() const { return FTitle; }
    void SetTitle(const QString &aTitle) { FTitle = aTitle; }
    // The window has one fixed scale: the getter always gives 100 (per
    // cent), the setter changes nothing.
    int Zoom() const { return 100; }
    void SetZoom(int) {}

    void AddLine(const QByteArray &aLine);
    void AddLines(const QList<QByteArray> &aLines);
    // Shows the lines as a prepared report (ArrayDS spans every line).
    void ShowReport();
    // The sample run of the tool panel's first button.
    void Button1Click();

    // Connection source: one text column "LINEDATA", 50 characters wide.
    struct Column
    {
        QString name;
        int width;
    };
    void RvCustomConnection1Open();
    void RvCustomConnection1First();
    void RvCustomConnection1Next();
    bool RvCustomConnection1EOF() const;
    QList<Column> RvCustomConnection1GetCols() const;
    QByteArray RvCustomConnection1GetRow() const;

    // User data set.
    void UserDatasetFirst();
    void UserDatasetNext();
    void UserDatasetCheckEOF(bool &Eof) const;

    // Report data set; its value "data" is the line at FCount.
    void frxUserDataSet1First();
    void frxUserDataSet1Next();
    void frxUserDataSet1Prior();
    void frxUserDataSet1CheckEOF(bool &Eof) const;
    void frxUserDataSet1GetValue(const QString &VarName, QByteArray &Value) const;
    void frxUserDataSet1NewGetValue(const QString &VarName, QByteArray &Value) const;

    // Report values: "data" is the line at the ArrayDS record, markers
    // blanked; "TEXTLINE" the line at FCount, and when it ends with a blank
    // the line without its last character, markers blanked, plus one
    // non-breaking space.
    void frxReport1GetValue(const QString &VarName, QByteArray &Value) const;
    void frReportGetValue(const QString &ParName, QByteArray &ParValue) const;

    int FCount = 0;
    int ArrayDSRangeCount = 0;
    int ArrayDSRecNo = 0;
    const QList<QByteArray> &lines() const { return FStringList; }

    TMyPreviewForm *frxPreview1;
    QPushButton *Button1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QByteArray lineAt(int index) const;

    QString FTitle;
    QList<QByteArray> FStringList;
};
