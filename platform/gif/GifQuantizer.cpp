#include "platform/gif/GifQuantizer.h"

#include "platform/gif/GifLzw.h"

extern "C" {
#include <libimagequant.h>
}
// libimagequant spreads its work over threads of GCC's OpenMP runtime, which this library links too; this
// is that runtime's own call (declared here: clang, which builds the sanitizer builds, has no omp.h of
// GCC's to include, and its own would bring LLVM's runtime instead).
extern "C" void omp_set_num_threads(int threads);

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace platform::gif {

namespace {

struct AttrDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageDeleter {
  void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultDeleter {
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};
using AttrPtr = std::unique_ptr<liq_attr, AttrDeleter>;
using ImagePtr = std::unique_ptr<liq_image, ImageDeleter>;
using ResultPtr = std::unique_ptr<liq_result, ResultDeleter>;

// A drawn pixel further than this from its colour in any channel (0-255) is drawn again later. Well above
// what dithering spreads, well below a wrong colour.
constexpr int kMisdrawnDistance = 32;

// Colours reused from another frame of the same picture are kept when the frame's mean squared error
// over its drawn pixels stays within this of that frame's own (ratio, then levels squared).
constexpr double kReuseErrorRatio = 1.25;
constexpr double kReuseErrorSlack = 2.0;

int nearestOpaque(const liq_palette& palette, const std::uint8_t* rgba) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (unsigned i = 0; i < palette.count; ++i) {
    const liq_color& c = palette.entries[i];
    if (c.a == 0) {
      continue;
    }
    const int dr = c.r - rgba[0];
    const int dg = c.g - rgba[1];
    const int db = c.b - rgba[2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// How far trimming a palette to a power of two may raise the frame's mean squared error (ratio).
// Measured: 1.1 saves 1.5 % of the bytes of interface footage and 1.2 % of camera-like footage at no
// measurable loss of similarity (a third of that from moving the colours that take pixels over); 1.25
// (dropping colours only) saved 2 % but cost camera-like footage 0.0005.
constexpr double kTrimErrorRatio = 1.1;

// How much higher the quality ceiling is for a frame whose colours the compressor may trade, and for the
// first whole picture.
constexpr int kQualityRaise = 5;

// How much lower the quality ceiling is for a frame whose picture carries heavy grain: its palette's error
// hides in the grain. Measured against gifski q90 on camera-like footage at 1280 wide (grain of up to 8
// levels on every channel): 10 lower, 0.97x its bytes at 0.0139 more SSIM to 0.82x at 0.0012 less (5
// lower: 0.87x at 0.0060 more); the other footage measures no such grain and is not touched.
constexpr int kGrainyQualityDrop = 10;

// A frame that draws at least this share of the canvas (a pan, a zoom, a cross-fade: the picture moves
// everywhere) trades colours for bytes at half the lossiness and is not dithered. Its traded pixels lie side
// by side all over a continuous-tone picture, where the moves show, and its dithering pattern would change
// with every frame. Measured against gifski q90 on a zoom and pan over photographs with a cross-fade (a
// fifth of its frames at 480 wide draw half the canvas or more): 0.0025 more SSIM for 2 % more bytes, of
// which leaving out the dithering wins back 0.4 %; desktop, interface and camera-like footage draw at most
// a third of the canvas in a frame at 480 wide and are not touched.
constexpr double kSweepingShare = 0.4;

// Whether at least 30 % of the drawn pixels have their four neighbours drawn too.
bool mostlyInAreas(const GifRgbaFrame& frame) {
  const auto w = static_cast<std::size_t>(frame.rect.width());
  const std::size_t count = frame.rgba.size() / 4;
  const auto drawn = [&frame](std::size_t p) { return frame.rgba[p * 4 + 3] != 0; };
  std::size_t all = 0;
  std::size_t inside = 0;
  for (std::size_t p = 0; p < count; ++p) {
    if (!drawn(p)) {
      continue;
    }
    ++all;
    const std::size_t x = p % w;
    if (x > 0 && x + 1 < w && p >= w && p + w < count && drawn(p - 1) && drawn(p + 1) && drawn(p - w) &&
        drawn(p + w)) {
      ++inside;
    }
  }
  return all > 0 && inside * 10 >= all * 3;
}

int squaredDistance(const std::array<std::uint8_t, 3>& colour, const std::uint8_t* rgba) {
  const int dr = colour[0] - rgba[0];
  const int dg = colour[1] - rgba[1];
  const int db = colour[2] - rgba[2];
  return dr * dr + dg * dg + db * db;
}

}  // namespace

void useOneQuantizerThread() { omp_set_num_threads(1); }

void trimPaletteToPowerOfTwo(GifIndexedFrame& out, const GifRgbaFrame& frame) {
  const std::size_t count = out.palette.size();
  std::size_t target = 2;
  while (target * 2 < count) {
    target *= 2;
  }
  if (count <= 2 || count == target * 2 || out.indices.size() * 4 != frame.rgba.size() ||
      std::any_of(out.indices.begin(), out.indices.end(), [count](std::uint8_t i) { return i >= count; })) {
    return;
  }
  const auto drawn = [&](std::size_t p) {
    return frame.rgba[p * 4 + 3] != 0 && static_cast<int>(out.indices[p]) != out.transparentIndex;
  };
  // What each colour's pixels would cost more in their nearest other colour.
  std::vector<std::size_t> nearestOther(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    int best = std::numeric_limits<int>::max();
    for (std::size_t j = 0; j < count; ++j) {
      if (j == i || static_cast<int>(j) == out.transparentIndex) {
        continue;
      }
      const std::uint8_t other[3] = {out.palette[j][0], out.palette[j][1], out.palette[j][2]};
      const int d = squaredDistance(out.palette[i], other);
      if (d < best) {
        best = d;
        nearestOther[i] = j;
      }
    }
  }
  std::vector<double> cost(count, 0.0);
  double error = 0.0;
  std::size_t drawnCount = 0;
  for (std::size_t p = 0; p < out.indices.size(); ++p) {
    if (!drawn(p)) {
      continue;
    }
    const std::uint8_t* px = frame.rgba.data() + p * 4;
    const std::size_t index = out.indices[p];
    const int own = squaredDistance(out.palette[index], px);
    error += own;
    ++drawnCount;
    cost[index] += squaredDistance(out.palette[nearestOther[index]], px) - own;
  }
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < count; ++i) {
    if (static_cast<int>(i) != out.transparentIndex) {
      order.push_back(i);
    }
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost[a] < cost[b]; });
  std::vector<bool> dropped(count, false);
  for (std::size_t k = 0; k < count - target; ++k) {
    dropped[order[k]] = true;
  }
  // The kept colours' new places, and each dropped colour's pixels mapped to their nearest kept one.
  std::vector<int> place(count, -1);
  std::vector<std::array<std::uint8_t, 3>> palette;
  for (std::size_t i = 0; i < count; ++i) {
    if (!dropped[i]) {
      place[i] = static_cast<int>(palette.size());
      palette.push_back(out.palette[i]);
    }
  }
  std::vector<std::uint8_t> indices = out.indices;
  for (std::size_t p = 0; p < indices.size(); ++p) {
    const std::size_t index = out.indices[p];
    if (!dropped[index]) {
      indices[p] = static_cast<std::uint8_t>(place[index]);
      continue;
    }
    const std::uint8_t* px = frame.rgba.data() + p * 4;
    int best = std::numeric_limits<int>::max();
    for (std::size_t j = 0; j < count; ++j) {
      if (dropped[j] || static_cast<int>(j) == out.transparentIndex) {
        continue;
      }
      const int d = squaredDistance(out.palette[j], px);
      if (d < best) {
        best = d;
        indices[p] = static_cast<std::uint8_t>(place[j]);
      }
    }
  }
  // A kept colour that took pixels over moves to the mean of the pixels now drawn in it.
  std::vector<bool> tookOver(palette.size(), false);
  for (std::size_t p = 0; p < indices.size(); ++p) {
    if (dropped[out.indices[p]]) {
      tookOver[indices[p]] = true;
    }
  }
  std::vector<std::array<double, 4>> sums(palette.size(), {0.0, 0.0, 0.0, 0.0});  // r, g, b, pixels
  for (std::size_t p = 0; p < indices.size(); ++p) {
    if (tookOver[indices[p]] && drawn(p)) {
      auto& sum = sums[indices[p]];
      for (std::size_t c = 0; c < 3; ++c) {
        sum[c] += frame.rgba[p * 4 + c];
      }
      sum[3] += 1.0;
    }
  }
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (tookOver[i] && sums[i][3] > 0.0) {
      for (std::size_t c = 0; c < 3; ++c) {
        palette[i][c] = static_cast<std::uint8_t>(std::lround(sums[i][c] / sums[i][3]));
      }
    }
  }
  double trimmedError = 0.0;
  for (std::size_t p = 0; p < indices.size(); ++p) {
    if (drawn(p)) {
      trimmedError += squaredDistance(palette[indices[p]], frame.rgba.data() + p * 4);
    }
  }
  if (drawnCount == 0 || trimmedError > error * kTrimErrorRatio) {
    return;
  }
  out.indices = std::move(indices);
  out.palette = std::move(palette);
  if (out.transparentIndex >= 0) {
    out.transparentIndex = place[static_cast<std::size_t>(out.transparentIndex)];
  }
}

GifQuantizer::GifQuantizer(float dithering, int speed, int maximumQuality, int lossiness)
    : m_dithering(std::clamp(dithering, 0.0f, 1.0f)),
      m_speed(std::clamp(speed, 1, 10)),
      m_maximumQuality(std::clamp(maximumQuality, 1, 100)),
      m_lossiness(std::clamp(lossiness, 0, 64)) {}

platform::Result<GifIndexedFrame> GifQuantizer::quantize(const GifRgbaFrame& frame, const GifPalette* reuse,
                                                         GifPalette* made) const {
  const auto fail = [](const char* what, int code) {
    return platform::Error{QStringLiteral("Could not reduce a frame's colours (%1, code %2)")
                               .arg(QLatin1String(what))
                               .arg(code)};
  };
  const int w = frame.rect.width();
  const int h = frame.rect.height();
  if (w <= 0 || h <= 0 ||
      frame.rgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
    return fail("bad frame", 0);
  }
  const bool overCanvas = frame.background.size() == frame.rgba.size();
  // Colours are traded for bytes (in the compressor) only where the changed pixels come in areas (a
  // moving shape, scrolled text), not where they lie scattered over the picture (grain, a slow drift) and
  // each is drawn to bring its pixel back within the tolerance. Such frames get a higher quality ceiling,
  // which the trade more than pays for, and so does the first whole picture, whose colours last.
  // A frame whose picture moves as a whole trades none: the traded pixels would lie all over a
  // continuous-tone picture, and the raised ceiling that comes with the trade costs more than it saves.
  // Measured against trading them (at half the lossiness) on a zoom and pan over photographs, 480 and 640
  // wide: 0.97-0.99x gifski q90's bytes to 0.89x, at 0.0043 more SSIM.
  const bool inAreas = mostlyInAreas(frame);
  const bool trading = m_lossiness > 0 && !frame.lasting && inAreas && !frame.movesAsAWhole;
  const int maximumQuality = frame.grainy ? std::max(1, m_maximumQuality - kGrainyQualityDrop)
                             : trading || (m_lossiness > 0 && frame.lasting)
                                 ? std::min(100, m_maximumQuality + kQualityRaise)
                                 : m_maximumQuality;
  bool reusing = false;
  if (reuse && !reuse->colours.empty() && reuse->meanSquaredError >= 0 && !overCanvas) {
    const bool hasSeeThrough =
        std::any_of(reuse->colours.begin(), reuse->colours.end(), [](const auto& c) { return c[3] == 0; });
    reusing = !frame.hasTransparency || hasSeeThrough || reuse->colours.size() < 256;
  }
  AttrPtr attr(liq_attr_create());
  if (!attr) {
    return fail("attributes", 0);
  }
  liq_set_max_colors(attr.get(), 256);
  liq_set_speed(attr.get(), m_speed);
  liq_set_quality(attr.get(), 0, maximumQuality);
  ImagePtr image(liq_image_create_rgba(attr.get(), frame.rgba.data(), w, h, 0.0));
  if (!image) {
    return fail("image", 0);
  }
  if (reusing) {
    // Every colour is given: nothing is left to find, only the mapping is done.
    int count = 0;
    for (const auto& c : reuse->colours) {
      if (liq_image_add_fixed_color(image.get(), liq_color{c[0], c[1], c[2], c[3]}) == LIQ_OK) {
        ++count;
      }
    }
    const bool needsSeeThrough =
        frame.hasTransparency &&
        std::none_of(reuse->colours.begin(), reuse->colours.end(), [](const auto& c) { return c[3] == 0; });
    if (needsSeeThrough && liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 0}) == LIQ_OK) {
      ++count;
    }
    liq_set_max_colors(attr.get(), std::max(count, 2));
    liq_set_speed(attr.get(), 10);
    liq_set_quality(attr.get(), 0, 100);
  }
  if (overCanvas) {
    // The image takes the background over.
    liq_image* background = liq_image_create_rgba(attr.get(), frame.background.data(), w, h, 0.0);
    if (!background) {
      return fail("background", 0);
    }
    const liq_error set = liq_image_set_background(image.get(), background);
    if (set != LIQ_OK) {
      liq_image_destroy(background);
      return fail("background", set);
    }
    // The see-through entry that lets the canvas show must be in the palette from the start.
    const liq_error added = liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 0});
    if (added != LIQ_OK) {
      return fail("background", added);
    }
  }
  liq_result* rawResult = nullptr;
  const liq_error status = liq_image_quantize(image.get(), attr.get(), &rawResult);
  ResultPtr result(rawResult);
  if (status != LIQ_OK || !result) {
    return fail("quantize", status);
  }
  // Dithering spreads each pixel's error over its drawn neighbours; scattered pixels have few, and there it
  // only adds noise (grain and drifting pictures carry their own). Measured against dithering them: the
  // photographs 0.0007 more SSIM for 0.3 % fewer bytes, other footage within 0.0001.
  const bool sweeping = frame.canvasShare >= kSweepingShare && !frame.lasting;
  liq_set_dithering_level(result.get(), inAreas && !sweeping ? m_dithering : 0.0f);

  GifIndexedFrame out;
  out.rect = frame.rect;
  out.delayHundredths = frame.delayHundredths;
  out.indices.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const liq_error remapped =
      liq_write_remapped_image(result.get(), image.get(), out.indices.data(), out.indices.size());
  if (remapped != LIQ_OK) {
    return fail("remap", remapped);
  }
  const liq_palette* palette = liq_get_palette(result.get());
  if (!palette || palette->count == 0) {
    return fail("palette", 0);
  }
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    out.palette.push_back({c.r, c.g, c.b});
    if (c.a == 0 && out.transparentIndex < 0 && (frame.hasTransparency || overCanvas)) {
      out.transparentIndex = static_cast<int>(i);
    }
  }
  // Pixels are either kept (alpha 0) or drawn opaque: make sure no drawn pixel lands on the see-through
  // entry (or a kept one on a colour), whatever the dithering did.
  for (std::size_t p = 0; p < out.indices.size(); ++p) {
    const std::uint8_t* px = frame.rgba.data() + p * 4;
    const bool keep = px[3] == 0;
    if (keep && out.transparentIndex >= 0) {
      out.indices[p] = static_cast<std::uint8_t>(out.transparentIndex);
      continue;
    }
    if (keep) {
      continue;
    }
    if (palette->entries[out.indices[p]].a == 0) {
      if (overCanvas && out.indices[p] == out.transparentIndex) {
        // The canvas already shows a colour close enough: it stays, and the differ learns which.
        const std::uint8_t* shown = frame.background.data() + p * 4;
        out.kept.push_back({QPoint(frame.rect.left() + static_cast<int>(p % static_cast<std::size_t>(w)),
                                   frame.rect.top() + static_cast<int>(p / static_cast<std::size_t>(w))),
                            {shown[0], shown[1], shown[2], shown[3]}});
        continue;
      }
      out.indices[p] = static_cast<std::uint8_t>(nearestOpaque(*palette, px));
    }
  }
  trimPaletteToPowerOfTwo(out, frame);
  // Compressed here, on the worker, which may also move drawn pixels to near colours that compress better.
  // Pixels drawn in another colour than the quantiser's are drawn again in the next frame if the picture
  // there then holds still.
  const int lossiness = !trading ? 0 : sweeping ? m_lossiness / 2 : m_lossiness;
  const std::vector<std::uint8_t> given = lossiness > 0 ? out.indices : std::vector<std::uint8_t>();
  out.compressed = compressIndices(out.indices, w, out.palette, out.transparentIndex, lossiness);
  for (std::size_t p = 0; p < given.size(); ++p) {
    if (given[p] != out.indices[p]) {
      out.misdrawn.emplace_back(frame.rect.left() + static_cast<int>(p % static_cast<std::size_t>(w)),
                                frame.rect.top() + static_cast<int>(p / static_cast<std::size_t>(w)));
    }
  }
  // Other drawn pixels far off their colour are reported, so they do not stay wrong for as long as the
  // picture there stays still.
  double squaredError = 0.0;
  std::size_t drawn = 0;
  for (std::size_t p = 0; p < out.indices.size(); ++p) {
    const std::uint8_t* px = frame.rgba.data() + p * 4;
    if (px[3] == 0 || static_cast<int>(out.indices[p]) == out.transparentIndex) {
      continue;
    }
    const auto& c = out.palette[out.indices[p]];
    const int dr = c[0] - px[0];
    const int dg = c[1] - px[1];
    const int db = c[2] - px[2];
    squaredError += static_cast<double>(dr * dr + dg * dg + db * db);
    ++drawn;
    if (std::max({std::abs(dr), std::abs(dg), std::abs(db)}) > kMisdrawnDistance &&
        (given.empty() || given[p] == out.indices[p])) {
      out.misdrawn.emplace_back(frame.rect.left() + static_cast<int>(p % static_cast<std::size_t>(w)),
                                frame.rect.top() + static_cast<int>(p / static_cast<std::size_t>(w)));
    }
  }
  const double meanSquaredError = drawn > 0 ? squaredError / static_cast<double>(drawn) : 0.0;
  if (reusing && meanSquaredError > reuse->meanSquaredError * kReuseErrorRatio + kReuseErrorSlack) {
    return quantize(frame, nullptr, made);  // not close enough: colours of its own
  }
  if (made) {
    made->colours.clear();
    for (std::size_t i = 0; i < out.palette.size(); ++i) {
      const auto& c = out.palette[i];
      made->colours.push_back(
          {c[0], c[1], c[2], std::uint8_t(static_cast<int>(i) == out.transparentIndex ? 0 : 255)});
    }
    // A reused palette keeps the measure of the frame it was made for.
    made->meanSquaredError = reusing ? reuse->meanSquaredError : meanSquaredError;
  }
  return out;
}

}  // namespace platform::gif
