#pragma once
// The settings the user confirmed. Read-outs change some settings in Config
// for the run (the R58 protocol flag, the time-out), and the settings dialog
// hands a chosen port to the printer driver before it is confirmed; none of
// that may reach config.xml. So the program keeps a copy of the settings as
// loaded at start-up and as confirmed in the settings dialog, fills the
// dialog from it and writes it at exit. Two choices the program remembers
// for the user are taken from the run: the folder last opened (LastDir) and
// the import wizard's range option (ImportRangeType).

class TConfig;

namespace ConfirmedSettings {
// The confirmed settings := c (at start-up, and after a confirmed settings dialog).
void confirm(const TConfig &c);
// The confirmed settings (the values of construction before the first confirm()).
const TConfig &current();
// At exit, before Config is released (and saved): c := the confirmed
// settings, keeping c's LastDir and ImportRangeType.
void restoreForExit(TConfig &c);
} // namespace ConfirmedSettings
