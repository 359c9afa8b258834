#pragma once

#include <functional>

class QWidget;

// Looks that follow the pointer (hovered, pressed) hear of its going only when the pointer leaves
// while the widget still gets its events. A menu or another window that takes the pointer (a grab),
// a window that opens under it, or a release that reaches another window leave them unchanged: the
// pointer is then far away and the widget still looks hovered or pressed.
//
// After every such change (a window shown, hidden or (de)activated, a mouse button released
// anywhere) the pointer's real place is looked up once, and `pointerGone` runs for each watched
// widget that it is not over: outside the widget, or with another window covering it there.
// Main thread only; the watch ends with the widget.
namespace PointerWatch {

void watch(QWidget* widget, std::function<void()> pointerGone);

}  // namespace PointerWatch
