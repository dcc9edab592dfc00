#pragma once
// TZELKBTextViewForm: the read-only viewer of a plain text file, an MDI child
// of the main window opened by "Otwórz" for any file the program has no
// window of its own for. It frees itself when closed.

#include <QWidget>

class QPlainTextEdit;

class TZELKBTextViewForm : public QWidget
{
    Q_OBJECT
public:
    explicit TZELKBTextViewForm(QWidget *parent = nullptr);

    // Caption: the file name; the text: UTF-8 when the file is valid UTF-8
    // (or starts with its byte-order mark), else Windows-1250. A file that
    // cannot be read raises EFileError.
    void LoadFromFile(const QString &FileName);

    QPlainTextEdit *ViewMemo;
};
