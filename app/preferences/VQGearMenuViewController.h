#pragma once

#include "ui/button/VQKORVAButtonDelegate.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
class VQKORVAButton;
class VQKORVACheckboxButton;

namespace Ui {
class VQGearMenuView;
}

// The gear menu (preferences): clear the library, rate the program, contact support, quit, choose or
// remove the watermark, record the pointer and clicks, and pick the capture hot key. The view is made
// once and reused each time the capture window shows it. Main thread only.
class VQGearMenuViewController : public QObject, public VQKORVAButtonDelegate {
  Q_OBJECT
 public:
  // Asks for a PNG file without blocking; calls back with the file, or an empty URL when cancelled.
  using FileChooser = std::function<void(QWidget* sheetParent, std::function<void(const QUrl&)> done)>;

  explicit VQGearMenuViewController(QWidget* parent = nullptr);
  ~VQGearMenuViewController() override;

  QWidget* view();

  // The window the alert and the file panel attach to (the capture window). The view's own window
  // when not set.
  void setSheetWindow(QWidget* window);
  // Replaces the file panel (tests hand a path over instead).
  void setWatermarkFileChooser(FileChooser chooser);

  void KORVAButtonClicked(VQKORVAButton* button) override;

  // The actions of the interface's controls.
  void chooseWatermarkButtonClicked();
  void captureCursorCheckboxClicked();
  void shortcutDropdownChanged();

  // The controls, for the capture window's layout and for tests.
  VQKORVAButton* clearCapturesButton() const;
  VQKORVAButton* rateUsButton() const;
  VQKORVAButton* contactUsButton() const;
  VQKORVAButton* quitButton() const;
  QPushButton* chooseWatermarkButton() const;
  QLabel* watermarkFileLabel() const;
  VQKORVACheckboxButton* captureCursorCheckbox() const;
  QComboBox* shortcutDropdown() const;

  // The support e-mail address the Contact entry opens (mailto: with its subject). When the desktop
  // cannot open it (no mail program, no launcher), an alert on the sheet window names the address.
  static QUrl contactURL();

 private:
  void setupGearMenu();
  void refreshWatermarkRow();
  QWidget* sheetWindow() const;
  void showClearAlert();
  // Contact found no mail program to open its address: says so, naming the address.
  void showNoMailProgramAlert(const QString& address);

  QPointer<QWidget> m_view;
  std::unique_ptr<Ui::VQGearMenuView> m_ui;
  QPointer<QWidget> m_sheetWindow;
  FileChooser m_fileChooser;
};
