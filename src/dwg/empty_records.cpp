// Entity records without content, found in one pass over the groups.
#include "dwg/empty_records.hpp"

#include <fmt/core.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/number.hpp"

namespace kavrel::dwg {

namespace {

// Groups of the part every entity has: handle, reactors and extension
// dictionary, owner, layer, linetype and its scale, colours, transparency,
// line weight, plot style, material, visibility, paper space and layout.
bool is_common_code(int code) {
  switch (code) {
    case 5:
    case 6:
    case 8:
    case 48:
    case 60:
    case 62:
    case 67:
    case 102:
    case 284:
    case 330:
    case 347:
    case 348:
    case 360:
    case 370:
    case 380:
    case 390:
    case 410:
    case 420:
    case 430:
    case 440:
      return true;
    default:
      return code >= 1000;
  }
}

// Records that are nothing without groups of their own: a block, style or
// definition they name, or the data they draw. (A point, line or circle
// with every value at its default may come without any.)
bool needs_content(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"ACAD_TABLE", "DIMENSION",  "HATCH",      "IMAGE",       "INSERT",
                                                "LEADER",     "LWPOLYLINE", "MLEADER",    "MLINE",       "MULTILEADER",
                                                "SPLINE",     "WIPEOUT"};
  for (const std::string_view t : kTypes) {
    if (type == t) return true;
  }
  return false;
}

struct BareRecord {
  std::string_view type;
  std::size_t begin = 0;
  bool content = false;
  bool in_group = false;  // inside a 102 { … } group
};

}  // namespace

Cleaned drop_empty_records(std::string text) {
  const std::string_view t = text;
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  std::map<std::string_view, std::size_t> left;
  std::string_view section;
  bool name_next = false;
  std::optional<BareRecord> rec;
  const auto close = [&](std::size_t end) {
    if (rec && !rec->content) {
      cuts.emplace_back(rec->begin, end);
      ++left[rec->type];
    }
    rec.reset();
  };
  std::size_t at = 0;
  while (at < t.size()) {
    const std::optional<TextGroup> g = text_group(t, at);
    if (!g) break;
    const std::optional<int> code = parse_int<int>(g->code);
    if (!code) {
      // Not groups: the DXF reader judges the rest, and a record cut off
      // here is not judged at all.
      rec.reset();
      break;
    }
    const std::string_view value = g->value;
    if (*code == 0) {
      close(at);
      if (value == "SECTION") name_next = true;
      if (value == "ENDSEC") section = {};
      if ((section == "ENTITIES" || section == "BLOCKS") && needs_content(value)) {
        rec = BareRecord{.type = value, .begin = at};
      }
    } else if (name_next) {
      name_next = false;
      if (*code == 2) section = value;
    } else if (rec && !rec->content) {
      if (*code == 102) {
        rec->in_group = !value.empty() && value.front() == '{';
      } else if (rec->in_group) {
        // Reactors and dictionaries named inside the group.
      } else if (*code == 100) {
        rec->content = value != "AcDbEntity";
      } else {
        rec->content = !is_common_code(*code);
      }
    }
    at = g->next;
  }
  // A record that the text ends in without an ENDSEC after it is left to
  // the DXF reader, which refuses or keeps it.
  rec.reset();
  if (cuts.empty()) return Cleaned{std::move(text), {}};
  return cut_out(t, cuts, left, [](std::string_view type, std::size_t n) {
    return n == 1 ? fmt::format("1 {} record left out (the DWG converter wrote nothing of it but its common part)", type)
                  : fmt::format("{} {} records left out (the DWG converter wrote nothing of them but their common part)",
                                n, type);
  });
}

}  // namespace kavrel::dwg
