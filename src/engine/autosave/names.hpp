// The names of the files in the autosave folder: a run's session tag, the
// autosave file of one document ("{stem}_{tag}_{id}.sv$") and a run's lock
// file ("{tag}.lock"), made and read back in one place so that several
// running copies of the program agree on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::engine::autosave {

inline constexpr std::string_view kExtension = "sv$";

// The process id in decimal, "-", and the milliseconds since the Unix epoch in
// lower-case hexadecimal.
std::string make_session_tag();

// 1 to 10 ASCII digits, one "-", 1 to 32 lower-case hexadecimal digits.
bool is_session_tag(std::string_view text) noexcept;

// The file name of a document's autosave: the title mapped to a safe stem
// (letters, numbers, space and ".-_()" kept, anything else "-", at most 80
// characters, trimmed of blanks and dots, "Drawing" when nothing is left).
std::string file_name(std::string_view title, std::string_view tag, std::uint64_t id);

struct ParsedName {
  std::string_view stem;
  std::string_view tag;
  std::uint64_t id = 0;
};
// The parts of an autosave file name (slices of `name`), or none.
std::optional<ParsedName> parse_file_name(std::string_view name) noexcept;
// The tag of a lock file name, or none.
std::optional<std::string_view> parse_lock_name(std::string_view name) noexcept;

}  // namespace kavrel::engine::autosave
