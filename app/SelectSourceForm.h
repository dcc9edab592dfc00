#pragma once
// TZELKBSelectSourceForm, the import wizard ("Źródło danych") behind the main
// window's "Import": in a sequence of pages the user picks the kind of
// device, the kind of data, a folder or unique number where one is needed and
// the range; the last page creates a printouts window in the main window's
// workspace, hands it the choice, opens the device link and runs the read-out,
// showing its status and progress until it ends. The printouts window stays
// with the result when the wizard closes; a read-out that could not start,
// failed or was refused and left it nothing to list closes it again.
//
// The pages form a stack; a disabled page is skipped going forward and back.
// The wizard always closes with the cancel result. While the read-out runs it
// cannot be closed (Esc belongs to the read-out then).

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class HeaderPanel;
class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QTreeView;
class QFileSystemModel;
class TZELKBPrinoutsForm;

class TZELKBSelectSourceForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBSelectSourceForm(QWidget *parent = nullptr);
    ~TZELKBSelectSourceForm() override;

    // The wizard code of the current choice: 1 printer fiscal memory, 2 cash
    // register fiscal memory, 3 printer electronic copy, 4 card reader, 5
    // taximeter, 6 cash register electronic copy, 7 printer cache, 8 cash
    // register cache, 9 printer internal copy; 0 when no device is chosen.
    int GetSourceIndex() const;

    // The read-out's status and progress (the printouts window's callbacks).
    // A read-out reports once per record: the label is redrawn at most every
    // StatusIntervalMs, the bar at most every BarIntervalMs (a status of
    // another kind, say "Koniec" after "Raport nr ...", shows both at once,
    // as does a full bar); what came in between is shown then, or when the
    // program next pumps once it is due.
    void UpdateStatus(const QByteArray &aFile, const QByteArray &aMessage, int aRetrCount);
    // A maximum of 0 or less: the device does not say how many records will
    // come, aCurrent is how many came; the bar then says that count on a bar
    // that stands still (never the style's busy bar, which animates without end).
    void UpdateProgress(int aCurrent, int aMax);
    static constexpr int StatusIntervalMs = 100;
    static constexpr int BarIntervalMs = 250;

    // ---- The pages, in their order ---------------------------------------------------
    enum Page {
        SelectDeviceTypePage,
        SelectDataTypePage,
        SelectPortPage,
        SelectDirPage,
        SelectUniqueIDPage,
        SelectRangePage,
        SelectDateRangePage,
        SelectNoRangePage,
        ExecutePage,
        PageCount
    };
    int currentPage() const;
    bool isPageEnabled(int page) const { return m_enabled[page]; }
    QWidget *page(int p) const { return m_pages[p]; }
    QString pageSubtitle() const;

    // The folder the folder page searches for device folders; the tree
    // shows it as its current folder. Moving the tree's current folder (by
    // the mouse or the keys) sets it too.
    void setDirectory(const QString &aFolder);
    QString directory() const { return m_directory; }

    // The printouts window of the read-out (owned by the main window).
    TZELKBPrinoutsForm *printoutsForm() const { return FZELKBPrinoutsForm; }
    bool executing() const { return FExecuting; }
    bool running() const { return m_running; }

    // ---- Controls ----------------------------------------------------------------------
    HeaderPanel *Header;
    QPushButton *BackBT = nullptr, *NextBT = nullptr, *FinishBT = nullptr, *CancelBT = nullptr;
    QRadioButton *DeviceTypeOption1, *DeviceTypeOption2, *DeviceTypeOption3, *DeviceTypeOption4;
    QRadioButton *DataTypeCB1, *DataTypeCB2, *DataTypeCB3, *DataTypeCB4;
    QComboBox *SettingsPortCB;
    QPushButton *PortSettingsBT;
    QComboBox *DriveCombo;
    QTreeView *DirectoryListBox;
    QComboBox *IDNoComboBox;
    QRadioButton *ActiveRG, *OtherRG;
    QLineEdit *UniqueNoEd;
    QRadioButton *RangeOption1, *RangeOption2, *RangeOption3, *RangeOption4;
    QCalendarWidget *FromCalendar, *ToCalendar;
    QLineEdit *FromReportNoEd, *ToReportNoEd;
    QLabel *StatusLB;
    QProgressBar *ImportProgressBar;
    QTimer *LoadTimer, *RunTimer;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildPages();
    QWidget *makePage(Page p, const QString &subtitle);
    void goTo(int page);
    void next();
    void back();
    void finish();
    void updateButtons();
    void enterPage(int page);

    // Rules of the pages.
    void LoadTimerTimer();
    void RunTimerTimer();
    void SettingsPortCBChange();
    void PortSettingsBTClick();
    void deviceForward();
    void dataForward();
    void dirPageShow();
    void searchDeviceFolders();
    void IDNoComboBoxChange();
    void uniqueNoRule();
    void rangePageShow();
    void rangeOptionRule();
    void Execute();
    void finishedState();
    // The printouts window goes when the read-out left it nothing to show.
    void closeEmptyWindow();
    void fillDrives();
    // The drive list and the tree's root follow the drive that holds aFolder.
    void showDriveOf(const QString &aFolder);
    void showStatusWhenDue(bool aNow);
    void showPendingStatus(bool aWholeBar = false);

    QWidget *m_pages[PageCount] = {};
    QString m_subtitles[PageCount];
    bool m_enabled[PageCount];
    QStackedWidget *m_stack = nullptr;
    QFileSystemModel *m_dirModel = nullptr;
    QString m_directory;
    bool m_portForward = false;
    bool m_dirForward = false;
    bool m_uniqueForward = true;
    bool m_rangeFinish = true;
    bool m_done = false;
    bool m_running = false;
    bool m_loaded = false;

    bool FExecuting = false;
    QPointer<TZELKBPrinoutsForm> FZELKBPrinoutsForm;

    std::optional<QString> m_pendingStatus;
    std::optional<std::pair<int, int>> m_pendingProgress; // current, max
    void showProgress(int aCurrent, int aMax);
    void showPendingProgress();
    bool barDue() const;
    QString m_lastStatusKind;
    QElapsedTimer m_statusShown;
    QTimer *m_statusTimer = nullptr; // shows what is pending when the program next pumps
    QElapsedTimer m_barShown;         // since the bar was last set
    bool m_barKnowsMax = false;       // it shows a percentage, not a count
    QTimer *m_barTimer = nullptr;     // shows the bar kept back once it is due
};
