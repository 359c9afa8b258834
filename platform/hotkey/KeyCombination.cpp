#include "platform/hotkey/KeyCombination.h"

#include "platform/hotkey/KeyboardLayout.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace platform::hotkey {

QByteArray KeyCombination::archived() const {
  QJsonObject object;
  object.insert("keyCode", static_cast<qint64>(keyCode));
  object.insert("modifierFlags", static_cast<qint64>(modifierFlags));
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<KeyCombination> KeyCombination::fromArchived(const QByteArray& data) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return std::nullopt;
  }
  const QJsonObject object = document.object();
  const QJsonValue keyCode = object.value("keyCode");
  const QJsonValue modifierFlags = object.value("modifierFlags");
  if (!keyCode.isDouble() || !modifierFlags.isDouble()) {
    return std::nullopt;
  }
  const qint64 code = keyCode.toInteger(-1);
  const qint64 flags = modifierFlags.toInteger(-1);
  if (code < 0 || code > static_cast<qint64>(KeyboardLayout::kMaxKeyCode) || flags < 0) {
    return std::nullopt;
  }
  return KeyCombination{static_cast<quint32>(code), static_cast<quint64>(flags)};
}

}  // namespace platform::hotkey
