/*
 * Builds the read-only viewer of a text file, with an unwrapped fixed-width editor, and loads a
 * file into it, choosing its encoding from the bytes.
 */
#include "app/TextViewForm.h"

#include "app/WindowPlacement.h"
#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"

#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QVBoxLayout>

TZELKBTextViewForm::TZELKBTextViewForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZELKBTextViewForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ViewMemo = new QPlainTextEdit(this);
    ViewMemo->setObjectName(QStringLiteral("ViewMemo"));
    ViewMemo->setReadOnly(true);
    ViewMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ViewMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ViewMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ViewMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(ViewMemo);
    resize(617, 403);
    new WindowPlacement(this);
}

void TZELKBTextViewForm::LoadFromFile(const QString &FileName)
{
    // The title is set before the open, so a file that fails to open still leaves its name as the
    // caption.
    setWindowTitle(FileName);
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(FileName, f.errorString()));
    QByteArray data = f.readAll();
    QString text;
    // A file that starts with the byte-order mark is decoded as UTF-8 without those three bytes.
    if (data.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(data.mid(3));
    } else {
        // The stored texts of the devices are Windows-1250; a text written on
        // this system is UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(data);
        // The whole file is decoded in one call, so hasError() covers all of it: one invalid
        // sequence anywhere makes the whole text Windows-1250.
        if (utf8.hasError())
            text = fromCp1250(data);
    }
    ViewMemo->setPlainText(text);
}
