#pragma once

#include "ui/titlebar/VQTitleBarDelegates.h"
#include "ui/titlebar/VQTitleBarView.h"

#include <QObject>
#include <QPointer>

class VQTitleBarButton;
class VQTitleBarButtonsContainer;

// The drawn title bar of the capture window and the editor: a gradient strip with close, minimise
// and maximise buttons that turn coloured while the pointer is over the group. It only reports
// clicks; the owner (its delegate) decides what they mean. The owner adds view() to its window,
// where it follows the window's width.
class VQTitleBarViewController : public QObject,
                                 private VQTitleBarButtonsContainerDelegate,
                                 private VQTitleBarButtonDelegate {
  Q_OBJECT

 public:
  explicit VQTitleBarViewController(QObject* parent = nullptr);
  ~VQTitleBarViewController() override;

  VQTitleBarViewDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQTitleBarViewDelegate* delegate) { m_delegate = delegate; }

  // The title bar, made from the interface file "VQTitleBarView" on first use; owned by the widget
  // it is added to (or by this controller until then). It keeps the width of that widget.
  VQTitleBarView* view();

  bool closeButtonEnabled() const { return m_closeButtonEnabled; }
  void setCloseButtonEnabled(bool enabled);
  bool minimizeButtonEnabled() const { return m_minimizeButtonEnabled; }
  void setMinimizeButtonEnabled(bool enabled);
  bool maximizeButtonEnabled() const { return m_maximizeButtonEnabled; }
  void setMaximizeButtonEnabled(bool enabled);

  void makeButtonsActive();
  void makeButtonsInactive();

  VQTitleBarButtonsContainer* buttonsContainer() const { return m_buttonsContainer; }
  VQTitleBarButton* closeButton() const { return m_closeButton; }
  VQTitleBarButton* minimizeButton() const { return m_minimizeButton; }
  VQTitleBarButton* maximizeButton() const { return m_maximizeButton; }

 private:
  void viewDidLoad();
  void titleBarButtonsContainerMouseEntered(VQTitleBarButtonsContainer* container, QEvent* event) override;
  void titleBarButtonsContainerMouseExited(VQTitleBarButtonsContainer* container, QEvent* event) override;
  void titleBarButtonClicked(VQTitleBarButton* button) override;

  VQTitleBarViewDelegate* m_delegate = nullptr;
  bool m_closeButtonEnabled = true;
  bool m_minimizeButtonEnabled = true;
  bool m_maximizeButtonEnabled = true;
  QPointer<VQTitleBarView> m_view;
  VQTitleBarButtonsContainer* m_buttonsContainer = nullptr;
  VQTitleBarButton* m_closeButton = nullptr;
  VQTitleBarButton* m_minimizeButton = nullptr;
  VQTitleBarButton* m_maximizeButton = nullptr;
};
