#pragma once

#include <cstdint>
#include <vector>

namespace platform::gif {

// Compresses palette indices (each below 2 to the power `codeSize`) into GIF image data, as compressIndices
// does without loss, but with a table that is kept once it is full: it then takes no more strings, its
// codes stay 12 bits wide, and the pixels are cut into as few of its strings as they allow (each string
// chosen so that it and the next reach furthest). Every so often the coming pixels are tried on the full
// table and on a fresh one, and the table is cleared when the fresh one pays. Every decoder reads this:
// a full table is one it stops adding to.
std::vector<std::uint8_t> compressKeepingFullTable(const std::vector<std::uint8_t>& indices, int codeSize);

}  // namespace platform::gif
