// Turns the bytes of an ASCII or binary DXF file into its flat tag list,
// refusing files with more groups than the caller's limit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/codepage.hpp"
#include "dxf/tag.hpp"

namespace kavrel::dxf {

// The first 22 bytes of a binary DXF file, the one definition every reader,
// writer and test uses.
inline constexpr char kBinarySentinelBytes[22] = {0x41, 0x75, 0x74, 0x6F, 0x43, 0x41, 0x44, 0x20, 0x42, 0x69, 0x6E,
                                                  0x61, 0x72, 0x79, 0x20, 0x44, 0x58, 0x46, 0x0D, 0x0A, 0x1A, 0x00};
inline constexpr std::string_view kBinarySentinel{kBinarySentinelBytes, sizeof kBinarySentinelBytes};

// The group limit the DXF reader passes.
inline constexpr std::uint64_t kMaxGroups = 50'000'000;

// Picks the binary or ASCII form by the sentinel. For ASCII the line feeds
// are counted first: more than twice the limit fails before any decoding.
// Warnings (an unknown code page) are appended to `warnings`.
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_with_limit(std::string_view bytes,
                                                                         std::uint64_t limit,
                                                                         std::vector<std::string>& warnings);
// The same, logging the warnings (target "kavrel::dxf", warn level).
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_with_limit(std::string_view bytes,
                                                                         std::uint64_t limit);

// ASCII DXF text (already decoded to UTF-8).
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_ascii_with_limit(std::string_view text,
                                                                               std::uint64_t limit);

// The body of a binary DXF file (the bytes after the sentinel).
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_binary_with_limit(
    std::string_view body, std::uint64_t limit, std::vector<std::string>& warnings);
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_binary_with_limit(std::string_view body,
                                                                                std::uint64_t limit);

// [Reading one long section in parts]
// A reader that does not keep every group of a large file at once reads the
// groups of its long section stretch by stretch. Both functions take ASCII
// text already decoded to UTF-8 (as parse_ascii_with_limit reads it).

// The byte where the first "0" / "ENDSEC" pair of lines at or after `from`
// (a line start) begins, read as the pair a reading of plain groups from
// `from` meets; nothing when there is none. Only a guess at where the
// section ends: reading the groups up to there confirms it.
std::optional<std::size_t> find_section_end(std::string_view text, std::size_t from) noexcept;

// Appends to `out` the groups of `text` from byte `from` (a code line) on,
// up to the first group boundary at or past `until`, exactly as the
// tokenizer reads them, and gives the byte where it stopped. Nothing when
// the stretch is not plain groups: a blank or unreadable code line, a code
// line whose value line is not in `text`, or an EOF, SECTION or ENDSEC
// group (`out` then holds some groups more). A long stretch is read in
// pieces on several threads.
[[nodiscard]] std::optional<std::size_t> append_plain_groups(std::string_view text, std::size_t from,
                                                             std::size_t until, std::vector<Tag>& out);
// The same into a list reused stretch after stretch: the groups go to
// out[used] on, over what an earlier stretch left there, and `out` grows
// only past its size; `used` is then the slot after the last group read.
// (Emptying a list of millions of groups and filling it with empty ones
// again is each a pass over all of them on one thread.)
// With `told`, each stretch of the groups read, out[begin, end), is told of
// on the thread that read it, right after (while its groups are at hand);
// the stretches cover the groups read, told in no particular order (and a
// reading that gives nothing may have told of some).
struct StretchRead {
  virtual void read(std::size_t begin, std::size_t end) = 0;

 protected:
  ~StretchRead() = default;
};
[[nodiscard]] std::optional<std::size_t> put_plain_groups(std::string_view text, std::size_t from, std::size_t until,
                                                          std::vector<Tag>& out, std::size_t& used,
                                                          StretchRead* told = nullptr);

// The same for one long section of a binary body (the bytes after the
// sentinel): the groups before it, its groups stretch by stretch and the
// groups after it, each read as the whole body's reading gives them, the
// texts decoded as the groups before them say. The groups before come
// first; the section's and those after it in either order, as a section
// that could change how later texts decode (one holding a header
// variable's name, code 9) is refused stretch by stretch.
class BinarySections {
 public:
  // The first section called `name`, found by walking the groups up to it;
  // nothing when the body is in the release-12 layout, ends inside a group
  // or an end-of-file group comes first, or the section is not there or
  // no end group's bytes follow it.
  [[nodiscard]] static std::optional<BinarySections> find(std::string_view body, std::string_view name);
  // The byte of the section's first group (after its name), and the first
  // byte after it where a 0 / ENDSEC group's bytes stand: the group that
  // ends the section when the groups read up to it (append refuses them
  // when they do not end there).
  std::size_t from() const noexcept { return from_; }
  std::size_t to() const noexcept { return to_; }
  // The groups before from(); nothing when they do not read as plain groups.
  [[nodiscard]] std::optional<std::vector<Tag>> head();
  // As append_plain_groups: the groups from byte `at` (a group boundary) to
  // the first boundary at or past `until`, never past to(); the byte where
  // it stopped; nothing when one is an end-of-file, SECTION or ENDSEC group
  // or a header variable's name (`out` then holds some groups more).
  [[nodiscard]] std::optional<std::size_t> append(std::size_t at, std::size_t until, std::vector<Tag>& out);
  // The same into a reused list, as put_plain_groups.
  [[nodiscard]] std::optional<std::size_t> put(std::size_t at, std::size_t until, std::vector<Tag>& out,
                                               std::size_t& used, StretchRead* told = nullptr);
  // The groups from to() on; nothing when they do not read to the end or
  // an end-of-file group.
  [[nodiscard]] std::optional<std::vector<Tag>> tail();
  // The text decoding's warnings so far (an unknown code page).
  const std::vector<std::string>& warnings() const noexcept { return text_.warnings; }

 private:
  BinarySections() = default;
  std::string_view body_;
  std::size_t from_ = 0;
  std::size_t to_ = 0;
  BinaryText text_;
};

// The number of line-feed bytes, counted many bytes at a time.
std::uint64_t count_line_feeds(std::string_view bytes) noexcept;

}  // namespace kavrel::dxf
