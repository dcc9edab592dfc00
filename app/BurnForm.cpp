/*
 * Builds the disc-write dialog, fills its two lists and runs the write on a std::thread. Device
 * folders come from the data folder's CDData, and drives come from the recorders TDiscMaster
 * reports. Each drive entry carries, as its item data, the index of its TDiscRecorder in
 * DiscRecorders, and choosing an entry rebuilds DiscFormatData for that recorder. BurnBTClick
 * disables the controls, takes a BusyGuard and starts m_worker, which builds a DiscImage and calls
 * Burn. Progress and the end return to the GUI thread as queued calls to UpdateProgress and
 * BurnFinished. From its start until BurnFinished joins it, m_worker stays joinable; that is what
 * isBurning reports and what blocks closing and a second write.
 */
#include "app/BurnForm.h"

#include "app/BusyGuard.h"
#include "app/DiscErrors.h"
#include "app/DiscFormatData.h"
#include "app/DiscMaster.h"
#include "app/DiscMediaTypes.h"
#include "app/DiscRecorder.h"
#include "app/Guarded.h"
#include "app/HeaderPanel.h"
#include "app/HelpService.h"
#include "foundation/Exceptions.h"
#include "foundation/Paths.h"
#include "platform/DiscImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kAll = QStringLiteral("Wszystkie");

QString cdDataPath()
{
    // No separator is added before "CDData/", so the path is right only when GetDataPath's result
    // ends in one.
    return GetDataPath() + QStringLiteral("CDData/");
}

QString minutesText(int seconds)
{
    // Minutes, then seconds padded to two digits: 125 seconds gives "2:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TZELKBBurnForm::TZELKBBurnForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RODORBurnForm"));
    setWindowTitle(QStringLiteral("Nagrywanie"));
    HelpService::setKeyword(this, QStringLiteral("Zapis danych"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Header = new HeaderPanel(QStringLiteral("Nagrywanie danych na nośnik optyczny"), QStringLiteral("Wybierz źródło danych."),
                             this);
    layout->addWidget(Header);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(12, 8, 12, 4);
    layout->addLayout(grid);
    IDNoComboBox = new QComboBox(this);
    Drives = new QComboBox(this);
    EjectMediaChB = new QCheckBox(QStringLiteral("&Otwórz napęd po zakończeniu nagrywania"), this);
    EjectMediaChB->setChecked(true);
    StateLB = new QLabel(this);
    StateLB->setWordWrap(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    // The & mnemonic in each label moves the focus to the list it is a buddy of.
    auto buddyLabel = [this](const QString &text, QWidget *buddy) {
        auto *label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    grid->addWidget(buddyLabel(QStringLiteral("&Urządzenie fiskalne:"), IDNoComboBox), 0, 0);
    grid->addWidget(IDNoComboBox, 0, 1);
    grid->addWidget(buddyLabel(QStringLiteral("&Napęd:"), Drives), 1, 0);
    grid->addWidget(Drives, 1, 1);
    grid->addWidget(EjectMediaChB, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Status:"), this), 3, 0);
    grid->addWidget(StateLB, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Postęp:"), this), 4, 0);
    grid->addWidget(ProgressBar, 4, 1);
    grid->setColumnStretch(1, 1);
    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 4, 12, 12);
    HelpBT = new QPushButton(QStringLiteral("Pomoc"), this);
    // Alt+G: N is the drive's ("Napęd").
    BurnBT = new QPushButton(QStringLiteral("Na&graj"), this);
    BurnBT->setDefault(true);
    CancelBT = new QPushButton(QStringLiteral("Anuluj"), this);
    buttons->addWidget(HelpBT);
    buttons->addStretch();
    buttons->addWidget(BurnBT);
    buttons->addWidget(CancelBT);
    layout->addLayout(buttons);
    // A drive's whole name shows: the list is as wide as its longest entry.
    Drives->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    IDNoComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    connectGuarded(HelpBT, &QPushButton::clicked, this, [this] { HelpService::requestFor(this); });
    connectGuarded(BurnBT, &QPushButton::clicked, this, [this] { BurnBTClick(); });
    connect(CancelBT, &QPushButton::clicked, this, &TZELKBBurnForm::reject);

    // Folders are found before drives because FindDrives ends in DrivesChange or
    // UpdateBurnEnabled, which read the m_haveDevices that FindDeviceFolders sets.
    FindDeviceFolders();
    FindDrives();
    // This is connected only after FindDrives. The first addItem already makes index 0 current, so
    // the constructor's one call to DrivesChange comes from FindDrives itself and not from the
    // signal.
    connectGuarded(Drives, &QComboBox::currentIndexChanged, this, [this] { DrivesChange(); });
    fitToContents();
}

void TZELKBBurnForm::fitToContents()
{
    // The dialog's own size, wider where a drive's name needs it (up to the screen's width).
    int width = qMax(498, sizeHint().width());
    if (QScreen *s = screen())
        width = qMin(width, s->availableGeometry().width() - 40);
    // With content whose height depends on width, such as the word-wrapped status, the height is
    // the one the layout needs at the chosen width, with a minimum of 260. Example: a hint width
    // of 420 becomes 498 and stays 498 on a screen 1920 wide.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setFixedSize(width, qMax(260, height));
}

TZELKBBurnForm::~TZELKBBurnForm()
{
    // Only reached with a write still running when the program is torn down
    // around the dialog: the medium is given up, the thread waited for.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    // The order is format data, then recorders from last to first, then the master: the reverse of
    // the order in which FindDrives and DrivesChange create them.
    DiscFormatData.reset();
    while (!DiscRecorders.empty())
        DiscRecorders.pop_back();
    DiscMaster.reset();
}

void TZELKBBurnForm::FindDeviceFolders()
{
    // Device folders are named by the unique number: 11 or 13 characters.
    // Hidden folders (a read-out still being staged) never match.
    const QFileInfoList found = QDir(cdDataPath())
                                    .entryInfoList({QStringLiteral("???????????"), QStringLiteral("?????????????")},
                                                   QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &f : found)
        IDNoComboBox->addItem(f.fileName());
    // The "Wszystkie" entry exists only when at least one folder was found. With none, the list
    // stays empty behind a placeholder, AllDevicesSelected stays false and Burn stays disabled.
    m_haveDevices = !found.isEmpty();
    if (m_haveDevices) {
        IDNoComboBox->setCurrentIndex(0);
        IDNoComboBox->addItem(kAll);
    } else {
        IDNoComboBox->setPlaceholderText(QStringLiteral("(nie znaleziono)"));
        IDNoComboBox->setCurrentIndex(-1);
    }
}

void TZELKBBurnForm::FindDrives()
{
    Drives->clear();
    DiscMaster = std::make_unique<TDiscMaster>();
    try {
        DiscMaster->Initialize();
        for (int i = 0; i < DiscMaster->GetDevicesCount(); ++i) {
            DiscRecorders.push_back(std::make_unique<TDiscRecorder>());
            TDiscRecorder &recorder = *DiscRecorders.back();
            recorder.Initialize(DiscMaster->GetDeviceUniqueId(i));
            // A recorder with several volume paths gives several entries carrying the same index;
            // for example, two paths of recorder 0 both carry 0.
            for (int p = 0; p < recorder.GetVolumePathCount(); ++p)
                Drives->addItem(recorder.GetVolumePath(p) + QStringLiteral(" (") + recorder.GetVendorId() + QLatin1Char(' ') +
                                    recorder.GetProductId() + QLatin1Char(')'),
                                int(DiscRecorders.size() - 1));
        }
    } catch (const PlatformError &e) {
        // A platform error stops the listing where it happened. Drives listed before it remain,
        // and its message becomes the status.
        StateLB->setText(e.message());
    }
    if (Drives->count() == 0) {
        // No drive (or recorders without a path): nothing to select, nothing
        // to write with; the dialog still shows what it found.
        if (StateLB->text().isEmpty())
            StateLB->setText(ENoSupportedEnvironment().message());
        UpdateBurnEnabled();
        return;
    }
    // No signal fires here: index 0 is already current and the signal is not connected yet. That
    // is why DrivesChange is called directly.
    Drives->setCurrentIndex(0);
    DrivesChange();
}

TDiscRecorder *TZELKBBurnForm::SelectedRecorder() const
{
    const QVariant v = Drives->currentData();
    if (!v.isValid())
        return nullptr;
    const int index = v.toInt();
    // An entry without data, or an index outside DiscRecorders, gives null instead of a wrong
    // recorder.
    return index >= 0 && index < int(DiscRecorders.size()) ? DiscRecorders[size_t(index)].get() : nullptr;
}

void TZELKBBurnForm::DrivesChange()
{
    // The old format object is released first. If the new one fails to initialise, DiscFormatData
    // stays empty, Burn stays disabled and the error is the status.
    DiscFormatData.reset();
    TDiscRecorder *recorder = SelectedRecorder();
    if (recorder) {
        auto format = std::make_unique<TDiscFormatData>();
        try {
            format->Initialize(*recorder);
            QStringList media;
            format->GetMediaStrings(media);
            // An empty media list clears the status text.
            StateLB->setText(media.isEmpty() ? QString() : QStringLiteral("Nośniki: ") + media.join(QStringLiteral(", ")));
            DiscFormatData = std::move(format);
        } catch (const PlatformError &e) {
            StateLB->setText(e.message());
        }
    }
    UpdateBurnEnabled();
}

void TZELKBBurnForm::UpdateBurnEnabled()
{
    // Burn needs a device folder, a format object for the selected drive and no write already
    // running.
    BurnBT->setEnabled(m_haveDevices && DiscFormatData && !isBurning());
}

bool TZELKBBurnForm::AllDevicesSelected() const
{
    // "Wszystkie" is the entry the dialog adds last, not any folder whose
    // name happens to contain the word.
    return m_haveDevices && IDNoComboBox->currentIndex() == IDNoComboBox->count() - 1;
}

void TZELKBBurnForm::BurnBTClick()
{
    // The conditions that enable the button are checked again, so a click that arrives while any
    // of them fails does nothing.
    if (isBurning() || !DiscFormatData || !m_haveDevices || IDNoComboBox->currentIndex() < 0)
        return;
    BurnBT->setEnabled(false);
    CancelBT->setEnabled(false);
    IDNoComboBox->setEnabled(false);
    Drives->setEnabled(false);
    EjectMediaChB->setEnabled(false);
    ProgressBar->setValue(ProgressBar->minimum());
    StateLB->setText(QStringLiteral("Weryfikacja danych..."));
    // The guard marks the program busy and refuses closing this dialog until BurnFinished releases
    // it.
    m_busy = std::make_unique<BusyGuard>(this, QStringLiteral("nagrywanie płyty"));

    const QString root = cdDataPath();
    QStringList folders, files;
    if (AllDevicesSelected()) {
        // Every device folder at the disc's root, without "CDData" itself.
        for (const QFileInfo &f : QDir(root).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            (f.isDir() ? folders : files).append(f.fileName());
    } else {
        folders.append(IDNoComboBox->currentText());
    }
    // Everything the worker needs is read here on the GUI thread. Names and flags are captured by
    // value, and the worker reaches widgets only through queued calls.
    const bool eject = EjectMediaChB->isChecked();
    TDiscFormatData *format = DiscFormatData.get();
    TDiscRecorder *recorder = SelectedRecorder();
    m_cancel = false;
    m_worker = std::thread([this, root, folders, files, eject, format, recorder] {
        std::exception_ptr error;
        try {
            DiscImage image;
            for (const QString &name : folders)
                image.addFolderAs(root + name, name);
            for (const QString &name : files)
                image.addFile(root + name);
            format->Burn(
                image,
                [this](int action, const TIMAPIStatus &status) {
                    // Each status report is copied into a queued call, so UpdateProgress runs on
                    // the GUI thread in the order Burn reported.
                    QMetaObject::invokeMethod(this, [this, action, status] { UpdateProgress(action, status); },
                                              Qt::QueuedConnection);
                },
                &m_cancel);
            if (eject && recorder)
                recorder->EjectMedia();
        } catch (...) {
            // Any exception, not only PlatformError, is carried to the GUI thread; one leaving the
            // thread function would end the process.
            error = std::current_exception();
        }
        // This is posted on success and failure alike, as the worker's last step.
        QMetaObject::invokeMethod(this, [this, error] { BurnFinished(error); }, Qt::QueuedConnection);
    });
}

void TZELKBBurnForm::UpdateProgress(int action, const TIMAPIStatus &status)
{
    switch (action) {
    case waValidatingMedia:
        StateLB->setText(QStringLiteral("Weryfikacja danych..."));
        break;
    case waWritingData:
    case waFinalization: {
        // Progress is the sectors written since the start LBA over the sector count. For example,
        // start 0 and last 4500 of 9000 gives 50%. Using qint64 keeps done*100 from overflowing
        // int, and a zero count gives 0.
        const int done = status.LastWrittenLba - status.StartLba;
        const int percent = status.SectorCount > 0 ? int(qint64(done) * 100 / status.SectorCount) : 0;
        ProgressBar->setValue(qBound(0, percent, 100));
        QString text = action == waFinalization ? QStringLiteral("Kończenie nagrywania...")
                                                : QStringLiteral("Nagrywanie... %1%").arg(percent);
        // The remaining time is shown only while data is written and only when the total time is
        // known.
        if (action == waWritingData && status.TotalTime > 0)
            text += QStringLiteral(" (pozostało %1)").arg(minutesText(status.RemainingTime));
        StateLB->setText(text);
        break;
    }
    case waVerifying:
        ProgressBar->setValue(ProgressBar->maximum());
        StateLB->setText(QStringLiteral("Weryfikacja nagranych danych..."));
        break;
    default:
        break;
    }
}

void TZELKBBurnForm::BurnFinished(std::exception_ptr error)
{
    // Joining comes first so that isBurning is false before UpdateBurnEnabled reads it. The worker
    // posts this call as its last step, so the join waits only for it to return.
    if (m_worker.joinable())
        m_worker.join();
    // Releasing the guard ends the busy state and lets the dialog close again.
    m_busy.reset();
    if (!error)
        StateLB->setText(QStringLiteral("Nagrywanie zakończone"));
    // The end state comes in every case, also after a failure.
    CancelBT->setEnabled(true);
    IDNoComboBox->setEnabled(true);
    Drives->setEnabled(true);
    EjectMediaChB->setEnabled(true);
    UpdateBurnEnabled();
    if (!error) {
        StateLB->setText(QStringLiteral("Koniec"));
        ProgressBar->setValue(ProgressBar->maximum());
    } else {
        // A write that was refused or failed must not end as a written
        // disc would: the status says it was not written and why, and the
        // bar stays where the write stopped (empty for a medium refused).
        QString why;
        // The exception is rethrown to read its message. A std::exception gives its text through
        // messageOf; anything else leaves the reason empty, and the short text is shown.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            why = messageOf(e);
        } catch (...) {
        }
        StateLB->setText(why.isEmpty() ? QStringLiteral("Koniec: nie nagrano danych.")
                                       : QStringLiteral("Koniec: nie nagrano danych. %1").arg(defaultErrorText(why)));
    }
    CancelBT->setText(QStringLiteral("Koniec"));
    // Enter and the focus on "Koniec": the disc is written, nothing else is to do.
    BurnBT->setDefault(false);
    CancelBT->setDefault(true);
    CancelBT->setFocus(Qt::OtherFocusReason);
    emit burnFinished();
    // The error is reported only after the end state is shown and burnFinished is emitted; guarded
    // handles the rethrown exception.
    if (error)
        guarded([&] { std::rethrow_exception(error); });
}

void TZELKBBurnForm::reject()
{
    if (isBurning()) {
        // A half-written medium is lost: the write runs to its end.
        BusyGuard::reportRefusedClose();
        return;
    }
    QDialog::reject();
}
