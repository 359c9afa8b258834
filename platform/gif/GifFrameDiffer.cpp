#include "platform/gif/GifFrameDiffer.h"

#include "platform/gif/GifChangeAnalysis.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::gif {

namespace {

// A change counts as one of hue while its luma-weighted mean over the channels stays below this (levels).
constexpr int kHueLumaLimit = 4;

// Where the picture is smooth, a change shows at fewer levels than in fine detail, which hides it. How busy
// the picture is around a pixel: the mean over its 3x3 neighbourhood of the luma steps to the right and
// below. Below kSmoothActivity the tolerance is kSmoothTolerance lower, above kBusyActivity kBusyTolerance
// higher. Measured against gifski q90 at 480 and 640 wide: a zoom and pan over photographs with a
// cross-fade (every pixel moves a little in every frame) 1-2.5 % fewer bytes at 0.0036-0.0040 more SSIM,
// desktop footage 1.2 % fewer at 0.0002-0.0004 more, interface 0.6-2.2 % fewer at 0.0004-0.0008 more;
// camera-like grain, which reads as smooth beside a scene's detail once scaled down, 1-5 % more bytes at
// 0.0019-0.0055 more. A smooth limit of 6 serves the photographs better still (0.002 more) but lets the
// camera's grain through (a quarter more bytes). In fine detail 4 higher rather than 2: 1-4 % fewer bytes on
// every kind of footage at a similarity within 0.0003 (the bytes saved pay for drawing the photographs'
// sweeping changes more closely, see GifQuantizer).
constexpr int kSmoothActivity = 3;
constexpr int kBusyActivity = 20;
constexpr int kSmoothTolerance = 2;
constexpr int kBusyTolerance = 4;
// In a picture that moves as a whole, fine detail hides more still: every pixel there changes a little in
// every frame, and drawing each one that passes the tolerance leaves a costly scatter of single pixels.
// Measured against gifski q90 at 480 and 640 wide (with the smooth tiles drawn whole, see
// markDriftingSmoothTiles): 4 higher, a zoom and pan over photographs 0.02-0.035x fewer of its bytes at
// 0.0011-0.0014 less SSIM, camera-like footage 0.01-0.015x fewer at 0.0002-0.0007 less. Each step above 4
// saves about 0.4 % more of the photographs' bytes at 1280 wide for 0.00015 less SSIM, which smooth tiles
// drawn a little more readily buy back for fewer bytes (see markDriftingSmoothTiles): 7 with those tiles,
// against 4 without, 0.1-1.7 % fewer bytes on the photographs and camera-like footage.
constexpr int kMovingBusyTolerance = 7;

// A picture whose grain (GifChangeAnalysis) reaches this many quarter levels hides palette error in it.
// Camera-like grain at 1280 wide measures 18, scaled to 480-640 wide 7-9; photographs with light grain 6-8.
constexpr int kHeavyGrain = 12;

// RGBA8888 with every pixel opaque: a GIF has no partial transparency, so see-through pictures are
// laid on black.
QImage opaqueRgba(const QImage& image) {
  if (!image.hasAlphaChannel()) {
    return image.convertToFormat(QImage::Format_RGBA8888);
  }
  QImage flat(image.size(), QImage::Format_RGBA8888);
  flat.fill(Qt::black);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  painter.end();
  return flat;
}

// The unchanged-pixel tolerance at each pixel of `rgba` (RGBA8888, w x h), from how busy the picture is
// around it.
std::vector<std::uint8_t> localTolerances(const QImage& rgba, int tolerance, int busyRaise) {
  const int w = rgba.width();
  const int h = rgba.height();
  const auto at = [w](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
  };
  std::vector<int> luma(at(0, h));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = rgba.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      luma[at(x, y)] = (77 * in[x * 4] + 150 * in[x * 4 + 1] + 29 * in[x * 4 + 2]) >> 8;
    }
  }
  // Steps to the right and below, then their sums over three columns, then over three rows.
  std::vector<int> steps(luma.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t p = at(x, y);
      steps[p] = (x + 1 < w ? std::abs(luma[p + 1] - luma[p]) : 0) +
                 (y + 1 < h ? std::abs(luma[p + static_cast<std::size_t>(w)] - luma[p]) : 0);
    }
  }
  std::vector<int> across(luma.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      across[at(x, y)] =
          steps[at(std::max(x - 1, 0), y)] + steps[at(x, y)] + steps[at(std::min(x + 1, w - 1), y)];
    }
  }
  const auto smooth = static_cast<std::uint8_t>(std::max(0, tolerance - kSmoothTolerance));
  const auto busy = static_cast<std::uint8_t>(std::min(255, tolerance + kBusyTolerance + busyRaise));
  const auto usual = static_cast<std::uint8_t>(std::clamp(tolerance, 0, 255));
  std::vector<std::uint8_t> tolerances(luma.size(), usual);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sum =
          across[at(x, std::max(y - 1, 0))] + across[at(x, y)] + across[at(x, std::min(y + 1, h - 1))];
      if (sum < kSmoothActivity * 9) {
        tolerances[at(x, y)] = smooth;
      } else if (sum > kBusyActivity * 9) {
        tolerances[at(x, y)] = busy;
      }
    }
  }
  return tolerances;
}

}  // namespace

GifFrameDiffer::GifFrameDiffer(QSize canvas, bool optimize, int tolerance, bool withBackground,
                               int hueTolerance)
    : m_canvas(canvas),
      m_optimize(optimize),
      m_tolerance(std::max(0, tolerance)),
      m_hueTolerance(hueTolerance),
      m_withBackground(withBackground && optimize) {}

GifRgbaFrame GifFrameDiffer::next(const QImage& image, int delayHundredths) {
  const QImage rgba = opaqueRgba(image);
  const int w = m_canvas.width();
  const int h = m_canvas.height();
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
  GifRgbaFrame frame;
  frame.delayHundredths = delayHundredths;
  const std::uint32_t index = m_frame++;

  if (!m_optimize || m_first) {
    frame.rect = QRect(0, 0, w, h);
    frame.canvasShare = 1.0;
    frame.rgba.resize(rowBytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
      std::memcpy(frame.rgba.data() + rowBytes * static_cast<std::size_t>(y), rgba.constScanLine(y),
                  rowBytes);
    }
    if (m_optimize) {
      m_shown = frame.rgba;
      m_drawnBy.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), index);
      frame.lasting = true;
    }
    m_first = false;
    return frame;
  }

  decltype(m_redraw) redraw;
  decltype(m_kept) kept;
  {
    std::lock_guard lock(m_redrawMutex);
    redraw.swap(m_redraw);
    kept.swap(m_kept);
  }
  // A kept colour stands only where no frame has drawn since the one that kept it.
  const auto drawnBy = [&](QPoint at, std::uint32_t frameIndex) -> std::uint8_t* {
    if (at.x() < 0 || at.y() < 0 || at.x() >= w || at.y() >= h) {
      return nullptr;
    }
    const std::size_t p =
        static_cast<std::size_t>(at.y()) * static_cast<std::size_t>(w) + static_cast<std::size_t>(at.x());
    return m_drawnBy[p] == frameIndex ? m_shown.data() + p * 4 : nullptr;
  };
  for (const auto& [by, pixels] : kept) {
    for (const auto& [at, colour] : pixels) {
      std::uint8_t* shown = drawnBy(at, by);
      if (shown && shown[3] != 0) {
        std::memcpy(shown, colour.data(), 4);
      }
    }
  }
  // Pixels to draw again are drawn again even when a frame has drawn them since (the report came late):
  // measured on desktop footage, that second drawing is worth its bytes (0.001 SSIM for 5 %).
  for (const QPoint& at : redraw) {
    if (at.x() >= 0 && at.y() >= 0 && at.x() < w && at.y() < h) {
      m_shown[rowBytes * static_cast<std::size_t>(at.y()) + static_cast<std::size_t>(at.x()) * 4 + 3] = 0;
    }
  }

  // Which pixels changed beyond the tolerance (or must be drawn again), and their bounding rectangle. A
  // change of mostly hue is first only a candidate (2): it is drawn (3) next to a pixel that changed
  // outright (1), and left out where it stands alone.
  std::vector<std::uint8_t> changed(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  const GifChangeAnalysis analysis(rgba, m_shown);
  const bool moving = analysis.movesAsAWhole();
  const std::vector<std::uint8_t> tolerances =
      localTolerances(rgba, m_tolerance, moving ? kMovingBusyTolerance : 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = rgba.constScanLine(y);
    const std::uint8_t* shown = m_shown.data() + rowBytes * static_cast<std::size_t>(y);
    const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    std::uint8_t* mark = changed.data() + rowStart;
    const std::uint8_t* tolerance = tolerances.data() + rowStart;
    const std::uint8_t* change = analysis.changes().data() + rowStart;
    for (int x = 0; x < w; ++x) {
      const int i = x * 4;
      if (shown[i + 3] == 0) {
        mark[x] = 1;
      } else if (change[x] > tolerance[x]) {
        const int dr = in[i] - shown[i];
        const int dg = in[i + 1] - shown[i + 1];
        const int db = in[i + 2] - shown[i + 2];
        const bool hue =
            change[x] <= m_hueTolerance && std::abs(77 * dr + 150 * dg + 29 * db) < kHueLumaLimit * 256;
        mark[x] = hue ? 2 : 1;
      }
    }
  }
  if (moving) {
    markDriftingSmoothTiles(analysis, rgba, m_shown, tolerances, m_tolerance, changed);
  }
  frame.movesAsAWhole = moving;
  frame.grainy = analysis.grainQuarterLevels() >= kHeavyGrain;
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* mark = changed.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      if (mark[x] == 2) {
        const bool beside = (x > 0 && mark[x - 1] == 1) || (x + 1 < w && mark[x + 1] == 1) ||
                            (y > 0 && mark[x - w] == 1) || (y + 1 < h && mark[x + w] == 1);
        mark[x] = beside ? 3 : 0;
      }
      if (mark[x] != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) {
    // Nothing changed: a single transparent pixel keeps the frame and its delay.
    frame.rect = QRect(0, 0, 1, 1);
    frame.rgba = {0, 0, 0, 0};
    frame.hasTransparency = true;
    return frame;
  }
  frame.rect = QRect(QPoint(left, top), QPoint(right, bottom));
  const int cw = frame.rect.width();
  const int ch = frame.rect.height();
  frame.rgba.assign(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch) * 4, 0);
  if (m_withBackground) {
    frame.background.resize(frame.rgba.size());
    for (int y = 0; y < ch; ++y) {
      std::uint8_t* out =
          frame.background.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cw) * 4;
      std::memcpy(
          out,
          m_shown.data() + rowBytes * static_cast<std::size_t>(top + y) + static_cast<std::size_t>(left) * 4,
          static_cast<std::size_t>(cw) * 4);
      for (int x = 0; x < cw; ++x) {
        out[x * 4 + 3] = 255;  // a pixel due for redrawing still shows a colour
      }
    }
  }
  std::size_t drawnCount = 0;
  for (int y = 0; y < ch; ++y) {
    const std::uint8_t* in = rgba.constScanLine(top + y) + static_cast<std::size_t>(left) * 4;
    std::uint8_t* shown =
        m_shown.data() + rowBytes * static_cast<std::size_t>(top + y) + static_cast<std::size_t>(left) * 4;
    const std::uint8_t* mark = changed.data() +
                               static_cast<std::size_t>(top + y) * static_cast<std::size_t>(w) +
                               static_cast<std::size_t>(left);
    std::uint8_t* out = frame.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cw) * 4;
    std::uint32_t* drawnBy = m_drawnBy.data() +
                             static_cast<std::size_t>(top + y) * static_cast<std::size_t>(w) +
                             static_cast<std::size_t>(left);
    for (int x = 0; x < cw; ++x) {
      if (mark[x]) {
        std::memcpy(out + x * 4, in + x * 4, 4);
        std::memcpy(shown + x * 4, in + x * 4, 4);
        drawnBy[x] = index;
        ++drawnCount;
      } else {
        frame.hasTransparency = true;  // out stays (0, 0, 0, 0)
      }
    }
  }
  frame.canvasShare = static_cast<double>(drawnCount) / (static_cast<double>(w) * static_cast<double>(h));
  return frame;
}

void GifFrameDiffer::keptLater(std::size_t frame,
                               const std::vector<std::pair<QPoint, std::array<std::uint8_t, 4>>>& pixels) {
  if (!m_optimize || pixels.empty()) {
    return;
  }
  std::lock_guard lock(m_redrawMutex);
  m_kept.emplace_back(static_cast<std::uint32_t>(frame), pixels);
}

void GifFrameDiffer::redrawLater(const std::vector<QPoint>& positions) {
  if (!m_optimize || positions.empty()) {
    return;
  }
  std::lock_guard lock(m_redrawMutex);
  m_redraw.insert(m_redraw.end(), positions.begin(), positions.end());
}

}  // namespace platform::gif
