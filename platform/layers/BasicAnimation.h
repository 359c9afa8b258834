#pragma once

#include "platform/layers/Animation.h"

#include <QString>

#include <optional>

namespace platform::layers {

// Interpolates one property between two numbers. Key paths understood: "opacity", "transform.scale",
// "transform.scale.x", "transform.scale.y", "transform.translation.x", "transform.translation.y",
// "transform.rotation" (= "transform.rotation.z", radians). Any other key path changes nothing.
// A missing fromValue starts from the value the property shows before this animation; a missing
// toValue ends at the layer's own (model) value.
class BasicAnimation : public Animation {
 public:
  BasicAnimation() = default;
  explicit BasicAnimation(QString keyPath) : m_keyPath(std::move(keyPath)) {}

  static std::shared_ptr<BasicAnimation> withKeyPath(const QString& keyPath) {
    return std::make_shared<BasicAnimation>(keyPath);
  }

  std::shared_ptr<Animation> clone() const override;

  const QString& keyPath() const { return m_keyPath; }
  void setKeyPath(const QString& keyPath) { m_keyPath = keyPath; }

  const std::optional<double>& fromValue() const { return m_fromValue; }
  void setFromValue(std::optional<double> value) { m_fromValue = value; }
  const std::optional<double>& toValue() const { return m_toValue; }
  void setToValue(std::optional<double> value) { m_toValue = value; }

  void apply(double t, const PresentationValues& model, PresentationValues& values,
             bool inGroup = false) const override;

 private:
  QString m_keyPath;
  std::optional<double> m_fromValue;
  std::optional<double> m_toValue;
};

}  // namespace platform::layers
