#pragma once

class QEnterEvent;
class QEvent;
class QWidget;
class VQTitleBarButton;
class VQTitleBarButtonsContainer;

// The owner of a title bar (capture window, editor) decides what its three buttons mean.
// Every operation is optional; the argument is the title bar's view.
class VQTitleBarViewDelegate {
 public:
  virtual ~VQTitleBarViewDelegate() = default;
  virtual void titleBarViewCloseButtonClicked(QWidget* titleBarView) { (void)titleBarView; }
  virtual void titleBarViewMinimizeButtonClicked(QWidget* titleBarView) { (void)titleBarView; }
  virtual void titleBarViewMaximizeButtonClicked(QWidget* titleBarView) { (void)titleBarView; }
};

class VQTitleBarButtonsContainerDelegate {
 public:
  virtual ~VQTitleBarButtonsContainerDelegate() = default;
  virtual void titleBarButtonsContainerMouseEntered(VQTitleBarButtonsContainer* container, QEvent* event) = 0;
  virtual void titleBarButtonsContainerMouseExited(VQTitleBarButtonsContainer* container, QEvent* event) = 0;
};

class VQTitleBarButtonDelegate {
 public:
  virtual ~VQTitleBarButtonDelegate() = default;
  virtual void titleBarButtonClicked(VQTitleBarButton* button) = 0;
};
