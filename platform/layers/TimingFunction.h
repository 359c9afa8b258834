#pragma once

namespace platform::layers {

// Pacing of an animation over its duration: a cubic Bézier from (0,0) to (1,1).
class TimingFunction {
 public:
  enum class Name { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };

  // Linear unless told otherwise.
  TimingFunction() = default;
  explicit TimingFunction(Name name);
  TimingFunction(double c1x, double c1y, double c2x, double c2y);

  static TimingFunction named(Name name) { return TimingFunction(name); }

  // Maps elapsed fraction x in [0, 1] to progress in [0, 1] (values outside are clamped).
  double evaluate(double x) const;

  double c1x() const { return m_c1x; }
  double c1y() const { return m_c1y; }
  double c2x() const { return m_c2x; }
  double c2y() const { return m_c2y; }

 private:
  double m_c1x = 0.0;
  double m_c1y = 0.0;
  double m_c2x = 1.0;
  double m_c2y = 1.0;
};

}  // namespace platform::layers
