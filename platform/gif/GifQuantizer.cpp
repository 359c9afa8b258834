#include "platform/gif/GifQuantizer.h"

#include "platform/gif/GifLzw.h"

extern "C" {
#include <libimagequant.h>
}
#include <omp.h>

#include <algorithm>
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

// How much higher the quality ceiling is for a frame whose colours the compressor may trade, and for the
// first whole picture.
constexpr int kQualityRaise = 5;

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

}  // namespace

void useOneQuantizerThread() { omp_set_num_threads(1); }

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
  const bool trading = m_lossiness > 0 && !frame.lasting && mostlyInAreas(frame);
  const int maximumQuality = trading || (m_lossiness > 0 && frame.lasting)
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
  liq_set_dithering_level(result.get(), m_dithering);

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
  // Compressed here, on the worker, which may also move drawn pixels to near colours that compress better.
  // Pixels drawn in another colour than the quantiser's are drawn again in the next frame if the picture
  // there then holds still.
  const int lossiness = trading ? m_lossiness : 0;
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
    const liq_color& c = palette->entries[out.indices[p]];
    const int dr = c.r - px[0];
    const int dg = c.g - px[1];
    const int db = c.b - px[2];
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
    for (unsigned i = 0; i < palette->count; ++i) {
      const liq_color& c = palette->entries[i];
      made->colours.push_back({c.r, c.g, c.b, c.a});
    }
    // A reused palette keeps the measure of the frame it was made for.
    made->meanSquaredError = reusing ? reuse->meanSquaredError : meanSquaredError;
  }
  return out;
}

}  // namespace platform::gif
