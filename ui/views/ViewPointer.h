#pragma once

class QWidget;

// Where the pointer is, for views that ask outside their own mouse events.
struct ViewPointer {
  // True when the pointer lies inside the widget's rectangle. Main thread only.
  static bool mouseIsInsideView(const QWidget* view);
};
