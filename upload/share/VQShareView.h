#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

// One share button: an image, and its "_rollover" twin while the pointer is over it and it is enabled.
class VQShareButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit VQShareButton(QWidget* parent = nullptr);

  QPixmap image() const { return m_image; }
  void setImage(const QPixmap& image);
  QPixmap rolloverImage() const { return m_rolloverImage; }
  void setRolloverImage(const QPixmap& image) { m_rolloverImage = image; }
  // The image stored while the rollover image is shown; null otherwise.
  QPixmap unrolloverImage() const { return m_unrolloverImage; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap m_image;
  QPixmap m_rolloverImage;
  QPixmap m_unrolloverImage;
};

// Half-transparent black over the share buttons until there is something to share: it swallows
// presses and, while the pointer is over it, says that the clip must be uploaded first.
class VQUploadRequiredView : public QWidget {
  Q_OBJECT

 public:
  explicit VQUploadRequiredView(QWidget* parent = nullptr);

  QLabel* uploadLabel() const { return m_uploadLabel; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QLabel* m_uploadLabel = nullptr;
};

// The row of share buttons of an uploaded GIF: e-mail, Facebook, Twitter, Reddit, Tumblr and
// Pinterest. Each builds a share address from the GIF's page and media links and the services'
// addresses in the service settings ("share/...") and opens it with the desktop's handler.
// Main thread only.
class VQShareView : public QWidget {
  Q_OBJECT

 public:
  enum class Service { Email, Facebook, Twitter, Reddit, Tumblr, Pinterest };
  static constexpr int kButtonCount = 6;
  static constexpr double kButtonWidth = 46.0;
  static constexpr double kButtonHeight = 28.0;

  explicit VQShareView(QWidget* parent = nullptr);

  std::optional<QString> uploadedKORVAGIFID() const { return m_uploadedKORVAGIFID; }
  // With an id the overlay goes and the buttons work; without, the row waits under the overlay.
  void setUploadedKORVAGIFID(const std::optional<QString>& gifID);

  void enableShareButtons() { setShareButtonsEnabled(true); }
  void disableShareButtons() { setShareButtonsEnabled(false); }

  VQShareButton* button(Service service) const { return m_buttons[static_cast<int>(service)]; }
  VQShareButton* shareEmailButton() const { return button(Service::Email); }
  VQShareButton* shareFacebookButton() const { return button(Service::Facebook); }
  VQShareButton* shareTwitterButton() const { return button(Service::Twitter); }
  VQShareButton* shareRedditButton() const { return button(Service::Reddit); }
  VQShareButton* shareTumblrButton() const { return button(Service::Tumblr); }
  VQShareButton* sharePinterestButton() const { return button(Service::Pinterest); }
  VQUploadRequiredView* uploadRequiredView() const { return m_uploadRequiredView; }

  // The address a button opens for the current id; empty when none can be made.
  QUrl shareURL(Service service) const;
  void share(Service service);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setUpShareButtons();
  void setShareButtonsEnabled(bool enabled);

  VQShareButton* m_buttons[kButtonCount] = {};
  VQUploadRequiredView* m_uploadRequiredView = nullptr;
  std::optional<QString> m_uploadedKORVAGIFID;
};
