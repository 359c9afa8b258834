#include "platform/gif/GifLzwFullTable.h"

#include "platform/gif/GifCodePacker.h"
#include "platform/gif/GifStringTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <utility>

namespace platform::gif {

namespace {

// How many pixels ahead a full table and a fresh one are weighed, and how much dearer the fresh one may
// come out there and still be taken: it keeps learning after them while the full one only ages.
constexpr std::size_t kTrialSpan = 4000;
constexpr double kFreshAllowance = 1.12;

// How many strings shorter than the longest are weighed at each step with a full table: the gain comes
// from giving up a pixel or two, rarely more.
constexpr int kShorterTries = 16;
// A string longer than this (a long run, a flat area) is taken whole: a code saved there is little against
// the pixels it covers, and weighing shorter cuts of it takes the most time (interface footage: up to a third
// less time coding for 0.04 % more bytes).
constexpr int kLongestWeighed = 128;

using CodePath = std::array<int, GifStringTable::kCodes + 1>;

// The length of the longest string of `table` at `from`; path[l] receives the code of its first l indices.
int longestMatch(const GifStringTable& table, const std::vector<std::uint8_t>& indices, std::size_t from,
                 CodePath& path) {
  path[1] = indices[from];
  std::size_t length = 1;
  while (from + length < indices.size() && length < GifStringTable::kCodes) {
    const int child = table.find(path[length], indices[from + length]);
    if (child < 0) {
      break;
    }
    path[++length] = child;
  }
  return static_cast<int>(length);
}

int matchLength(const GifStringTable& table, const std::vector<std::uint8_t>& indices, std::size_t from) {
  int code = indices[from];
  std::size_t length = 1;
  while (from + length < indices.size()) {
    const int child = table.find(code, indices[from + length]);
    if (child < 0) {
      break;
    }
    code = child;
    ++length;
  }
  return static_cast<int>(length);
}

// With a table that no longer changes, the string at `from` after which the next one reaches furthest
// (the longest on a tie): the fewest codes for a table whose strings' beginnings are strings too.
int flexibleLength(const GifStringTable& table, const std::vector<std::uint8_t>& indices, std::size_t from,
                   CodePath& path) {
  const int longest = longestMatch(table, indices, from, path);
  if (longest < 2 || longest > kLongestWeighed ||
      from + static_cast<std::size_t>(longest) >= indices.size()) {
    return longest;
  }
  int chosen = longest;
  int furthest = longest + matchLength(table, indices, from + static_cast<std::size_t>(longest));
  for (int length = longest - 1; length >= std::max(1, longest - kShorterTries); --length) {
    const int reach = length + matchLength(table, indices, from + static_cast<std::size_t>(length));
    if (reach > furthest) {
      furthest = reach;
      chosen = length;
    }
  }
  return chosen;
}

// Codes for the pixels from `from` to the first code boundary at or past `from + span`, with their widths.
struct CodedSpan {
  std::vector<std::pair<int, int>> codes;  // code, bits
  std::size_t end = 0;
  std::size_t bits = 0;

  void reset(std::size_t from) {
    codes.clear();
    end = from;
    bits = 0;
  }
  void put(int code, int width) {
    codes.emplace_back(code, width);
    bits += static_cast<std::size_t>(width);
  }
  // Bits per pixel, counting `extra` bits too.
  double rate(std::size_t from, std::size_t extra = 0) const {
    return static_cast<double>(bits + extra) / static_cast<double>(end - from);
  }
};

void codeWithFullTable(const GifStringTable& table, const std::vector<std::uint8_t>& indices,
                       std::size_t from, CodePath& path, CodedSpan& out) {
  out.reset(from);
  const std::size_t end = std::min(indices.size(), from + kTrialSpan);
  while (out.end < end) {
    const int length = flexibleLength(table, indices, out.end, path);
    out.put(path[static_cast<std::size_t>(length)], GifCodePacker::kMaxCodeBits);
    out.end += static_cast<std::size_t>(length);
  }
}

// After a clear: `fresh` (cleared) grows as the codes go, as the decoder's will. Returns the width the
// next code takes.
int codeWithFreshTable(GifStringTable& fresh, int codeSize, const std::vector<std::uint8_t>& indices,
                       std::size_t from, CodedSpan& out) {
  out.reset(from);
  const std::size_t end = std::min(indices.size(), from + kTrialSpan);
  int codeBits = codeSize + 1;
  std::size_t p = from;
  int code = indices[p++];
  while (true) {
    const int child = p < indices.size() ? fresh.find(code, indices[p]) : -1;
    if (child >= 0) {
      code = child;
      ++p;
      continue;
    }
    out.put(code, codeBits);
    if (fresh.next() >= (1 << codeBits) && codeBits < GifCodePacker::kMaxCodeBits) {
      ++codeBits;
    }
    if (p >= end || p >= indices.size()) {
      break;
    }
    if (!fresh.full()) {
      fresh.add(code, indices[p]);
    }
    code = indices[p++];
  }
  out.end = p;
  return codeBits;
}

}  // namespace

std::vector<std::uint8_t> compressKeepingFullTable(const std::vector<std::uint8_t>& indices, int codeSize) {
  const int clearCode = 1 << codeSize;
  const int endCode = clearCode + 1;
  std::vector<std::uint8_t> out;
  out.reserve(indices.size() / 2 + 16);
  GifCodePacker packer(out);
  auto table = std::make_unique<GifStringTable>(endCode + 1);
  auto trial = std::make_unique<GifStringTable>(endCode + 1);
  auto path = std::make_unique<CodePath>();
  CodedSpan kept;
  CodedSpan fresh;
  int codeBits = codeSize + 1;
  // The decoder adds a string after each code but the first after a clear, and widens its codes when the
  // next free code no longer fits: the same test here, before this side adds that string.
  const auto emitCode = [&](int code) {
    packer.put(code, codeBits);
    if (table->next() >= (1 << codeBits) && codeBits < GifCodePacker::kMaxCodeBits) {
      ++codeBits;
    }
  };
  emitCode(clearCode);
  std::size_t p = 0;
  while (p < indices.size()) {
    if (!table->full()) {
      const int length = longestMatch(*table, indices, p, *path);
      const int code = (*path)[static_cast<std::size_t>(length)];
      emitCode(code);
      p += static_cast<std::size_t>(length);
      if (p < indices.size()) {
        table->add(code, indices[p]);
      }
      continue;
    }
    // The coming pixels both ways; the cheaper is written, a clear first if that is the fresh table.
    codeWithFullTable(*table, indices, p, *path, kept);
    trial->clear();
    const int freshBits = codeWithFreshTable(*trial, codeSize, indices, p, fresh);
    if (fresh.rate(p, GifCodePacker::kMaxCodeBits) < kept.rate(p) * kFreshAllowance) {
      packer.put(clearCode, GifCodePacker::kMaxCodeBits);
      for (const auto& [code, bits] : fresh.codes) {
        packer.put(code, bits);
      }
      std::swap(table, trial);
      codeBits = freshBits;
      p = fresh.end;
      if (p < indices.size() && !table->full()) {
        table->add(fresh.codes.back().first, indices[p]);
      }
    } else {
      for (const auto& [code, bits] : kept.codes) {
        packer.put(code, bits);
      }
      p = kept.end;
    }
  }
  emitCode(endCode);
  packer.flush();
  return out;
}

}  // namespace platform::gif
