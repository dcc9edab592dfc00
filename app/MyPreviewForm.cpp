/*
 * Shows a prepared report page by page and lets the user print, export, save or open it. The
 * report is held in m_report and painted onto a private A4 QPrinter. It comes in through AddLines
 * then ShowReport, which prepare it from text lines through a template, or through LoadFromFile.
 * Both paths end in showPrepared, which sizes the printer from the first page, has the preview
 * repaint through paintRequested, and refreshes the controls. Tool bar actions run inside guarded.
 * Saving and the exports go through exportAs, which asks for a name and remembers the folder.
 * updateNavigation is the one place that enables actions and syncs the page box and status text
 * with the page count.
 */
#include "app/MyPreviewForm.h"

#include "app/FileChoice.h"
#include "app/Guarded.h"
#include "app/HelpService.h"
#include "app/WindowPlacement.h"
#include "app/report/Fp3File.h"
#include "app/report/HtmlExport.h"
#include "app/report/PrintoutReport.h"
#include "app/report/ReportPainter.h"
#include "app/report/ReportPrinting.h"
#include "app/report/RtfExport.h"
#include "foundation/Exceptions.h"
#include "foundation/UiServices.h"
#include "records/PrintoutPictures.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace report;

namespace {

// The zoom list: two fitting modes, then fixed factors.
struct Zoom
{
    const char *text;
    qreal factor; // 0: fit to the width, -1: the whole page
};
// The order of this list is the order of the combo box entries, so a combo index is also an index
// here; applyZoom(0) in the constructor picks the fit-to-width mode.
const Zoom Zooms[] = {
    {"Szerokość strony", 0}, {"Cała strona", -1}, {"25%", 0.25}, {"50%", 0.5},  {"75%", 0.75},
    {"100%", 1.0},           {"150%", 1.5},       {"200%", 2.0}, {"400%", 4.0},
};

} // namespace

// The printer is made in the initializer list so it already exists when the preview widget below
// is handed its raw pointer; the form keeps ownership for its whole life.
TMyPreviewForm::TMyPreviewForm(QWidget *parent) : QWidget(parent), m_printer(std::make_unique<QPrinter>())
{
    setObjectName(QStringLiteral("MyPreviewForm"));
    setWindowTitle(QStringLiteral("Podgląd wydruku"));
    HelpService::setKeyword(this, QStringLiteral("Podgląd wydruku"));
    resize(803, 584);
    new WindowPlacement(this);

    // Full page with zero margins puts page coordinates at the paper's edge; A4 portrait holds
    // only until showPrepared takes the size of the report's first page.
    m_printer->setFullPage(true);
    m_printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(ToolBar);
    // The preview draws through m_printer and emits paintRequested each time it needs the pages.
    FPreview = new QPrintPreviewWidget(m_printer.get(), this);
    FPreview->setObjectName(QStringLiteral("FPreview"));
    layout->addWidget(FPreview, 1);
    // A page shown smaller than its dots would lose the thin lines of a logo.
    if (auto *view = FPreview->findChild<QGraphicsView *>())
        view->setRenderHint(QPainter::SmoothPixmapTransform, true);
    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    StatusLabel = new QLabel(status);
    status->addWidget(StatusLabel, 1);
    layout->addWidget(status);

    // Must run before the connects and calls below, which use ZoomCB, PageEdit, StatusLabel and
    // the actions it creates.
    createActions();
    connect(FPreview, &QPrintPreviewWidget::paintRequested, this, &TMyPreviewForm::paintRequested);
    // Keeps the page box and status line in step when the page changes inside the preview itself,
    // for example by scrolling.
    connect(FPreview, &QPrintPreviewWidget::previewChanged, this, &TMyPreviewForm::updateNavigation);
    applyZoom(0);
    // With no report yet the page count is 0, so printing, exporting and page moves start
    // disabled.
    updateNavigation();
}

TMyPreviewForm::~TMyPreviewForm() = default;

void TMyPreviewForm::createActions()
{
    QStyle *st = style();
    // The handler is a member-function pointer captured by value and called inside guarded, the
    // same wrapper used by loading and painting.
    auto add = [this](const QString &text, const QIcon &icon, auto handler) {
        auto *a = new QAction(icon, text, this);
        connect(a, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
        return a;
    };
    PrintAction = add(QStringLiteral("Drukuj"), QIcon::fromTheme(QStringLiteral("document-print")), &TMyPreviewForm::Print);
    OpenAction = add(QStringLiteral("Otwórz"), st->standardIcon(QStyle::SP_DialogOpenButton), &TMyPreviewForm::openFile);
    // Saving and the three exports need a file name, so each passes its caption, filter, default
    // suffix and writer member to exportAs.
    SaveAction = new QAction(st->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Zapisz"), this);
    connect(SaveAction, &QAction::triggered, this, [this] {
        guarded([&] {
            exportAs(QStringLiteral("Zapisz podgląd"), QStringLiteral("Pliki raportów (*.fp3)"), QStringLiteral("fp3"),
                     &TMyPreviewForm::SaveToFile);
        });
    });
    ExportPdfAction = new QAction(QStringLiteral("Eksport do PDF"), this);
    connect(ExportPdfAction, &QAction::triggered, this, [this] {
        guarded([&] {
            exportAs(QStringLiteral("Eksport do PDF"), QStringLiteral("Plik PDF (*.pdf)"), QStringLiteral("pdf"),
                     &TMyPreviewForm::ExportPdf);
        });
    });
    ExportHtmlAction = new QAction(QStringLiteral("Eksport do HTML"), this);
    connect(ExportHtmlAction, &QAction::triggered, this, [this] {
        guarded([&] {
            exportAs(QStringLiteral("Eksport do HTML"), QStringLiteral("Plik HTML (*.html *.htm)"), QStringLiteral("html"),
                     &TMyPreviewForm::ExportHtml);
        });
    });
    ExportRtfAction = new QAction(QStringLiteral("Eksport do RTF"), this);
    connect(ExportRtfAction, &QAction::triggered, this, [this] {
        guarded([&] {
            exportAs(QStringLiteral("Eksport do RTF"), QStringLiteral("Plik RTF (*.rtf)"), QStringLiteral("rtf"),
                     &TMyPreviewForm::ExportRtf);
        });
    });

    // The target page is computed when the action fires, and setCurrentPage clamps it; Prior on
    // page 1 asks for 0 and stays on 1.
    auto nav = [this](const QString &text, QStyle::StandardPixmap icon, auto pageOf) {
        auto *a = new QAction(style()->standardIcon(icon), text, this);
        connect(a, &QAction::triggered, this, [this, pageOf] { setCurrentPage(pageOf()); });
        return a;
    };
    FirstPageAction = nav(QStringLiteral("Pierwsza strona"), QStyle::SP_MediaSkipBackward, [] { return 1; });
    PriorPageAction = nav(QStringLiteral("Poprzednia strona"), QStyle::SP_MediaSeekBackward, [this] { return currentPage() - 1; });
    NextPageAction = nav(QStringLiteral("Następna strona"), QStyle::SP_MediaSeekForward, [this] { return currentPage() + 1; });
    LastPageAction = nav(QStringLiteral("Ostatnia strona"), QStyle::SP_MediaSkipForward, [this] { return pageCount(); });

    ZoomInAction = new QAction(QStringLiteral("Powiększ"), this);
    connect(ZoomInAction, &QAction::triggered, this, [this] {
        FPreview->zoomIn();
        showZoomInUse();
    });
    ZoomOutAction = new QAction(QStringLiteral("Pomniejsz"), this);
    connect(ZoomOutAction, &QAction::triggered, this, [this] {
        FPreview->zoomOut();
        showZoomInUse();
    });
    CloseAction = new QAction(st->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Zamknij"), this);
    connect(CloseAction, &QAction::triggered, this, [this] {
        // In the main window's workspace the sub-window closes with its content.
        if (parentWidget() && parentWidget()->inherits("QMdiSubWindow"))
            parentWidget()->close();
        else
            close();
    });

    // Entries are added in Zooms order, so the index that activated reports maps straight into
    // applyZoom.
    ZoomCB = new QComboBox(this);
    ZoomCB->setObjectName(QStringLiteral("ZoomCB"));
    for (const Zoom &z : Zooms)
        ZoomCB->addItem(QString::fromUtf8(z.text));
    // activated fires only on a user's choice, not on setCurrentIndex, so applyZoom setting the
    // index does not call itself again.
    connect(ZoomCB, &QComboBox::activated, this, &TMyPreviewForm::applyZoom);
    PageEdit = new QSpinBox(this);
    PageEdit->setObjectName(QStringLiteral("PageEdit"));
    PageEdit->setMinimum(1);
    // With tracking off, typing "12" does not jump to page 1 first; the value is taken on Enter,
    // focus loss or the arrows.
    PageEdit->setKeyboardTracking(false);
    connect(PageEdit, &QSpinBox::valueChanged, this, [this](int v) {
        if (v != currentPage())
            setCurrentPage(v);
    });

    ToolBar->addAction(PrintAction);
    ToolBar->addAction(OpenAction);
    ToolBar->addAction(SaveAction);
    ToolBar->addSeparator();
    // The exports share one button with a drop-down list.
    auto *exportMenu = new QMenu(this);
    exportMenu->addAction(ExportPdfAction);
    exportMenu->addAction(ExportHtmlAction);
    exportMenu->addAction(ExportRtfAction);
    ExportButton = new QToolButton(this);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    ExportButton->setText(QStringLiteral("Eksport"));
    ExportButton->setToolTip(QStringLiteral("Eksport do pliku PDF, HTML lub RTF"));
    ExportButton->setMenu(exportMenu);
    // Any click on the button opens the list; the button has no action of its own.
    ExportButton->setPopupMode(QToolButton::InstantPopup);
    ToolBar->addWidget(ExportButton);
    ToolBar->addSeparator();
    ToolBar->addWidget(ZoomCB);
    ToolBar->addAction(ZoomOutAction);
    ToolBar->addAction(ZoomInAction);
    ToolBar->addSeparator();
    ToolBar->addAction(FirstPageAction);
    ToolBar->addAction(PriorPageAction);
    ToolBar->addWidget(PageEdit);
    ToolBar->addAction(NextPageAction);
    ToolBar->addAction(LastPageAction);
    ToolBar->addSeparator();
    ToolBar->addAction(CloseAction);
    // Runs last because it rewrites tooltips and texts of the actions and buttons made above and
    // needs the preview's view.
    bindKeys();
}

void TMyPreviewForm::bindKeys()
{
    // The usual keys of a paged preview, wherever the focus is in the window;
    // Alt+letter stands for the underlined letter of a menu entry.
    auto bind = [this](QAction *a, QList<QKeySequence> keys) {
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        if (!keys.isEmpty())
            a->setToolTip(a->text() + QStringLiteral(" (") + keys.first().toString(QKeySequence::NativeText) +
                          QLatin1Char(')'));
    };
    bind(PrintAction, {QKeySequence::Print, QKeySequence(Qt::ALT | Qt::Key_D)});
    bind(OpenAction, {QKeySequence::Open, QKeySequence(Qt::ALT | Qt::Key_O)});
    bind(SaveAction, {QKeySequence::Save, QKeySequence(Qt::ALT | Qt::Key_Z)});
    bind(FirstPageAction, {QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)});
    bind(PriorPageAction, {QKeySequence(Qt::Key_PageUp)});
    bind(NextPageAction, {QKeySequence(Qt::Key_PageDown)});
    bind(LastPageAction, {QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)});
    // Ctrl+= is accepted too, since on many layouts the plus sign needs Shift.
    bind(ZoomInAction, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    bind(ZoomOutAction, {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    // Ctrl+F4 is the main window's, for every window inside it.
    bind(CloseAction, {QKeySequence(Qt::Key_Escape)});
    // The export list opens with Alt+E and is then walked with the arrows.
    auto *exportKey = new QAction(this);
    exportKey->setShortcut(QKeySequence(Qt::ALT | Qt::Key_E));
    exportKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(exportKey, &QAction::triggered, ExportButton, [this] {
        if (ExportButton->isEnabled())
            ExportButton->showMenu();
    });
    addAction(exportKey);
    // Set by hand because the button does not go through bind.
    ExportButton->setToolTip(QStringLiteral("Eksport do pliku PDF, HTML lub RTF (Alt+E)"));
    // The ampersands mark P, H and R as the letters that pick an entry once the list is open.
    ExportPdfAction->setText(QStringLiteral("Eksport do &PDF"));
    ExportHtmlAction->setText(QStringLiteral("Eksport do &HTML"));
    ExportRtfAction->setText(QStringLiteral("Eksport do &RTF"));
    // The page itself takes the keyboard, so the keys work from the start.
    if (auto *view = FPreview->findChild<QGraphicsView *>()) {
        // With strong focus and the view as focus proxy, a setFocus on the form lands on the page
        // view, where the keys act.
        view->setFocusPolicy(Qt::StrongFocus);
        setFocusProxy(view);
    }
}

void TMyPreviewForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show takes focus; later shows, such as a restore, leave it where the user put
    // it.
    if (m_focusTaken)
        return;
    m_focusTaken = true;
    // After the events of the opening (a dialog closing, the workspace
    // activating the window it had) have run, so nothing takes it back.
    QTimer::singleShot(0, this, [this] {
        // The activation applies only to a sub-window that belongs to a workspace; a form shown
        // alone just takes focus.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        setFocus(Qt::OtherFocusReason);
    });
}

void TMyPreviewForm::showZoomInUse()
{
    // Zooming in or out leaves the list's entries: the box shows the factor in use.
    ZoomCB->setCurrentIndex(-1);
    ZoomCB->setPlaceholderText(QStringLiteral("%1%").arg(qRound(FPreview->zoomFactor() * 100)));
}

void TMyPreviewForm::AddLines(const QList<QByteArray> &Lines)
{
    // The copy is kept so ShowReport can prepare again and lines() can return it; FormatPictures
    // changes only this copy.
    FStringList = Lines;
    FormatPictures(FStringList);
}

void TMyPreviewForm::ShowReport()
{
    // The template depends on the lines, and its name is kept for currentTemplateName.
    const ReportTemplate tpl = previewTemplateFor(FStringList);
    FCurrentReport = tpl.name;
    // ReportTitle is read here, so it must be set before this call.
    m_report = preparePrintout(tpl, FStringList, ReportTitle);
    showPrepared();
}

bool TMyPreviewForm::LoadFromFile(const QString &aFileName)
{
    // If loadFp3 throws, the assignment never completes: loaded stays false and the previous
    // report stays, and showPrepared still redraws it.
    bool loaded = false;
    guarded([&] {
        m_report = loadFp3(aFileName);
        // A loaded file comes from no template, so the name is cleared.
        FCurrentReport.clear();
        m_lastFolder = QFileInfo(aFileName).absolutePath();
        setWindowTitle(QStringLiteral("Podgląd wydruku - ") + QFileInfo(aFileName).fileName());
        loaded = true;
    });
    showPrepared();
    return loaded;
}

void TMyPreviewForm::showPrepared()
{
    // The page size is taken in points from the first page; an empty report keeps the previous
    // size.
    if (!m_report.pages.empty())
        m_printer->setPageSize(QPageSize(m_report.pages.front().size, QPageSize::Point));
    // updatePreview makes the widget emit paintRequested again, so the pages are redrawn from
    // m_report.
    FPreview->updatePreview();
    updateNavigation();
}

void TMyPreviewForm::paintRequested(QPrinter *printer)
{
    guarded([&] {
        QPainter painter;
        // If the painter cannot start on the printer, nothing is drawn and the preview shows no
        // pages.
        if (!painter.begin(printer))
            return;
        paintPages(painter, *printer, m_report);
        painter.end();
    });
}

int TMyPreviewForm::pageCount() const
{
    // The count comes from the report itself, so it is known before the preview has painted.
    return int(m_report.pages.size());
}

int TMyPreviewForm::currentPage() const
{
    return FPreview->currentPage();
}

void TMyPreviewForm::setCurrentPage(int page)
{
    // With 5 pages, 7 becomes 5 and 0 becomes 1; with no pages there is nowhere to go.
    if (pageCount() == 0)
        return;
    FPreview->setCurrentPage(qBound(1, page, pageCount()));
    updateNavigation();
}

void TMyPreviewForm::updateNavigation()
{
    const int n = pageCount();
    // cur is 0 when there are no pages. With n=3 and cur=1, First and Prior are off while Next and
    // Last are on.
    const int cur = n ? qBound(1, currentPage(), n) : 0;
    FirstPageAction->setEnabled(cur > 1);
    PriorPageAction->setEnabled(cur > 1);
    NextPageAction->setEnabled(cur < n);
    LastPageAction->setEnabled(cur < n);
    for (QAction *a : {PrintAction, SaveAction, ExportPdfAction, ExportHtmlAction, ExportRtfAction})
        a->setEnabled(n > 0);
    ExportButton->setEnabled(n > 0);
    {
        // Blocking signals keeps the new maximum and value from firing valueChanged back into
        // setCurrentPage. The maximum is at least 1 to match the box's minimum.
        const QSignalBlocker block(PageEdit);
        PageEdit->setMaximum(qMax(n, 1));
        PageEdit->setValue(qMax(cur, 1));
        // Typing a page makes sense only from two pages on.
        PageEdit->setEnabled(n > 1);
    }
    StatusLabel->setText(n ? QStringLiteral("Strona %1 z %2").arg(cur).arg(n) : QString());
}

void TMyPreviewForm::applyZoom(int index)
{
    // An index outside the list is ignored, so Zooms is never read past its end.
    if (index < 0 || index >= int(std::size(Zooms)))
        return;
    const Zoom &z = Zooms[index];
    // Factors 0 and -1 are markers for the two fitting modes, not zoom factors.
    if (z.factor == 0) {
        FPreview->fitToWidth();
    } else if (z.factor < 0) {
        FPreview->fitInView();
    } else {
        // 100% shows the paper at its own size on the screen.
        FPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        FPreview->setZoomFactor(z.factor);
    }
    // Also replaces any placeholder left by showZoomInUse with the chosen entry.
    ZoomCB->setCurrentIndex(index);
}

void TMyPreviewForm::Print()
{
    // Prints m_report directly, not through the preview's printer.
    printWithDialog(m_report, this);
}

void TMyPreviewForm::ExportPdf(const QString &aFileName)
{
    exportPdf(m_report, aFileName);
    // Shown at once, as a printed page would be; a desktop with no PDF viewer gets a box.
    FileChoice::openWritten(aFileName);
}

void TMyPreviewForm::ExportHtml(const QString &aFileName)
{
    exportHtml(m_report, aFileName);
}

void TMyPreviewForm::ExportRtf(const QString &aFileName)
{
    exportRtf(m_report, aFileName);
}

void TMyPreviewForm::SaveToFile(const QString &aFileName)
{
    saveFp3(m_report, aFileName);
    // The folder is remembered here too, for calls that do not come through exportAs.
    m_lastFolder = QFileInfo(aFileName).absolutePath();
}

QString TMyPreviewForm::suggestedName(const QString &suffix) const
{
    // Only the title's first line is used, cut at the first CR or LF: "Raport\r\nkasa" gives
    // "Raport", which safeFileName then adapts.
    const QString base = FileChoice::safeFileName(
        m_report.title.section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0));
    // The last folder used comes first, else the start folder for text files.
    const QString dir = m_lastFolder.isEmpty() ? FileChoice::startFolder(FileChoice::Kind::Text) : m_lastFolder;
    return QDir(dir).filePath(base + QLatin1Char('.') + suffix);
}

void TMyPreviewForm::exportAs(const QString &caption, const QString &filter, const QString &suffix,
                              void (TMyPreviewForm::*write)(const QString &))
{
    // With nothing prepared, no name is asked for.
    if (m_report.pages.empty())
        return;
    const QString name = ui().saveFileName(caption, suggestedName(suffix), filter, suffix);
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    // The folder is remembered before writing, so the next dialog starts there even if the write
    // fails.
    m_lastFolder = QFileInfo(name).absolutePath();
    (this->*write)(name);
    // Reached only after the writer returns; a throw from the writer skips it and goes to the
    // caller's guarded.
    FileChoice::announceWritten(name);
}

void TMyPreviewForm::openFile()
{
    const QString name = ui().openFileName(QStringLiteral("Otwórz podgląd"), m_lastFolder,
                                           QStringLiteral("Pliki raportów (*.fp3);;Wszystkie pliki (*)"));
    // A cancelled dialog gives an empty name. LoadFromFile reports its own errors, so its result
    // is not needed here.
    if (!name.isEmpty())
        LoadFromFile(name);
}
