#pragma once

#include <QtGlobal>

#include <optional>

// Keeps one gesture on the strip's delete buttons from deleting more than one clip. The first click
// deletes at once and the strip reloads, so the next clip slides under the resting pointer with its
// delete button already showing; a second or third click of a double or triple click would delete
// that one too. A run of clicks, each pressed within the platform's double-click interval after the
// click before it, deletes once: every click of the run, refused or not, starts the interval again.
// A click after a pause deletes again. Times are the input events' own (milliseconds), so a busy event
// loop neither stretches nor shrinks the interval. One per strip, shared by its cells, whichever clip a
// cell shows.
class DeleteClickGuard {
 public:
  // Whether the click pressed at `pressedAt` and released at `releasedAt` may delete.
  bool admit(quint64 pressedAt, quint64 releasedAt);

 private:
  std::optional<quint64> m_lastClickReleasedAt;
};
