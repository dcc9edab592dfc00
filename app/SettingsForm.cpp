/*
 * Edits the program's settings in a modal dialog: a category list on the left picks a page of a
 * stacked widget, where index 0 is a blank page shown while no category is chosen. ShowConfig runs
 * three steps in order. prepareShow clears the choice, puts the printer driver's port in the port
 * list and fills the fields from ConfirmedSettings::current(). exec() then runs the dialog, and
 * finishShow writes the fields into Config() and saves it only if Ok was accepted, then starts or
 * stops the logger. Ok first passes CheckValues, which refuses numbers the settings file would not
 * keep. A change of the port list is pushed straight to the printer driver, apart from this flow.
 */
#include "app/SettingsForm.h"

#include "app/ConfirmedSettings.h"
#include "app/Guarded.h"
#include "app/HeaderPanel.h"
#include "app/HelpService.h"
#include "app/KeyboardAccess.h"
#include "app/WindowPlacement.h"
#include "foundation/CodePage.h"
#include "foundation/Config.h"
#include "foundation/Delphi.h"
#include "foundation/Logger.h"
#include "foundation/UiServices.h"
#include "foundation/serial/PortList.h"
#include "printer/FPrinter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

// Points at the live dialog. The constructor sets it, and the destructor clears it only while it
// still points at that instance, so a later dialog's pointer survives an older one being
// destroyed.
TZELKBSettingsForm *RODORSettingsForm = nullptr;

namespace {

// Header text while the blank page (index 0) is shown; prepareShow sets it, and
// CategoryListViewClick replaces it with the chosen category's comment.
const QString kNoCategoryComment = QStringLiteral("Należy wybrać kategorię opcji");

// One row of the category list; name is the list item's text, comment the header text when that
// row is chosen.
struct Category
{
    const char16_t *name;
    const char16_t *comment;
};
// Row r of this table shows page r + 1 of MainPageControl. The constructor's icons array is read
// in step with it, so both must keep the same count (three).
const Category kCategories[] = {
    {u"Komunikacja", u"Komunikacja"},
    {u"Harmonogram", u"Automatyczne pobieranie"},
    {u"Opcje", u"Opcje"},
};

// What a number field saves: its number when it lies in [min, max]; the
// field's default when its text is no number at all (as the dialog always
// did); nothing when it is a number outside the range: Ok refuses it, since
// the settings file would not keep it.
std::optional<int> numberToSave(const QString &text, int whenNoNumber, int min, int max)
{
    qint64 n = 0;
    // Text TryStrToInt64 rejects falls into two cases: all digits (say "99999999999999999999", too
    // long for a 64-bit value) is out of range, and anything else ("abc", or an empty field, since
    // the pattern needs one digit) takes whenNoNumber. The pattern allows leading spaces but no
    // trailing ones.
    if (!TryStrToInt64(text, &n)) {
        // Digits too many for any integer are a number out of range all the same.
        static const QRegularExpression digits(QStringLiteral("^ *[+-]?[0-9]+$"));
        if (digits.match(text).hasMatch())
            return std::nullopt;
        return whenNoNumber;
    }
    // Example with min 1: "0" gives nothing and Ok refuses it, while "5001" gives 5001.
    if (n < min || n > max)
        return std::nullopt;
    return int(n);
}

// Used when the TCP port field holds no number. An empty field saves 5001, and tcpPortToSave then
// counts as having a value.
constexpr int kDefaultTCPPort = 5001;
// The timeout saved, in milliseconds, when its field holds no number.
constexpr int kDefaultTimeout = 11000;

} // namespace

// ---- The printer driver's port ---------------------------------------------------

namespace {
// Each helper reaches the printer driver through FPrinter(). The dialog reads the port name on
// showing, sets it whenever the port list changes and opens the driver's port settings from Opcje.
QByteArray printerPortName()
{
    return FPrinter().PortName();
}
void setPrinterPortName(const QByteArray &name)
{
    FPrinter().SetPortName(name);
}
void showPrinterPortSettings()
{
    FPrinter().CommProperty(false);
}
} // namespace

// The serial ports EnumPorts lists for the "COM" prefix, with HubListEntry appended last when the
// hub is available. prepareShow relies on the hub entry being the final item.
QStringList TZELKBSettingsForm::portEntries()
{
    QStringList entries;
    EnumPorts(QStringLiteral("COM"), entries);
    if (IsHubAvailable())
        entries << HubListEntry;
    return entries;
}

// ---- The dialog -------------------------------------------------------------------

TZELKBSettingsForm::TZELKBSettingsForm(QWidget *parent) : QDialog(parent)
{
    // Set first, so the global points at the dialog while its pages are built and connected.
    RODORSettingsForm = this;
    setObjectName(QStringLiteral("RODORSettingsForm"));
    setWindowTitle(QStringLiteral("Ustawienia"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    HelpService::setKeyword(this, QStringLiteral("Ustawienia"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    Header = new HeaderPanel(QStringLiteral("Ustawienia"), QString(), this);
    layout->addWidget(Header);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(8, 4, 8, 4);
    CategoryListView = new QListWidget(this);
    CategoryListView->setObjectName(QStringLiteral("CategoryListView"));
    CategoryListView->setFixedWidth(130);
    CategoryListView->setIconSize(QSize(16, 16));
    // The dialog opens with the keys here and no category chosen: the frame
    // in the highlight colour shows where the keys are (the style draws no
    // sign of the focus on a list with no current item). Both frames are as
    // wide, so the list does not move.
    CategoryListView->setStyleSheet(
        QStringLiteral("QListWidget#CategoryListView { border: 1px solid palette(mid); padding: 1px; }"
                       "QListWidget#CategoryListView:focus { border: 2px solid palette(highlight); padding: 0px; }"));
    // Walked in step with kCategories by i: Komunikacja, Harmonogram, Opcje.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_DriveNetIcon, QStyle::SP_BrowserReload,
                                            QStyle::SP_FileDialogDetailedView};
    int i = 0;
    for (const Category &c : kCategories)
        new QListWidgetItem(style()->standardIcon(icons[i++]), QString::fromUtf16(c.name), CategoryListView);
    // Alt+K goes back to the list from any field of a page (K is no page's
    // letter), as the first Tab from it goes into the page.
    auto *categories = new QVBoxLayout;
    categories->setSpacing(2);
    // The & in the text gives Alt+K, which moves the keys to the buddy list.
    auto *categoriesLabel = buddyLabel(QStringLiteral("&Kategorie:"), CategoryListView, this);
    categoriesLabel->setObjectName(QStringLiteral("CategoryLabel"));
    categories->addWidget(categoriesLabel);
    categories->addWidget(CategoryListView, 1);
    middle->addLayout(categories);

    MainPageControl = new QStackedWidget(this);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    // The pages must exist before the connects below, since PortNamesCB, OptionsBT, OptionTCPRG
    // and AddBT are created inside them.
    CommunicationTab = buildCommunicationPage();
    AutoOptionsTab = buildAutoOptionsPage();
    OptionTab = buildOptionPage();
    ScheduleTab = buildSchedulePage();
    // Stack order is blank, Communication, AutoOptions, Option, Schedule. The three category rows
    // reach indexes 1 to 3, so ScheduleTab at index 4 is never chosen by the list.
    auto *blank = new QWidget(MainPageControl);
    MainPageControl->addWidget(blank);
    MainPageControl->addWidget(CommunicationTab);
    MainPageControl->addWidget(AutoOptionsTab);
    MainPageControl->addWidget(OptionTab);
    MainPageControl->addWidget(ScheduleTab);
    middle->addWidget(MainPageControl, 1);
    layout->addLayout(middle, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 0);
    bottom->addStretch(1);
    OKBT = new QPushButton(QStringLiteral("Ok"), this);
    OKBT->setObjectName(QStringLiteral("OKBT"));
    OKBT->setDefault(true);
    bottom->addWidget(OKBT);
    layout->addLayout(bottom);

    connectGuarded(OKBT, &QPushButton::clicked, this, [this] { OKBTClick(); });
    connectGuarded(CategoryListView, &QListWidget::itemSelectionChanged, this, [this] { CategoryListViewClick(); });
    // A choice from the list and each typed edit both go to PortNamesCBChange, so a typed device
    // path reaches the driver as it is typed.
    connectGuarded(PortNamesCB, &QComboBox::activated, this, [this] { PortNamesCBChange(); });
    connectGuarded(PortNamesCB->lineEdit(), &QLineEdit::textEdited, this, [this] { PortNamesCBChange(); });
    connectGuarded(OptionsBT, &QPushButton::clicked, this, [this] { OptionsBTClick(); });
    // The serial port has nothing to say while TCP/IP is the link, nor the
    // TCP/IP host and port while the serial port is.
    connect(OptionTCPRG, &QRadioButton::toggled, this, [this] { updatePortControls(); });
    connectGuarded(AddBT, &QPushButton::clicked, this, [this] { AddBTClick(); });

    // Creation: the port lists.
    const QStringList ports = portEntries();
    PortNamesCB->addItems(ports);
    // The schedule's port list takes the same serial ports without the hub entry.
    QStringList serial = ports;
    serial.removeAll(HubListEntry);
    SchedulePortCB->addItems(serial);

    setFixedSize(545, 370);
    new WindowPlacement(this);
}

TZELKBSettingsForm::~TZELKBSettingsForm()
{
    if (RODORSettingsForm == this)
        RODORSettingsForm = nullptr;
}

// A label whose & letter moves the focus to buddy, which is how the Alt shortcuts on the pages
// reach their fields.
QLabel *TZELKBSettingsForm::buddyLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// Null entries are skipped without breaking the chain: {A, nullptr, B} sets A before B. This
// matters because the findChild lookups passed in could return null.
void TZELKBSettingsForm::chainTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *prev = nullptr;
    for (QWidget *w : widgets) {
        if (prev && w)
            setTabOrder(prev, w);
        if (w)
            prev = w;
    }
}

// Wraps edit with a "..." button in one row and returns the row for the layout. The button asks
// ui().folder for a folder, starting at the edit's current text, and an empty answer (a cancelled
// choice) leaves the text as it was.
QWidget *TZELKBSettingsForm::folderEdit(QLineEdit *edit, const QString &caption)
{
    auto *box = new QWidget(this);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(edit, 1);
    auto *browse = new QToolButton(box);
    browse->setText(QStringLiteral("..."));
    // The button's name follows the edit's, so objectName must be set on edit before this call.
    browse->setObjectName(edit->objectName() + QStringLiteral("Browse"));
    l->addWidget(browse);
    connectGuarded(browse, &QToolButton::clicked, this, [edit, caption] {
        const QString dir = ui().folder(caption, edit->text());
        if (!dir.isEmpty())
            edit->setText(dir);
    });
    return box;
}

QWidget *TZELKBSettingsForm::buildCommunicationPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("CommunicationTab"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);

    OptionSerialRG = new QRadioButton(QStringLiteral("Port &szeregowy"), page);
    OptionSerialRG->setObjectName(QStringLiteral("OptionSerialRG"));
    OptionTCPRG = new QRadioButton(QStringLiteral("TCP/&IP"), page);
    OptionTCPRG->setObjectName(QStringLiteral("OptionTCPRG"));
    auto *group = new QButtonGroup(page);
    group->addButton(OptionSerialRG, 0);
    group->addButton(OptionTCPRG, 1);

    PortNamesCB = new QComboBox(page);
    PortNamesCB->setObjectName(QStringLiteral("PortNamesCB"));
    // Editable, so a device path such as /dev/ttyUSB0 or /dev/pts/3 can be typed.
    PortNamesCB->setEditable(true);
    // Typed text is never added to the list as a new item; the list holds only what portEntries
    // found.
    PortNamesCB->setInsertPolicy(QComboBox::NoInsert);
    // Wide enough for a port entry such as "Port szeregowy (COM1)" or a device path.
    PortNamesCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    PortNamesCB->setMinimumContentsLength(22);
    OptionsBT = new QPushButton(QStringLiteral("Op&cje"), page);
    OptionsBT->setObjectName(QStringLiteral("OptionsBT"));

    TCPHostEd = new QLineEdit(page);
    TCPHostEd->setObjectName(QStringLiteral("TCPHostEd"));
    TCPPortEd = new QLineEdit(page);
    TCPPortEd->setObjectName(QStringLiteral("TCPPortEd"));
    TimeoutEd = new QLineEdit(page);
    TimeoutEd->setObjectName(QStringLiteral("TimeoutEd"));
    BigPacketsChb = new QCheckBox(QStringLiteral("&Duże pakiety"), page);
    BigPacketsChb->setObjectName(QStringLiteral("BigPacketsChb"));
    LogChb = new QCheckBox(QStringLiteral("&Logowanie"), page);
    LogChb->setObjectName(QStringLiteral("LogChb"));
    LogDirEd = new QLineEdit(page);
    LogDirEd->setObjectName(QStringLiteral("LogDirEd"));

    int row = 0;
    grid->addWidget(OptionSerialRG, row++, 0, 1, 3);
    // Kept as members so updatePortControls can grey the labels together with their fields.
    m_portLabel = buddyLabel(QStringLiteral("&Port:"), PortNamesCB, page);
    grid->addWidget(m_portLabel, row, 0);
    grid->addWidget(PortNamesCB, row, 1);
    grid->addWidget(OptionsBT, row++, 2);
    grid->addWidget(OptionTCPRG, row++, 0, 1, 3);
    m_hostLabel = buddyLabel(QStringLiteral("&Host:"), TCPHostEd, page);
    grid->addWidget(m_hostLabel, row, 0);
    grid->addWidget(TCPHostEd, row++, 1, 1, 2);
    m_tcpPortLabel = buddyLabel(QStringLiteral("Po&rt:"), TCPPortEd, page);
    grid->addWidget(m_tcpPortLabel, row, 0);
    grid->addWidget(TCPPortEd, row++, 1);
    grid->addWidget(buddyLabel(QStringLiteral("&Timeout"), TimeoutEd, page), row, 0);
    grid->addWidget(TimeoutEd, row++, 1);
    grid->addWidget(BigPacketsChb, row++, 0, 1, 3);
    grid->addWidget(LogChb, row, 0);
    QWidget *logDir = folderEdit(LogDirEd, QStringLiteral("Folder logów"));
    grid->addWidget(logDir, row++, 1, 1, 2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    // Tab follows the page from top to bottom: the serial choice with its
    // port, then the TCP/IP choice with its host and port.
    chainTabOrder({OptionSerialRG, PortNamesCB, OptionsBT, OptionTCPRG, TCPHostEd, TCPPortEd, TimeoutEd,
                   BigPacketsChb, LogChb, LogDirEd, logDir->findChild<QToolButton *>()});
    return page;
}

QWidget *TZELKBSettingsForm::buildAutoOptionsPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("AutoOptionsTab"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);

    AutoDownloadCB = new QCheckBox(QStringLiteral("Pobieraj dane &automatycznie co"), page);
    AutoDownloadCB->setObjectName(QStringLiteral("AutoDownloadCB"));
    AutoTime = new QSpinBox(page);
    AutoTime->setObjectName(QStringLiteral("AutoTime"));
    // The spin box clamps to this range, so the interval loadControls gives it may come back
    // changed in SaveConfig.
    AutoTime->setRange(10, 999);
    DownloadAfterChb = new QCheckBox(QStringLiteral("Odbieraj po &godzinie:"), page);
    DownloadAfterChb->setObjectName(QStringLiteral("DownloadAfterChb"));
    DownloadAfterTime = new QTimeEdit(page);
    DownloadAfterTime->setObjectName(QStringLiteral("DownloadAfterTime"));
    DownloadAfterTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    takeTypedValues(DownloadAfterTime);
    DeviceTypeCB = new QComboBox(page);
    DeviceTypeCB->setObjectName(QStringLiteral("DeviceTypeCB"));
    // Index 0 is the printer and index 1 the cash register. loadControls shows any DeviceType
    // other than 0 as index 1, and SaveConfig saves the index.
    DeviceTypeCB->addItems({QStringLiteral("Drukarka"), QStringLiteral("Kasa")});
    DirectoryEd = new QLineEdit(page);
    DirectoryEd->setObjectName(QStringLiteral("DirectoryEd"));
    CloseAfterDownloadChb = new QCheckBox(QStringLiteral("&Zamknij program po odebraniu danych"), page);
    CloseAfterDownloadChb->setObjectName(QStringLiteral("CloseAfterDownloadChb"));
    CloseEvenIfNoDataChb = new QCheckBox(QStringLiteral("Zamknij gdy &brak danych"), page);
    CloseEvenIfNoDataChb->setObjectName(QStringLiteral("CloseEvenIfNoDataChb"));
    R58ModeChb = new QCheckBox(QStringLiteral("Tryb R58"), page);
    R58ModeChb->setObjectName(QStringLiteral("R58ModeChb"));
    // Hidden and left out of the tab chain, but still loaded from and saved to R58Mode.
    R58ModeChb->setVisible(false);

    int row = 0;
    grid->addWidget(AutoDownloadCB, row, 0);
    grid->addWidget(AutoTime, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("sekund."), page), row++, 2);
    grid->addWidget(DownloadAfterChb, row, 0);
    grid->addWidget(DownloadAfterTime, row++, 1);
    grid->addWidget(buddyLabel(QStringLiteral("&Urządzenie:"), DeviceTypeCB, page), row, 0);
    grid->addWidget(DeviceTypeCB, row++, 1);
    grid->addWidget(buddyLabel(QStringLiteral("&Folder:"), DirectoryEd, page), row, 0);
    QWidget *directory = folderEdit(DirectoryEd, QStringLiteral("Folder"));
    grid->addWidget(directory, row++, 1, 1, 2);
    grid->addWidget(CloseAfterDownloadChb, row++, 0, 1, 3);
    grid->addWidget(CloseEvenIfNoDataChb, row++, 0, 1, 3);
    grid->addWidget(R58ModeChb, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    chainTabOrder({AutoDownloadCB, AutoTime, DownloadAfterChb, DownloadAfterTime, DeviceTypeCB, DirectoryEd,
                   directory->findChild<QToolButton *>(), CloseAfterDownloadChb, CloseEvenIfNoDataChb});
    return page;
}

QWidget *TZELKBSettingsForm::buildOptionPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("OptionTab"));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(8, 8, 8, 8);
    SaveDirectoryEdit = new QLineEdit(page);
    SaveDirectoryEdit->setObjectName(QStringLiteral("SaveDirectoryEdit"));
    l->addWidget(buddyLabel(QStringLiteral("&Folder zapisu danych:"), SaveDirectoryEdit, page));
    l->addWidget(folderEdit(SaveDirectoryEdit, QStringLiteral("Folder zapisu danych")));
    l->addStretch(1);
    return page;
}

QWidget *TZELKBSettingsForm::buildSchedulePage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("ScheduleTab"));
    auto *grid = new QGridLayout(page);
    SchedulePortCB = new QComboBox(page);
    ScheduleSpeedCB = new QComboBox(page);
    // AddBTClick reads the chosen speed as a number, falling back to 115200.
    ScheduleSpeedCB->addItems({QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200"),
                               QStringLiteral("38400"), QStringLiteral("56000"), QStringLiteral("57600"),
                               QStringLiteral("115200")});
    ScheduleStart = new QTimeEdit(page);
    takeTypedValues(ScheduleStart);
    ScheduleFolderEd = new QLineEdit(page);
    ScheduleModeCB = new QComboBox(page);
    ScheduleModeCB->addItems({QStringLiteral("Nowe dane"), QStringLiteral("Wszystkie dane")});
    const char16_t *days[] = {u"Poniedziałek", u"Wtorek", u"Środa", u"Czwartek", u"Piątek", u"Sobota", u"Niedziela"};
    for (int d = 0; d < 7; ++d)
        DayChb[d] = new QCheckBox(QString::fromUtf16(days[d]), page);
    AddBT = new QPushButton(QStringLiteral("Dodaj"), page);
    RemoveBT = new QPushButton(QStringLiteral("Usuń"), page);
    EditBT = new QPushButton(QStringLiteral("Edytuj"), page);
    SaveBT = new QPushButton(QStringLiteral("Zapisz"), page);
    CancelBT = new QPushButton(QStringLiteral("Anuluj"), page);
    ScheduleLV = new QListWidget(page);

    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Port:"), page), row, 0);
    grid->addWidget(SchedulePortCB, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Prędkość:"), page), row, 0);
    grid->addWidget(ScheduleSpeedCB, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Początek:"), page), row, 0);
    grid->addWidget(ScheduleStart, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Folder:"), page), row, 0);
    grid->addWidget(ScheduleFolderEd, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tryb:"), page), row, 0);
    grid->addWidget(ScheduleModeCB, row++, 1);
    for (int d = 0; d < 7; ++d)
        grid->addWidget(DayChb[d], row + d / 4, 2 + d % 4);
    // Steps past the two rows of days.
    row += 2;
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {AddBT, RemoveBT, EditBT, SaveBT, CancelBT})
        buttons->addWidget(b);
    grid->addLayout(buttons, row++, 0, 1, 6);
    grid->addWidget(ScheduleLV, row++, 0, 1, 6);
    // The page is never shown, and every control on it is hidden.
    for (QWidget *w : page->findChildren<QWidget *>())
        w->setVisible(false);
    return page;
}

// ---- Behaviour --------------------------------------------------------------------

bool TZELKBSettingsForm::ShowConfig()
{
    // finishShow runs whether or not the dialog was accepted, so the logger follows Config() after
    // Cancel too.
    prepareShow();
    const bool accepted = exec() == QDialog::Accepted;
    return finishShow(accepted);
}

void TZELKBSettingsForm::loadControls(const TConfig &c)
{
    // Only 1 means TCP/IP; any other value shows the serial choice.
    OptionTCPRG->setChecked(c.PortTypeID == 1);
    OptionSerialRG->setChecked(c.PortTypeID != 1);
    TCPHostEd->setText(c.TCPHost);
    // 0 is no port (none set yet): the field stays empty rather than offer it.
    TCPPortEd->setText(c.TCPPort > 0 ? QString::number(c.TCPPort) : QString());
    TimeoutEd->setText(QString::number(c.Timeout));
    BigPacketsChb->setChecked(c.BigPackets);
    LogChb->setChecked(c.LogEnabled);
    LogDirEd->setText(c.LogFolder);
    AutoDownloadCB->setChecked(c.AutoDownload);
    AutoTime->setValue(c.AutoDownloadInteval); // clamped to 10..999
    DownloadAfterChb->setChecked(c.DownloadAfterEnabled);
    DownloadAfterTime->setTime(DateTime::toQTime(DateTime::timeOf(c.DownloadAfterTime)));
    // Any DeviceType other than 0 shows the second entry.
    DeviceTypeCB->setCurrentIndex(c.DeviceType == 0 ? 0 : 1);
    DirectoryEd->setText(c.Directory);
    CloseAfterDownloadChb->setChecked(c.CloseAfterDownload);
    CloseEvenIfNoDataChb->setChecked(c.CloseIfNoData);
    R58ModeChb->setChecked(c.R58Mode);
    SaveDirectoryEdit->setText(c.SaveDirectory);
}

void TZELKBSettingsForm::prepareShow()
{
    // 1. No category chosen yet.
    {
        // Blocked so that clearing the list does not run CategoryListViewClick as if the user had
        // chosen.
        const QSignalBlocker block(CategoryListView);
        CategoryListView->clearSelection();
        // Through the view, so that the list does not make its first item
        // current when it takes the keys: Down chooses the first category.
        CategoryListView->QAbstractItemView::setCurrentIndex(QModelIndex());
    }
    MainPageControl->setCurrentIndex(0);
    Header->setComment(kNoCategoryComment);

    // 2. The printer's port in the list (without acting as a choice of the user).
    {
        const QSignalBlocker block(PortNamesCB);
        // Matched in capitals. A name containing VUXCOMMHUB picks the last item. Otherwise "com3"
        // becomes "(COM3)", which matches an entry such as "Port szeregowy (COM3)".
        const QString p = UpperCaseAscii(QString::fromLocal8Bit(printerPortName()));
        int index = -1;
        if (p.contains(QStringLiteral("VUXCOMMHUB"))) {
            index = PortNamesCB->count() - 1;
        } else {
            const QString bracketed = QLatin1Char('(') + p + QLatin1Char(')');
            for (int i = 0; i < PortNamesCB->count(); ++i) {
                if (UpperCaseAscii(PortNamesCB->itemText(i)).contains(bracketed)) {
                    index = i;
                    break;
                }
            }
        }
        PortNamesCB->setCurrentIndex(index);
        // With no match the list shows no item and an empty text. m_portChosen is then false, so
        // Opcje stays grey until a port is chosen.
        if (index < 0)
            PortNamesCB->setEditText(QString());
        m_portChosen = index >= 0;
    }

    // 3. The controls from the confirmed settings.
    loadControls(ConfirmedSettings::current());
    updatePortControls();

    // 4. The keyboard starts in the category list, where it can be seen.
    CategoryListView->setFocus(Qt::OtherFocusReason);
}

bool TZELKBSettingsForm::finishShow(bool accepted)
{
    // Only an accepted dialog writes Config(). The logger then follows Config().LogEnabled, which
    // after Cancel is the value it had before.
    if (accepted)
        SaveConfig();
    if (Config().LogEnabled)
        Logger().Start();
    else
        Logger().Stop();
    return accepted;
}

void TZELKBSettingsForm::SaveConfig()
{
    TConfig &c = Config();
    c.PortTypeID = OptionTCPRG->isChecked() ? 1 : 0;
    c.TCPHost = TCPHostEd->text();
    // Ok lets only numbers through that the settings file keeps; should one
    // come here all the same (a port left in the greyed field while the
    // serial port is chosen), the setting keeps its value.
    c.TCPPort = tcpPortToSave().value_or(c.TCPPort);
    c.Timeout = timeoutToSave().value_or(c.Timeout);
    c.BigPackets = BigPacketsChb->isChecked();
    c.LogEnabled = LogChb->isChecked();
    c.LogFolder = LogDirEd->text();
    c.AutoDownload = AutoDownloadCB->isChecked();
    c.AutoDownloadInteval = AutoTime->value();
    c.DownloadAfterEnabled = DownloadAfterChb->isChecked();
    c.DownloadAfterTime = DateTime::fromQTime(DownloadAfterTime->time());
    // With no entry chosen (index -1) the printer, 0, is saved.
    c.DeviceType = DeviceTypeCB->currentIndex() < 0 ? 0 : DeviceTypeCB->currentIndex();
    c.Directory = DirectoryEd->text();
    c.CloseAfterDownload = CloseAfterDownloadChb->isChecked();
    c.CloseIfNoData = CloseEvenIfNoDataChb->isChecked();
    c.R58Mode = R58ModeChb->isChecked();
    c.SaveDirectory = SaveDirectoryEdit->text();
    // What the window showed and the user confirmed is the user's choice,
    // also where it is the value that stood in for a text of config.xml that
    // did not read: that text goes. A TCP port the field could not give
    // (none typed while the serial port is chosen) was not confirmed.
    QStringList confirmed{QStringLiteral("PortTypeID"), QStringLiteral("Timeout"), QStringLiteral("BigPackets"),
                          QStringLiteral("LogEnabled"), QStringLiteral("AutoDownload"),
                          QStringLiteral("AutoDownloadInteval"), QStringLiteral("DownloadAfterEnabled"),
                          QStringLiteral("DownloadAfterTime"), QStringLiteral("DeviceType"),
                          QStringLiteral("CloseAfterDownload"), QStringLiteral("CloseIfNoData"), QStringLiteral("R58")};
    if (tcpPortToSave())
        confirmed << QStringLiteral("TCPPort");
    c.ChosenByUser(confirmed);
    const QString file = QDir::toNativeSeparators(TConfig::FileName());
    // The outcome is reported only in the status text, naming the settings file with native
    // separators.
    if (c.Save())
        ui().setStatusText(QStringLiteral("Zapisano ustawienia w pliku %1").arg(file));
    else
        ui().setStatusText(QStringLiteral("Nie zapisano ustawień w pliku %1").arg(file));
}

std::optional<int> TZELKBSettingsForm::tcpPortToSave() const
{
    // Ports 1 to TConfig::MaxTCPPort are kept. Examples: "" gives 5001, "abc" gives 5001, and "0"
    // gives nothing.
    return numberToSave(TCPPortEd->text(), kDefaultTCPPort, 1, TConfig::MaxTCPPort);
}

std::optional<int> TZELKBSettingsForm::timeoutToSave() const
{
    return numberToSave(TimeoutEd->text(), kDefaultTimeout, TConfig::MinTimeoutMs, TConfig::MaxTimeoutMs);
}

bool TZELKBSettingsForm::CheckValues()
{
    // Warns the user, chooses category row 0 (Komunikacja), which shows the page holding both
    // checked fields, then puts the keys in the field with its text selected. It returns false, so
    // CheckValues returns false as well.
    const auto refuse = [this](QLineEdit *edit, const QString &why) {
        ui().messageBox(MsgIcon::Warning, QStringLiteral("Uwaga"), why, mbOK);
        CategoryListView->setCurrentRow(0); // the page of the field
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        return false;
    };
    // The TCP port is checked only while TCP/IP is chosen. The timeout is checked on every Ok.
    if (OptionTCPRG->isChecked() && !tcpPortToSave())
        return refuse(TCPPortEd, QStringLiteral("Port TCP/IP musi być liczbą od 1 do %1.").arg(TConfig::MaxTCPPort));
    if (!timeoutToSave())
        return refuse(TimeoutEd, QStringLiteral("Timeout musi być liczbą milisekund od %1 do %2.")
                                     .arg(TConfig::MinTimeoutMs)
                                     .arg(TConfig::MaxTimeoutMs));
    return true;
}

void TZELKBSettingsForm::OKBTClick()
{
    // Only Ok passes through the checks; closing or Esc rejects without them, and nothing is saved
    // then.
    if (CheckValues())
        accept();
}

void TZELKBSettingsForm::updatePortControls()
{
    // Opcje also needs a port chosen, since it opens the driver's settings for its current port.
    const bool serial = !OptionTCPRG->isChecked();
    m_portLabel->setEnabled(serial);
    PortNamesCB->setEnabled(serial);
    OptionsBT->setEnabled(serial && m_portChosen);
    for (QWidget *w : {static_cast<QWidget *>(m_hostLabel), static_cast<QWidget *>(TCPHostEd),
                       static_cast<QWidget *>(m_tcpPortLabel), static_cast<QWidget *>(TCPPortEd)})
        w->setEnabled(!serial);
}

void TZELKBSettingsForm::PortNamesCBChange()
{
    const QString text = PortNamesCB->currentText();
    // An emptied text changes nothing: m_portChosen and the driver's port stay as they were.
    if (text.isEmpty())
        return;
    m_portChosen = true;
    updatePortControls();
    // The driver's port changes at once, not on Ok, and nothing in this dialog sets it back when
    // the dialog is cancelled.
    setPrinterPortName(ExtractPortName(text).toLocal8Bit());
}

void TZELKBSettingsForm::OptionsBTClick()
{
    showPrinterPortSettings();
}

void TZELKBSettingsForm::CategoryListViewClick()
{
    const QList<QListWidgetItem *> selected = CategoryListView->selectedItems();
    // Happens after prepareShow's clearSelection (whose signal it blocks) and whenever the user
    // deselects; the page and header then stay as they were.
    if (selected.isEmpty())
        return;
    const int row = CategoryListView->row(selected.first());
    if (row < 0 || row >= int(std::size(kCategories)))
        return;
    // Row r shows page r + 1, because index 0 is the blank page.
    MainPageControl->setCurrentIndex(row + 1);
    Header->setComment(QString::fromUtf16(kCategories[row].comment));
}

void TZELKBSettingsForm::AddBTClick()
{
    // Builds a schedule entry from the hidden page's controls. A mode index of 1 means ReadAll,
    // and any other index means ReadNew. Each day flag comes from DayChb in Monday-first order.
    // The list then takes ownership of the item.
    auto item = std::make_unique<TScheduleItem>();
    item->Port = ExtractPortName(SchedulePortCB->currentText());
    item->Folder = ScheduleFolderEd->text();
    item->Start = DateTime::fromQTime(ScheduleStart->time());
    item->Speed = StrToIntDef(ScheduleSpeedCB->currentText(), 115200);
    item->WorkingType = ScheduleModeCB->currentIndex() == 1 ? ReadAll : ReadNew;
    bool *days[] = {&item->DaysOfWeek.Monday,   &item->DaysOfWeek.Tuesday, &item->DaysOfWeek.Wednesday,
                    &item->DaysOfWeek.Thursday, &item->DaysOfWeek.Friday,  &item->DaysOfWeek.Saturday,
                    &item->DaysOfWeek.Sunday};
    for (int d = 0; d < 7; ++d)
        *days[d] = DayChb[d]->isChecked();
    FScheduleList.Add(std::move(item));
}
