/*
 * A window that deletes itself on close, keeps printout lines in FStringList and, when ShowReport
 * runs, passes them with its title to an embedded TMyPreviewForm. Lines are only ever appended.
 * The callbacks named after data sources read the lines by a shared index, FCount, or by
 * ArrayDSRecNo, and any index outside the list reads as an empty line. The first tool button sets
 * a sample title and shows the report.
 */
#include "app/PrintoutsReportForm.h"

#include "app/Guarded.h"
#include "app/MyPreviewForm.h"
#include "records/ECopyMarkers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// frReportGetValue puts this byte in place of a line's trailing blank.
const char kNoBreakSpace = char(0xA0); // in Windows-1250

} // namespace

TZELKBPrintoutsReportForm::TZELKBPrintoutsReportForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RODORPrintoutsReportForm"));
    setWindowTitle(QStringLiteral("Podgląd wydruku"));
    // Closing deletes the window, so any pointer kept to it dangles after close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    tools->addWidget(Button1);
    tools->addWidget(new QPushButton(QStringLiteral("BitBtn1"), this));
    tools->addWidget(new QPushButton(QStringLiteral("BitBtn2"), this));
    auto *combo = new QComboBox(this);
    combo->setEditable(true);
    tools->addWidget(combo);
    tools->addWidget(new QFontComboBox(this));
    tools->addStretch();
    layout->addLayout(tools);
    frxPreview1 = new TMyPreviewForm(this);
    layout->addWidget(frxPreview1, 1);
    connectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    resize(565, 373);
}

TZELKBPrintoutsReportForm::~TZELKBPrintoutsReportForm() = default;

void TZELKBPrintoutsReportForm::closeEvent(QCloseEvent *event)
{
    event->accept();
}

void TZELKBPrintoutsReportForm::AddLine(const QByteArray &aLine)
{
    FStringList.append(aLine);
}

void TZELKBPrintoutsReportForm::AddLines(const QList<QByteArray> &aLines)
{
    FStringList.append(aLines);
}

void TZELKBPrintoutsReportForm::ShowReport()
{
    // Both ArrayDS counters restart on every show, so frxReport1GetValue reads the first line
    // again.
    ArrayDSRangeCount = int(FStringList.size());
    ArrayDSRecNo = 0;
    // The preview prepares the report afresh, dropping the last one.
    frxPreview1->AddLines(FStringList);
    frxPreview1->ReportTitle = FTitle;
    frxPreview1->ShowReport();
}

void TZELKBPrintoutsReportForm::Button1Click()
{
    FTitle = QStringLiteral("Przykładowy wydruk");
    ShowReport();
}

QByteArray TZELKBPrintoutsReportForm::lineAt(int index) const
{
    // The bounds check turns every read past either end into an empty line instead of a failed
    // QList::at assertion.
    return index >= 0 && index < FStringList.size() ? FStringList.at(index) : QByteArray();
}

void TZELKBPrintoutsReportForm::RvCustomConnection1Open()
{
    FCount = 1;
}

void TZELKBPrintoutsReportForm::RvCustomConnection1First()
{
    FCount = 0;
}

void TZELKBPrintoutsReportForm::RvCustomConnection1Next()
{
    ++FCount;
}

bool TZELKBPrintoutsReportForm::RvCustomConnection1EOF() const
{
    // Ends once FCount reaches the line count. With 3 lines, First and the two Next calls that
    // follow it give rows 0, 1 and 2; the third Next makes FCount 3 and ends the run.
    return FStringList.size() <= FCount;
}

QList<TZELKBPrintoutsReportForm::Column> TZELKBPrintoutsReportForm::RvCustomConnection1GetCols() const
{
    return {{QStringLiteral("LINEDATA"), 50}};
}

QByteArray TZELKBPrintoutsReportForm::RvCustomConnection1GetRow() const
{
    return lineAt(FCount);
}

void TZELKBPrintoutsReportForm::UserDatasetFirst()
{
    FCount = 0;
}

void TZELKBPrintoutsReportForm::UserDatasetNext()
{
    ++FCount;
}

void TZELKBPrintoutsReportForm::UserDatasetCheckEOF(bool &Eof) const
{
    Eof = FStringList.size() <= FCount;
}

void TZELKBPrintoutsReportForm::frxUserDataSet1First()
{
    FCount = 1;
}

void TZELKBPrintoutsReportForm::frxUserDataSet1Next()
{
    ++FCount;
}

void TZELKBPrintoutsReportForm::frxUserDataSet1Prior()
{
    // There is no lower bound: stepping back from 0 gives -1, which lineAt reads as empty.
    --FCount;
}

void TZELKBPrintoutsReportForm::frxUserDataSet1CheckEOF(bool &Eof) const
{
    Eof = FStringList.size() <= FCount;
}

void TZELKBPrintoutsReportForm::frxUserDataSet1GetValue(const QString &VarName, QByteArray &Value) const
{
    // Only the name "data", in any letter case, sets Value; other names leave it as the caller
    // passed it.
    if (VarName.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        Value = lineAt(FCount);
}

void TZELKBPrintoutsReportForm::frxUserDataSet1NewGetValue(const QString &VarName, QByteArray &Value) const
{
    frxUserDataSet1GetValue(VarName, Value);
}

void TZELKBPrintoutsReportForm::frxReport1GetValue(const QString &VarName, QByteArray &Value) const
{
    if (VarName.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        Value = ClearMarkers(lineAt(ArrayDSRecNo));
}

void TZELKBPrintoutsReportForm::frReportGetValue(const QString &ParName, QByteArray &ParValue) const
{
    if (ParName.compare(QLatin1String("TEXTLINE"), Qt::CaseInsensitive) != 0)
        return;
    const QByteArray line = lineAt(FCount);
    // Example: "AB " becomes the marker-cleared "AB" plus one byte 0xA0. A line without a trailing
    // blank is passed as it is, with its markers kept.
    if (line.endsWith(' '))
        ParValue = ClearMarkers(line.left(line.size() - 1)) + kNoBreakSpace;
    else
        ParValue = line;
}
