#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>

// One entry of a popover list: text, or an image drawn instead, and the owner's data for it.
// Entries are compared by identity (the same shared object), never by value.
class VQPopoverListItem {
 public:
  VQPopoverListItem() = default;
  VQPopoverListItem(const QString& text, const QImage& image, const QVariantMap& userInfo)
      : m_text(text), m_image(image), m_userInfo(userInfo) {}

  static std::shared_ptr<VQPopoverListItem> make(const QString& text, const QImage& image = QImage(),
                                                 const QVariantMap& userInfo = {}) {
    return std::make_shared<VQPopoverListItem>(text, image, userInfo);
  }

  // A null string means no text; a null image no image.
  QString text() const { return m_text; }
  void setText(const QString& text) { m_text = text; }
  QImage image() const { return m_image; }
  void setImage(const QImage& image) { m_image = image; }
  QVariantMap userInfo() const { return m_userInfo; }
  void setUserInfo(const QVariantMap& userInfo) { m_userInfo = userInfo; }

 private:
  QString m_text;
  QImage m_image;
  QVariantMap m_userInfo;
};

using VQPopoverListItemPtr = std::shared_ptr<VQPopoverListItem>;
