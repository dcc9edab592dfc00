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
