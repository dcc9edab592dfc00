// The settings dialog: it shows the confirmed settings, writes exactly the
// settings it shows (and the link kind) to config.xml on OK and nothing on
// cancel, falls back on unreadable numbers, switches the log by the settings
// as it closes; the schedule list; what is saved at exit.
#include "app/AppStyle.h"
#include "app/ConfirmedSettings.h"
#include "app/HeaderPanel.h"
#include "app/MainForm.h"
#include "app/ScheduleList.h"
#include "app/SettingsForm.h"
#include "foundation/Config.h"
#include "foundation/Logger.h"
#include "foundation/XML.h"
#include "support/Fixtures.h"
#include "support/HeadlessUi.h"
#include "support/QtPrinters.h"
#include "printer/FPrinter.h"
#include "support/Keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

using Attributes = std::map<QString, QString>;

Attributes readConfigFile()
{
    TXML xml(QStringLiteral("Config"));
    EXPECT_TRUE(xml.LoadFromFile(TConfig::FileName()));
    Attributes r;
    for (const auto &a : xml.attributes())
        r[a.first] = a.second;
    return r;
}

// Every setting given a value no default has.
void setKnownValues(TConfig &c)
{
    c.PortName = QStringLiteral("COM3");
    c.PortSpeed = 57600;
    c.ChannelID = 2;
    c.ChannelName = QStringLiteral("Przeglądarka - Kasa");
    c.ImportType = 3;
    c.ImportRangeType = 2;
    c.LastDir = QStringLiteral("/srv/odczyty");
    c.AutoDownload = false;
    c.AutoDownloadInteval = 60;
    c.DownloadAfterEnabled = false;
    c.DownloadAfterTime = 0.25; // 06:00
    c.BigPackets = false;
    c.CloseAfterDownload = false;
    c.DeviceType = 0;
    c.Directory = QStringLiteral("/srv/auto");
    c.SaveDirectory = QStringLiteral("/srv/dane");
    c.PortTypeID = 0;
    c.TCPHost = QStringLiteral("192.168.1.20");
    c.TCPPort = 6001;
    c.LogEnabled = false;
    c.LogFolder = QStringLiteral("/var/log/ombrix");
    c.Timeout = 12000;
    c.CloseIfNoData = false;
    c.R58Mode = false;
}

// The program's own look for the life of the object, then the look before.
class ScopedProgramLook
{
public:
    ScopedProgramLook()
        : m_palette(QApplication::palette()), m_style(QApplication::style()->name()),
          applied(applyIcebergStyle(*qApp))
    {
    }
    ~ScopedProgramLook()
    {
        QApplication::setStyle(m_style);
        QApplication::setPalette(m_palette);
    }

private:
    QPalette m_palette;
    QString m_style;

public:
    const bool applied;
};

// The colour a field is filled with, at the right end of its text box (its
// text starts on the left; a drop-down list's arrow is not the box).
QColor fieldColour(QWidget *field)
{
    const auto *list = qobject_cast<QComboBox *>(field);
    const int right = list && list->lineEdit() ? list->lineEdit()->geometry().right() : field->width() - 1;
    const QImage shot = field->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    return shot.pixelColor(int((right - 5) * dpr), int(field->height() / 2 * dpr));
}

class SettingsFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.CopyFrom(Config());
        setKnownValues(Config());
        ASSERT_TRUE(Config().Save());
        ConfirmedSettings::confirm(Config());
        before = readConfigFile();
    }
    void TearDown() override
    {
        Logger().Stop();
        Config().CopyFrom(saved);
        ConfirmedSettings::confirm(Config());
    }

    ScopedTestFolders folders;
    HeadlessUi ui;
    TConfig saved{TConfig::NoLoad{}};
    Attributes before;
    TZELKBSettingsForm form;
};

} // namespace

TEST_F(SettingsFormTest, OkWritesExactlyTheSettingsTheDialogShows)
{
    form.prepareShow();
    EXPECT_TRUE(form.OptionSerialRG->isChecked());
    EXPECT_EQ(form.TCPHostEd->text(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(form.TCPPortEd->text(), QStringLiteral("6001"));
    EXPECT_EQ(form.TimeoutEd->text(), QStringLiteral("12000"));
    EXPECT_EQ(form.AutoTime->value(), 60);
    EXPECT_EQ(form.DownloadAfterTime->time(), QTime(6, 0));
    EXPECT_EQ(form.DeviceTypeCB->currentText(), QStringLiteral("Drukarka"));
    EXPECT_EQ(form.SaveDirectoryEdit->text(), QStringLiteral("/srv/dane"));

    form.OptionTCPRG->setChecked(true);
    form.TCPHostEd->setText(QStringLiteral("kasa.lan"));
    form.TCPPortEd->setText(QStringLiteral("5005"));
    form.TimeoutEd->setText(QStringLiteral("20000"));
    form.BigPacketsChb->setChecked(true);
    form.LogChb->setChecked(true);
    form.LogDirEd->setText(folders.documentsDir() + QStringLiteral("logi"));
    form.AutoDownloadCB->setChecked(true);
    form.AutoTime->setValue(120);
    form.DownloadAfterChb->setChecked(true);
    form.DownloadAfterTime->setTime(QTime(22, 0));
    form.DeviceTypeCB->setCurrentIndex(1);
    form.DirectoryEd->setText(QStringLiteral("/srv/kasa"));
    form.CloseAfterDownloadChb->setChecked(true);
    form.CloseEvenIfNoDataChb->setChecked(true);
    form.R58ModeChb->setChecked(true);
    form.SaveDirectoryEdit->setText(QStringLiteral("/srv/nowe"));
    EXPECT_TRUE(form.finishShow(true));

    Attributes expected = before;
    expected[QStringLiteral("PortTypeID")] = QStringLiteral("1");
    expected[QStringLiteral("TCPHost")] = QStringLiteral("kasa.lan");
    expected[QStringLiteral("TCPPort")] = QStringLiteral("5005");
    expected[QStringLiteral("Timeout")] = QStringLiteral("20000");
    expected[QStringLiteral("BigPackets")] = QStringLiteral("true");
    expected[QStringLiteral("LogEnabled")] = QStringLiteral("true");
    expected[QStringLiteral("LogFolder")] = folders.documentsDir() + QStringLiteral("logi");
    expected[QStringLiteral("AutoDownload")] = QStringLiteral("true");
    expected[QStringLiteral("AutoDownloadInteval")] = QStringLiteral("120");
    expected[QStringLiteral("DownloadAfterEnabled")] = QStringLiteral("true");
    expected[QStringLiteral("DownloadAfterTime")] = TXML::toText(22.0 / 24.0);
    expected[QStringLiteral("DeviceType")] = QStringLiteral("1");
    expected[QStringLiteral("Directory")] = QStringLiteral("/srv/kasa");
    expected[QStringLiteral("CloseAfterDownload")] = QStringLiteral("true");
    expected[QStringLiteral("CloseIfNoData")] = QStringLiteral("true");
    expected[QStringLiteral("R58")] = QStringLiteral("true");
    expected[QStringLiteral("SaveDirectory")] = QStringLiteral("/srv/nowe");
    // PortName, the speed, the hub channel, the import choices and the last
    // folder are not the dialog's: they stay as they were.
    EXPECT_EQ(readConfigFile(), expected);
    EXPECT_EQ(Config().TCPHost, QStringLiteral("kasa.lan"));
    EXPECT_EQ(Config().PortName, QStringLiteral("COM3"));
    // Confirmed with logging on: the log runs.
    EXPECT_TRUE(Logger().isActive());
}

// Ok takes only numbers the settings file keeps when it is read again: what
// it lets through comes back from config.xml as it was saved; a number out of
// range is refused with a box that says why, the dialog stays open at the
// field and nothing is written. A text that is no number at all saves the
// field's default, as the dialog always did. While the serial port is chosen
// the greyed TCP/IP port is not refused: one out of range keeps the port saved.
TEST_F(SettingsFormTest, OkTakesOnlyNumbersTheSettingsFileKeeps)
{
    struct Case
    {
        const char *port, *timeout;
        int savedPort, savedTimeout; // 0: refused
        const char16_t *why;
        bool serial = false;
    };
    const Case cases[] = {
        {"abc", "", 5001, 11000, nullptr},
        {"", "zaraz", 5001, 11000, nullptr},
        {" 6002", "9000", 6002, 9000, nullptr},   // leading blanks read
        {"6002 ", "9 000", 5001, 11000, nullptr}, // trailing blank, inner blank: not numbers
        {"1", "100", 1, 100, nullptr},
        {"65535", "3600000", 65535, 3600000, nullptr},
        {"+5005", "+500", 5005, 500, nullptr},
        {"0", "12000", 0, 0, u"Port TCP/IP musi być liczbą od 1 do 65535."},
        {"-1", "12000", 0, 0, u"Port TCP/IP musi być liczbą od 1 do 65535."},
        {"65536", "12000", 0, 0, u"Port TCP/IP musi być liczbą od 1 do 65535."},
        {"99999999999", "12000", 0, 0, u"Port TCP/IP musi być liczbą od 1 do 65535."},
        {"99999999999999999999999", "12000", 0, 0, u"Port TCP/IP musi być liczbą od 1 do 65535."},
        {"39739 a", "12000", 5001, 12000, nullptr},
        {"0x13A0", "$2EE0", 5024, 12000, nullptr}, // hexadecimal, as every integer field reads
        {"6001", "1", 0, 0, u"Timeout musi być liczbą milisekund od 100 do 3600000."},
        {"6001", "99", 0, 0, u"Timeout musi być liczbą milisekund od 100 do 3600000."},
        {"6001", "0", 0, 0, u"Timeout musi być liczbą milisekund od 100 do 3600000."},
        {"6001", "3600001", 0, 0, u"Timeout musi być liczbą milisekund od 100 do 3600000."},
        {"6001", "99999999999999999999999", 0, 0, u"Timeout musi być liczbą milisekund od 100 do 3600000."},
        {"0", "12000", 6001, 12000, nullptr, true},
        {"99999999999999999999999", "9000", 6001, 9000, nullptr, true},
        {"abc", "9000", 5001, 9000, nullptr, true},
        {"0", "0", 0, 0, u"Timeout musi być liczbą milisekund od 100 do 3600000.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.port) + " / " + c.timeout);
        Config().TCPPort = 6001;
        ASSERT_TRUE(Config().Save()); // the file as the case starts
        const Attributes start = readConfigFile();
        form.prepareShow();
        (c.serial ? form.OptionSerialRG : form.OptionTCPRG)->setChecked(true);
        form.TCPPortEd->setText(QString::fromLatin1(c.port));
        form.TimeoutEd->setText(QString::fromLatin1(c.timeout));
        if (c.why)
            ui.expectBox(QString::fromUtf16(c.why));
        form.setResult(QDialog::Rejected);
        form.OKBT->click();
        const bool accepted = form.result() == QDialog::Accepted;
        EXPECT_TRUE(ui.pendingExpectations().isEmpty());
        EXPECT_EQ(form.finishShow(accepted), c.why == nullptr);
        if (c.why) {
            EXPECT_EQ(readConfigFile(), start);
            EXPECT_EQ(form.MainPageControl->currentWidget(), form.CommunicationTab);
            QLineEdit *field = QString::fromUtf16(c.why).startsWith(u"Port") ? form.TCPPortEd : form.TimeoutEd;
            EXPECT_EQ(field->selectedText(), field->text());
            continue;
        }
        TConfig loaded(TConfig::NoLoad{});
        ASSERT_TRUE(loaded.LoadFromFile(TConfig::FileName()));
        EXPECT_EQ(loaded.TCPPort, c.savedPort);
        EXPECT_EQ(loaded.Timeout, c.savedTimeout);
        EXPECT_EQ(Config().TCPPort, c.savedPort);
        EXPECT_EQ(Config().Timeout, c.savedTimeout);
    }
}

// Run modally: a refused Ok leaves the dialog open, the mended value goes through.
TEST_F(SettingsFormTest, ARefusedOkKeepsTheDialogOpen)
{
    ui.expectBox(QStringLiteral("Port TCP/IP musi być liczbą od 1 do 65535."));
    bool stayedOpen = false;
    QTimer::singleShot(0, &form, [&] {
        form.OptionTCPRG->setChecked(true);
        form.TCPPortEd->setText(QStringLiteral("0"));
        form.OKBT->click();
        stayedOpen = form.isVisible();
        form.TCPPortEd->setText(QStringLiteral("5005"));
        form.OKBT->click();
    });
    EXPECT_TRUE(form.ShowConfig());
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(readConfigFile()[QStringLiteral("TCPPort")], QStringLiteral("5005"));
}

// The serial port list (and its "Opcje") has nothing to say while TCP/IP is
// chosen, nor the TCP/IP host and port while the serial port is: each kind's
// fields and their captions are greyed while the other is chosen; the TCP
// port field offers no port 0 (none set yet).
TEST_F(SettingsFormTest, TheSerialPortListIsDisabledWhileTCPIPIsChosen)
{
    // The fields of each kind with their captions (the labels whose buddy they are).
    const auto withCaptions = [&](std::initializer_list<QWidget *> fields) {
        QList<QWidget *> all(fields);
        for (QLabel *l : form.findChildren<QLabel *>())
            if (all.contains(l->buddy()))
                all << l;
        return all;
    };
    const QList<QWidget *> serialFields = withCaptions({form.PortNamesCB});
    const QList<QWidget *> tcpFields = withCaptions({form.TCPHostEd, form.TCPPortEd});
    ASSERT_EQ(serialFields.size(), 2);
    ASSERT_EQ(tcpFields.size(), 4);
    const auto expectKind = [&](bool serial) {
        for (QWidget *w : serialFields)
            EXPECT_EQ(w->isEnabled(), serial) << w->metaObject()->className() << " " << w->objectName().toStdString();
        for (QWidget *w : tcpFields)
            EXPECT_EQ(w->isEnabled(), !serial) << w->metaObject()->className() << " " << w->objectName().toStdString();
        EXPECT_TRUE(form.TimeoutEd->isEnabled()); // both kinds wait
    };
    form.PortNamesCB->clear();
    form.PortNamesCB->addItems({QStringLiteral("COM1 - Port szeregowy (COM1)")});
    FPrinter().SetPortName("COM1");
    TConfig tcp{TConfig::NoLoad{}};
    tcp.CopyFrom(Config());
    tcp.PortTypeID = 1;
    tcp.TCPPort = 0; // as after construction, with no config.xml
    ConfirmedSettings::confirm(tcp);

    form.prepareShow();
    EXPECT_TRUE(form.OptionTCPRG->isChecked());
    expectKind(false);
    EXPECT_FALSE(form.OptionsBT->isEnabled());
    EXPECT_EQ(form.TCPPortEd->text(), QString());
    form.OptionSerialRG->click();
    expectKind(true);
    EXPECT_TRUE(form.OptionsBT->isEnabled()); // COM1 is shown in the list
    form.OptionTCPRG->click();
    expectKind(false);
    EXPECT_FALSE(form.OptionsBT->isEnabled());
    form.finishShow(false);

    // A port the list does not show: "Opcje" stays off on the serial side too,
    // until one is chosen.
    FPrinter().SetPortName("COM9");
    ConfirmedSettings::confirm(Config());
    form.prepareShow();
    expectKind(true); // the serial port shown at the start greys the TCP/IP fields
    EXPECT_FALSE(form.OptionsBT->isEnabled());
    form.PortNamesCB->setCurrentIndex(0);
    emit form.PortNamesCB->activated(0);
    EXPECT_TRUE(form.OptionsBT->isEnabled());
    form.finishShow(false);
    FPrinter().SetPortName(QByteArray());
}

// In the program's look a greyed field looks greyed, not only its caption:
// the fields of the link kind not chosen show the dialog's own colour where
// the fields that take typing are white.
TEST_F(SettingsFormTest, GreyedFieldsAreDrawnGreyed)
{
    const ScopedProgramLook look;
    ASSERT_TRUE(look.applied);
    form.prepareShow();
    form.CategoryListView->setCurrentRow(0);
    form.PortNamesCB->setEditText(QString());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QColor white = fieldColour(form.TimeoutEd);
    const QColor greyed = form.palette().color(QPalette::Window);
    ASSERT_TRUE(form.TimeoutEd->isEnabled());
    EXPECT_EQ(white, QColor(Qt::white));
    const auto expectLook = [&](QWidget *field, bool enabled) {
        SCOPED_TRACE(field->objectName().toStdString());
        ASSERT_EQ(field->isEnabled(), enabled);
        EXPECT_EQ(fieldColour(field).name(), (enabled ? white : greyed).name());
    };
    form.OptionSerialRG->click();
    expectLook(form.PortNamesCB, true);
    expectLook(form.TCPHostEd, false);
    expectLook(form.TCPPortEd, false);
    form.OptionTCPRG->click();
    expectLook(form.PortNamesCB, false);
    expectLook(form.TCPHostEd, true);
    expectLook(form.TCPPortEd, true);
    form.finishShow(false);
}

TEST_F(SettingsFormTest, CancelSavesNothingButTheLogFollowsTheSettings)
{
    Config().LogEnabled = true;
    Config().LogFolder = folders.documentsDir() + QStringLiteral("logi");
    Logger().Stop();
    form.prepareShow();
    form.TCPHostEd->setText(QStringLiteral("inny"));
    form.AutoDownloadCB->setChecked(true);
    EXPECT_FALSE(form.finishShow(false));
    EXPECT_EQ(readConfigFile(), before);
    EXPECT_EQ(Config().TCPHost, QStringLiteral("192.168.1.20"));
    EXPECT_FALSE(Config().AutoDownload);
    EXPECT_TRUE(Logger().isActive()); // logging was already on in the settings

    Config().LogEnabled = false;
    form.prepareShow();
    form.finishShow(false);
    EXPECT_FALSE(Logger().isActive());
}

TEST_F(SettingsFormTest, ShowsTheConfirmedSettingsNotWhatAReadOutChanged)
{
    // A printer read-out switches the R58 protocol off and lengthens the
    // time-out for the run.
    ConfirmedSettings::confirm([] {
        static TConfig c{TConfig::NoLoad{}};
        c.CopyFrom(Config());
        c.R58Mode = true;
        c.Timeout = 11000;
        return std::cref(c);
    }());
    Config().R58Mode = false;
    Config().Timeout = 100000;
    form.prepareShow();
    EXPECT_TRUE(form.R58ModeChb->isChecked());
    EXPECT_FALSE(form.R58ModeChb->isVisible());
    EXPECT_EQ(form.TimeoutEd->text(), QStringLiteral("11000"));
    form.finishShow(true);
    EXPECT_EQ(readConfigFile()[QStringLiteral("R58")], QStringLiteral("true"));
    EXPECT_EQ(readConfigFile()[QStringLiteral("Timeout")], QStringLiteral("11000"));
}

// config.xml held texts that did not read: the program took other values in
// their place and keeps the texts in the file. Values the window shows and
// the user confirms are the user's choice, also where they are the values
// that stood in: the texts go (and are no more told of). A text the window
// does not show stays.
TEST_F(SettingsFormTest, ConfirmedValuesReplaceTheTextsOfTheFileThatDidNotRead)
{
    const QString file = TConfig::FileName();
    const auto write = [&file](const QByteArray &attributes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<?xml version=\"1.0\"?>\n<Config " + attributes + "/>\n");
    };
    write("Timeout=\"50\" AutoDownloadInteval=\"5000\" BigPackets=\"tak\" ImportType=\"dwa\" TCPPort=\"6001\"");
    ASSERT_TRUE(Config().LoadFromFile(file));
    ConfirmedSettings::confirm(Config());
    EXPECT_EQ(Config().UnreadKeys(), (QStringList{QStringLiteral("ImportType"), QStringLiteral("AutoDownloadInteval"),
                                                  QStringLiteral("BigPackets"), QStringLiteral("Timeout")}));

    // Cancelled: the texts stay.
    form.prepareShow();
    form.finishShow(false);
    ASSERT_TRUE(Config().Save());
    EXPECT_EQ(readConfigFile()[QStringLiteral("Timeout")], QStringLiteral("50"));

    // Confirmed as shown: the values that stood in are written.
    form.prepareShow();
    EXPECT_EQ(form.TimeoutEd->text(), QStringLiteral("10000"));
    EXPECT_EQ(form.AutoTime->value(), 10);
    form.finishShow(true);
    const Attributes after = readConfigFile();
    EXPECT_EQ(after.at(QStringLiteral("Timeout")), QStringLiteral("10000"));
    EXPECT_EQ(after.at(QStringLiteral("AutoDownloadInteval")), QStringLiteral("10"));
    EXPECT_EQ(after.at(QStringLiteral("BigPackets")), QStringLiteral("true"));
    EXPECT_EQ(after.at(QStringLiteral("ImportType")), QStringLiteral("dwa")); // not the window's
    EXPECT_EQ(Config().UnreadKeys(), QStringList{QStringLiteral("ImportType")});
    EXPECT_FALSE(Config().LoadError().contains(QStringLiteral("Timeout"))) << Config().LoadError().toStdString();
    EXPECT_TRUE(Config().LoadError().contains(QStringLiteral("„ImportType”"))) << Config().LoadError().toStdString();

    // The end of the run writes what was confirmed.
    ConfirmedSettings::confirm(Config());
    ConfirmedSettings::restoreForExit(Config());
    ASSERT_TRUE(Config().Save());
    EXPECT_EQ(readConfigFile().at(QStringLiteral("Timeout")), QStringLiteral("10000"));

    // Nothing of the file stays told of for the cases after this one.
    write("");
    ASSERT_TRUE(Config().LoadFromFile(file));
}

TEST_F(SettingsFormTest, CategoriesChooseThePageAndTheHeaderComment)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ustawienia"));
    EXPECT_EQ(form.size(), QSize(545, 370));
    ASSERT_EQ(form.CategoryListView->count(), 3);
    form.prepareShow();
    EXPECT_TRUE(form.CategoryListView->selectedItems().isEmpty());
    EXPECT_EQ(form.Header->caption(), QStringLiteral("Ustawienia"));
    EXPECT_EQ(form.Header->comment(), QStringLiteral("Należy wybrać kategorię opcji"));

    const std::tuple<int, const char16_t *, QWidget *> rows[] = {
        {1, u"Automatyczne pobieranie", form.AutoOptionsTab},
        {0, u"Komunikacja", form.CommunicationTab},
        {2, u"Opcje", form.OptionTab},
    };
    for (const auto &[row, comment, page] : rows) {
        form.CategoryListView->setCurrentRow(row);
        EXPECT_EQ(form.CategoryListView->item(row)->text(),
                  QStringList({QStringLiteral("Komunikacja"), QStringLiteral("Harmonogram"),
                               QStringLiteral("Opcje")})[row]);
        EXPECT_EQ(form.Header->comment(), QString::fromUtf16(comment));
        EXPECT_EQ(form.MainPageControl->currentWidget(), page);
    }
    // Shown again: no category chosen, the first comment back.
    form.prepareShow();
    EXPECT_EQ(form.Header->comment(), QStringLiteral("Należy wybrać kategorię opcji"));
    EXPECT_NE(form.MainPageControl->currentWidget(), form.ScheduleTab);
}

// The dialog opens with the keys in the category list and no category
// chosen: the list shows that it has the keys (its frame), and stops showing
// it when they go on; Down then chooses the first category.
TEST_F(SettingsFormTest, TheCategoryListShowsThatItHasTheKeys)
{
    form.prepareShow();
    form.show();
    ASSERT_TRUE(waitForTheKeys(&form));
    ASSERT_TRUE(form.CategoryListView->hasFocus());
    ASSERT_EQ(form.CategoryListView->currentItem(), nullptr);
    const QImage withKeys = form.CategoryListView->grab().toImage();
    form.OKBT->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(form.CategoryListView->hasFocus());
    const QImage without = form.CategoryListView->grab().toImage();
    ASSERT_EQ(withKeys.size(), without.size());
    // The edge of the list, where the frame is drawn, differs all round.
    const int w = withKeys.width(), h = withKeys.height();
    for (const QPoint p : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
        EXPECT_NE(withKeys.pixel(p), without.pixel(p)) << p.x() << "," << p.y();
    // The items stay where they were: the list does not move with the frame.
    EXPECT_EQ(form.CategoryListView->visualItemRect(form.CategoryListView->item(0)).topLeft(), QPoint(0, 0));
    form.CategoryListView->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(form.CategoryListView->grab().toImage(), withKeys);
    // The keys are there: Down chooses the first category.
    ASSERT_TRUE(form.CategoryListView->hasFocus());
    ASSERT_TRUE(pressKey(&form, Qt::Key_Down));
    EXPECT_EQ(form.MainPageControl->currentWidget(), form.CommunicationTab);
    form.hide();
    form.finishShow(false);
}

TEST_F(SettingsFormTest, ModalRunOkAndCloseBox)
{
    QTimer::singleShot(0, &form, [&] { form.OKBT->click(); });
    EXPECT_TRUE(form.ShowConfig());
    QTimer::singleShot(0, &form, [&] { form.close(); });
    EXPECT_FALSE(form.ShowConfig());
}

TEST_F(SettingsFormTest, PortListShowsThePrintersPortAndHandsAChoiceOnAtOnce)
{
    const QStringList entries = {QStringLiteral("COM1 - Port szeregowy (COM1)"),
                                 QStringLiteral("/dev/ttyUSB0 - USB Serial (/dev/ttyUSB0)"),
                                 QStringLiteral("VUXCommHub")};
    form.PortNamesCB->clear();
    form.PortNamesCB->addItems(entries);
    const std::pair<const char *, int> cases[] = {
        {"COM1", 0}, {"com1", 0}, {"/dev/ttyUSB0", 1}, {"VUXCOMMHUB Borsal", 2}, {"COM9", -1}, {"", -1},
    };
    for (const auto &[port, index] : cases) {
        FPrinter().SetPortName(port);
        form.prepareShow();
        EXPECT_EQ(form.PortNamesCB->currentIndex(), index) << port;
        EXPECT_EQ(form.OptionsBT->isEnabled(), index >= 0) << port;
        EXPECT_EQ(FPrinter().PortName(), QByteArray(port)); // showing it changes nothing
        form.finishShow(false);
    }

    // The user picks a port: the printer driver has it at once, even when
    // the dialog is then closed without OK; the settings do not.
    FPrinter().SetPortName("COM1");
    form.prepareShow();
    form.PortNamesCB->setCurrentIndex(1);
    emit form.PortNamesCB->activated(1);
    EXPECT_EQ(FPrinter().PortName(), QByteArray("/dev/ttyUSB0"));
    EXPECT_TRUE(form.OptionsBT->isEnabled());
    form.finishShow(false);
    EXPECT_EQ(readConfigFile(), before);
    // The hub entry: its name stands as the port until "Opcje" picks a channel.
    form.prepareShow();
    form.PortNamesCB->setCurrentIndex(2);
    emit form.PortNamesCB->activated(2);
    EXPECT_EQ(FPrinter().PortName(), QByteArray("VUXCommHub"));
    // A typed device path.
    form.PortNamesCB->lineEdit()->clear();
    QTest::keyClicks(form.PortNamesCB->lineEdit(), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(FPrinter().PortName(), QByteArray("/dev/pts/7"));
    form.finishShow(false);
    FPrinter().SetPortName(QByteArray());
}

TEST_F(SettingsFormTest, ConfirmedThroughTheMainWindowAndSavedAtExit)
{
    Config().PortName.clear(); // no link opened by the window
    FPrinter().SetPortName(QByteArray());
    TZELKBMainForm main;
    QTimer::singleShot(0, &form, [&] {
        form.TimeoutEd->setText(QStringLiteral("15000"));
        form.OKBT->click();
    });
    main.acPortSettings->trigger();
    EXPECT_EQ(ConfirmedSettings::current().Timeout, 15000);

    // Later in the run: a read-out changes settings for itself, the user
    // opens another folder and picks a range in the import wizard.
    Config().R58Mode = true;
    Config().Timeout = 100000;
    Config().LastDir = QStringLiteral("/srv/inne");
    Config().ImportRangeType = 3;
    // Cancelled: nothing of it counts.
    QTimer::singleShot(0, &form, [&] {
        form.TCPHostEd->setText(QStringLiteral("zmieniony"));
        form.close();
    });
    main.acPortSettings->trigger();

    TConfig atExit{TConfig::NoLoad{}};
    atExit.CopyFrom(Config());
    ConfirmedSettings::restoreForExit(atExit);
    EXPECT_FALSE(atExit.R58Mode);
    EXPECT_EQ(atExit.Timeout, 15000);
    EXPECT_EQ(atExit.TCPHost, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(atExit.LastDir, QStringLiteral("/srv/inne"));
    EXPECT_EQ(atExit.ImportRangeType, 3);

    // What is written at exit reads back as it was: the printer, with no hub
    // channel chosen, gave its channel 0.
    ASSERT_TRUE(atExit.Save());
    EXPECT_EQ(readConfigFile()[QStringLiteral("ChannelID")], QStringLiteral("0"));
    TConfig next{TConfig::NoLoad{}};
    ASSERT_TRUE(next.LoadFromFile(TConfig::FileName()));
    EXPECT_EQ(next.ChannelID, 0);
    EXPECT_EQ(next.Timeout, 15000);
}

// Confirming the settings says in the status bar which file was written;
// a file that cannot be written is said so as well.
TEST_F(SettingsFormTest, ConfirmingNamesTheFileWrittenInTheStatusBar)
{
    Config().PortName.clear();
    FPrinter().SetPortName(QByteArray());
    TZELKBMainForm main;
    const QString file = QDir::toNativeSeparators(TConfig::FileName());
    QTimer::singleShot(0, &form, [&] { form.OKBT->click(); });
    main.acPortSettings->trigger();
    ASSERT_FALSE(ui.statusTexts().isEmpty());
    EXPECT_EQ(ui.statusTexts().last(), QStringLiteral("Zapisano ustawienia w pliku ") + file);

    // Cancelled: nothing written, nothing said.
    const qsizetype said = ui.statusTexts().size();
    QTimer::singleShot(0, &form, [&] { form.close(); });
    main.acPortSettings->trigger();
    EXPECT_EQ(ui.statusTexts().size(), said);

    // A folder where the file should be: the save fails.
    QFile::remove(TConfig::FileName());
    ASSERT_TRUE(QDir().mkpath(TConfig::FileName()));
    TConfig::resetSaveWarning();
    ui.expectBox(QStringLiteral("Nie można zapisać ustawień"));
    QTimer::singleShot(0, &form, [&] { form.OKBT->click(); });
    main.acPortSettings->trigger();
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(ui.statusTexts().last(), QStringLiteral("Nie zapisano ustawień w pliku ") + file);
    QDir(TConfig::FileName()).removeRecursively();
    TConfig::resetSaveWarning();
}

// What a person sees: the settings' "Komunikacja" page in the program's look
// with the serial port chosen, the TCP/IP host and port greyed, saved as
// <build>/przegladarka-settings-window.png. Runs only on a real display (the
// screenshot test starts it under Xvfb).
TEST(SettingsScreenshot, DISABLED_GreyedFieldsOnScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    ScopedTestFolders folders;
    HeadlessUi ui;
    const ScopedProgramLook look;
    ASSERT_TRUE(look.applied);
    TZELKBSettingsForm form;
    form.prepareShow();
    form.CategoryListView->setCurrentRow(0);
    form.OptionSerialRG->click();
    form.TCPHostEd->setText(QStringLiteral("127.0.0.1"));
    form.move(40, 40);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QImage shot;
    const auto onScreen = [&](QWidget *field) {
        const QPoint at = field->mapToGlobal(QPoint(field->width() - 6, field->height() / 2));
        const qreal dpr = shot.devicePixelRatio();
        return shot.pixelColor(int(at.x() * dpr), int(at.y() * dpr)).name();
    };
    // Drawn once the timeout field shows white on the screen.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shot = form.screen()->grabWindow(0).toImage();
            return !shot.isNull() && onScreen(form.TimeoutEd) == QColor(Qt::white).name();
        },
        60000));
    const QString file = QString::fromLocal8Bit(qgetenv("VX_BUILD")) + QStringLiteral("/przegladarka-settings-window.png");
    ASSERT_TRUE(shot.save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
    // On the screen, the greyed fields are the dialog's colour.
    EXPECT_EQ(onScreen(form.TCPHostEd), form.palette().color(QPalette::Window).name());
    EXPECT_EQ(onScreen(form.TCPPortEd), form.palette().color(QPalette::Window).name());
    form.finishShow(false);
}

TEST(ScheduleListTest, AddFromThePageGetRemove)
{
    HeadlessUi ui;
    TZELKBSettingsForm form;
    form.SchedulePortCB->addItem(QStringLiteral("COM2 - Port szeregowy (COM2)"));
    form.SchedulePortCB->setCurrentIndex(form.SchedulePortCB->count() - 1);
    form.ScheduleSpeedCB->setCurrentText(QStringLiteral("19200"));
    form.ScheduleFolderEd->setText(QStringLiteral("/srv/plan"));
    form.ScheduleModeCB->setCurrentIndex(1);
    form.DayChb[0]->setChecked(true);
    form.DayChb[6]->setChecked(true);
    form.AddBT->click();

    TScheduleList &list = form.ScheduleList();
    ASSERT_EQ(list.Count(), 1);
    const TScheduleItem *item = list.GetItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ToString(), QStringLiteral("COM2 -> /srv/plan"));
    EXPECT_EQ(item->Speed, 19200);
    EXPECT_EQ(item->WorkingType, ReadAll);
    EXPECT_TRUE(item->DaysOfWeek.Monday);
    EXPECT_FALSE(item->DaysOfWeek.Tuesday);
    EXPECT_TRUE(item->DaysOfWeek.Sunday);
    EXPECT_EQ(list.GetItem(1), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);
    list.Remove(5); // nothing there
    EXPECT_EQ(list.Count(), 1);
    list.Remove(0);
    EXPECT_EQ(list.Count(), 0);
}
