#pragma once

// One process-wide signal that a stored edit changed: a field of a recording's edit parameters or of one
// of its captions. The library listens to it to save once the user's edits settle, so every way of
// editing (the Options and Captions tabs, the style panel, dragging in the preview) is covered without
// each telling the library itself. Called by the setters, on whichever thread made the change.
#include <functional>

class VQEditChanges {
 public:
  // The handler runs on the changing thread and must be cheap; null removes it.
  static void setHandler(std::function<void()> handler);
  static void noteChange();
};
