#pragma once
// The program's settings, held as attributes of the root element "Config" of
// config.xml (beside the program when that file exists there, else in the
// maker's folder). Plain public fields, read and written directly.

#include "foundation/DateTime.h"

#include <QString>

class TConfig
{
public:
    // Presets the fields, then loads config.xml from its location.
    TConfig();
    // Saves config.xml (when saving at exit is wanted).
    ~TConfig();
    TConfig(const TConfig &) = delete;
    TConfig &operator=(const TConfig &) = delete;

    // Presets only; no file is read (tests).
    struct NoLoad {};
    explicit TConfig(NoLoad);

    bool LoadFromFile(const QString &aFileName);
    bool SaveToFile(const QString &aFileName) const;
    // SaveToFile at the location of config.xml.
    bool Save() const;
    // Where config.xml is read from and written to.
    static QString FileName();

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
};

// The program's settings. Created on first use; main() creates Logger() first.
TConfig &Config();
// True once Config() has been created (the log's constructor asks).
bool ConfigExists();
