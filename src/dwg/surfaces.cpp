// Surfaces with incomplete matrices, found in one pass over the groups.
#include "dwg/surfaces.hpp"

#include <fmt/core.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/number.hpp"

namespace kavrel::dwg {

namespace {

struct SurfaceKind {
  std::string_view type;
  std::string_view subclass;
  std::array<int, 4> codes;  // the matrices' group codes; 0 for none
};

constexpr SurfaceKind kSurfaceKinds[] = {
    {"EXTRUDEDSURFACE", "AcDbExtrudedSurface", {40, 46, 47, 0}},
    {"LOFTEDSURFACE", "AcDbLoftedSurface", {40, 0, 0, 0}},
    {"REVOLVEDSURFACE", "AcDbRevolvedSurface", {42, 0, 0, 0}},
    {"SWEPTSURFACE", "AcDbSweptSurface", {40, 41, 46, 47}},
};
constexpr std::size_t kMatrixValues = 16;

// Matches the whole type name; the pointer leads into the constant table, so a record may hold it
// for as long as it likes.
const SurfaceKind* surface_kind(std::string_view type) {
  for (const SurfaceKind& k : kSurfaceKinds) {
    if (type == k.type) return &k;
  }
  return nullptr;
}

// The surface record being read: whether its subclass came, how many
// numbers each matrix got, and whether one did not read as a finite number.
struct SurfaceRecord {
  const SurfaceKind* kind = nullptr;
  std::size_t begin = 0;
  // True only while the groups read belong to the kind's own subclass; subclass_seen stays true
  // once that marker has come.
  bool in_subclass = false;
  bool subclass_seen = false;
  bool bad_number = false;
  // Runs parallel to kind->codes: counts[i] is the number of groups with code codes[i].
  std::array<std::size_t, 4> counts{};

  // Each matrix needs exactly 16 numbers, so 15 and 17 both fail. An EXTRUDEDSURFACE needs 16 each
  // of 40, 46 and 47; its fourth slot is 0 and is skipped.
  bool whole() const {
    if (!subclass_seen || bad_number) return false;
    for (std::size_t i = 0; i < kind->codes.size(); ++i) {
      if (kind->codes[i] != 0 && counts[i] != kMatrixValues) return false;
    }
    return true;
  }
};

}  // namespace

Cleaned drop_unreadable_surfaces(std::string text) {
  const std::string_view t = text;
  // Only a text that has such a surface at all is scanned.
  bool any = false;
  // A plain search, so the name may also stand in some other text; such a hit costs a scan and no
  // record.
  for (const SurfaceKind& k : kSurfaceKinds) any = any || t.find(k.type) != std::string_view::npos;
  if (!any) return Cleaned{std::move(text), {}};

  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  // The keys view the names in kSurfaceKinds, not the text.
  std::map<std::string_view, std::size_t> left;
  std::string_view section;
  bool name_next = false;
  std::optional<SurfaceRecord> rec;
  // Judges the open record, if there is one, and forgets it. Records are closed in text order
  // before another opens, which keeps the cuts in order and apart as cut_out needs them.
  const auto close = [&](std::size_t end) {
    if (rec && !rec->whole()) {
      cuts.emplace_back(rec->begin, end);
      ++left[rec->kind->type];
    }
    rec.reset();
  };
  std::size_t at = 0;
  while (at < t.size()) {
    const std::optional<TextGroup> g = text_group(t, at);
    if (!g) break;
    const std::optional<int> code = parse_int<int>(g->code);
    if (!code) break;  // not groups: the DXF reader judges the rest
    const std::string_view value = g->value;
    if (*code == 0) {
      // Comes before the new record is looked at: this 0 group ends the open one, and the cut
      // stops just short of it.
      close(at);
      if (value == "SECTION") name_next = true;
      if (value == "ENDSEC") section = {};
      if (section == "ENTITIES" || section == "BLOCKS") {
        if (const SurfaceKind* k = surface_kind(value)) rec = SurfaceRecord{.kind = k, .begin = at};
      }
    } else if (name_next) {
      // Only the group right after SECTION can name the section.
      name_next = false;
      if (*code == 2) section = value;
    } else if (rec) {
      if (*code == 100) {
        // Another subclass may use the same codes for other values, so each marker switches the
        // counting on or off.
        rec->in_subclass = value == rec->kind->subclass;
        rec->subclass_seen = rec->subclass_seen || rec->in_subclass;
      } else if (*code >= 1000) {
        // Extended data ends the subclass; nothing more is counted unless its marker comes again.
        rec->in_subclass = false;
      } else if (rec->in_subclass) {
        // The unused slots of 0 cannot match here, since a 0 group was taken by the first branch.
        for (std::size_t i = 0; i < rec->kind->codes.size(); ++i) {
          if (rec->kind->codes[i] != *code) continue;
          ++rec->counts[i];
          const std::optional<double> v = parse_real(value);
          if (!v || !std::isfinite(*v)) rec->bad_number = true;
        }
      }
    }
    at = g->next;
  }
  close(at);
  if (cuts.empty()) return Cleaned{std::move(text), {}};
  return cut_out(t, cuts, left, [](std::string_view type, std::size_t n) {
    return n == 1 ? fmt::format("1 {} record left out (the DWG converter wrote its transformation matrices incomplete)",
                                type)
                  : fmt::format("{} {} records left out (the DWG converter wrote their transformation matrices "
                                "incomplete)",
                                n, type);
  });
}

}  // namespace kavrel::dwg
