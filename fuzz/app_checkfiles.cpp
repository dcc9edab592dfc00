// The check files over arbitrary bytes, each read by the window that opens
// it: a receipt's ".rcp" (TZELKBReceiptForm) and a daily report's ".drp"
// (TZELKBReportForm). A file a window refuses shows its one error box and
// leaves the window as it was, entries and what is in sight alike (a printed
// text stays shown): never a window half filled. A file it takes shows no
// box and the entries, and saving them and opening that file in another
// window of the kind gives the same entries (cells of blanks only are no
// entry: they are not saved).
#include "app/DailyReportVerifyForm.h"
#include "app/ReceiptVerifyForm.h"
#include "fuzz/QuietUi.h"
#include "foundation/Delphi.h"
#include "fuzz/ProgramFolders.h"
#include "foundation/UiServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Counts the boxes; nothing is shown and nothing is asked.
class CountingUi final : public QuietUi
{
public:
    int boxes = 0;
    QString lastText;
    MsgIcon lastIcon = MsgIcon::Information;

protected:
    int answer(MsgIcon icon, const QString &text, MsgButtons) override
    {
        ++boxes;
        lastText = text;
        lastIcon = icon;
        return mrOK;
    }
};

// Everything a check file can set, and what is in sight.
struct Shown
{
    QStringList texts;
    bool entriesShown = false;
    bool printedTextShown = false;
    bool operator==(const Shown &) const = default;
};

QString entry(const QString &text, bool blankIsNone)
{
    return blankIsNone && Trim(text).isEmpty() ? QString() : text;
}

Shown shown(const TZELKBReceiptForm &w, bool blankIsNone)
{
    Shown s;
    for (const QLineEdit *e : {w.IDNoEdit, w.TotalEdit, w.VATEdit, w.ControlNoEdit})
        s.texts << e->text();
    s.texts << w.PrintoutDatePicker->date().toString(Qt::ISODate) << w.PrintoutTimePicker->time().toString(Qt::ISODateWithMs)
            << QString::number(w.DocTypeCB->currentIndex());
    for (int r = 1; r <= TZELKBReceiptForm::ItemRows; ++r)
        for (int c = 1; c <= 2; ++c)
            s.texts << entry(w.Cell(r, c), blankIsNone);
    s.entriesShown = !w.EntryPanel->isHidden();
    s.printedTextShown = !w.PrintoutsEdit->isHidden();
    return s;
}

Shown shown(const TZELKBReportForm &w, bool)
{
    Shown s;
    for (const QLineEdit *e : w.Edits())
        s.texts << e->text();
    s.texts << w.PrintoutDatePicker->date().toString(Qt::ISODate) << w.PrintoutTimePicker->time().toString(Qt::ISODateWithMs);
    s.entriesShown = !w.ControlPanel1->isHidden();
    s.printedTextShown = !w.PrintoutsEdit->isHidden();
    return s;
}

// A window as the user may have left it before opening a file: entries
// typed in, or a found document's printed text in sight.
void typeIn(TZELKBReceiptForm &w, bool printedText)
{
    w.Clear();
    w.IDNoEdit->setText(QStringLiteral("ABC1234567890"));
    w.TotalEdit->setText(QStringLiteral("7,00"));
    w.SetCell(1, 1, QStringLiteral("Chleb"));
    w.SetCell(1, 2, QStringLiteral("C"));
    w.SetCell(255, 1, QStringLiteral("ostatni"));
    w.PrintoutDatePicker->setDate(QDate(2024, 3, 5));
    w.PrintoutTimePicker->setTime(QTime(9, 15, 30));
    w.DocTypeCB->setCurrentIndex(1);
    w.DocTypeCBChange();
    w.EntryPanel->setVisible(!printedText);
    w.PrintoutsEdit->setVisible(printedText);
}

void typeIn(TZELKBReportForm &w, bool printedText)
{
    int i = 0;
    for (QLineEdit *e : w.Edits())
        e->setText(QString::number(++i));
    w.PrintoutDatePicker->setDate(QDate(2024, 3, 5));
    w.PrintoutTimePicker->setTime(QTime(21, 0, 5));
    w.ControlPanel1->setVisible(!printedText);
    w.PrintoutsEdit->setVisible(printedText);
}

const QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz-checkfiles-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz-checkfiles-XXXXXX"));
    return dir;
}

// The windows, made once (a window costs more than a file). Freed at the
// end of the run before the application, so a leak checker sees none of
// them, nor the caches Qt frees with the application.
struct Windows
{
    Windows() { before = setUiServices(&ui); }
    ~Windows() { setUiServices(before); }
    CountingUi ui;
    UiServices *before = nullptr;
    TZELKBReceiptForm receipt, receiptAgain;
    TZELKBReportForm report, reportAgain;
};

Windows &windows()
{
    static int argc = 1;
    static char name[] = "fuzz_app_checkfiles";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    // The program's folders and window placements in folders of this run.
    static QTemporaryDir folders;
    pointProgramFoldersAt(folders.path());
    static Windows w;
    return w;
}

template<typename Form>
void open(Form &w, Form &again, CountingUi &ui, const QString &path, bool printedText, const QString &refusal)
{
    typeIn(w, printedText);
    const Shown before = shown(w, false);
    const int boxes = ui.boxes;
    w.LoadFromFile(path);
    if (ui.boxes != boxes) {
        check(ui.boxes == boxes + 1 && ui.lastIcon == MsgIcon::Error && ui.lastText == refusal);
        check(shown(w, false) == before);
        return;
    }
    // Taken: the entries are in sight, and they are what a save keeps.
    const Shown taken = shown(w, true);
    check(taken.entriesShown && !taken.printedTextShown);
    const QString saved = scratch().filePath(QStringLiteral("saved"));
    w.SaveToFile(saved);
    typeIn(again, !printedText);
    again.LoadFromFile(saved);
    check(ui.boxes == boxes);
    check(shown(again, true) == taken);
}

} // namespace

// Qt keeps each thread's font caches where a leak checker cannot see them,
// so every run of windows would end in a leak report of Qt's own. What this
// target checks is how the windows read their files; leaks of the XML store
// below them are the config.xml and device.xml targets' to find.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Windows &w = windows();
    const QString path = scratch().filePath(QStringLiteral("input"));
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Before a file, the user's own entries or a printed text, as the input's length falls.
    const bool printedText = size % 2 == 1;
    open(w.receipt, w.receiptAgain, w.ui, path, printedText, QStringLiteral("Nie można otworzyć pliku"));
    open(w.report, w.reportAgain, w.ui, path, printedText, QStringLiteral("Błędny format pliku"));
    return 0;
}
