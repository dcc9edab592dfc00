#pragma once
// The transmission log: every block the drivers send to or receive from a
// device, one line each with a millisecond time stamp, plus a few labelled
// notes. Off until Start(); while off every call does nothing, so callers log
// unconditionally. GUI thread only.
//
// The file "Ombrix dd-mm-yyyy hh`nn`ss`zzz.log" (the time of Start, grave
// accents between the time parts) holds device traffic in the clear, so only
// its owner may read it (mode 0600). Every line goes to the operating system
// at once, so a crash of the program loses nothing; it reaches the disc at
// most a second later (and at Stop). A log that cannot be created leaves
// logging off without a message.

#include <QByteArray>
#include <QString>

// The fixed texts of the log.
inline constexpr char STR_DATE_TIME_MASK[] = "dd-mm-yyyy hh`nn`ss`zzz"; // of the file name
inline constexpr char STR_NAME[] = "Ombrix %s.log";
inline constexpr char STR_TIME_MASK[] = "[hh:nn:ss.zzz] ";             // of every line
inline constexpr char STR_WRITE[] = "->";
inline constexpr char STR_READ[] = "<-";
inline constexpr char STR_GAP[] = "  ";
inline constexpr char STR_EOL[] = "\r\n";

class TLogger
{
public:
    TLogger();
    ~TLogger();
    TLogger(const TLogger &) = delete;
    TLogger &operator=(const TLogger &) = delete;

    // Opens a new log file in logFolder() unless one is open.
    void Start();
    // Closes the log file; harmless when none is open.
    void Stop();
    bool isActive() const;

    // One line: time stamp, the label as it is, two blanks, the text rendered
    // readably (control bytes by name). Byte strings are written as they are;
    // texts are converted to Windows-1250 first.
    void Log(const QByteArray &aLabel, const QByteArray &aText);
    void Log(const QString &aLabel, const QString &aText);
    void LogWrite(const QByteArray &aData) { Log(QByteArray(STR_WRITE), aData); }
    void LogRead(const QByteArray &aData) { Log(QByteArray(STR_READ), aData); }

    // Full name of the current (or last) log file.
    QString FileName() const { return m_logName; }

    // Where Start() creates the log: Config().LogFolder when it is an
    // absolute folder; otherwise (empty, or a folder of another system such
    // as "C:\") the folder "Logi/" in the data folder. Ends with '/'.
    static QString logFolder();

private:
    void writeLine(const QByteArray &line);
    void sync();

    struct File;
    File *m_file = nullptr;
    QString m_logName;
};

// The one log of the program; created on first use (main() creates it before Config()).
TLogger &Logger();

// The readable rendering of a block: bytes 32..122 as they are, control bytes
// 00..1F by name ("<ESC>", byte 09 "<WCK>"), every other byte "<#$hh>".
QByteArray StrDecoded(const QByteArray &Str);
