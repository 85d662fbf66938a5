// The capped byte sink of converted DXF text.
#include "dwg/capped_writer.hpp"

#include "dwg/bounded.hpp"

namespace kavrel::dwg {

std::expected<void, std::string> CappedWriter::write_all(std::string_view data) {
  if (data.empty()) return {};
  // Written as a subtraction: buf never exceeds limit, so nothing overflows.
  if (buf.size() > limit || data.size() > limit - buf.size()) {
    tripped = true;
    return std::unexpected(std::string("DXF size limit reached"));
  }
  if (tripped) return std::unexpected(std::string("DXF size limit reached"));
  buf.append(data);
  return {};
}

std::expected<void, std::string> CappedWriter::take(std::string_view data) {
  if (bound == nullptr) return write_all(data);
  return bound->feed(data, *this);
}

}  // namespace kavrel::dwg
