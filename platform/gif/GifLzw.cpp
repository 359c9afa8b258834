#include "platform/gif/GifLzw.h"

#include "platform/gif/GifCodePacker.h"
#include "platform/gif/GifLzwFullTable.h"
#include "platform/gif/GifStringTable.h"

#include <algorithm>

namespace platform::gif {

namespace {

// Codes go up to 4095; these coders clear the table before the last one is given out.
constexpr int kCodeLimit = 4095;

// Smaller tables a lossless frame is also compressed with (the code each is cleared at). Pixels scattered
// over see-through ones (grain, a slow drift) make few strings worth keeping: their codes come out a bit
// shorter from a table cleared at 11 or 10 bits. Such frames gain little from a table kept once full, so
// these are tried unless that one came out at least a fiftieth smaller than the whole table (measured:
// the same bytes for every footage, a third less time spent coding photographs).
constexpr int kSmallerTableLimits[] = {2047, 1023};

// Squared colour distance weighted towards what the eye (and luma) sees most: green, then red, then blue;
// ten times the mean over the channels.
int distance(const std::array<std::uint8_t, 3>& colour, const int target[3]) {
  const int dr = colour[0] - target[0];
  const int dg = colour[1] - target[1];
  const int db = colour[2] - target[2];
  return 3 * dr * dr + 6 * dg * dg + db * db;
}

}  // namespace

int gifCodeSize(std::size_t colours) {
  int bits = 1;
  while ((std::size_t{1} << bits) < colours) {
    ++bits;
  }
  return std::max(bits, 2);
}

std::vector<std::uint8_t> compressIndicesWithTable(std::vector<std::uint8_t>& indices, int width,
                                                   const std::vector<std::array<std::uint8_t, 3>>& palette,
                                                   int transparentIndex, int lossiness, int codeLimit) {
  codeLimit = std::clamp(codeLimit, 511, kCodeLimit);
  const int codeSize = gifCodeSize(palette.size());
  const int clearCode = 1 << codeSize;
  const int endCode = clearCode + 1;
  std::vector<std::uint8_t> out;
  out.reserve(indices.size() / 2 + 16);
  GifCodePacker packer(out);
  GifStringTable dictionary(endCode + 1);
  int codeBits = codeSize + 1;
  const auto emitCode = [&](int code) {
    packer.put(code, codeBits);
    if (dictionary.next() >= (1 << codeBits) && codeBits < GifCodePacker::kMaxCodeBits) {
      ++codeBits;
    }
  };
  emitCode(clearCode);
  if (indices.empty()) {
    emitCode(endCode);
    packer.flush();
    return out;
  }
  const int colours = std::min(static_cast<int>(palette.size()), clearCode);
  const bool lossy = lossiness > 0 && width > 0;
  const int limit = 10 * lossiness * lossiness;
  const std::size_t stride = static_cast<std::size_t>(std::max(width, 1));
  const std::vector<std::uint8_t> given = lossy ? indices : std::vector<std::uint8_t>();
  const auto colourOf = [&](int index) -> const std::array<std::uint8_t, 3>& {
    return palette[static_cast<std::size_t>(index)];
  };
  // The colours given around a pixel (itself and its eight neighbours) span a box; a colour standing in
  // must lie in it, so a flat area stays flat and an edge moves by no more than the loss allowed, while
  // the pixels of a dithered area may trade places.
  const auto boxAround = [&](std::size_t p) {
    std::array<int, 6> box = {255, 255, 255, 0, 0, 0};
    const std::size_t x = p % stride;
    const std::size_t rowStarts[3] = {p >= stride ? p - x - stride : p - x, p - x,
                                      p + stride < given.size() ? p - x + stride : p - x};
    for (const std::size_t row : rowStarts) {
      const std::size_t last = std::min({row + x + 1, row + stride - 1, given.size() - 1});
      for (std::size_t q = x > 0 ? row + x - 1 : row; q <= last; ++q) {
        const int index = given[q];
        if (index == transparentIndex || index >= colours) {
          continue;
        }
        const auto& c = colourOf(index);
        for (std::size_t k = 0; k < 3; ++k) {
          box[k] = std::min<int>(box[k], c[k]);
          box[k + 3] = std::max<int>(box[k + 3], c[k]);
        }
      }
    }
    return box;
  };
  int carried[3] = {0, 0, 0};  // how far the colours drawn on this row fell off the given ones, decaying
  int current = std::min<int>(indices[0], colours - 1);
  for (std::size_t p = 1; p < indices.size(); ++p) {
    const int index = std::min<int>(indices[p], colours - 1);
    int next = dictionary.find(current, index);
    if (lossy) {
      if (p % stride == 0 || index == transparentIndex) {
        carried[0] = carried[1] = carried[2] = 0;
      }
    }
    if (lossy && index != transparentIndex) {
      const auto& want = colourOf(index);
      const int target[3] = {want[0] + carried[0], want[1] + carried[1], want[2] + carried[2]};
      const int plain[3] = {want[0], want[1], want[2]};
      int best = next;
      int bestDistance = next >= 0 ? distance(want, target) : limit + 1;
      bool boxed = false;
      std::array<int, 6> box{};
      for (int child = dictionary.firstChild(current); child >= 0; child = dictionary.nextSibling(child)) {
        const int other = dictionary.suffix(child);
        if (other == index || other == transparentIndex || other >= colours) {
          continue;
        }
        const auto& c = colourOf(other);
        const int d = distance(c, target);
        if (d > limit || d >= bestDistance || distance(c, plain) > limit) {
          continue;
        }
        if (!boxed) {
          box = boxAround(p);
          boxed = true;
        }
        if (c[0] < box[0] || c[1] < box[1] || c[2] < box[2] || c[0] > box[3] || c[1] > box[4] ||
            c[2] > box[5]) {
          continue;
        }
        bestDistance = d;
        best = child;
      }
      const int drawn = best >= 0 ? dictionary.suffix(best) : index;
      const auto& colour = colourOf(drawn);
      for (int c = 0; c < 3; ++c) {
        carried[c] = (target[c] - colour[c]) * 3 / 4;
      }
      if (best >= 0) {
        indices[p] = static_cast<std::uint8_t>(drawn);
        current = best;
        continue;
      }
    } else if (next >= 0) {
      current = next;
      continue;
    }
    emitCode(current);
    if (dictionary.next() >= codeLimit) {
      emitCode(clearCode);
      dictionary.clear();
      codeBits = codeSize + 1;
    } else {
      dictionary.add(current, index);
    }
    current = index;
  }
  emitCode(current);
  emitCode(endCode);
  packer.flush();
  return out;
}

std::vector<std::uint8_t> compressIndices(std::vector<std::uint8_t>& indices, int width,
                                          const std::vector<std::array<std::uint8_t, 3>>& palette,
                                          int transparentIndex, int lossiness) {
  const auto keepSmaller = [](std::vector<std::uint8_t>& smallest, std::vector<std::uint8_t> out) {
    if (smallest.empty() || out.size() < smallest.size()) {
      smallest = std::move(out);
    }
  };
  std::vector<std::uint8_t> smallest =
      compressIndicesWithTable(indices, width, palette, transparentIndex, lossiness, kCodeLimit);
  // The colours drawn, whichever coder found them, may also go into strings of a table kept once full.
  const bool inPalette =
      std::all_of(indices.begin(), indices.end(), [&](std::uint8_t index) { return index < palette.size(); });
  const std::size_t wholeTable = smallest.size();
  if (inPalette) {
    keepSmaller(smallest, compressKeepingFullTable(indices, gifCodeSize(palette.size())));
  }
  if (lossiness == 0 && smallest.size() * 50 > wholeTable * 49) {
    for (const int limit : kSmallerTableLimits) {
      keepSmaller(smallest, compressIndicesWithTable(indices, width, palette, transparentIndex, 0, limit));
    }
  }
  return smallest;
}

}  // namespace platform::gif
