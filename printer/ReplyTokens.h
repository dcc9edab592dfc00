#pragma once
// Splits a printer reply field by field with the program's tokenizer rule
// (SeqUtils::StrToken): each call returns the text before the next
// separator and drops the separator; when the separator is missing it
// returns the whole rest, and every later field is empty. Unlike StrToken it
// keeps its state in the object, so a box shown in the middle of one reply
// (whose event loop may run other code) cannot disturb the fields of another.

#include <QByteArray>

class ReplyTokens
{
public:
    explicit ReplyTokens(QByteArray text) : m_rest(std::move(text)) {}

    QByteArray next(const QByteArray &sep)
    {
        const qsizetype i = sep.isEmpty() ? -1 : m_rest.indexOf(sep);
        QByteArray piece;
        if (i < 0) {
            piece.swap(m_rest);
        } else {
            piece = m_rest.left(i);
            m_rest.remove(0, i + sep.size());
        }
        return piece;
    }
    QByteArray next(char sep) { return next(QByteArray(1, sep)); }
    QByteArray next(const char *sep) { return next(QByteArray(sep)); }

    const QByteArray &rest() const { return m_rest; }

private:
    QByteArray m_rest;
};
