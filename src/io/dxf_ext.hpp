// Extended data and owner links of DXF records as the reader meets them: the
// owner handle outside application groups, and one application's groups.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/array_records.hpp"
#include "doc/dimension.hpp"
#include "dxf/tag.hpp"
#include "geom/vec.hpp"

namespace kavrel::io::dxf_ext {

// The text of the first 330 group that is not inside a 102 application group
// ("{ACAD_REACTORS" ... "}"), looked for before the extended data; none when
// there is none. A value that is no text gives none.
std::optional<std::string_view> owner(std::span<const dxf::Tag> tags);

// The groups after the 1001 group naming the application (trimmed, ASCII
// case ignored) up to the next 1001 group; empty when absent.
std::span<const dxf::Tag> xdata(std::span<const dxf::Tag> tags, std::string_view app);

// The groups of the named list in extended data: the first 1000 group equal
// to the name (trimmed, ASCII case ignored) must be followed by 1002 "{";
// the list runs to its matching 1002 "}" (or the end).
std::span<const dxf::Tag> xdata_list(std::span<const dxf::Tag> xdata, std::string_view name);

// Associative-array parameters carried as JSON text in the KAVREL ARRAY list
// (the 1000 texts of its first 4,096 groups); none unless they parse and are
// valid.
std::optional<doc::ArrayParams> read_array(std::span<const dxf::Tag> tags);

// The compact JSON text cut into pieces of 250 characters (Unicode scalar
// values) for XRECORD groups. A JSON escaped backslash becomes "\u005c" first,
// so that no piece holds a backslash a DXF reader could take for the start of
// a "\U+" or "\M+" escape; other escape pairs are copied. Empty text gives no
// pieces.
std::vector<std::string> json_chunks(std::string_view json);
// The same text with the backslash escape replaced, uncut.
std::string json_safe(std::string_view json);

// The ARRAY list (name, braces and the JSON text in pieces of at most 240
// weight units: 1 per ASCII character, 7 per other character of the Basic
// Multilingual Plane, 14 above it); empty when the parameters cannot be
// written.
std::vector<dxf::Tag> array_xdata(const doc::ArrayParams& params);

// The ASSOC list of a dimension's associations; reading keeps at most 4,096
// and drops malformed entries one by one.
std::vector<dxf::Tag> assoc_xdata(std::span<const doc::DimAssoc> assoc);
std::vector<doc::DimAssoc> read_assoc(std::span<const dxf::Tag> tags);

// The MARKS list (jog line, jogged radius, up to 512 breaks, inspection);
// empty when none is set. Reading looks at the first 4,096 tags of the list
// and never sets the oblique angle (the record's group 52 carries it).
std::vector<dxf::Tag> marks_xdata(const doc::DimMarks& marks);
doc::DimMarks read_marks(std::span<const dxf::Tag> tags);

// The ARCLEN list holding an arc-length dimension's extra point; reading
// needs its X and Y (Z defaults to 0). The measured arc's handle (the
// override `handle`), when the dimension names one, follows as a 1005.
std::vector<dxf::Tag> arclen_xdata(geom::Vec3 p, const doc::DimOverrides& overrides = {});
std::optional<geom::Vec3> read_arclen(std::span<const dxf::Tag> tags);
// The measured arc's handle of the ARCLEN list as upper-case hexadecimal
// text, or none.
std::optional<std::string> read_arclen_handle(std::span<const dxf::Tag> tags);

// The dimension's KAVREL group: 1001 "KAVREL" then ARCLEN (arc-length
// dimensions), ASSOC and MARKS; nothing when all three are empty.
std::vector<dxf::Tag> dimension_xdata(const doc::Dimension& d);

// The mark on an external reference's block record that the user unloaded
// it, so that opening the drawing leaves it unloaded: one 1000 "UNLOADED" in
// the KAVREL group. Reading looks for that text outside the group's lists,
// among its first 4,096 tags.
std::vector<dxf::Tag> unloaded_xdata();
bool read_unloaded(std::span<const dxf::Tag> tags);

// A handle text as a lookup key: trimmed and ASCII upper-cased.
std::string handle_key(std::string_view text);

}  // namespace kavrel::io::dxf_ext
