// Objects of the converter's DXF text that the model does not read and that
// are too large to keep: a spatial index or an application's filer data can
// take a hundred MB of text for a drawing of a few entities, and every object
// the model does not read is kept and written back into each save. Such an
// object is left out while the text arrives, so it is never held whole, and
// named in the open's notes.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::dwg {

struct CappedWriter;

// The largest object of the OBJECTS section kept when the model does not
// read its type, in bytes of DXF text.
inline constexpr std::uint64_t kMaxKeptObjectBytes = 4ull << 20;

// Sits before a CappedWriter: text goes through unchanged except that a
// record of the OBJECTS section (from its 0 group up to the next one) whose
// type the model does not read and whose text passes `max_bytes` is left
// out. Lines are taken as the converter writes them (code line, value line).
class ObjectBound {
 public:
  explicit ObjectBound(std::uint64_t max_bytes = kMaxKeptObjectBytes) : max_(max_bytes) {}

  // Passes `data` on to `out`; fails as `out` does when its cap is reached.
  [[nodiscard]] std::expected<void, std::string> feed(std::string_view data, CappedWriter& out);
  // Passes on what is still held once the text has ended.
  [[nodiscard]] std::expected<void, std::string> finish(CappedWriter& out);
  // One line per type left out ("1 SPATIAL_INDEX object of 98.8 MB left out
  // …"), for the drawing's read notes.
  std::vector<std::string> notes() const;

 private:
  std::expected<void, std::string> line(std::string_view text, CappedWriter& out);
  std::expected<void, std::string> group(std::string_view code, std::string_view value, CappedWriter& out);
  std::expected<void, std::string> close_record(CappedWriter& out);

  std::uint64_t max_;
  std::string carry_;       // a line not yet ended
  std::string code_line_;   // the code line of the group being read
  bool have_code_ = false;
  bool section_name_next_ = false;
  bool in_objects_ = false;
  bool holding_ = false;    // a record of the OBJECTS section is held in `record_`
  bool dropping_ = false;   // the held record passed the bound: the rest is counted only
  std::string record_;
  std::string record_type_;
  std::uint64_t record_bytes_ = 0;
  struct Left {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
  };
  std::map<std::string, Left> left_;
};

}  // namespace kavrel::dwg
