#pragma once

// Match tracking's operations on the application: the user's consent to reading the game's
// logs, and the import of the games already in its old logs.

#include "app/app.h"

namespace mirkle {

// Stores the consent, saves the settings and enables the log scan service (scanning starts at
// its next tick), then imports the games of the old logs.
void grantLogConsent(app& a);
// Stores the refusal (false, not absent), saves the settings and disables the service.
void rejectLogConsent(app& a);

// Reads every launch folder of the game's Logs folder in the background, oldest first, merges
// every finished game into the archive and reports the counts on the Match Data card. One
// import at a time; nothing happens without a log scan service.
void importFromGameLogs(app& a);

}  // namespace mirkle
