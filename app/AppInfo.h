#pragma once
// The program's name, version and the fixed texts several windows share.

#include <QString>

namespace AppInfo {
// The application title (task bar, the default error box).
inline const QString Title = QStringLiteral("Przegladarka wydruków fiskalnych");
inline const QString Maker = QStringLiteral("VESTRAK");
inline const QString Product = QStringLiteral("Ombrix");
inline const QString Version = QStringLiteral("2.4.6");
// "VESTRAK Ombrix 2.4.6": the main window's caption and the about box's product line.
inline QString ProductLine() { return Maker + QLatin1Char(' ') + Product + QLatin1Char(' ') + Version; }

// Where window placement is kept: QSettings(SettingsOrganization, SettingsApplication).
inline const QString SettingsOrganization = QStringLiteral("VESTRAK");
inline const QString SettingsApplication = QStringLiteral("Melkovar");
} // namespace AppInfo
