#pragma once
// The program's folders in a folder of the fuzz run: its own folder (config.xml),
// the documents folder and where window placements are kept. Nothing of the
// user's is read or written. Done once a process, on the first call.

#include "foundation/Paths.h"

#include <QSettings>
#include <QString>

inline void pointProgramFoldersAt(const QString &aFolder)
{
    static const bool pointed = [&aFolder] {
        setApplicationPathOverride(aFolder + QStringLiteral("/program"));
        setDocumentsPathOverride(aFolder + QStringLiteral("/documents"));
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            for (QSettings::Scope s : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(f, s, aFolder + QStringLiteral("/settings"));
        return true;
    }();
    (void)pointed;
}
