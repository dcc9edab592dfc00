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
// confirmed dialog makes it part of the saved settings. The port list and
// its "Opcje" are disabled while TCP/IP is chosen. Whatever the outcome, the
// transmission log is started or stopped by Config.LogEnabled when the
// dialog closes.
//
// Ok takes only numbers that config.xml keeps when it is read again: a TCP
// port outside 1 to 65535 or a time-out outside 100 to 3600000 ms is refused
// with a box that says why, and the dialog stays open at that field (a text
// that is no number at all saves the field's default, 5001 or 11000, as it
// always did). A confirmed dialog names the file it wrote in the status text.

#include "app/ScheduleList.h"

#include <QDialog>

#include <initializer_list>
#include <optional>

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

    // Copies the controls into Config and writes config.xml; the status text
    // names the file written (or says that it could not be).
    void SaveConfig();
    // Whether the numbers typed can be saved; if not, says why in a box and
    // shows the field. "Ok" accepts the dialog only when they can. The TCP/IP
    // port is checked only while TCP/IP is chosen (it is greyed otherwise).
    bool CheckValues();
    void OKBTClick();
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
    // The serial port list with "Opcje", or the TCP/IP host and port, by the
    // link kind chosen: the other kind's fields are greyed.
    void updatePortControls();
    // The number each field saves; empty when Ok must refuse it.
    std::optional<int> tcpPortToSave() const;
    std::optional<int> timeoutToSave() const;

    // The port list: the serial ports present, then the hub when it is installed.
    static QStringList portEntries();

    TScheduleList FScheduleList;
    // A port was shown or chosen in the list: "Opcje" applies to it.
    bool m_portChosen = false;
    // The captions greyed with their fields.
    QLabel *m_portLabel = nullptr, *m_hostLabel = nullptr, *m_tcpPortLabel = nullptr;
};

extern TZELKBSettingsForm *RODORSettingsForm;
