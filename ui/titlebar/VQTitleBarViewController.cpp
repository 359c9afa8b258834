#include "ui/titlebar/VQTitleBarViewController.h"

#include "ui/palette/KORVAColors.h"
#include "ui/titlebar/VQTitleBarButton.h"
#include "ui/titlebar/VQTitleBarButtonsContainer.h"
#include "ui/titlebar/VQTitleBarView.h"

#include "ui_VQTitleBarView.h"

#include <QEvent>
#include <QResizeEvent>

namespace {
// Keeps the title bar as wide as the widget it is placed in.
class FollowParentWidth : public QObject {
 public:
  explicit FollowParentWidth(QWidget* view) : QObject(view), m_view(view) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == m_view->parentWidget()) {
      m_view->resize(m_view->parentWidget()->width(), m_view->height());
    }
    return false;
  }

 private:
  QWidget* m_view;
};

class TitleBarView : public VQTitleBarView {
 public:
  using VQTitleBarView::VQTitleBarView;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ParentChange && parentWidget() != nullptr) {
      parentWidget()->installEventFilter(
          findChild<FollowParentWidth*>(QString(), Qt::FindDirectChildrenOnly));
      resize(parentWidget()->width(), height());
    }
    return VQTitleBarView::event(e);
  }
};
}  // namespace

VQTitleBarViewController::VQTitleBarViewController(QObject* parent) : QObject(parent) {}

VQTitleBarViewController::~VQTitleBarViewController() {
  if (!m_view) {
    return;
  }
  if (m_view->parentWidget() == nullptr) {
    delete m_view.data();
    return;
  }
  // The view lives on in its window: its parts must not call back into this controller.
  m_buttonsContainer->setDelegate(nullptr);
  for (VQTitleBarButton* b : {m_closeButton, m_minimizeButton, m_maximizeButton}) {
    b->setDelegate(nullptr);
  }
}

VQTitleBarView* VQTitleBarViewController::view() {
  if (!m_view) {
    // The layout (height, button size and spacing) comes from the interface file.
    auto* view = new TitleBarView();
    new FollowParentWidth(view);
    Ui::VQTitleBarView form;
    form.setupUi(view);
    m_view = view;
    m_buttonsContainer = form.buttonsContainer;
    m_closeButton = form.closeButton;
    m_minimizeButton = form.minimizeButton;
    m_maximizeButton = form.maximizeButton;
    viewDidLoad();
  }
  return m_view;
}

void VQTitleBarViewController::viewDidLoad() {
  m_buttonsContainer->setDelegate(this);

  m_closeButton->setDelegate(this);
  m_closeButton->setActiveStrokeColor(KORVAColors::KORVARedHoveredColor());
  m_closeButton->setActiveBackgroundColor(KORVAColors::KORVARedColor());
  m_closeButton->setIcon(VQTitleBarButtonIconClose);
  m_closeButton->setClicksEnabled(m_closeButtonEnabled);

  m_minimizeButton->setDelegate(this);
  m_minimizeButton->setActiveStrokeColor(KORVAColors::KORVAYellowHoveredColor());
  m_minimizeButton->setActiveBackgroundColor(KORVAColors::KORVAYellowColor());
  m_minimizeButton->setIcon(VQTitleBarButtonIconMinimize);
  m_minimizeButton->setClicksEnabled(m_minimizeButtonEnabled);

  m_maximizeButton->setDelegate(this);
  m_maximizeButton->setActiveStrokeColor(KORVAColors::KORVAGreenHoveredColor());
  m_maximizeButton->setActiveBackgroundColor(KORVAColors::KORVAGreenColor());
  m_maximizeButton->setIcon(VQTitleBarButtonIconMaximize);
  m_maximizeButton->setClicksEnabled(m_maximizeButtonEnabled);
}

void VQTitleBarViewController::setCloseButtonEnabled(bool enabled) {
  m_closeButtonEnabled = enabled;
  if (m_closeButton != nullptr) {
    m_closeButton->setClicksEnabled(enabled);
  }
}

void VQTitleBarViewController::setMinimizeButtonEnabled(bool enabled) {
  m_minimizeButtonEnabled = enabled;
  if (m_minimizeButton != nullptr) {
    m_minimizeButton->setClicksEnabled(enabled);
  }
}

void VQTitleBarViewController::setMaximizeButtonEnabled(bool enabled) {
  m_maximizeButtonEnabled = enabled;
  if (m_maximizeButton != nullptr) {
    m_maximizeButton->setClicksEnabled(enabled);
  }
}

void VQTitleBarViewController::makeButtonsActive() {
  for (VQTitleBarButton* b : {m_closeButton, m_minimizeButton, m_maximizeButton}) {
    if (b != nullptr) {
      b->setIsActive(true);
    }
  }
}

void VQTitleBarViewController::makeButtonsInactive() {
  for (VQTitleBarButton* b : {m_closeButton, m_minimizeButton, m_maximizeButton}) {
    if (b != nullptr) {
      b->setIsActive(false);
    }
  }
}

void VQTitleBarViewController::titleBarButtonsContainerMouseEntered(VQTitleBarButtonsContainer*, QEvent*) {
  makeButtonsActive();
}

void VQTitleBarViewController::titleBarButtonsContainerMouseExited(VQTitleBarButtonsContainer*, QEvent*) {
  makeButtonsInactive();
}

void VQTitleBarViewController::titleBarButtonClicked(VQTitleBarButton* button) {
  if (button == m_closeButton) {
    if (m_delegate != nullptr) {
      m_delegate->titleBarViewCloseButtonClicked(m_view);
    }
  } else if (button == m_minimizeButton) {
    makeButtonsInactive();
    if (m_delegate != nullptr) {
      m_delegate->titleBarViewMinimizeButtonClicked(m_view);
    }
  } else if (button == m_maximizeButton) {
    makeButtonsInactive();
    if (m_delegate != nullptr) {
      m_delegate->titleBarViewMaximizeButtonClicked(m_view);
    }
  }
}

#include "moc_VQTitleBarViewController.cpp"
