#pragma once

#include <QStringList>

// Runs /bin/sh with the given arguments (passed as separate arguments, never joined into one command
// line), output discarded, and waits until it exits.
struct VQShellScript {
  // True whatever the exit status.
  static bool execute(const QStringList& arguments);
};
