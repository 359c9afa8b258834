#pragma once

#include <QtGlobal>

#include <optional>

// Keeps one double-click on the strip's delete buttons from deleting two clips. The first click
// deletes at once and the strip reloads, so the next clip slides under the resting pointer with its
// delete button already showing; the second click would delete that one too. A click pressed within
// the platform's double-click interval after the click that last deleted does nothing; a later click
// deletes again. Times are the input events' own (milliseconds), so a busy event loop neither
// stretches nor shrinks the interval. One per strip, shared by its cells, whichever clip a cell shows.
class DeleteClickGuard {
 public:
  // Whether the click pressed at `pressedAt` and released at `releasedAt` may delete; when it may,
  // it becomes the click that last deleted.
  bool admit(quint64 pressedAt, quint64 releasedAt);

 private:
  std::optional<quint64> m_lastDeleteReleasedAt;
};
