#pragma once
// TZELKBSettingsForm: the settings dialog ("Ustawienia"), created once at
// start-up and reused. It edits the communication settings, the automatic
// download and the data folder held in Config; the main window's
// "Ustawienia" action calls ShowConfig and, when it is confirmed, saves the
// link settings and reopens the printer link.
//
// The dialog is filled from the settings the user last confirmed (not from
// what a read-out changed in Config for the run). The port list hands the
// chosen port to the printer driver at once, as the user picks it; only a
// confirmed dialog makes it part of the saved settings. Whatever the outcome,
// the transmission log is started or stopped by Config.LogEnabled when the
// dialog closes.

#include "app/ScheduleList.h"

#include <QDialog>

#include <initializer_list>

class HeaderPanel;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;
class QWidget;
class TConfig;

class TZELKBSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBSettingsForm(QWidget *parent = nullptr);
    ~TZELKBSettingsForm() override;

    // Fills the dialog, shows it modally, saves on OK; true when confirmed.
    bool ShowConfig();
    // The steps of ShowConfig around the modal run (tests drive the dialog between them):
    // prepareShow fills the controls; finishShow saves when accepted and
    // starts or stops the log; it returns `accepted`.
    void prepareShow();
    bool finishShow(bool accepted);

    // Copies the controls into Config and writes config.xml.
    void SaveConfig();
    // The port list was changed by the user.
    void PortNamesCBChange();
    // "Opcje": the printer driver's own port settings.
    void OptionsBTClick();
    // The category list chose a page.
    void CategoryListViewClick();

    TScheduleList &ScheduleList() { return FScheduleList; }

    HeaderPanel *Header;
    QListWidget *CategoryListView;
    QStackedWidget *MainPageControl;
    QWidget *CommunicationTab, *AutoOptionsTab, *OptionTab, *ScheduleTab;
    QPushButton *OKBT;

    // Komunikacja
    QComboBox *PortNamesCB;
    QPushButton *OptionsBT;
    QRadioButton *OptionSerialRG, *OptionTCPRG;
    QLineEdit *TCPHostEd, *TCPPortEd, *TimeoutEd;
    QCheckBox *BigPacketsChb, *LogChb;
    QLineEdit *LogDirEd;
    // Harmonogram
    QCheckBox *AutoDownloadCB;
    QSpinBox *AutoTime;
    QCheckBox *DownloadAfterChb;
    QTimeEdit *DownloadAfterTime;
    QComboBox *DeviceTypeCB;
    QLineEdit *DirectoryEd;
    QCheckBox *CloseAfterDownloadChb, *CloseEvenIfNoDataChb, *R58ModeChb;
    // Opcje
    QLineEdit *SaveDirectoryEdit;
    // The schedule page (no category leads to it)
    QComboBox *SchedulePortCB, *ScheduleSpeedCB, *ScheduleModeCB;
    QTimeEdit *ScheduleStart;
    QLineEdit *ScheduleFolderEd;
    QCheckBox *DayChb[7];
    QPushButton *AddBT, *RemoveBT, *EditBT, *SaveBT, *CancelBT;
    QListWidget *ScheduleLV;
    // "Dodaj" of the schedule page.
    void AddBTClick();

private:
    QWidget *buildCommunicationPage();
    QWidget *buildAutoOptionsPage();
    QWidget *buildOptionPage();
    QWidget *buildSchedulePage();
    QWidget *folderEdit(QLineEdit *edit, const QString &caption);
    QLabel *buddyLabel(const QString &text, QWidget *buddy, QWidget *parent);
    // Sets the Tab order of the widgets as listed (null entries are passed over).
    void chainTabOrder(std::initializer_list<QWidget *> widgets);
    void loadControls(const TConfig &c);

    // The port list: the serial ports present, then the hub when it is installed.
    static QStringList portEntries();

    TScheduleList FScheduleList;
};

extern TZELKBSettingsForm *RODORSettingsForm;
