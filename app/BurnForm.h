#pragma once
// TZELKBBurnForm: "Nagrywanie", the disc archive. It writes the stored
// electronic copy of one device (a folder of the data folder's "CDData"
// named by the device's 11- or 13-character unique number), or of all of
// them ("Wszystkie", the last entry), to the medium in an optical drive.
// The main window creates it for its "Nagraj" action and runs it modally.
//
// The dialog opens also when the system has no drive or no stored device:
// "Nagraj" is then disabled and the status says why. The write runs on a
// worker thread, so the dialog keeps painting its status and progress bar;
// while it runs the dialog cannot be closed and the program counts as busy.
// A failed write is shown in the default error box after the dialog has
// come back to its end state ("Koniec"); nothing in the data folder is
// changed by a write.

#include <QDialog>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

class BusyGuard;
class HeaderPanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TDiscFormatData;
class TDiscMaster;
class TDiscRecorder;
struct TIMAPIStatus;

class TZELKBBurnForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELKBBurnForm(QWidget *parent = nullptr);
    ~TZELKBBurnForm() override;

    // True while a write runs.
    bool isBurning() const { return m_worker.joinable(); }

    HeaderPanel *Header;
    QComboBox *IDNoComboBox;
    QComboBox *Drives;
    QCheckBox *EjectMediaChB;
    QLabel *StateLB;
    QProgressBar *ProgressBar;
    QPushButton *HelpBT;
    QPushButton *BurnBT;
    QPushButton *CancelBT;

    // Owned by the dialog.
    std::unique_ptr<TDiscMaster> DiscMaster;
    std::vector<std::unique_ptr<TDiscRecorder>> DiscRecorders;
    std::unique_ptr<TDiscFormatData> DiscFormatData;

    void BurnBTClick();
    void DrivesChange();
    // Refused while a write runs (Esc, "Anuluj", the close box).
    void reject() override;

signals:
    // A write has come to its end state (successful or not).
    void burnFinished();

private:
    void FindDeviceFolders();
    void FindDrives();
    void fitToContents();
    void UpdateBurnEnabled();
    void UpdateProgress(int action, const TIMAPIStatus &status);
    void BurnFinished(std::exception_ptr error);
    TDiscRecorder *SelectedRecorder() const;
    bool AllDevicesSelected() const;

    bool m_haveDevices = false;
    std::thread m_worker;
    std::atomic_bool m_cancel{false};
    std::unique_ptr<BusyGuard> m_busy;
};
