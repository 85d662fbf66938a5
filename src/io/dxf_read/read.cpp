// The reading driver: tokenize, cut sections, walk them in file order, then
// run the finishing passes.
#include "io/dxf_read/read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/heap_room.hpp"
#include "base/log.hpp"
#include "base/parallel.hpp"
#include "base/release.hpp"
#include "dxf/codepage.hpp"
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
void fresh_repeated_handles(std::vector<PendingEntity>& entities, HandleSource& handles, PendingTails& tails) {
  HandleSet seen;
  seen.reserve(entities.size());
  for (PendingEntity& pe : entities) {
    if (seen.insert(pe.entity->handle.value)) continue;
    const Handle old = pe.entity->handle;
    Handle h = handles.fresh();
    while (!seen.insert(h.value)) h = handles.fresh();
    if (!pe.file_handle(tails)) pe.set_file_handle(old, tails);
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

// [SECTION] The ENTITIES section in parts

// A large file's ENTITIES section is read part by part: its groups
// (two to three times the file's size in memory, and most of a large file) are
// tokenized, cut into records and made into entities a part at a time, in
// a list reused for every part. The rest of the file is tokenized whole, as
// before, and read first where the section walk needs it (OBJECTS comes
// after ENTITIES). Whatever is not plain about the section (blank or bad
// code lines, a marker group inside it, a guess at its bounds that the
// groups do not confirm) sends the whole file the usual way, so the drawing
// and every message are those of reading it whole.

// From this file size on the section is read in parts by default.
constexpr std::size_t kPartsFromBytes = std::size_t{4} << 20;
// The text of one part, per processor reading it; with several processors
// a part is at least what the tokenizer reads in pieces on threads.
constexpr std::size_t kPartBytes = std::size_t{1} << 20;
constexpr std::size_t kSharedPartBytes = std::size_t{4} << 20;

std::size_t part_bytes() {
  const std::size_t cpus = std::min<std::size_t>(usable_cpus(), 8);
  return cpus == 1 ? kPartBytes : std::max(kSharedPartBytes, kPartBytes * cpus);
}

// Tells a reader's SpentBytes of the file's bytes it is done with: those of
// the ENTITIES section from its first group to where the tokenizer stands
// (which reads on from there only), the whole stretch each time: memory is
// given back in pages, which no one step may hold whole.
struct Giver {
  SpentBytes* to = nullptr;
  std::string_view file;             // the bytes handed to the reader
  std::optional<std::size_t> start;  // where the section's groups begin in `file`
  std::size_t told = 0;              // told of up to here
  bool gave = false;                 // told of any

  // Where `text` stands in the file; nothing when it is not the file's
  // bytes (a decoded copy of them).
  std::optional<std::size_t> offset(std::string_view text) const noexcept {
    if (to == nullptr || text.data() < file.data() || text.data() + text.size() > file.data() + file.size()) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(text.data() - file.data());
  }

  // The section's groups begin at `at` in `text`. The groups before are
  // held apart, but the file's first bytes tell its kind to whoever reads
  // them after.
  void start_at(std::string_view text, std::size_t at) noexcept {
    if (const auto o = offset(text)) start = told = *o + at;
  }

  // The bytes are looked at from `at` on only.
  void done_before(std::string_view text, std::size_t at) noexcept {
    const auto o = offset(text);
    if (!o || !start || *o + at <= told) return;
    told = *o + at;
    to->spent(*start, told);
    gave = true;
  }
};

// Where the section's groups are in the file's text.
struct EntityBody {
  std::string_view text;  // the whole text up to the section's ENDSEC group
  std::size_t from = 0;   // its first group's code line
  std::size_t slot = 0;   // where its groups would stand in the tag list
  std::size_t part = 0;   // bytes of text per part
  std::uint64_t groups_left = 0;  // the groups the limit leaves for it
  dxf::BinarySections* binary = nullptr;  // a binary file's body, `text` being its bytes
  Giver* giver = nullptr;  // told as the text is read, when the caller asked
};

// An ASCII-trimmed line of text equals `word`.
bool line_is(std::string_view line, std::string_view word) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  return line == word;
}

// The byte after the first "0" / "SECTION" / "2" / "ENTITIES" lines, a
// guess the tokenizer's reading of the text before it confirms.
std::optional<std::size_t> entities_body_start(std::string_view text) {
  constexpr std::string_view kName = "ENTITIES";
  for (std::size_t at = text.find(kName); at != std::string_view::npos; at = text.find(kName, at + 1)) {
    if (at == 0 || text[at - 1] != '\n') continue;
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos || !line_is(text.substr(at, lf - at), kName)) continue;
    // The three lines before, last first.
    std::size_t end = at - 1;
    bool ok = true;
    for (const std::string_view word : {std::string_view("2"), std::string_view("SECTION"), std::string_view("0")}) {
      if (end == 0) {
        ok = false;
        break;
      }
      const std::size_t prev = text.rfind('\n', end - 1);
      const std::size_t start = prev == std::string_view::npos ? 0 : prev + 1;
      if (!line_is(text.substr(start, end - start), word)) {
        ok = false;
        break;
      }
      end = start == 0 ? 0 : start - 1;
      if (start == 0 && word != "0") ok = false;
    }
    if (ok) return lf + 1;
  }
  return std::nullopt;
}

bool is_marker(const dxf::Tag& t, std::string_view word) { return t.code == 0 && t.value.str_equals(word); }

// The records that begin among tags[begin, end): each code-0 group's place
// (the group names the record's type), and whether the groups after it up
// to the next one may carry data kept for writing back (and whether any
// before the first one may).
struct RecordStarts {
  struct Start {
    std::size_t at = 0;
    bool extra = false;
  };
  std::size_t begin = 0;
  std::vector<Start> starts;
  bool extra_before = false;
};

RecordStarts record_starts(std::span<const dxf::Tag> tags, std::size_t begin, std::size_t end) {
  RecordStarts r;
  r.begin = begin;
  // Records of entities hold a dozen groups and more.
  r.starts.reserve((end - begin) / 8 + 1);
  bool* extra = &r.extra_before;
  for (std::size_t i = begin; i < end; ++i) {
    const dxf::Tag& t = tags[i];
    if (t.code == 0) {
      r.starts.push_back({i, false});
      extra = &r.starts.back().extra;
    } else {
      *extra |= dxf_raw::may_hold_extra_code(t.code);
    }
  }
  return r;
}

// The type a record's code-0 group names (a code-0 group always holds a
// text), and that name put in a record's, as dxf::records names it.
std::string_view record_type(const dxf::Tag& t) { return t.value.text_if().value_or(std::string_view()); }
void set_record_type(std::string& name, const dxf::Tag& t) {
  if (const auto text = t.value.text_if()) {
    name.assign(*text);
  } else {
    name = t.str();
  }
}

// A part holds millions of groups: one thread looking at them all after the
// tokenizer's threads wrote them, each from memory, was a fifth of the read.
// Each stretch is looked at on the thread that read it, right after.
class StartsTold final : public dxf::StretchRead {
 public:
  explicit StartsTold(const std::vector<dxf::Tag>& tags) : tags_(tags) {}
  void read(std::size_t begin, std::size_t end) override {
    RecordStarts r = record_starts(tags_, begin, end);
    const std::lock_guard lock(mutex_);
    told_.push_back(std::move(r));
  }
  // The stretches told of since the last call, in list order.
  std::vector<RecordStarts> take() {
    std::vector<RecordStarts> out = std::exchange(told_, {});
    std::ranges::sort(out, {}, &RecordStarts::begin);
    return out;
  }

 private:
  const std::vector<dxf::Tag>& tags_;
  std::mutex mutex_;
  std::vector<RecordStarts> told_;
};

// Reads the section's entities part by part into `g`; false when its groups
// are not plain (the file is then read the usual way). Each group is looked
// at once for record ends, however long a record runs on over parts.
bool read_entities_in_parts(const EntityBody& body, HandleSource& handles, Rx& rx, Gathered& g,
                            std::vector<PendingEntity>& out, bool& rising) {
  EntityStream stream(handles, rx);
  // A record of a large file's entities takes about 100 bytes or more.
  stream.reserve((body.text.size() - body.from) / 96 + 1);
  // The part's groups, after those of records carried over from the part
  // before: tags[0, live). The slots past them keep an earlier part's groups
  // until the next part is read over them.
  std::vector<dxf::Tag> tags;
  std::size_t live = 0;
  StartsTold told(tags);
  // The records cut so far (positions in `tags`: the code-0 group and the
  // end), and whether they may carry data kept for writing back.
  struct Cut {
    std::size_t start = 0;
    std::size_t end = 0;
    bool extra = false;
  };
  std::vector<Cut> cuts;
  Cut open;                 // the last record, whose end is not yet known,
  bool is_open = false;     // when there is one
  std::vector<dxf::Section> records;
  std::uint64_t index = 0;  // the position in the section of tags[0]
  std::uint64_t groups = 0;
  std::size_t pos = body.from;
  if (body.giver) body.giver->start_at(body.text, body.from);
  for (;;) {
    const std::size_t had = live;
    const std::optional<std::size_t> next =
        body.binary ? body.binary->put(pos, pos + body.part, tags, live, &told)
                    : dxf::put_plain_groups(body.text, pos, pos + body.part, tags, live, &told);
    if (!next) return false;
    pos = *next;
    const std::span<const dxf::Tag> part(tags.data(), live);
    // The groups up to here are in `tags`, each holding its own text.
    if (body.giver) body.giver->done_before(body.text, pos);
    groups += live - had;
    if (groups > body.groups_left) return false;
    const bool last = pos >= body.text.size();
    // Groups before the first record are dropped, as when cut whole.
    for (RecordStarts& stretch : told.take()) {
      if (is_open) open.extra |= stretch.extra_before;
      for (RecordStarts::Start& start : stretch.starts) {
        if (is_open) cuts.push_back({open.start, start.at, open.extra});
        open = Cut{start.at, 0, start.extra};
        is_open = true;
      }
    }
    if (last && is_open) {
      cuts.push_back({open.start, live, open.extra});
      is_open = false;
    }
    // The records given now: all of them at the end, else those before the
    // last record a part may begin with.
    std::size_t take = cuts.size();
    if (!last) {
      take = 0;
      for (std::size_t k = cuts.size() + (is_open ? 1 : 0); k-- > 1;) {
        if (EntityStream::may_begin_part(record_type(part[k < cuts.size() ? cuts[k].start : open.start]))) {
          take = k;
          break;
        }
      }
    }
    records.clear();
    for (std::size_t k = 0; k < take; ++k) {
      const Cut& c = cuts[k];
      // The name made in place: its text is copied once, not moved along.
      dxf::Section& made = records.emplace_back();
      set_record_type(made.name, part[c.start]);
      made.tags = part.subspan(c.start + 1, c.end - c.start - 1);
      if (!c.extra) continue;
      const std::span<const dxf::Tag> kept =
          g.entity_groups_kept.emplace_back(records.back().tags.begin(), records.back().tags.end());
      g.entity_records_with_extra.push_back(dxf_raw::Rec{records.back().name, index + c.start, kept});
    }
    if (take > 0) stream.add(records);
    if (last) break;
    // The groups of the records given, and any before the first record, go.
    const std::size_t drop = take < cuts.size() ? cuts[take].start : (is_open ? open.start : live);
    records.clear();
    if (drop > 0) {
      std::move(tags.begin() + static_cast<std::ptrdiff_t>(drop), tags.begin() + static_cast<std::ptrdiff_t>(live),
                tags.begin());
    }
    live -= drop;
    cuts.erase(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(take));
    for (Cut& c : cuts) {
      c.start -= drop;
      c.end -= drop;
    }
    if (is_open) open.start -= drop;
    index += drop;
  }
  release_in_background(std::move(tags));
  out = stream.finish(&rising);
  return true;
}

// [SECTION] The section walk

// What to tell of a file cut short: the last section runs to the end of the
// groups when no ENDSEC closes it, and the file is cut unless an EOF group
// ended it on purpose. A file that merely lacks EOF after a closed section
// is whole.
std::optional<std::string> ends_inside(std::span<const dxf::Tag> tags, const dxf::Section& last) {
  if (last.tags.data() + last.tags.size() != tags.data() + tags.size()) return std::nullopt;
  for (std::size_t i = last.tags.size(); i-- > 0;) {
    if (last.tags[i].code != 0) continue;
    if (is_marker(last.tags[i], "EOF")) return std::nullopt;
    break;
  }
  if (last.name.empty()) return std::string("the file ends inside a section: it may be incomplete");
  return fmt::format("the file ends inside the {} section: it may be incomplete", last.name);
}

// What to tell of a file whose sections break off mid-file, as a file
// rewritten in place by a save that did not finish is (the new drawing's
// bytes up to where it stopped, the old one's after): a section that comes
// twice, entities of one section that repeat handles. (Records of other
// sections among the entities are told as damaged records; entity sections
// that come twice, as merged, handles repeated across them with it.)
std::optional<std::string> mixed_saves(std::span<const dxf::Section> sections, const Rx& rx) {
  std::vector<std::string> signs;
  for (const std::string_view name : {"HEADER", "CLASSES", "TABLES", "BLOCKS", "OBJECTS"}) {
    const auto n = std::count_if(sections.begin(), sections.end(), [&](const dxf::Section& s) { return s.name == name; });
    if (n > 1) signs.push_back(fmt::format("{} {} sections", n, name));
  }
  if (rx.repeated_handles > 0) {
    signs.push_back(fmt::format("{} entit{} with the handle of an earlier one", rx.repeated_handles,
                                rx.repeated_handles == 1 ? "y" : "ies"));
  }
  if (signs.empty()) return std::nullopt;
  std::string list;
  for (const std::string& sign : signs) list += (list.empty() ? "" : ", ") + sign;
  return fmt::format("the file's sections break off mid-file ({}): it may mix two saves, and part of the drawing "
                     "may be missing",
                     list);
}

// Reads the drawing from the file's tag list. With `body`, the ENTITIES
// section that begins at its slot (empty in the list) is read from the text
// in parts; nothing when that section is not there or its groups are not
// plain.
std::optional<std::expected<doc::Drawing, std::string>> read_tags(std::span<const dxf::Tag> tags,
                                                                  const EntityBody* body, std::size_t entity_runs) {
  // Sections are views into the one tag list, which lives to the end.
  const std::vector<dxf::Section> sections = dxf::sections(tags);
  if (sections.empty()) return std::unexpected(std::string("no sections found"));
  const dxf::Section* in_parts = nullptr;
  if (body) {
    for (const dxf::Section& s : sections) {
      if (s.tags.data() == tags.data() + body->slot && s.tags.empty() && s.name == "ENTITIES") in_parts = &s;
    }
    if (!in_parts) return std::nullopt;
  }

  doc::Drawing d = doc::Drawing::new_imperial();
  d.layouts.mut().clear();
  Rx rx;
  rx.entity_runs = entity_runs;
  HandleSource handles(d.handseed);
  Gathered g;
  std::size_t entity_sections = 0;

  // Layers and entities name plot styles by handle, and OBJECTS usually
  // comes last: its plot style names are read first, and the handles its
  // associations name, which the polylines' vertices are looked for among.
  for (const dxf::Section& s : sections) {
    if (s.name != "OBJECTS") continue;
    plot_style_names(s.tags, rx);
    assoc_named_handles(s.tags, rx);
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
      bool rising = false;
      std::vector<PendingEntity> more;
      if (&s == in_parts) {
        if (!read_entities_in_parts(*body, handles, rx, g, more, rising)) return std::nullopt;
      } else {
        const std::vector<dxf::Section> records = cut_records(s.tags, g.entity_records_with_extra, entity_runs);
        more = parse_entities(records, handles, rx, &rising);
      }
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
    fresh_repeated_handles(g.entities, handles, rx.tails);
    d.read_notes.mut().push_back(fmt::format("{} ENTITIES sections merged into one ({} entities kept in file order)",
                                             entity_sections, g.entities.size()));
  }

  if (rx.damaged_records > 0) {
    d.read_notes.mut().push_back(fmt::format("{} damaged record{} among the entities left out", rx.damaged_records,
                                             rx.damaged_records == 1 ? "" : "s"));
  }
  for (const auto& [why, count] : rx.unusable_tables) {
    // "its column widths are not usable" for one table, "their ..." and
    // "they have ..." for more.
    std::string reason = why;
    if (count > 1 && why.starts_with("its ")) reason = "their" + why.substr(3);
    if (count > 1 && why.starts_with("it has ")) reason = "they have" + why.substr(6);
    d.read_notes.mut().push_back(fmt::format("{} ACAD_TABLE{} drawn without {} cells: {}", count,
                                             count == 1 ? "" : "s", count == 1 ? "its" : "their", reason));
  }
  for (const auto& [type, count] : rx.left_out) {
    d.read_notes.mut().push_back(fmt::format("{} {} record{} of an obsolete kind left out", count, type,
                                             count == 1 ? "" : "s"));
  }

  // Told first: of everything the reader has to say, it matters most before a save.
  if (auto mixed = mixed_saves(sections, rx)) {
    auto& notes = d.read_notes.mut();
    notes.insert(notes.begin(), std::move(*mixed));
  }
  if (auto cut = ends_inside(tags, sections.back())) {
    auto& notes = d.read_notes.mut();
    notes.insert(notes.begin(), std::move(*cut));
  }
  finish(d, rx, handles, std::move(g), sections);
  return d;
}

}  // namespace

std::expected<doc::Drawing, std::string> read(std::string_view bytes) { return read(bytes, 0); }

namespace {

std::optional<std::expected<doc::Drawing, std::string>> read_in_parts_giving(std::string_view bytes,
                                                                             std::size_t entity_runs,
                                                                             std::size_t part_bytes, Giver* giver);

// Nothing only when the giver gave bytes back before the file had to be
// read whole.
std::optional<std::expected<doc::Drawing, std::string>> read_giving(std::string_view bytes, std::size_t entity_runs,
                                                                    Giver* giver) {
  // The drawing takes about twice an ASCII file in small blocks, with the
  // groups of a part and the records besides; a binary file is smaller for
  // the same drawing.
  const HeapRoom room(bytes.size() * (bytes.starts_with(dxf::kBinarySentinel) ? 4 : 3));
  if (bytes.size() >= kPartsFromBytes) {
    if (auto d = read_in_parts_giving(bytes, entity_runs, part_bytes(), giver)) return std::move(*d);
    if (giver && giver->gave) return std::nullopt;
  }
  return read_whole(bytes, entity_runs);
}

}  // namespace

std::expected<doc::Drawing, std::string> read(std::string_view bytes, std::size_t entity_runs) {
  return std::move(*read_giving(bytes, entity_runs, nullptr));
}

std::optional<std::expected<doc::Drawing, std::string>> read(std::string_view bytes, SpentBytes& spent) {
  Giver giver;
  giver.to = &spent;
  giver.file = bytes;
  return read_giving(bytes, 0, &giver);
}

namespace {

// A binary file's ENTITIES section in parts, as read_in_parts reads an
// ASCII one: the groups before and after it are read first.
std::optional<std::expected<doc::Drawing, std::string>> read_binary_in_parts(std::string_view bytes,
                                                                             std::size_t entity_runs,
                                                                             std::size_t part_bytes, Giver* giver) {
  const std::string_view body = bytes.substr(dxf::kBinarySentinel.size());
  std::optional<dxf::BinarySections> sections = dxf::BinarySections::find(body, "ENTITIES");
  if (!sections) return std::nullopt;
  auto head = sections->head();
  if (!head || head->size() < 2 || !is_marker((*head)[head->size() - 2], "SECTION")) return std::nullopt;
  auto tail = sections->tail();
  if (!tail || tail->empty() || !is_marker(tail->front(), "ENDSEC")) return std::nullopt;
  const std::uint64_t outside = head->size() + tail->size();
  if (outside > dxf::kMaxGroups) return std::nullopt;
  std::vector<dxf::Tag> tags = std::move(*head);
  const std::size_t slot = tags.size();
  tags.insert(tags.end(), std::make_move_iterator(tail->begin()), std::make_move_iterator(tail->end()));
  const EntityBody body_part{body.substr(0, sections->to()), sections->from(), slot,
                             std::max<std::size_t>(part_bytes, 1), dxf::kMaxGroups - outside, &*sections, giver};
  auto d = read_tags(tags, &body_part, entity_runs);
  if (!d) return std::nullopt;
  for (const std::string& w : sections->warnings()) log_warn("kavrel::dxf", "{}", w);
  release_in_background(std::move(tags));
  return d;
}

std::optional<std::expected<doc::Drawing, std::string>> read_in_parts_giving(std::string_view bytes,
                                                                             std::size_t entity_runs,
                                                                             std::size_t part_bytes, Giver* giver) {
  if (bytes.starts_with(dxf::kBinarySentinel)) return read_binary_in_parts(bytes, entity_runs, part_bytes, giver);
  // The tokenizer refuses a file with too many lines before reading it.
  if (bytes.size() / 2 + 1 > dxf::kMaxGroups) {
    const std::uint64_t feeds = dxf::count_line_feeds(bytes);
    if (feeds / 2 + feeds % 2 > dxf::kMaxGroups) return std::nullopt;
  }
  const dxf::DecodedFile decoded = dxf::codepage::decode_ascii_file(bytes);
  const std::string_view text = decoded.text.text();
  const std::optional<std::size_t> from = entities_body_start(text);
  if (!from) return std::nullopt;
  const std::optional<std::size_t> to = dxf::find_section_end(text, *from);
  if (!to) return std::nullopt;
  auto head = dxf::parse_ascii_with_limit(text.substr(0, *from), dxf::kMaxGroups);
  if (!head || head->size() < 2 || !is_marker((*head)[head->size() - 2], "SECTION") ||
      head->back().code != 2 || !head->back().value.str_equals("ENTITIES")) {
    return std::nullopt;
  }
  auto tail = dxf::parse_ascii_with_limit(text.substr(*to), dxf::kMaxGroups);
  if (!tail || !is_marker(tail->front(), "ENDSEC")) return std::nullopt;
  const std::uint64_t outside = head->size() + tail->size();
  if (outside > dxf::kMaxGroups) return std::nullopt;
  std::vector<dxf::Tag> tags = std::move(*head);
  const std::size_t slot = tags.size();
  tags.insert(tags.end(), std::make_move_iterator(tail->begin()), std::make_move_iterator(tail->end()));
  release_in_background(std::move(*tail));
  const EntityBody body{text.substr(0, *to), *from, slot, std::max<std::size_t>(part_bytes, 1),
                        dxf::kMaxGroups - outside, nullptr, giver};
  auto d = read_tags(tags, &body, entity_runs);
  if (!d) return std::nullopt;
  if (decoded.warning) log_warn("kavrel::dxf", "{}", *decoded.warning);
  release_in_background(std::move(tags));
  return d;
}

}  // namespace

std::optional<std::expected<doc::Drawing, std::string>> read_in_parts(std::string_view bytes, std::size_t entity_runs,
                                                                      std::size_t part_bytes, SpentBytes* spent) {
  if (spent == nullptr) return read_in_parts_giving(bytes, entity_runs, part_bytes, nullptr);
  Giver giver;
  giver.to = spent;
  giver.file = bytes;
  return read_in_parts_giving(bytes, entity_runs, part_bytes, &giver);
}

std::expected<doc::Drawing, std::string> read_whole(std::string_view bytes, std::size_t entity_runs) {
  auto tags = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
  if (!tags) return std::unexpected(tags.error().display());
  auto d = read_tags(*tags, nullptr, entity_runs);
  release_in_background(std::move(*tags));
  return std::move(*d);
}

}  // namespace kavrel::io::dxf_read
