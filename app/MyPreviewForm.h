#pragma once
// TMyPreviewForm: the print preview, an MDI child showing a prepared report
// page by page, with the print dialog, exports to PDF (opened afterwards),
// HTML and RTF, saved previews (".fp3") to save and open, zoom and page
// navigation. Several previews may be open at once, each with its own lines.
//
// The caller gives the lines (AddLines), then ReportTitle, then ShowReport;
// or opens a saved preview with LoadFromFile alone. ShowReport lays the
// printout out one column wide when its first line has 60 characters or
// more, else in two columns. Errors of the window's own actions are shown in
// a box; the window stays open.

#include "app/report/PreparedReport.h"
#include "app/report/ReportTemplate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QSpinBox;
class QToolBar;
class QToolButton;

class TMyPreviewForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMyPreviewForm(QWidget *parent = nullptr);
    ~TMyPreviewForm() override;

    // The lines to show: a copy of Lines, picture blocks folded into picture lines.
    void AddLines(const QList<QByteArray> &Lines);
    // Printed by the title band; set before ShowReport.
    QString ReportTitle;
    // Prepares the report anew from the lines and shows it.
    void ShowReport();
    // Shows a saved preview; a file that is none is reported in a box and
    // the window keeps what it showed. True when it was loaded.
    bool LoadFromFile(const QString &aFileName);

    // The window's own actions, also reachable from its tool bar.
    void Print();
    void ExportPdf(const QString &aFileName);
    void ExportHtml(const QString &aFileName);
    void ExportRtf(const QString &aFileName);
    void SaveToFile(const QString &aFileName);

    // The window's design size, which the workspace gives a new preview.
    QSize sizeHint() const override { return {803, 584}; }

    const QList<QByteArray> &lines() const { return FStringList; }
    const report::PreparedReport &preparedReport() const { return m_report; }
    // The template of the last ShowReport ("MyReport" or "MyBigReport"); empty after LoadFromFile.
    QString currentTemplateName() const { return FCurrentReport; }
    int pageCount() const;
    int currentPage() const;
    void setCurrentPage(int page);

    QToolBar *ToolBar;
    QAction *PrintAction, *OpenAction, *SaveAction, *ExportPdfAction, *ExportHtmlAction, *ExportRtfAction;
    QAction *FirstPageAction, *PriorPageAction, *NextPageAction, *LastPageAction;
    QAction *ZoomInAction, *ZoomOutAction, *CloseAction;
    QToolButton *ExportButton; // drop-down of the three exports
    QComboBox *ZoomCB;
    QSpinBox *PageEdit;
    QLabel *StatusLabel;
    QPrintPreviewWidget *FPreview;

protected:
    // The first time it shows, the preview takes the keyboard (PgDown, Ctrl++,
    // Esc work at once) and its sub-window comes to the front.
    void showEvent(QShowEvent *event) override;

private:
    void createActions();
    void bindKeys();
    void showZoomInUse();
    void showPrepared();
    void paintRequested(QPrinter *printer);
    void updateNavigation();
    void applyZoom(int index);
    void exportAs(const QString &caption, const QString &filter, const QString &suffix,
                  void (TMyPreviewForm::*write)(const QString &));
    void openFile();
    QString suggestedName(const QString &suffix) const;

    QList<QByteArray> FStringList;
    QString FCurrentReport;
    report::PreparedReport m_report;
    std::unique_ptr<QPrinter> m_printer;
    QString m_lastFolder;
    bool m_focusTaken = false;
};
