#include "platform/layers/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace platform::layers {

namespace {

struct ControlPoints {
  double c1x, c1y, c2x, c2y;
};

ControlPoints pointsFor(TimingFunction::Name name) {
  switch (name) {
    case TimingFunction::Name::Linear:
      return {0.0, 0.0, 1.0, 1.0};
    case TimingFunction::Name::EaseIn:
      return {0.42, 0.0, 1.0, 1.0};
    case TimingFunction::Name::EaseOut:
      return {0.0, 0.0, 0.58, 1.0};
    case TimingFunction::Name::EaseInEaseOut:
      return {0.42, 0.0, 0.58, 1.0};
    case TimingFunction::Name::Default:
      return {0.25, 0.1, 0.25, 1.0};
  }
  return {0.0, 0.0, 1.0, 1.0};
}

// One coordinate of the cubic Bézier with end points 0 and 1.
double bezier(double s, double p1, double p2) {
  const double u = 1.0 - s;
  return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
}

double bezierSlope(double s, double p1, double p2) {
  const double u = 1.0 - s;
  return 3.0 * u * u * p1 + 6.0 * u * s * (p2 - p1) + 3.0 * s * s * (1.0 - p2);
}

}  // namespace

TimingFunction::TimingFunction(Name name) {
  const ControlPoints p = pointsFor(name);
  m_c1x = p.c1x;
  m_c1y = p.c1y;
  m_c2x = p.c2x;
  m_c2y = p.c2y;
}

TimingFunction::TimingFunction(double c1x, double c1y, double c2x, double c2y)
    : m_c1x(std::clamp(c1x, 0.0, 1.0)), m_c1y(c1y), m_c2x(std::clamp(c2x, 0.0, 1.0)), m_c2y(c2y) {}

double TimingFunction::evaluate(double x) const {
  x = std::clamp(x, 0.0, 1.0);
  if (x == 0.0 || x == 1.0) {
    return x;
  }
  // Find the curve parameter s whose x is the given one: Newton steps, then bisection as a fallback
  // (x(s) rises monotonically since the control points' x lie in [0, 1]).
  double s = x;
  for (int i = 0; i < 8; ++i) {
    const double err = bezier(s, m_c1x, m_c2x) - x;
    if (std::abs(err) < 1e-9) {
      return bezier(s, m_c1y, m_c2y);
    }
    const double slope = bezierSlope(s, m_c1x, m_c2x);
    if (std::abs(slope) < 1e-6) {
      break;
    }
    s -= err / slope;
  }
  double lo = 0.0;
  double hi = 1.0;
  s = x;
  for (int i = 0; i < 60; ++i) {
    const double value = bezier(s, m_c1x, m_c2x);
    if (std::abs(value - x) < 1e-9) {
      break;
    }
    if (value < x) {
      lo = s;
    } else {
      hi = s;
    }
    s = 0.5 * (lo + hi);
  }
  return bezier(s, m_c1y, m_c2y);
}

}  // namespace platform::layers
