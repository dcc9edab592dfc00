#pragma once
// A small XML store: one document whose every value is an attribute of its
// root element, kept in the order it was put (config.xml, device.xml and the
// receipt and daily-report check files rely on that order). Values are
// variants; they are stored as attribute text:
//   text as it is, integers in decimal, Booleans "true"/"false", doubles in
//   the shortest form that reads back exactly, always with '.', byte strings
//   as Windows-1250 text.
// Characters XML 1.0 cannot carry (control bytes other than tab, CR and LF)
// are left out of stored text, so one odd character never makes a whole file
// unreadable. Files are written as UTF-8; reading accepts any encoding the
// declaration or a byte-order mark names (UTF-8, UTF-16, Windows-1250...).
// Never raises; loading and saving answer with a Boolean.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TXML
{
public:
    // A new document, XML version "1.0", whose root element is named aName.
    explicit TXML(const QString &aName);

    // Sets attribute aName of the root element (created or replaced in place).
    void Put(const QString &aName, const QVariant &aValue);
    // The attribute's text when the root element has it, else aDefault.
    QVariant Get(const QString &aName, const QVariant &aDefault = QVariant()) const;
    bool Has(const QString &aName) const;

    // False when the file does not exist, is larger than the store reads
    // (16 MB) or is no well-formed XML document; the document stays as it
    // was. True after the document was replaced by the file's (its root
    // element may have another name; only the root's attributes are kept).
    bool LoadFromFile(const QString &aFileName);
    // Creates the missing folders and writes the document through a
    // temporary file, so a failed save leaves an earlier file whole.
    bool SaveToFile(const QString &aFileName) const;

    // The line of the loaded file on which attribute aName of the root
    // element stands (its name's line, from 1); 0 when not known (a
    // document not loaded from a file, or no such attribute).
    qint64 lineOf(const QString &aName) const;

    QString rootName() const { return m_root; }
    // The attributes in document order.
    const QList<QPair<QString, QString>> &attributes() const { return m_attrs; }
    // Why the last LoadFromFile or SaveToFile failed, in the words of the
    // XML reader or the system (English; for the log; where the reader quotes
    // the file, what shows as nothing is written out as shownInMessage writes
    // it and a long text is cut to a line's length), empty after success.
    QString errorString() const { return m_error; }
    // Why the last LoadFromFile failed, for the user: a Polish sentence that
    // names the line and column where the file goes wrong when the reader
    // got that far ("Błąd w wierszu 4, w kolumnie 15: atrybut „Timeout”
    // występuje dwa razy."); empty after success.
    QString loadErrorText() const { return m_loadErrorText; }
    // Where the reader stopped in the file that did not load (line from 1;
    // the column of the last character read, from 1), 0 when not known.
    qint64 errorLine() const { return m_errorLine; }
    qint64 errorColumn() const { return m_errorColumn; }

    // Text of a file as a message quotes it (a name, a value, an encoding):
    // a character that shows as nothing is written out ("\x07", "\u200B"),
    // and a text longer than a message can show readably is cut, with "…".
    static QString shownInMessage(const QString &aText);
    // The same with aMax characters at most (a line of another file the
    // message quotes whole, where the user may want it back).
    static QString shownInMessage(const QString &aText, qsizetype aMax);

    // The attribute text a value is stored as.
    static QString toText(const QVariant &aValue);
    // Conversions of stored values with the store's rules; false when the
    // value does not convert (the output is then left alone).
    //   integers: decimal text (blanks around it and a sign allowed; a
    //     blank inside, as in "12 345", does not read: it is no decimal
    //     text, and which number it stood for is not ours to guess);
    //   Booleans: "true"/"false" in any letter case, or a number (0 false);
    //   doubles: a number with '.' or ',' as decimal separator.
    static bool toInt(const QVariant &aValue, int *out);
    static bool toBool(const QVariant &aValue, bool *out);
    static bool toDouble(const QVariant &aValue, double *out);

private:
    QString m_root;
    QList<QPair<QString, QString>> m_attrs;
    QList<QPair<QString, qint64>> m_lines; // of the file loaded last
    mutable QString m_error;
    QString m_loadErrorText;
    qint64 m_errorLine = 0, m_errorColumn = 0;
};
