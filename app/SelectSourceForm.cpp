#include "app/SelectSourceForm.h"

#include "app/BusyGuard.h"
#include "app/FileChoice.h"
#include "app/Guarded.h"
#include "app/LinkAdvice.h"
#include "app/HeaderPanel.h"
#include "app/HelpService.h"
#include "app/MainForm.h"
#include "app/PrinoutsForm.h"
#include "app/ReadOutStatus.h"
#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/UiServices.h"
#include "foundation/serial/PortList.h"
#include "printer/FPrinter.h"
#include "printer/OpenPortService.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("Import danych");
const QString kNotFound = QStringLiteral("(nie znaleziono)");
const QString kNoPort = QStringLiteral("Brak");
// Folders of stored electronic copies are named like "ABC12345.678".
const QStringList kDeviceFolderMasks = {QStringLiteral("????????.??"), QStringLiteral("????????.???")};

} // namespace

TZELKBSelectSourceForm::TZELKBSelectSourceForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZELKBSelectSourceForm"));
    setWindowTitle(QStringLiteral("Źródło danych"));
    setModal(true);
    HelpService::setKeyword(this, QStringLiteral("Pobieranie danych"));
    for (bool &e : m_enabled)
        e = true;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Header = new HeaderPanel(kTitle, QString(), this);
    layout->addWidget(Header);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    buildPages();

    // The button bar.
    auto *bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->addStretch(1);
    BackBT = new QPushButton(QStringLiteral("< &Wróć"), bar);
    BackBT->setObjectName(QStringLiteral("BackBT"));
    NextBT = new QPushButton(QStringLiteral("&Dalej >"), bar);
    NextBT->setObjectName(QStringLiteral("NextBT"));
    FinishBT = new QPushButton(QStringLiteral("Wy&konaj"), bar);
    FinishBT->setObjectName(QStringLiteral("FinishBT"));
    CancelBT = new QPushButton(QStringLiteral("Anuluj"), bar);
    CancelBT->setObjectName(QStringLiteral("CancelBT"));
    for (QPushButton *b : {BackBT, NextBT, FinishBT, CancelBT}) {
        b->setAutoDefault(false);
        barLayout->addWidget(b);
    }
    layout->addWidget(bar);
    connectGuarded(BackBT, &QPushButton::clicked, this, [this] { back(); });
    connectGuarded(NextBT, &QPushButton::clicked, this, [this] { next(); });
    connectGuarded(FinishBT, &QPushButton::clicked, this, [this] { finish(); });
    connectGuarded(CancelBT, &QPushButton::clicked, this, [this] { reject(); });

    LoadTimer = new QTimer(this);
    LoadTimer->setObjectName(QStringLiteral("LoadTimer"));
    LoadTimer->setInterval(10);
    connectGuarded(LoadTimer, &QTimer::timeout, this, [this] { LoadTimerTimer(); });
    RunTimer = new QTimer(this);
    RunTimer->setObjectName(QStringLiteral("RunTimer"));
    RunTimer->setInterval(100);
    connectGuarded(RunTimer, &QTimer::timeout, this, [this] { RunTimerTimer(); });
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(0);
    connectGuarded(m_statusTimer, &QTimer::timeout, this, [this] { showPendingStatus(); });
    m_barTimer = new QTimer(this);
    m_barTimer->setSingleShot(true);
    connectGuarded(m_barTimer, &QTimer::timeout, this, [this] {
        showPendingProgress();
        ui().pumpIfDue();
    });

    // Creation: the port list and the calendars.
    SettingsPortCB->addItem(kNoPort);
    QStringList ports;
    EnumPorts(QStringLiteral("COM"), ports);
    SettingsPortCB->addItems(ports);
    if (IsHubAvailable())
        SettingsPortCB->addItem(HubListEntry);
    FromCalendar->setSelectedDate(QDate::currentDate());
    ToCalendar->setSelectedDate(QDate::currentDate());

    setFixedSize(590, 410);
    goTo(SelectDeviceTypePage);
}

TZELKBSelectSourceForm::~TZELKBSelectSourceForm()
{
    // The range option the user chose is offered first the next time.
    const QRadioButton *options[] = {RangeOption1, RangeOption2, RangeOption3, RangeOption4};
    for (int i = 0; i < 4; ++i)
        if (options[i]->isChecked())
            Config().ImportRangeType = i + 1;
}

QWidget *TZELKBSelectSourceForm::makePage(Page p, const QString &subtitle)
{
    static const char *const names[PageCount] = {"SelectDeviceTypePage", "SelectDataTypePage", "SelectPortPage",
                                                  "SelectDirPage",        "SelectUniqueIDPage", "SelectRangePage",
                                                  "SelectDateRangePage",  "SelectNoRangePage",  "ExecutePage"};
    auto *w = new QWidget(m_stack);
    w->setObjectName(QLatin1String(names[p]));
    m_pages[p] = w;
    m_subtitles[p] = subtitle;
    m_stack->addWidget(w);
    return w;
}

void TZELKBSelectSourceForm::buildPages()
{
    // Every option has its Alt letter, none of them one of the button bar's
    // (Wróć, Dalej, Wykonaj/Koniec) nor another option's of the same page.
    const auto radio = [](const QString &text, QWidget *parent, const char *name) {
        auto *r = new QRadioButton(text, parent);
        r->setObjectName(QLatin1String(name));
        return r;
    };

    // Device.
    {
        QWidget *p = makePage(SelectDeviceTypePage, QStringLiteral("Wybierz protokół transmisji."));
        auto *l = new QVBoxLayout(p);
        DeviceTypeOption1 = radio(QStringLiteral("Drukarka &fiskalna (Kestra, Lumbo ...)"), p, "DeviceTypeOption1");
        DeviceTypeOption2 =
            radio(QStringLiteral("K&asa fiskalna (Fenwa, Tiska, Orvęl, Sulo Taxi E ...)"), p, "DeviceTypeOption2");
        DeviceTypeOption3 = radio(QStringLiteral("&Sulo Taxi"), p, "DeviceTypeOption3");
        DeviceTypeOption4 = radio(QStringLiteral("&Czytnik kart"), p, "DeviceTypeOption4");
        for (QRadioButton *r : {DeviceTypeOption1, DeviceTypeOption2, DeviceTypeOption3, DeviceTypeOption4})
            l->addWidget(r);
        l->addStretch(1);
        DeviceTypeOption1->setChecked(true);
    }
    // Data.
    {
        QWidget *p = makePage(SelectDataTypePage, QStringLiteral("Wybierz rodzaj danych"));
        auto *l = new QVBoxLayout(p);
        DataTypeCB1 = radio(QStringLiteral("Kopia &elektroniczna"), p, "DataTypeCB1");
        DataTypeCB2 = radio(QStringLiteral("&Pamięć fiskalna"), p, "DataTypeCB2");
        DataTypeCB3 = radio(QStringLiteral("Pamięć p&odręczna"), p, "DataTypeCB3");
        DataTypeCB4 = radio(QStringLiteral("Kopia wewnętr&zna"), p, "DataTypeCB4");
        for (QRadioButton *r : {DataTypeCB1, DataTypeCB2, DataTypeCB3, DataTypeCB4})
            l->addWidget(r);
        l->addStretch(1);
        DataTypeCB1->setChecked(true);
        DataTypeCB4->setEnabled(false);
    }
    // Port (never visited: the link is the one of the settings).
    {
        QWidget *p = makePage(SelectPortPage, QStringLiteral("Wybierz źródło danych"));
        auto *l = new QHBoxLayout(p);
        l->addWidget(new QLabel(QStringLiteral("Port:"), p));
        SettingsPortCB = new QComboBox(p);
        SettingsPortCB->setObjectName(QStringLiteral("SettingsPortCB"));
        SettingsPortCB->setEditable(true);
        l->addWidget(SettingsPortCB, 1);
        PortSettingsBT = new QPushButton(QStringLiteral("Ustawienia"), p);
        PortSettingsBT->setObjectName(QStringLiteral("PortSettingsBT"));
        l->addWidget(PortSettingsBT);
        connectGuarded(SettingsPortCB, &QComboBox::currentTextChanged, this, [this] { SettingsPortCBChange(); });
        connectGuarded(PortSettingsBT, &QPushButton::clicked, this, [this] { PortSettingsBTClick(); });
    }
    // Folder of stored device folders (card reader).
    {
        QWidget *p = makePage(SelectDirPage, QStringLiteral("Wybierz źródło danych"));
        auto *l = new QGridLayout(p);
        auto *dirLabel = new QLabel(QStringLiteral("Kata&log Danych:"), p);
        l->addWidget(dirLabel, 0, 0);
        DriveCombo = new QComboBox(p);
        DriveCombo->setObjectName(QStringLiteral("DriveCombo"));
        l->addWidget(DriveCombo, 0, 1);
        DirectoryListBox = new QTreeView(p);
        DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
        m_dirModel = new QFileSystemModel(this);
        m_dirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
        m_dirModel->setRootPath(QDir::rootPath());
        DirectoryListBox->setModel(m_dirModel);
        for (int c = 1; c < m_dirModel->columnCount(); ++c)
            DirectoryListBox->hideColumn(c);
        DirectoryListBox->header()->hide();
        l->addWidget(DirectoryListBox, 1, 0, 1, 2);
        dirLabel->setBuddy(DirectoryListBox);
        auto *idLabel = new QLabel(QStringLiteral("&Urządzenie fiskalne:"), p);
        l->addWidget(idLabel, 2, 0);
        IDNoComboBox = new QComboBox(p);
        IDNoComboBox->setObjectName(QStringLiteral("IDNoComboBox"));
        IDNoComboBox->setEditable(true);
        IDNoComboBox->setEditText(kNotFound);
        idLabel->setBuddy(IDNoComboBox);
        l->addWidget(IDNoComboBox, 2, 1);
        connectGuarded(DriveCombo, &QComboBox::activated, this, [this] {
            const QString root = DriveCombo->currentData().toString();
            if (!root.isEmpty())
                setDirectory(root);
        });
        // The folder is chosen by the mouse or by the keys alike: every move
        // of the tree's current folder searches it; a click, Enter or a
        // double click on it searches it again (a card put in meanwhile).
        connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &i) {
                    guarded([&] {
                        if (i.isValid() && m_dirModel->filePath(i) != m_directory)
                            setDirectory(m_dirModel->filePath(i));
                    });
                });
        // (Enter goes on to the dialog as well: "Dalej" when device folders were found.)
        for (auto signal : {&QTreeView::clicked, &QTreeView::activated})
            connect(DirectoryListBox, signal, this, [this](const QModelIndex &i) {
                guarded([&] { setDirectory(m_dirModel->filePath(i)); });
            });
        connectGuarded(IDNoComboBox, &QComboBox::editTextChanged, this, [this] { IDNoComboBoxChange(); });
    }
    // Unique number.
    {
        QWidget *p = makePage(SelectUniqueIDPage, QStringLiteral("Wybierz numer unikatowy urządzenia"));
        auto *l = new QGridLayout(p);
        ActiveRG = radio(QStringLiteral("&Aktualny"), p, "ActiveRG");
        OtherRG = radio(QStringLiteral("&Inny"), p, "OtherRG");
        UniqueNoEd = new QLineEdit(p);
        UniqueNoEd->setObjectName(QStringLiteral("UniqueNoEd"));
        UniqueNoEd->setEnabled(false);
        l->addWidget(ActiveRG, 0, 0);
        l->addWidget(OtherRG, 1, 0);
        l->addWidget(UniqueNoEd, 1, 1);
        l->setRowStretch(2, 1);
        ActiveRG->setChecked(true);
        connect(ActiveRG, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                guarded([this] { uniqueNoRule(); });
        });
        connect(OtherRG, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                guarded([this] { uniqueNoRule(); });
        });
        connectGuarded(UniqueNoEd, &QLineEdit::textChanged, this, [this] {
            OtherRG->setChecked(true);
            uniqueNoRule();
        });
    }
    // Range.
    {
        QWidget *p = makePage(SelectRangePage, QStringLiteral("Wybierz zakres danych"));
        auto *l = new QVBoxLayout(p);
        RangeOption1 = radio(QStringLiteral("Wg d&at"), p, "RangeOption1");
        RangeOption2 = radio(QStringLiteral("Wg &numerów raportów dobowych"), p, "RangeOption2");
        RangeOption3 = radio(QStringLiteral("N&owe dane"), p, "RangeOption3");
        RangeOption4 = radio(QStringLiteral("W&szystko"), p, "RangeOption4");
        for (QRadioButton *r : {RangeOption1, RangeOption2, RangeOption3, RangeOption4}) {
            l->addWidget(r);
            connect(r, &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    guarded([this] { rangeOptionRule(); });
            });
        }
        l->addStretch(1);
        RangeOption4->setChecked(true);
    }
    // Dates.
    {
        QWidget *p = makePage(SelectDateRangePage, QStringLiteral("Wybierz zakres dat"));
        auto *l = new QGridLayout(p);
        FromCalendar = new QCalendarWidget(p);
        FromCalendar->setObjectName(QStringLiteral("FromCalendar"));
        ToCalendar = new QCalendarWidget(p);
        ToCalendar->setObjectName(QStringLiteral("ToCalendar"));
        l->addWidget(new QLabel(QStringLiteral("Daty raportów od:"), p), 0, 0);
        l->addWidget(new QLabel(QStringLiteral("do:"), p), 0, 1);
        l->addWidget(FromCalendar, 1, 0);
        l->addWidget(ToCalendar, 1, 1);
    }
    // Report numbers.
    {
        QWidget *p = makePage(SelectNoRangePage, QStringLiteral("Wybierz zakres numerów raportów"));
        auto *l = new QFormLayout(p);
        FromReportNoEd = new QLineEdit(QStringLiteral("0"), p);
        FromReportNoEd->setObjectName(QStringLiteral("FromReportNoEd"));
        ToReportNoEd = new QLineEdit(QStringLiteral("2143"), p);
        ToReportNoEd->setObjectName(QStringLiteral("ToReportNoEd"));
        l->addRow(QStringLiteral("Od:"), FromReportNoEd);
        l->addRow(QStringLiteral("Do:"), ToReportNoEd);
    }
    // Execute.
    {
        QWidget *p = makePage(ExecutePage, QStringLiteral("Importowanie ..."));
        auto *l = new QVBoxLayout(p);
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Status:"), p));
        StatusLB = new QLabel(p);
        StatusLB->setObjectName(QStringLiteral("StatusLB"));
        StatusLB->setWordWrap(true); // a failure's hint takes a few lines
        row->addWidget(StatusLB, 1);
        l->addLayout(row);
        ImportProgressBar = new QProgressBar(p);
        ImportProgressBar->setObjectName(QStringLiteral("ImportProgressBar"));
        ImportProgressBar->setValue(0);
        l->addWidget(ImportProgressBar);
        l->addStretch(1);
    }
}

// ---- Navigation -----------------------------------------------------------------------------

int TZELKBSelectSourceForm::currentPage() const
{
    return m_stack->currentIndex();
}

QString TZELKBSelectSourceForm::pageSubtitle() const
{
    return Header->comment();
}

void TZELKBSelectSourceForm::goTo(int page)
{
    m_stack->setCurrentIndex(page);
    Header->setCaption(kTitle);
    Header->setComment(m_subtitles[page]);
    enterPage(page);
    updateButtons();
    // The keyboard starts on the page's chosen option (arrows then change it),
    // on the folder page in the folder tree.
    QWidget *focus = page == SelectDirPage ? DirectoryListBox : nullptr;
    if (!focus)
        for (QRadioButton *r : m_pages[page]->findChildren<QRadioButton *>())
            if (r->isChecked() && r->isEnabled())
                focus = r;
    if (!focus)
        for (QWidget *w : m_pages[page]->findChildren<QWidget *>())
            if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                focus = w;
                break;
            }
    if (focus)
        focus->setFocus();
}

void TZELKBSelectSourceForm::enterPage(int page)
{
    if (page != ExecutePage)
        FExecuting = false;
    switch (page) {
    case SelectDirPage: dirPageShow(); break;
    case SelectRangePage: rangePageShow(); break;
    case ExecutePage:
        if (!FExecuting) {
            FExecuting = true;
            Execute();
        }
        break;
    default: break;
    }
}

void TZELKBSelectSourceForm::next()
{
    const int from = currentPage();
    if (from == SelectDeviceTypePage)
        deviceForward();
    else if (from == SelectDataTypePage)
        dataForward();
    for (int p = from + 1; p < PageCount; ++p)
        if (m_enabled[p]) {
            goTo(p);
            return;
        }
}

void TZELKBSelectSourceForm::back()
{
    for (int p = currentPage() - 1; p >= 0; --p)
        if (m_enabled[p]) {
            goTo(p);
            return;
        }
}

void TZELKBSelectSourceForm::finish()
{
    if (currentPage() == ExecutePage) {
        if (m_done)
            reject();
        return;
    }
    // Finish on the range pages moves on to the following enabled page: the execute page.
    for (int p = currentPage() + 1; p < PageCount; ++p)
        if (m_enabled[p]) {
            goTo(p);
            return;
        }
}

void TZELKBSelectSourceForm::updateButtons()
{
    if (!BackBT)
        return; // still being built
    bool back = true, next = true, finish = false, cancel = true;
    bool nextEnabled = true;
    switch (currentPage()) {
    case SelectDeviceTypePage: back = false; break;
    case SelectDataTypePage: break;
    case SelectPortPage: next = m_portForward; break;
    case SelectDirPage: next = m_dirForward; break;
    case SelectUniqueIDPage: nextEnabled = m_uniqueForward; break;
    case SelectRangePage:
        next = !m_rangeFinish;
        finish = m_rangeFinish;
        break;
    case SelectDateRangePage:
    case SelectNoRangePage:
        next = false;
        finish = true;
        break;
    case ExecutePage:
        back = next = cancel = false;
        finish = m_done;
        break;
    default: break;
    }
    BackBT->setVisible(back);
    NextBT->setVisible(next);
    NextBT->setEnabled(nextEnabled);
    FinishBT->setVisible(finish);
    CancelBT->setVisible(cancel);
    // Enter goes on: "Wykonaj" (and at the end "Koniec") where it shows, else "Dalej".
    FinishBT->setDefault(finish);
    NextBT->setDefault(!finish && next && nextEnabled);
}

void TZELKBSelectSourceForm::reject()
{
    // The read-out runs inside this dialog: it ends before the dialog closes.
    if (m_running)
        return;
    QDialog::reject();
}

void TZELKBSelectSourceForm::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TZELKBSelectSourceForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        if (QWidget *owner = parentWidget())
            move(owner->geometry().center() - rect().center());
        LoadTimer->start();
    }
}

// ---- Rules of the pages ------------------------------------------------------------------------

void TZELKBSelectSourceForm::LoadTimerTimer()
{
    LoadTimer->stop();
    SettingsPortCB->setEditText(Config().PortName);
    SettingsPortCBChange();
    QRadioButton *options[] = {RangeOption1, RangeOption2, RangeOption3, RangeOption4};
    const int t = Config().ImportRangeType;
    if (t >= 1 && t <= 4)
        options[t - 1]->setChecked(true);
}

void TZELKBSelectSourceForm::SettingsPortCBChange()
{
    const QString text = SettingsPortCB->currentText();
    m_portForward = !text.isEmpty() && text != kNoPort;
    // A hub port name is two words, the second naming the channel: it stays whole.
    const QString port = text.startsWith(HubPortPrefix, Qt::CaseInsensitive) ? text : ExtractPortName(text);
    FPrinter().SetPortName(port.toLocal8Bit());
    updateButtons();
}

void TZELKBSelectSourceForm::PortSettingsBTClick()
{
    if (FPrinter().PortName().isEmpty())
        FPrinter().SetPortName(SettingsPortCB->currentText().toLocal8Bit());
    FPrinter().CommProperty(false);
    if (OpenPortService *svc = openPortService())
        svc->OpenPort(FPrinter().PortName(), true);
}

void TZELKBSelectSourceForm::deviceForward()
{
    for (Page p : {SelectDirPage, SelectDataTypePage, SelectUniqueIDPage, SelectRangePage, SelectNoRangePage})
        m_enabled[p] = true;
    m_enabled[SelectPortPage] = false;
    if (DeviceTypeOption1->isChecked() || DeviceTypeOption2->isChecked()) {
        m_enabled[SelectDirPage] = false;
    } else if (DeviceTypeOption3->isChecked()) {
        m_enabled[SelectDataTypePage] = false;
        m_enabled[SelectUniqueIDPage] = false;
        m_enabled[SelectDirPage] = false;
    } else if (DeviceTypeOption4->isChecked()) {
        m_enabled[SelectDataTypePage] = false;
        m_enabled[SelectUniqueIDPage] = false;
    }
}

void TZELKBSelectSourceForm::dataForward()
{
    if (DataTypeCB3->isChecked())
        for (Page p : {SelectRangePage, SelectUniqueIDPage, SelectNoRangePage, SelectDateRangePage})
            m_enabled[p] = false;
}

void TZELKBSelectSourceForm::fillDrives()
{
    DriveCombo->clear();
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady())
            continue;
        const QString root = v.rootPath();
        // The system's own file systems are no drives; a card the desktop
        // mounted for the user may lie under /run/media/<user>/ all the same.
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys"))
            || root.startsWith(QLatin1String("/dev"))
            || (root.startsWith(QLatin1String("/run")) && !root.startsWith(QLatin1String("/run/media/"))))
            continue;
        const QString label = v.name();
        DriveCombo->addItem(label.isEmpty() ? root : root + QStringLiteral(" [") + label + QLatin1Char(']'), root);
    }
}

void TZELKBSelectSourceForm::dirPageShow()
{
    if (DriveCombo->count() == 0)
        fillDrives();
    // A card of the printers' electronic copy carries this volume label.
    for (int i = 0; i < DriveCombo->count(); ++i)
        if (DriveCombo->itemText(i).contains(QLatin1String("VESECOPY"))) {
            setDirectory(DriveCombo->itemData(i).toString());
            return;
        }
    if (!m_directory.isEmpty()) {
        searchDeviceFolders();
        return;
    }
    // The folder searched the last time, else the user's own folder; it is
    // shown open, so the arrows go on into its folders at once.
    QString start = FileChoice::lastFolder(FileChoice::Kind::CardReader);
    if (start.isEmpty())
        start = QDir::homePath();
    setDirectory(start);
    DirectoryListBox->expand(m_dirModel->index(start));
}

void TZELKBSelectSourceForm::showDriveOf(const QString &aFolder)
{
    // The drive whose root holds the folder (the longest such root).
    const QString folder = QDir::cleanPath(aFolder);
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < DriveCombo->count(); ++i) {
        const QString root = QDir::cleanPath(DriveCombo->itemData(i).toString());
        const bool holds = folder == root
            || folder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        if (holds && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best < 0)
        return;
    if (DriveCombo->currentIndex() != best)
        DriveCombo->setCurrentIndex(best);
    const QModelIndex root = m_dirModel->index(DriveCombo->itemData(best).toString());
    if (DirectoryListBox->rootIndex() != root)
        DirectoryListBox->setRootIndex(root);
}

void TZELKBSelectSourceForm::setDirectory(const QString &aFolder)
{
    m_directory = aFolder;
    showDriveOf(aFolder);
    // The tree shows the folder as its current one (which, moved by the
    // user, comes back here with the folder already taken).
    const QModelIndex i = m_dirModel->index(aFolder);
    if (i.isValid()) {
        if (DirectoryListBox->currentIndex() != i)
            DirectoryListBox->setCurrentIndex(i);
        DirectoryListBox->scrollTo(i);
    }
    searchDeviceFolders();
}

void TZELKBSelectSourceForm::searchDeviceFolders()
{
    QStringList found;
    if (!m_directory.isEmpty()) {
        const QFileInfoList dirs =
            QDir(m_directory).entryInfoList(kDeviceFolderMasks, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &d : dirs)
            found << d.absoluteFilePath();
    }
    {
        const QSignalBlocker quiet(IDNoComboBox);
        IDNoComboBox->clear();
        IDNoComboBox->addItems(found);
        if (found.isEmpty())
            IDNoComboBox->setEditText(kNotFound);
        else
            IDNoComboBox->setCurrentIndex(0);
    }
    m_dirForward = !found.isEmpty();
    updateButtons();
}

void TZELKBSelectSourceForm::IDNoComboBoxChange()
{
    m_dirForward = !IDNoComboBox->currentText().isEmpty();
    updateButtons();
}

void TZELKBSelectSourceForm::uniqueNoRule()
{
    if (ActiveRG->isChecked()) {
        UniqueNoEd->setEnabled(false);
        m_uniqueForward = true;
    } else {
        UniqueNoEd->setEnabled(true);
        const qsizetype n = UniqueNoEd->text().size();
        m_uniqueForward = n == 11 || n == 13;
    }
    updateButtons();
}

void TZELKBSelectSourceForm::rangePageShow()
{
    rangeOptionRule();
    const bool allOnly = DataTypeCB2->isChecked() || DeviceTypeOption3->isChecked();
    for (QRadioButton *r : {RangeOption1, RangeOption2, RangeOption3})
        r->setEnabled(!allOnly);
    if (allOnly) {
        RangeOption4->setChecked(true);
        rangeOptionRule();
    }
}

void TZELKBSelectSourceForm::rangeOptionRule()
{
    m_rangeFinish = !(RangeOption1->isChecked() || RangeOption2->isChecked());
    m_enabled[SelectDateRangePage] = RangeOption1->isChecked();
    m_enabled[SelectNoRangePage] = RangeOption2->isChecked();
    RangeOption3->setEnabled(m_enabled[SelectDataTypePage] && !DataTypeCB2->isChecked());
    updateButtons();
}

// ---- Source and execution ------------------------------------------------------------------------

int TZELKBSelectSourceForm::GetSourceIndex() const
{
    if (DeviceTypeOption1->isChecked()) {
        if (DataTypeCB1->isChecked())
            return 3;
        if (DataTypeCB2->isChecked())
            return 1;
        if (DataTypeCB4->isChecked())
            return 9;
        return 7;
    }
    if (DeviceTypeOption2->isChecked()) {
        if (DataTypeCB1->isChecked())
            return 6;
        if (DataTypeCB2->isChecked())
            return 2;
        return 8;
    }
    if (DeviceTypeOption3->isChecked())
        return 5;
    if (DeviceTypeOption4->isChecked())
        return 4;
    return 0;
}

void TZELKBSelectSourceForm::Execute()
{
    // What the status bar said of the last read-out is no longer so.
    ui().setStatusText(QString());
    auto *form = new TZELKBPrinoutsForm;
    FZELKBPrinoutsForm = form;
    if (RODORMainForm) {
        RODORMainForm->addChildWindow(form);
    } else {
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
    }
    form->FUpdateStatus = [this](const QByteArray &f, const QByteArray &m, int r) { UpdateStatus(f, m, r); };
    form->FUpdateProgress = [this](int c, int m) { UpdateProgress(c, m); };
    form->FLinkStatus = [this](const QString &text) {
        StatusLB->setText(text.isEmpty() ? QStringLiteral("Odczyt danych...") : text);
        StatusLB->repaint();
    };
    form->FromDate = DateTime::fromQDate(FromCalendar->selectedDate());
    form->ToDate = DateTime::fromQDate(ToCalendar->selectedDate());
    form->FromNo = StrToIntDef(FromReportNoEd->text(), 0);
    form->ToNo = StrToIntDef(ToReportNoEd->text(), 2143);
    form->FullRange = RangeOption4->isChecked();
    form->OnlyNew = RangeOption3->isChecked();
    form->RangeType = RangeOption1->isChecked() ? rtFromDate : rtFromNumber;
    form->DeviceFolder = IDNoComboBox->currentText();
    const int code = GetSourceIndex();
    // The card reader's folder is offered first the next time.
    if (code == 4)
        FileChoice::rememberFolder(FileChoice::Kind::CardReader, m_directory);
    static const std::pair<int, TSourceTypes> sources[] = {
        {3, SDCardTransmission}, {1, PrinterFiscalMemory},    {9, PrinterInternalCard},
        {7, PrinterCacheMemory}, {6, CDCardCashTransmission}, {2, CashFiscalMemory},
        {8, CashCacheMemory},    {5, SuloTaxiTransmission},   {4, SDCardFileTransmission},
    };
    for (const auto &[c, s] : sources)
        if (c == code)
            form->FSourceIndex = s;
    if (code == 3 || code == 9)
        form->DeviceFolder = OtherRG->isChecked() ? UniqueNoEd->text() : QString();
    if (code != 4 && code != 5) {
        const bool printer = code == 1 || code == 3 || code == 7 || code == 9;
        bool opened = true;
        try {
            if (OpenPortService *svc = openPortService())
                opened = svc->OpenPort(FPrinter().PortName(), printer);
        } catch (const std::exception &e) {
            // The link is not there: the read-out does not start, its window
            // goes, and the wizard can still be closed with its button. A
            // device that cannot be reached gets the hint of what to check.
            closeEmptyWindow();
            finishedState();
            ReadOutStatus::showFailure(e);
            if (!LinkAdvice::isNoAnswer(e))
                throw;
            StatusLB->setText(LinkAdvice::NoAnswerText);
            throw LinkAdvice::ENoAnswer(LinkAdvice::withHint(QString::fromUtf8(e.what())));
        }
        // A named port that did not open has had its box: the read-out does
        // not start only to fail a second time on the closed port. What to
        // check stays on the page.
        const QByteArray port = UpperCaseAscii(Trim(FPrinter().PortName()));
        if (!opened && Config().PortTypeID != 1 && !port.isEmpty() && port != "BRAK") {
            closeEmptyWindow();
            finishedState();
            // Another program holding the port is no matter of power or cable.
            const bool heldElsewhere = FPrinter().PortHeldElsewhere();
            const QString cause = heldElsewhere
                ? TFPrinter::PortHeldElsewhereText(FPrinter().PortName())
                : QStringLiteral("Nie można otworzyć portu %1.").arg(QString::fromLocal8Bit(Trim(FPrinter().PortName())));
            ui().setStatusText(ReadOutStatus::failureText(cause));
            StatusLB->setText(heldElsewhere ? cause : LinkAdvice::withHint(cause));
            return;
        }
    }
    RunTimer->start();
}

void TZELKBSelectSourceForm::RunTimerTimer()
{
    RunTimer->stop();
    if (!FZELKBPrinoutsForm) {
        finishedState();
        return;
    }
    try {
        BusyGuard busy(this, QStringLiteral("odczyt danych"));
        m_running = true;
        struct NotRunning
        {
            bool &f;
            ~NotRunning() { f = false; }
        } notRunning{m_running};
        FZELKBPrinoutsForm->OpenData();
    } catch (const std::exception &e) {
        // The status line says why (the window's read-out put it there); a
        // window with nothing to show goes before the box comes.
        closeEmptyWindow();
        finishedState();
        // The user broke it off (Esc, and "Tak" to the port's question):
        // the status line and this page say so; no box asks for another key.
        if (LinkAdvice::isUserBreak(e))
            return;
        throw;
    } catch (...) {
        closeEmptyWindow();
        finishedState();
        throw;
    }
    finishedState();
}

void TZELKBSelectSourceForm::closeEmptyWindow()
{
    // A read-out that failed or was refused with nothing listed opens no
    // window. One that failed part way lists what the device folder still
    // holds (the earlier read-out, whole): that window stays.
    TZELKBPrinoutsForm *form = FZELKBPrinoutsForm;
    if (!form || !form->PrintoutsSet->isEmpty())
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        delete sub;
    else
        delete form;
}

void TZELKBSelectSourceForm::finishedState()
{
    m_done = true;
    Header->setComment(QStringLiteral("Koniec") + QLatin1Char('.'));
    FinishBT->setText(QStringLiteral("&") + QStringLiteral("Koniec"));
    updateButtons();
    raise();
    activateWindow();
}

void TZELKBSelectSourceForm::UpdateStatus(const QByteArray &aFile, const QByteArray &aMessage, int aRetrCount)
{
    Q_UNUSED(aFile);
    QString text = fromCp1250(aMessage);
    if (aRetrCount > 0)
        text += QStringLiteral(" Ilość retransmisji: ") + QString::number(aRetrCount);
    // The kind of a status is its text up to the first digit ("Raport nr ").
    const qsizetype digit = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }) - text.cbegin();
    const QString kind = text.left(digit);
    const bool otherKind = kind != m_lastStatusKind;
    m_lastStatusKind = kind;
    m_pendingStatus = std::move(text);
    showStatusWhenDue(otherKind);
}

void TZELKBSelectSourceForm::UpdateProgress(int aCurrent, int aMax)
{
    m_pendingProgress = std::make_pair(aCurrent, aMax);
    showStatusWhenDue(false);
}

bool TZELKBSelectSourceForm::barDue() const
{
    if (!m_pendingProgress)
        return false;
    if (!m_barShown.isValid() || m_barShown.elapsed() >= BarIntervalMs)
        return true;
    // A full bar is the read-out's end: it is not kept back. Nor is a change
    // between a count and a percentage.
    const auto [current, max] = *m_pendingProgress;
    return (max > 0 && current >= max) || (max > 0) != m_barKnowsMax;
}

void TZELKBSelectSourceForm::showProgress(int aCurrent, int aMax)
{
    QProgressBar *bar = ImportProgressBar;
    if (aMax > 0) {
        bar->setFormat(QStringLiteral("%p%"));
        bar->setRange(0, aMax);
        // Past the end is full: the bar would keep an older position instead.
        bar->setValue(qBound(0, aCurrent, aMax));
        return;
    }
    // How many records are to come the device does not tell. A bar whose
    // maximum is its minimum would be the style's busy bar, which animates
    // and is drawn anew many times a second for the whole read-out, between
    // answers too: on a read-out of some thousand records that was half as
    // much CPU again as the read-out itself. This bar stands still and names
    // how many records have come, redrawn only when that count is shown anew.
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("Odebrane rekordy: %1").arg(qMax(aCurrent, 0)));
}

void TZELKBSelectSourceForm::showPendingProgress()
{
    m_barTimer->stop();
    if (!m_pendingProgress)
        return;
    const auto [current, max] = *m_pendingProgress;
    m_pendingProgress.reset();
    // The bar draws itself only where what it shows changed.
    showProgress(current, max);
    m_barKnowsMax = max > 0;
    m_barShown.start();
}

void TZELKBSelectSourceForm::showStatusWhenDue(bool aNow)
{
    if (aNow || !m_statusShown.isValid() || m_statusShown.elapsed() >= StatusIntervalMs)
        showPendingStatus(aNow);
    else if (!m_statusTimer->isActive())
        m_statusTimer->start();
}

void TZELKBSelectSourceForm::showPendingStatus(bool aWholeBar)
{
    m_statusTimer->stop();
    if (m_pendingStatus) {
        StatusLB->setText(*m_pendingStatus);
        m_pendingStatus.reset();
    }
    // The bar is drawn (the style fills it on Qt's pooled threads) at most
    // every BarIntervalMs: a count that changes with every record would
    // otherwise be drawn at the label's rate for the whole read-out. What it
    // keeps back it shows when due, or with the next status of another kind.
    if (aWholeBar || barDue())
        showPendingProgress();
    else if (m_pendingProgress && !m_barTimer->isActive())
        m_barTimer->start(int(qMax<qint64>(BarIntervalMs - m_barShown.elapsed(), 0)));
    // Drawn by the pump: at once when one is due, else by the next one of the
    // transfer (never a drawing of its own between two exchanges).
    m_statusShown.start();
    ui().pumpIfDue();
}
