#include "platform/layers/ShadowImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::layers {

namespace {

// Three box blurs in a row approximate a Gaussian closely; box widths from the usual formula.
std::vector<int> boxRadii(double sigma) {
  const int passes = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) {
    --lower;
  }
  const int upper = lower + 2;
  const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                   (-4.0 * lower - 4.0);
  const int smaller = static_cast<int>(std::lround(m));
  std::vector<int> radii;
  for (int i = 0; i < passes; ++i) {
    radii.push_back(((i < smaller ? lower : upper) - 1) / 2);
  }
  return radii;
}

// One box pass along rows (stride 1) or columns (stride = width), reading `in`, writing `out`.
void boxPass(const std::vector<float>& in, std::vector<float>& out, int length, int lines, int step,
             int lineStep, int radius) {
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int line = 0; line < lines; ++line) {
    const int base = line * lineStep;
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
      if (i >= 0 && i < length) {
        sum += in[static_cast<std::size_t>(base + i * step)];
      }
    }
    for (int i = 0; i < length; ++i) {
      out[static_cast<std::size_t>(base + i * step)] = sum * scale;
      const int leaving = i - radius;
      const int entering = i + radius + 1;
      if (leaving >= 0) {
        sum -= in[static_cast<std::size_t>(base + leaving * step)];
      }
      if (entering < length) {
        sum += in[static_cast<std::size_t>(base + entering * step)];
      }
    }
  }
}

}  // namespace

int shadowMargin(double sigma) { return sigma > 0.0 ? static_cast<int>(std::ceil(3.0 * sigma)) + 1 : 0; }

QImage makeShadowImage(const QImage& source, const QColor& color, double sigma, int margin) {
  const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = src.width() + 2 * margin;
  const int h = src.height() + 2 * margin;
  std::vector<float> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f);
  const int srcWidth = src.width();
  const int srcHeight = src.height();
  for (int y = 0; y < srcHeight; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    float* out = alpha.data() + static_cast<std::size_t>(y + margin) * static_cast<std::size_t>(w) + margin;
    for (int x = 0; x < srcWidth; ++x) {
      out[x] = static_cast<float>(qAlpha(row[x]));
    }
  }
  if (sigma > 0.0) {
    std::vector<float> scratch(alpha.size());
    for (int radius : boxRadii(sigma)) {
      if (radius <= 0) {
        continue;
      }
      boxPass(alpha, scratch, w, h, 1, w, radius);
      boxPass(scratch, alpha, h, w, w, 1, radius);
    }
  }
  QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
  const float r = static_cast<float>(color.redF());
  const float g = static_cast<float>(color.greenF());
  const float b = static_cast<float>(color.blueF());
  const float a = static_cast<float>(color.alphaF());
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
    const float* in = alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      const float coverage = std::clamp(in[x] / 255.0f, 0.0f, 1.0f) * a;
      // Every value is at least 0: adding a half and truncating rounds to the nearest.
      const auto channel = [coverage](float c) { return static_cast<int>(c * coverage * 255.0f + 0.5f); };
      row[x] = qRgba(channel(r), channel(g), channel(b), static_cast<int>(coverage * 255.0f + 0.5f));
    }
  }
  return shadow;
}

}  // namespace platform::layers
