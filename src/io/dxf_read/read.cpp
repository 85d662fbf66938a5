// The reading driver: tokenize, cut sections, walk them in file order, then
// run the finishing passes.
#include "io/dxf_read/read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/parallel.hpp"
#include "base/release.hpp"
#include "dxf/tokenizer.hpp"
#include "io/codecs/dxf_mline.hpp"
#include "io/dxf_raw.hpp"
#include "io/dxf_read/blocks.hpp"
#include "io/dxf_read/entities.hpp"
#include "io/dxf_read/finish.hpp"
#include "io/dxf_read/header.hpp"
#include "io/dxf_read/objects.hpp"
#include "io/dxf_read/rx.hpp"
#include "io/dxf_read/tables.hpp"

namespace kavrel::io::dxf_read {

namespace {

// Each section's entities are unique among themselves; across sections the
// first of a handle keeps it, as within one.
void fresh_repeated_handles(std::vector<PendingEntity>& entities, HandleSource& handles) {
  HandleSet seen;
  seen.reserve(entities.size());
  for (PendingEntity& pe : entities) {
    if (seen.insert(pe.entity->handle.value)) continue;
    const Handle old = pe.entity->handle;
    Handle h = handles.fresh();
    while (!seen.insert(h.value)) h = handles.fresh();
    if (!pe.file_handle) pe.file_handle = old;
    pe.entity->handle = h;
  }
}

// The records of tags[from, to) (`from` at a 0 group, or at 0), as
// dxf::records cuts them, and in the same pass over the groups those that
// may carry data kept for writing back (the section is the bulk of a file:
// each pass over it costs).
void cut_piece(std::span<const dxf::Tag> tags, std::size_t from, std::size_t to, std::vector<dxf::Section>& out,
               std::vector<dxf_raw::Rec>& with_extra) {
  std::size_t i = from;
  while (i < to && tags[i].code != 0) ++i;  // no record yet: dropped
  // Records of entities hold a dozen groups and more: room for one per
  // eight is seldom outgrown.
  reserve_fresh(out, (to - i) / 8 + 1);
  while (i < to) {
    const std::size_t begin = i + 1;
    std::size_t end = begin;
    bool extra = false;
    for (; end < tags.size() && tags[end].code != 0; ++end) extra |= dxf_raw::may_hold_extra_code(tags[end].code);
    out.push_back(dxf::Section{tags[i].str(), tags.subspan(begin, end - begin)});
    if (extra) with_extra.push_back(dxf_raw::Rec{out.back().name, i, out.back().tags});
    i = end;
  }
}

// Groups a piece of a long section at least holds, and the most pieces.
constexpr std::size_t kGroupsPerPiece = std::size_t{1} << 16;
constexpr std::size_t kMaxPieces = 8;

// The records of an entity section, cut in `pieces` pieces at once when it
// is long (0: as many as suit its length and the processors at hand).
std::vector<dxf::Section> cut_records(std::span<const dxf::Tag> tags, std::vector<dxf_raw::Rec>& with_extra,
                                      std::size_t pieces) {
  if (pieces == 0) {
    pieces = std::min({usable_cpus(), kMaxPieces, std::max<std::size_t>(1, tags.size() / kGroupsPerPiece)});
  }
  // Piece starts: evenly spaced, each moved on to the next 0 group.
  std::vector<std::size_t> starts{0};
  for (std::size_t k = 1; k < pieces; ++k) {
    std::size_t at = std::max(starts.back() + 1, tags.size() * k / pieces);
    while (at < tags.size() && tags[at].code != 0) ++at;
    if (at >= tags.size()) break;
    starts.push_back(at);
  }
  std::vector<std::vector<dxf::Section>> parts(starts.size());
  std::vector<std::vector<dxf_raw::Rec>> extras(starts.size());
  run_parts(starts.size(), [&](std::size_t k) {
    const std::size_t to = k + 1 < starts.size() ? starts[k + 1] : tags.size();
    cut_piece(tags, starts[k], to, parts[k], extras[k]);
  });
  if (parts.size() == 1) {
    with_extra.insert(with_extra.end(), std::make_move_iterator(extras[0].begin()),
                      std::make_move_iterator(extras[0].end()));
    return std::move(parts[0]);
  }
  std::size_t total = 0;
  for (const auto& p : parts) total += p.size();
  std::vector<dxf::Section> out;
  reserve_fresh(out, total);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::move(parts[k].begin(), parts[k].end(), std::back_inserter(out));
    with_extra.insert(with_extra.end(), std::make_move_iterator(extras[k].begin()),
                      std::make_move_iterator(extras[k].end()));
  }
  return out;
}

}  // namespace

std::expected<doc::Drawing, std::string> read(std::string_view bytes) { return read(bytes, 0); }

std::expected<doc::Drawing, std::string> read(std::string_view bytes, std::size_t entity_runs) {
  auto tags = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
  if (!tags) return std::unexpected(tags.error().display());
  // Sections are views into the one tag list, which lives to the end.
  const std::vector<dxf::Section> sections = dxf::sections(*tags);
  if (sections.empty()) return std::unexpected(std::string("no sections found"));

  doc::Drawing d = doc::Drawing::new_imperial();
  d.layouts.mut().clear();
  Rx rx;
  rx.entity_runs = entity_runs;
  HandleSource handles(d.handseed);
  Gathered g;
  std::size_t entity_sections = 0;

  // Layers and entities name plot styles by handle, and OBJECTS usually
  // comes last: its plot style names are read first.
  for (const dxf::Section& s : sections) {
    if (s.name != "OBJECTS") continue;
    plot_style_names(s.tags, rx);
    break;
  }
  // So are the multiline styles, which nothing read before them changes.
  rx.mline_styles = std::make_shared<const dxf_mline::Styles>(sections, *d.mline_styles);

  for (const dxf::Section& s : sections) {
    if (s.name == "HEADER") {
      read_header(s.tags, d);
    } else if (s.name == "TABLES") {
      tables(s.tags, d, rx);
    } else if (s.name == "BLOCKS") {
      read_blocks(s.tags, handles, rx, g.blocks);
    } else if (s.name == "OBJECTS") {
      collect_objects(s.tags, g.objects, g.layouts);
    } else if (s.name == "ENTITIES") {
      // A damaged file may hold the entity section many times over: every
      // one's entities are kept, in file order.
      const std::vector<dxf::Section> records = cut_records(s.tags, g.entity_records_with_extra, entity_runs);
      bool rising = false;
      std::vector<PendingEntity> more = parse_entities(records, handles, rx, &rising);
      if (g.entities.empty()) {
        g.entities = std::move(more);
        g.entities_rising = rising;
      } else {
        g.entities_rising = false;
        g.entities.insert(g.entities.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
      }
      ++entity_sections;
    }
    // CLASSES and the other sections are for the foreign-record keeper.
  }
  if (entity_sections > 1) {
    fresh_repeated_handles(g.entities, handles);
    d.read_notes.mut().push_back(fmt::format("{} ENTITIES sections merged into one ({} entities kept in file order)",
                                             entity_sections, g.entities.size()));
  }

  if (rx.damaged_records > 0) {
    d.read_notes.mut().push_back(fmt::format("{} damaged record{} among the entities left out", rx.damaged_records,
                                             rx.damaged_records == 1 ? "" : "s"));
  }
  for (const auto& [type, count] : rx.left_out) {
    d.read_notes.mut().push_back(fmt::format("{} {} record{} of an obsolete kind left out", count, type,
                                             count == 1 ? "" : "s"));
  }

  finish(d, rx, handles, std::move(g), sections);
  release_in_background(std::move(*tags));
  return d;
}

}  // namespace kavrel::io::dxf_read
