// MTEXT records and the two codecs the reader and the writer share: how
// control characters of the contents travel in DXF (the caret form) and
// which groups describe columns. Kept together so that a text survives a
// write and a read unchanged.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/common.hpp"
#include "doc/text.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_read {

// The MText of one MTEXT record with the record's common properties (for
// the mirrored extrusion). Never fails.
doc::MText mtext(std::span<const dxf::Tag> tags, const doc::Common& c);

namespace mtext_dxf {

// The contents with the caret forms undone: "^I" tab, "^J" line feed,
// "^ " a caret. Returned unchanged when it holds no caret.
std::string decode_contents(std::string_view s);

// The contents in caret form; other control characters (U+0000-U+001F,
// U+007F-U+009F) are dropped. Returned unchanged when nothing needs it.
std::string encode_contents(std::string_view s);

// The column settings of an MTEXT record and, beside them, the column width
// (group 48); none when the record has no (usable) column data.
std::optional<std::pair<doc::MTextColumns, double>> read_columns(std::span<const dxf::Tag> tags);

// The leading groups of an MTEXT record that stand before its column data.
std::span<const dxf::Tag> before_columns(std::span<const dxf::Tag> tags);

// The column groups to write for a text (empty without columns).
std::vector<dxf::Tag> column_tags(const doc::MText& m);

}  // namespace mtext_dxf
}  // namespace kavrel::io::dxf_read
