// A fast deflate encoder for the long content streams of large plots: one
// probe per position for a repeat, then Huffman codes fitted to each block.
// It compresses about as well as zlib's fastest level, several times faster.
#pragma once

#include <string>
#include <string_view>

namespace kavrel::io::pdf {

// Appends `data` to `out` as raw deflate blocks (no zlib header or checksum),
// ending on a byte boundary: with `last` the final block closes the data;
// without, an empty stored block ends the piece, so that pieces encoded
// apart and put one after another make one deflate stream.
void fast_deflate(std::string_view data, bool last, std::string& out);

}  // namespace kavrel::io::pdf
