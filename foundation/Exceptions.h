#pragma once
// The program's exception family. Every error carries a Polish (or
// device-given) message as QString; what() gives it as UTF-8.

#include <QByteArray>
#include <QString>

#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The message of any error as the user reads it: the program's own, or the
// what() of another (a platform layer's gives its message as UTF-8 too).
inline QString messageOf(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->message();
    return QString::fromUtf8(e.what());
}

// A text that does not convert to a number, date or amount.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// An index past the end of a list or text.
class ERangeError : public Exception
{
public:
    using Exception::Exception;
};

// A file could not be written or read (the message names the file).
class EFileError : public Exception
{
public:
    using Exception::Exception;
};
