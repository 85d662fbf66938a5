// The program's JSON documents kept in XRECORD objects of a DXF file:
// constraints with their parameters, layer states, embedded plot style
// tables and the annotation-scale state. Builders give the text pieces of
// one record (none: the record is not written); parsers take the gathered
// text of a record and give none for anything unreadable, so that a damaged
// or foreign document is ignored as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/common.hpp"
#include "doc/constraint_records.hpp"
#include "doc/layer.hpp"
#include "doc/plot_style.hpp"
#include "dxf/tag.hpp"

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::io::dxf_ext {

// Texts beyond this are never parsed.
inline constexpr std::size_t kMaxPayloadBytes = 67108864;

struct Payload {
  std::vector<doc::Constraint> constraints;
  doc::Parametric parametric;
  bool operator==(const Payload&) const = default;
};

struct AnnoObject {
  std::string handle;  // upper-case hexadecimal
  std::vector<doc::AnnoScale> scales;
  bool operator==(const AnnoObject&) const = default;
};

struct AnnoPayload {
  std::optional<std::string> cannoscale;
  std::optional<std::int64_t> annoallvisible;
  std::vector<std::string> blocks;
  std::vector<AnnoObject> objects;
  bool operator==(const AnnoPayload&) const = default;
};

std::optional<std::vector<std::string>> constraint_chunks(std::span<const doc::Constraint> constraints,
                                                          const doc::Parametric& parametric);
std::optional<std::vector<std::string>> layer_state_chunks(std::span<const doc::LayerState> states);
std::optional<std::vector<std::string>> plot_style_chunks(std::span<const doc::PlotStyleTable> tables);
std::optional<std::vector<std::string>> anno_chunks(const doc::Drawing& d);

std::optional<Payload> parse_constraints(std::string_view text);
std::optional<std::vector<doc::LayerState>> parse_layer_states(std::string_view text);
// Each table sanitised; tables whose name is then empty are dropped.
std::optional<std::vector<doc::PlotStyleTable>> parse_plot_styles(std::string_view text);
std::optional<AnnoPayload> parse_anno(std::string_view text);

// Current annotation scale, visibility switch, annotative flags of blocks
// (only ever set) and the scales of annotative objects of model space and
// the layouts; bad entries are skipped one by one.
void apply_anno(doc::Drawing& d, AnnoPayload payload);

}  // namespace kavrel::io::dxf_ext
