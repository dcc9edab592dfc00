#pragma once
// The list of scheduled downloads of the settings dialog's schedule page
// (a page no category leads to: the list is kept, nothing reads it).

#include "foundation/DateTime.h"

#include <QString>

#include <memory>
#include <vector>

struct TDaysOfWeek
{
    bool Monday = false;
    bool Tuesday = false;
    bool Wednesday = false;
    bool Thursday = false;
    bool Friday = false;
    bool Saturday = false;
    bool Sunday = false;
};

enum TWorkingType { ReadNew = 0, ReadAll = 1 };

// One scheduled download.
class TScheduleItem
{
public:
    QString Port;
    QString Folder;
    TDateTime Start = 0; // only the time of day is used
    int Speed = 0;       // baud
    TDaysOfWeek DaysOfWeek;
    TWorkingType WorkingType = ReadNew;

    // "<port> -> <folder>"
    QString ToString() const { return Port + QStringLiteral(" -> ") + Folder; }
};

// Owns its items.
class TScheduleList
{
public:
    int Count() const { return int(m_items.size()); }
    // The item at index, or nullptr when the index is outside the list.
    TScheduleItem *GetItem(int index) const;
    void Add(std::unique_ptr<TScheduleItem> item);
    // Removes and frees the item at index when there is one.
    void Remove(int index);

private:
    std::vector<std::unique_ptr<TScheduleItem>> m_items;
};
