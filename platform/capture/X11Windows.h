#pragma once

class QWindow;

namespace platform::capture {

// What the capture window needs of the X window system beyond Qt. Each does nothing when the
// program does not run on X11 or the window has no native window yet.

// Puts `window` (an override-redirect window) directly under the top-level frame that holds `above`.
void stackBelow(QWindow* window, QWindow* above);

// Asks the window manager to show `window` on every workspace and to leave it out of the task bar,
// the pager and window cycling.
void setOnAllWorkspacesAndSkipped(QWindow* window);

}  // namespace platform::capture
