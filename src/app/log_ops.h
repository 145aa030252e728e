#pragma once

// Match tracking's operations on the application: the user's consent to reading the game's
// logs, and the import of the games already in its old logs.

#include "app/app.h"

namespace mirkle {

// Stores the consent, saves the settings and enables the log scan service (scanning starts at
// its next tick), then imports the games of the old logs (saying nothing when the game is not
// found: the stats page's waiting card says so).
void grantLogConsent(App& a);
// Stores the refusal (false, not absent), saves the settings and disables the service.
void rejectLogConsent(App& a);

// Where the game's folder was asked for: a failure of the chooser is shown there.
enum class FolderPickFrom { StatsPage, DataPage };

// Asks the desktop's chooser for the game's installation folder on a thread of its own (the
// dialog stays as long as the user likes) and hands the choice to setLogScanDir on the UI thread.
// A cancelled dialog ends silently; where the desktop has no chooser, or its chooser fails (said
// where the user asked), mirkle's own opens instead. Nothing without file dialogs.
void pickLogScanDir(App& a, FolderPickFrom from);
// Stores the folder as chosen (the scan service decides whether it is usable), saves the
// settings and points the service at it, which scans at once; with consent, the old logs of
// that folder are imported too.
void setLogScanDir(App& a, const std::string& dir);

// Whether an import reports a game that is not found; a button press does, consent does not.
enum class MissingLogs { report, quiet };

// Reads every launch folder of the game's Logs folder in the background, oldest first, merges
// every finished game into the archive and reports the counts on the Match Data card. One
// import at a time; nothing happens without a log scan service.
void importFromGameLogs(App& a, MissingLogs missing = MissingLogs::report);

}  // namespace mirkle
