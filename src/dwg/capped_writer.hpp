// The byte sink that receives converted DXF text: it refuses, for good, the
// first write that would take it past its limit, so memory stays bounded while
// a converter's output is read.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kavrel::dwg {

class ObjectBound;

struct CappedWriter {
  std::string buf;           // the text written so far
  std::uint64_t limit = 0;   // the largest allowed size of buf in bytes
  bool tripped = false;      // set once a write would have passed the limit
  // When set, what comes in goes through it (and from it back to write_all)
  // with the oversized objects left out.
  ObjectBound* bound = nullptr;

  // Appends the whole of `data`, or fails with the I/O error text "DXF size
  // limit reached" (and trips) when it would pass the limit; once tripped,
  // every non-empty write fails. An empty write always succeeds.
  [[nodiscard]] std::expected<void, std::string> write_all(std::string_view data);
  // The text as it arrives from the converter: through `bound` when set.
  [[nodiscard]] std::expected<void, std::string> take(std::string_view data);
};

}  // namespace kavrel::dwg
