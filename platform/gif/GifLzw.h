#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gif {

// The number of bits a frame's colour table needs (at least 2, as the file's image data requires): the
// LZW code size of its pixels.
int gifCodeSize(std::size_t colours);

// Compresses a frame's palette indices (row by row, `width` to a row) into GIF image data: the data
// sub-blocks that follow the code size byte, without the closing empty block.
//
// With `lossiness` above 0 the compressor may draw a pixel in another palette colour than the one it was
// given when that lets the current string of pixels go on: the colour must lie within `lossiness` levels
// (a luma-weighted distance over the three channels) of the given colour plus what the pixels before it
// on the row were drawn off by, so runs of near colours share codes without shifting the average colour.
// `indices` then receives the colours drawn. The see-through entry is never swapped in or out.
//
// The indices (the colours drawn, with loss) are compressed with the whole table and with one kept once
// full (compressKeepingFullTable); without loss also with tables cleared at 11 and 10 bits unless the kept
// one paid clearly. The smallest result is kept.
std::vector<std::uint8_t> compressIndices(std::vector<std::uint8_t>& indices, int width,
                                          const std::vector<std::array<std::uint8_t, 3>>& palette,
                                          int transparentIndex, int lossiness);

// The same with one table, cleared before code `codeLimit` (511 to 4095) is given out.
std::vector<std::uint8_t> compressIndicesWithTable(std::vector<std::uint8_t>& indices, int width,
                                                   const std::vector<std::array<std::uint8_t, 3>>& palette,
                                                   int transparentIndex, int lossiness, int codeLimit);

}  // namespace platform::gif
