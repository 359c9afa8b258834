#pragma once

#include "ui/titlebar/VQTitleBarDelegates.h"

#include <QWidget>

// The view around the three title-bar buttons: tells its delegate when the pointer enters or
// leaves the group as a whole, whether the window is active or not.
class VQTitleBarButtonsContainer : public QWidget {
  Q_OBJECT

 public:
  explicit VQTitleBarButtonsContainer(QWidget* parent = nullptr);

  VQTitleBarButtonsContainerDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQTitleBarButtonsContainerDelegate* delegate) { m_delegate = delegate; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  VQTitleBarButtonsContainerDelegate* m_delegate = nullptr;
};
