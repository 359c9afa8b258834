#pragma once

#include <QString>

// A local crash-and-usage log. Lines are appended with a time stamp; a fatal signal writes one last
// line before the process dies. Nothing is ever sent anywhere.
namespace platform::crashlog {

// The log never grows past this many bytes: when a line would pass it, the file is moved aside to
// "<name>.1" (replacing the one before) and a new file begins. A line keeps at most kMaxLineBytes.
constexpr qint64 kDefaultMaxFileBytes = 1024 * 1024;
constexpr qint64 kMaxLineBytes = 8 * 1024;

// Opens the log (by default "crash.log" in the application-support folder) and installs the
// fatal-signal handlers. Calling it again switches to the new file.
bool start(const QString& logFilePath = QString(), qint64 maxFileBytes = kDefaultMaxFileBytes);

// The file lines go to (empty before start).
QString logFilePath();

// Appends one line (cut to kMaxLineBytes). Safe from any thread; before start() it opens the default
// log.
void appendLine(const QString& line);

}  // namespace platform::crashlog
