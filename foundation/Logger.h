#pragma once
// The transmission log: every block the drivers send to or receive from a
// device, one line each with a millisecond time stamp, plus a few labelled
// notes. Off until Start(); while off every call does nothing, so callers log
// unconditionally. GUI thread only.

#include <QByteArray>
#include <QString>

class TLogger
{
public:
    TLogger();
    ~TLogger();
    TLogger(const TLogger &) = delete;
    TLogger &operator=(const TLogger &) = delete;

    // Opens a new log file in Config().LogFolder unless one is open.
    void Start();
    // Closes the log file; harmless when none is open.
    void Stop();
    bool isActive() const;

    // One line: time stamp, the label as it is, two blanks, the text rendered
    // readably (control bytes by name). Byte strings are written as they are;
    // texts are converted to Windows-1250 first.
    void Log(const QByteArray &aLabel, const QByteArray &aText);
    void Log(const QString &aLabel, const QString &aText);
    void LogWrite(const QByteArray &aData) { Log(QByteArrayLiteral("->"), aData); }
    void LogRead(const QByteArray &aData) { Log(QByteArrayLiteral("<-"), aData); }

    // Full name of the current (or last) log file.
    QString FileName() const { return m_logName; }

private:
    struct File;
    File *m_file = nullptr;
    QString m_logName;
};

// The one log of the program; created on first use (main() creates it before Config()).
TLogger &Logger();

// The readable rendering of a block: bytes 32..122 as they are, control bytes
// 00..1F by name ("<ESC>", byte 09 "<WCK>"), every other byte "<#$hh>".
QByteArray StrDecoded(const QByteArray &Str);
