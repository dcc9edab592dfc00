#pragma once
// Line-by-line reading of the text files devices hand over (read-out headers,
// media lists, electronic-copy text). Lines end at CR LF, a lone LF or a lone
// CR; a final line break adds no empty line. Lines come back as Windows-1250
// bytes: with byte-order-mark detection on, a UTF-8 or UTF-16 mark selects that
// encoding and the text is converted to Windows-1250.
//
// Reads in blocks, so a caller that needs only the first lines (a header) does
// not read the whole file. Raises EFileError when the file cannot be opened or read.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

class TextFileReader
{
public:
    enum Encoding { Cp1250Only, DetectByteOrderMark };

    explicit TextFileReader(const QString &fileName, Encoding encoding = Cp1250Only);
    TextFileReader(const TextFileReader &) = delete;
    TextFileReader &operator=(const TextFileReader &) = delete;

    // The following line; false at the end of the file (line left empty).
    bool readLine(QByteArray *line);
    bool atEnd();
    // The file's size in bytes, as it lies on disk.
    qint64 size() const { return m_file.size(); }
    // Up to maxLength bytes of the file as they lie on disk from pos (no
    // line ends or byte-order marks taken into account), read through the
    // same opening; the lines go on where they were.
    QByteArray readAt(qint64 pos, qint64 maxLength);

    // Every line of a file.
    static QList<QByteArray> readAllLines(const QString &fileName, Encoding encoding);
    // The whole text of a file, converted as readAllLines converts it.
    static QByteArray readAll(const QString &fileName, Encoding encoding);
    // The same into out, whose buffer is used again when it is large enough
    // (a reader of many files allocates once instead of once a file).
    static void readAllInto(const QString &fileName, Encoding encoding, QByteArray &out);
    // Splits text held in memory by the same rules.
    static QList<QByteArray> splitLines(const QByteArray &text);
    // The same lines without copying them: each points into text
    // (QByteArray::fromRawData), which must outlive them and stay unchanged.
    // A copy of such a line points there too; copy its bytes to keep it.
    static QList<QByteArray> splitLineViews(const QByteArray &text);
    // One line of text held in memory, by the same rules: the line starting at
    // pos is length bytes long, and pos moves past its break. False at the end.
    static bool nextLine(const QByteArray &text, qsizetype &pos, qsizetype *length);

private:
    bool fill();

    QString m_name;
    QFile m_file;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_skipLf = false; // the previous line ended with a CR at the end of a block
};
