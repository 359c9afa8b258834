#pragma once

#include <QString>

// The program's private folders. Each is created with mode 0700 on first use and its path returned;
// an empty path means the folder could not be made.
namespace platform::folders {

// $XDG_DATA_HOME/korva-capture/Documents (library archive, recordings, watermark copy).
QString documentsPath();
// $XDG_DATA_HOME/korva-capture/Application Support (avatar image, crash log).
QString applicationSupportPath();
// A folder of this run under the system's temporary folder, removed when the process exits normally.
QString temporaryPath();

// Creates the folder (and missing parents) and makes it 0700. False when it cannot.
bool makePrivateDirectory(const QString& path);

}  // namespace platform::folders
