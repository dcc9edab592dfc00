#pragma once
// Reads the media lists "id.txt" and "idhist.txt" of a device that keeps its
// electronic copy on removable media. Every block of a list (the list header
// and each medium) is followed by two signature lines; the second is the MD5
// of the block's lines (each followed by CR LF, Windows-1250), 32 hexadecimal
// digits, and a block that does not match it rejects the whole file.
//
// The list holds the media in load order and exactly one open medium at its
// end: the reports after the last closed medium, up to 2143. Loading a further
// list appends its media and moves the open medium behind them; a load that
// fails leaves the list and the header values as they were.

#include "records/IDFileRecord.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TextFileReader;

class TIDFileReader
{
public:
    TIDFileReader() = default;

    // Appends the media of aFileName (aSkipHeader: the file has no list header
    // and holds one medium) and the open medium. True on success; false, with
    // nothing changed, when the file cannot be read, a label or number does not
    // read, a signature does not match, or the header announces no media.
    bool LoadFromFile(const QString &aFileName, bool aSkipHeader);

    int Count() const { return int(FList.size()); }
    int GetCount() const { return Count(); }
    // The item, or nullptr when aIndex is below 0 or not below Count().
    const TIDFileRecord *Items(int aIndex) const;
    const TIDFileRecord *GetItem(int aIndex) const { return Items(aIndex); }

    // List header values (filled when a list header is read).
    QString FileName, Content, Version, DeviceType;
    qint32 LineLen = 0;
    QString Device, UniqueNo, ECopyVersion, ECopyDataHolder;
    TDateTime FileCreateDate = 0;
    qint32 FileHeaderSize = 0, ListPos = 0, ItemsCount = 0, ItemSize = 0, LabelSize = 0, ListSize = 0;
    QString SignN, SignNP;

    // The largest daily report number; the open medium ends there.
    static constexpr qint32 MaxReportNo = 2143;

private:
    class Loader;

    std::vector<TIDFileRecord> FList;
    bool FHasOpenMedium = false;
};
