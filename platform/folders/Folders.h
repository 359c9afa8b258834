#pragma once

#include "platform/core/Result.h"

#include <QString>

// The program's private folders. Each is created with mode 0700 on first use and its path returned;
// when it cannot be made, the failure says which folder and why.
namespace platform::folders {

// $XDG_DATA_HOME/korva-capture/Documents (library archive, recordings, watermark copy).
platform::Result<QString> documentsPath();
// $XDG_DATA_HOME/korva-capture/Application Support (avatar image, crash log).
platform::Result<QString> applicationSupportPath();
// The user's pictures folder (XDG_PICTURES_DIR, usually ~/Pictures) when it exists, else the home folder.
QString picturesPath();

// A folder of this run under the system's temporary folder, "korva-capture-<run id>", removed by
// endRun. The run holds a lock on the file ".lock" inside it for as long as it
// lives, so other runs can tell a live folder from one left by a run that was killed.
QString temporaryPath();

// Creates the folder (and missing parents) and makes it 0700. A failure names the folder and the reason.
platform::Result<void> makePrivateDirectory(const QString& path);

// "<process id>-<six letters or digits>": names this run in the files it leaves while working.
QString runId();
// True unless the run is known to be over: its temporary folder's lock is free, or (without the
// folder) no process has its id.
bool isRunAlive(const QString& runId);

// A name beside `destination` for a file that is written there and renamed over it when complete:
// "<destination>.partial-<run id>-<random>". Its folder is recorded in this run's temporary folder,
// so a later run removes the file if this one ends before it is renamed or deleted.
QString makePartialPath(const QString& destination);
// The run id inside a name made by makePartialPath (or any "...partial-<run id>[-...]" name); empty
// when the name carries none.
QString runIdOfPartialName(const QString& fileName);

// Ends this run's files, once no work of the run is left: removes the partial files it recorded and its
// temporary folder. A run that ends without it (killed, or leaving work behind) leaves them to the next
// start's removeFoldersOfEndedRuns.
void endRun();

// Removes the temporary folders of runs that are over, and the partial files those runs recorded.
// Returns how many folders were removed. Called once at start-up.
int removeFoldersOfEndedRuns();

}  // namespace platform::folders
