#pragma once

#include <QString>

// A local crash-and-usage log. Lines are appended with a time stamp; a fatal signal writes one last
// line before the process dies. Nothing is ever sent anywhere.
namespace platform::crashlog {

// Opens the log (by default "crash.log" in the application-support folder) and installs the
// fatal-signal handlers. Calling it again switches to the new file.
bool start(const QString& logFilePath = QString());

// The file lines go to (empty before start).
QString logFilePath();

// Appends one line. Safe from any thread; before start() it opens the default log.
void appendLine(const QString& line);

}  // namespace platform::crashlog
