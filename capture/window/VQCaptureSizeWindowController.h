#pragma once

#include "capture/window/VQCaptureSizeWindow.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class VQCaptureSizeWindowDelegate;

namespace Ui {
class VQCaptureSizeWindow;
}

// The dialog for an exact capture size: width and height fields that take positive whole numbers,
// an optional lock on the proportions the dialog opened with, and the ten most recently used sizes.
// OK checks the limits (80 x 50 to 2560 x 1600), remembers the size and hands it to the delegate.
class VQCaptureSizeWindowController : public QObject {
  Q_OBJECT

 public:
  static constexpr float kMaxWidth = 2560.0f;
  static constexpr float kMaxHeight = 1600.0f;
  static constexpr float kMinWidth = 80.0f;
  static constexpr float kMinHeight = 50.0f;
  static constexpr int kMaxRememberedSizes = 10;

  explicit VQCaptureSizeWindowController(const QSizeF& initialCaptureSize, QWidget* sheetParent = nullptr);
  ~VQCaptureSizeWindowController() override;

  VQCaptureSizeWindowDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQCaptureSizeWindowDelegate* delegate) { m_delegate = delegate; }
  QSizeF initialCaptureSize() const { return m_initialCaptureSize; }

  VQCaptureSizeWindow* window() const { return m_window; }
  // Shows the dialog as a sheet on its parent; returns at once.
  void showSheet();

  QLineEdit* widthTextField() const;
  QLineEdit* heightTextField() const;
  QCheckBox* lockAspectRatioCheckBoxButton() const;
  QComboBox* presetsDropdown() const;
  QPushButton* okButton() const;
  QPushButton* cancelButton() const;
  // The alert shown by the last failed validation, while it is open.
  QMessageBox* alert() const { return m_alert; }

  void okButtonClicked();
  void cancelButtonClicked();
  void lockAspectRatioCheckboxChanged();
  void presetChanged(int index);

  bool validateCaptureSize();
  void rememberCaptureSize();

 private:
  void windowDidLoad();
  void widthTextDidChange();
  void heightTextDidChange();
  QSizeF fieldsSize() const;
  void showAlert(const QString& message, const QString& informativeText);
  void endSheet();

  QSizeF m_initialCaptureSize;
  VQCaptureSizeWindowDelegate* m_delegate = nullptr;
  QPointer<VQCaptureSizeWindow> m_window;
  std::unique_ptr<Ui::VQCaptureSizeWindow> m_ui;
  QPointer<QMessageBox> m_alert;
};
