#pragma once
// The base of the exceptions the platform layers raise. The platform knows
// nothing of the program, so it has its own small family; the drivers catch
// these where the program's rules say "any error".

#include <QByteArray>
#include <QString>

#include <exception>

class PlatformError : public std::exception
{
public:
    // systemError: the errno behind the failure, 0 when there is none.
    explicit PlatformError(QString message, int systemError = 0)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_systemError(systemError)
    {
    }
    const QString &message() const { return m_message; }
    int systemError() const { return m_systemError; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_systemError;
};

// Text of an errno value, for messages: short Polish words for the errors a
// link meets, with the number in brackets ("połączenie odrzucone (111)").
QString systemErrorText(int err);
