// The text viewer ("Otwórz" on any other file) over arbitrary bytes: it
// shows every character of the file, decoded as it says (UTF-8 after a
// byte-order mark or when the bytes are valid UTF-8, else Windows-1250),
// each line end of the file as a line of its own; it changes nothing on
// disk; and a file it cannot open raises EFileError and leaves the text in
// sight as it was.
#include "app/TextViewForm.h"
#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "fuzz/ProgramFolders.h"
#include "fuzz/QuietUi.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool aCondition)
{
    if (!aCondition)
        std::abort();
}

const QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz-textview-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz-textview-XXXXXX"));
    return dir;
}

// The viewer, made once; freed before the application at the end of the run.
struct Viewer
{
    Viewer() { before = setUiServices(&ui); }
    ~Viewer() { setUiServices(before); }
    QuietUi ui;
    UiServices *before = nullptr;
    TZELKBTextViewForm form;
};

Viewer &viewer()
{
    static int argc = 1;
    static char name[] = "fuzz_app_textview";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    // The program's folders and window placements in folders of this run.
    static QTemporaryDir folders;
    pointProgramFoldersAt(folders.path());
    static Viewer v;
    return v;
}

// The text as the document keeps it: a line break of any kind (and the
// editor's own frame marks, U+FDD0 and U+FDD1) is where one block ends and
// the next begins.
QString asBlocks(QString aText)
{
    aText.replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(0xFDD0), QChar(0xFDD1)})
        aText.replace(c, QChar::ParagraphSeparator);
    return aText;
}

QString decoded(const QByteArray &aBytes)
{
    if (aBytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(aBytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(aBytes);
    return utf8.hasError() ? fromCp1250(aBytes) : text;
}

} // namespace

// Qt keeps each thread's font caches where a leak checker cannot see them.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Viewer &v = viewer();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = scratch().filePath(QStringLiteral("plik.txt"));
    {
        QFile f(path);
        require(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    }
    v.form.LoadFromFile(path);
    require(v.form.windowTitle() == path);
    const QString shown = v.form.ViewMemo->document()->toRawText();
    require(shown == asBlocks(decoded(bytes)));
    {
        QFile f(path);
        require(f.open(QIODevice::ReadOnly) && f.readAll() == bytes);
    }

    // A file that is not there: refused, and what is in sight stays.
    bool refused = false;
    try {
        v.form.LoadFromFile(scratch().filePath(QStringLiteral("brak.txt")));
    } catch (const EFileError &) {
        refused = true;
    }
    require(refused && v.form.ViewMemo->document()->toRawText() == shown);
    return 0;
}
