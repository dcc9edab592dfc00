#pragma once
// The program's settings, held as attributes of the root element "Config" of
// config.xml (beside the program when that file exists there, else in the
// maker's folder). Plain public fields, read and written directly.
//
// Loading never stops the program and never shows anything: a missing or
// unreadable file leaves the values of construction, a value that does not
// convert or lies outside the range the program can live with (a TCP port of
// 70000, a time-out under 100 ms, an automatic-download interval above 999
// seconds, a range choice of the import wizard outside 1 to 4) is skipped
// (the field takes the value it has when its key is missing), named in
// LoadError() and on the error output, and kept in the file as the user
// wrote it until another value is chosen or the value is confirmed in the
// settings window (ChosenByUser); the rest still loads. Blanks around a
// number are no fault ("19200 " is 19200); a no-break space is no blank.
// Every value the program itself holds loads back as it was saved: a TCP
// port or a hub channel of 0 (none set or chosen yet), an automatic-download
// interval under 10 seconds (the timer takes 10), any link kind (1 is TCP,
// every other number a serial port or the hub). A file whose root element
// is not "Config" does not read. A failed save warns the user once per run
// and the program goes on.

#include "foundation/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TConfig
{
public:
    // Presets the fields, then loads config.xml from its location.
    TConfig();
    // Saves config.xml when this object loaded it (the program's settings),
    // except over a config.xml that exists but could not be read; a
    // TConfig(NoLoad) saves only when asked. This is the save at the end of
    // the run: a failure is told as one (through ui(), once per run).
    ~TConfig();
    TConfig(const TConfig &) = delete;
    TConfig &operator=(const TConfig &) = delete;

    // Presets only; no file is read (tests).
    struct NoLoad {};
    explicit TConfig(NoLoad);

    // True when the file was read (even if some of its values were skipped).
    bool LoadFromFile(const QString &aFileName);
    // What the user is to be told of the file loaded: why the config.xml of
    // construction could not be read (until a save replaces it), or which
    // of the values last loaded do not read (each with its line, what it
    // holds and what the program takes instead) and still keep the file's
    // text; empty when there is nothing to tell. The main window tells it
    // at start: in a box, or, with the automatic download on, where no box
    // holds the start (the status line and the download's box).
    QString LoadError() const;
    // The keys whose values the last LoadFromFile could not read and whose
    // file text is still kept, in the order of the fields; each keeps the
    // file's text on save while its field holds the value put in its place.
    QStringList UnreadKeys() const;
    // The user confirmed these keys' values (the settings window): a save
    // writes them whatever the file held, also the value that stood in for
    // a text that did not read.
    void ChosenByUser(const QStringList &aKeys);
    // Writes all 24 attributes. On failure the user is warned once per run
    // (through ui()) and false is returned.
    bool SaveToFile(const QString &aFileName) const;
    // SaveToFile at the location of config.xml.
    bool Save() const;
    // Where config.xml is read from and written to: beside the program when
    // it exists there, else in the maker's folder (evaluated at each call).
    static QString FileName();

    // The bounds of the time-out a file may give, in ms (the shortest: no
    // shorter than the program's quickest probe waits for an answer).
    static constexpr int MinTimeoutMs = 100;
    static constexpr int MaxTimeoutMs = 3600000;
    static constexpr int MaxTCPPort = 65535;
    // The shortest interval of the automatic download, in seconds: a shorter
    // one (0 after construction, 1 for a missing key) works as this one.
    static constexpr int MinAutoDownloadSeconds = 10;

    // Copies the 24 settings of `other` (not where they came from).
    void CopyFrom(const TConfig &other);

    // The next failed save warns again (tests).
    static void resetSaveWarning();

    QString PortName;
    int PortSpeed = 9600;
    int ChannelID = 1;
    QString ChannelName = QStringLiteral("ZELKBrowser");
    int ImportType = 2;
    int ImportRangeType = 4;
    QString LastDir;
    bool AutoDownload = false;
    int AutoDownloadInteval = 0;
    bool DownloadAfterEnabled = false;
    TDateTime DownloadAfterTime = 0;
    bool BigPackets = false;
    bool CloseAfterDownload = false;
    int DeviceType = 0;
    QString Directory;
    QString SaveDirectory;
    int PortTypeID = 0;
    QString TCPHost;
    int TCPPort = 0;
    bool LogEnabled = false;
    QString LogFolder;
    int Timeout = 11000;
    bool CloseIfNoData = false;
    bool R58Mode = false;

private:
    bool save(const QString &aFileName, bool aAtExit) const;
    // A value of the file that did not read: its key, the file's text, the
    // value the field took instead, the line it stands on (0: not known)
    // and why it did not read.
    struct Unread
    {
        const char *key;
        QString text;
        QVariant standIn;
        qint64 line;
        QString why;
    };
    // One line of LoadError() and of the error output ("wiersz 3, atrybut ...").
    static QString unreadLine(const Unread &u);

    // Dropped one by one as their fields are given other values (at a save)
    // or confirmed (ChosenByUser).
    mutable QList<Unread> m_unread;
    mutable bool m_saveOnDestroy = false;
    QString m_file;                 // of the last LoadFromFile
    mutable QString m_unreadable;   // why the file of construction did not read; empty once saved over
    QString m_readError;            // of the last LoadFromFile
};

// The program's settings. Created on first use; main() creates Logger() first.
TConfig &Config();
// True once Config() has been created (the log's constructor asks).
bool ConfigExists();
// Destroys the program's settings, which saves config.xml (at exit, before the log).
void ReleaseConfig();
