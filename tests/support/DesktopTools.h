#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>

// Driving a real program on the test's display with the desktop's own tools (xdotool, xprop), as a
// person would.
namespace korva::test::desktop {

// Runs the command (its first entry) with the rest as arguments, stopped after `limit`; its trimmed
// standard output.
QString runTool(const QStringList& command, std::chrono::seconds limit = std::chrono::seconds(60));

// The first visible window whose name matches `pattern`, waiting up to `wait` for one; empty when
// none came. xdotool's search gives up at once, with nothing, when a window it is looking at goes
// away meanwhile (as a program's start-up windows may on a busy machine): it is asked again then.
QString findWindow(const QString& pattern, std::chrono::seconds wait = std::chrono::seconds(60));

// The window's outer geometry in screen coordinates (-1 in each field it could not read).
QRect windowGeometry(const QString& window);

// The window manager's frame widths around the window as it announces them ("l, r, t, b"); empty
// while it has announced none.
QString frameExtents(const QString& window);

}  // namespace korva::test::desktop
