// The corrections of the converter's DXF text, done on the text itself: the
// groups are scanned once, the few that change are collected as edits record
// by record, and the text is rebuilt only when there is at least one.
#include "dwg/corrections.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "color/color.hpp"

namespace kavrel::dwg {

namespace {

// Versions from which the corrections apply: 2007 files keep modeller data
// in binary form, 2010 files keep a table style's switches in its flags.
constexpr std::string_view kBinaryModellerFrom = "AC1021";
constexpr std::string_view kStyleFlagsFrom = "AC1024";
// Layers have a plot flag from R2000 on; before, every layer but Defpoints
// plots.
constexpr std::string_view kPlotFlagFrom = "AC1015";

// Bounds of the table correction: the cells a table may have (the DXF reader
// builds no larger one), the ranges taken, the largest span, and the groups
// of one record kept for it.
constexpr std::uint64_t kMaxTableCells = 1'000'000;
constexpr std::uint64_t kMaxRanges = 65'536;
constexpr std::int64_t kMaxSpan = 2'147'483'647;
constexpr std::size_t kMaxRecordGroups = 16'000'000;

// One group of the text: where its code line starts, where its value lies
// (without the line end) and where the group ends.
struct Group {
  std::int32_t code = 0;
  std::size_t begin = 0;
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
  std::size_t end = 0;
};

// The groups of the text one after another, up to the EOF group, as the DXF
// reader takes them: blank lines where a code is due are passed over. A code
// line that is not a number, or a code without a value line, ends the
// reading as bad.
class GroupReader {
 public:
  explicit GroupReader(std::string_view text) : text_(text) {}

  std::optional<Group> next() {
    if (bad_ || done_) return std::nullopt;
    Group g;
    std::string_view code_text;
    while (code_text.empty()) {
      if (at_ >= text_.size()) return std::nullopt;
      g.begin = at_;
      std::size_t code_begin = 0;
      std::size_t code_end = 0;
      line(code_begin, code_end);
      code_text = trim_white_space(text_.substr(code_begin, code_end - code_begin));
    }
    const auto code = parse_int<std::int32_t>(code_text);
    if (!code || at_ >= text_.size()) {
      bad_ = true;
      return std::nullopt;
    }
    g.code = *code;
    line(g.value_begin, g.value_end);
    g.end = at_;
    done_ = g.code == 0 && trim_white_space(text_.substr(g.value_begin, g.value_end - g.value_begin)) == "EOF";
    return g;
  }
  bool bad() const { return bad_; }

 private:
  void line(std::size_t& begin, std::size_t& end) {
    begin = at_;
    const std::size_t nl = text_.find('\n', at_);
    end = nl == std::string_view::npos ? text_.size() : nl;
    at_ = nl == std::string_view::npos ? text_.size() : nl + 1;
    if (end > begin && text_[end - 1] == '\r') --end;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool bad_ = false;
  bool done_ = false;
};

// A handle written in hexadecimal (at most 16 digits), or none.
std::optional<std::uint64_t> parse_hex_handle(std::string_view hex) {
  if (hex.empty() || hex.size() > 16) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : hex) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  return v;
}

// A 16-bit integer group in the converter's form: the code right-aligned in
// three columns, the value in six, CR LF line ends.
std::string fmt_int_group(int code, std::int64_t value) {
  std::string c = std::to_string(code);
  std::string v = std::to_string(value);
  if (c.size() < 3) c.insert(0, 3 - c.size(), ' ');
  if (v.size() < 6) v.insert(0, 6 - v.size(), ' ');
  return c + "\r\n" + v + "\r\n";
}

struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string with;
};

// Groups added at `at`: on a line of their own, also after a last value
// that the text ends without a line end.
Edit insertion(std::string_view text, std::size_t at, std::string groups) {
  if (at > 0 && at <= text.size() && text[at - 1] != '\n') groups.insert(0, "\r\n");
  return Edit{at, at, std::move(groups)};
}

std::string_view value_of(std::string_view text, const Group& g) {
  return text.substr(g.value_begin, g.value_end - g.value_begin);
}

std::optional<std::int64_t> int_of(std::string_view text, const Group& g) {
  return parse_int<std::int64_t>(trim_white_space(value_of(text, g)));
}

bool is_marker(std::string_view text, const Group& g, std::string_view name) {
  return g.code == 100 && value_of(text, g) == name;
}

// The index of the subclass marker `name` in the record, or none.
std::optional<std::size_t> marker_at(std::string_view text, const std::vector<Group>& rec, std::string_view name) {
  for (std::size_t i = 0; i < rec.size(); ++i) {
    if (is_marker(text, rec[i], name)) return i;
  }
  return std::nullopt;
}

// Where the subclass that starts at `marker` ends: at the next marker, at the
// record's extended data or at its end.
std::size_t subclass_end(const std::vector<Group>& rec, std::size_t marker) {
  std::size_t i = marker + 1;
  while (i < rec.size() && rec[i].code != 100 && rec[i].code < 1000) ++i;
  return i;
}

// Replaces a number's value text, keeping the width it was written in, when
// the number changes (or the text did not read as one).
void set_number(std::string_view text, const Group& g, std::int64_t n, std::vector<Edit>& edits) {
  if (int_of(text, g) == n) return;
  const std::string_view old = value_of(text, g);
  std::string with = std::to_string(n);
  if (!old.empty() && old.front() == ' ' && with.size() < old.size()) with.insert(0, old.size() - with.size(), ' ');
  edits.push_back({g.value_begin, g.value_end, std::move(with)});
}

struct Range {
  std::int64_t top = 0;
  std::int64_t left = 0;
  std::int64_t bottom = 0;
  std::int64_t right = 0;
};

// The merged ranges an ACAD_TABLE lists in its AcDbFormattedTableData: the
// count (90) after the table format block, then that many 91/92/93/94
// quadruples. None when the list is absent or not of that form.
std::vector<Range> merged_ranges(std::string_view text, const std::vector<Group>& rec) {
  const std::optional<std::size_t> marker = marker_at(text, rec, "AcDbFormattedTableData");
  if (!marker) return {};
  const std::size_t end = subclass_end(rec, *marker);
  std::size_t i = *marker + 1;
  bool in_format = false;
  for (; i < end; ++i) {
    if (in_format) {
      in_format = rec[i].code != 309;
      continue;
    }
    if (value_of(text, rec[i]) == "TABLEFORMAT_BEGIN") {
      in_format = true;
      continue;
    }
    if (rec[i].code == 90) break;
  }
  if (i >= end) return {};
  const std::optional<std::int64_t> count = int_of(text, rec[i]);
  if (!count || *count <= 0) return {};
  std::vector<Range> out;
  ++i;
  for (std::int64_t k = 0; k < *count && i + 4 <= end; ++k, i += 4) {
    std::int64_t v[4];
    for (int j = 0; j < 4; ++j) {
      const std::optional<std::int64_t> n = int_of(text, rec[i + j]);
      if (rec[i + j].code != 91 + j || !n || *n < 0) return {};
      v[j] = *n;
    }
    out.push_back({v[0], v[1], v[2], v[3]});
    if (out.size() >= kMaxRanges) break;
  }
  if (out.size() < std::min<std::uint64_t>(static_cast<std::uint64_t>(*count), kMaxRanges)) return {};
  return out;
}

// The merged ranges of an ACAD_TABLE applied to its cells, when the cells
// carry no span of their own.
void apply_ranges(std::string_view text, const std::vector<Group>& rec, std::vector<Edit>& edits) {
  const std::optional<std::size_t> marker = marker_at(text, rec, "AcDbTable");
  if (!marker) return;
  const std::size_t end = subclass_end(rec, *marker);
  std::optional<std::int64_t> rows;
  std::optional<std::int64_t> cols;
  // Each cell from its 171 group: the indices of its first 173, 175 and 176.
  struct Cell {
    std::size_t merged = 0;
    std::size_t col_span = 0;
    std::size_t row_span = 0;
  };
  std::vector<Cell> cells;
  for (std::size_t i = *marker + 1; i < end; ++i) {
    const Group& g = rec[i];
    if (g.code == 171) {
      if (cells.size() >= kMaxTableCells) return;
      cells.emplace_back();
      continue;
    }
    if (cells.empty()) {
      if (g.code == 91 && !rows) rows = int_of(text, g).value_or(-1);
      if (g.code == 92 && !cols) cols = int_of(text, g).value_or(-1);
      continue;
    }
    Cell& c = cells.back();
    if (g.code == 173 && c.merged == 0) c.merged = i;
    if (g.code == 175 && c.col_span == 0) c.col_span = i;
    if (g.code == 176 && c.row_span == 0) c.row_span = i;
  }
  if (!rows || !cols || *rows <= 0 || *cols <= 0) return;
  // Each side first, so that the product cannot wrap round to a small count.
  if (static_cast<std::uint64_t>(*rows) > kMaxTableCells || static_cast<std::uint64_t>(*cols) > kMaxTableCells) return;
  const auto n = static_cast<std::uint64_t>(*rows) * static_cast<std::uint64_t>(*cols);
  if (n > kMaxTableCells || cells.size() != n) return;
  // A table whose cells already carry spans is left as read.
  for (const Cell& c : cells) {
    for (const std::size_t at : {c.col_span, c.row_span}) {
      if (at == 0) continue;
      const std::optional<std::int64_t> span = int_of(text, rec[at]);
      if (!span || *span > 1) return;
    }
  }
  const std::vector<Range> ranges = merged_ranges(text, rec);
  if (ranges.empty()) return;

  struct Want {
    bool set = false;
    std::int64_t col_span = 0;
    std::int64_t row_span = 0;
  };
  std::vector<Want> want(cells.size());
  const std::size_t take = std::min<std::size_t>(ranges.size(), n);
  // Ranges that cover the table many times over describe no real table: the
  // work stays bounded by a few passes over the cells.
  std::uint64_t budget = 4 * n + kMaxRanges;
  for (std::size_t k = 0; k < take; ++k) {
    Range r = ranges[k];
    r.bottom = std::min(r.bottom, *rows - 1);
    r.right = std::min(r.right, *cols - 1);
    if (r.top > r.bottom || r.left > r.right || (r.top == r.bottom && r.left == r.right)) continue;
    const auto area = static_cast<std::uint64_t>(r.bottom - r.top + 1) * static_cast<std::uint64_t>(r.right - r.left + 1);
    if (area > budget) return;
    budget -= area;
    for (std::int64_t row = r.top; row <= r.bottom; ++row) {
      for (std::int64_t col = r.left; col <= r.right; ++col) {
        Want& w = want[static_cast<std::size_t>(row * *cols + col)];
        w.set = true;
        const bool corner = row == r.top && col == r.left;
        w.col_span = corner ? std::min(r.right - r.left + 1, kMaxSpan) : 0;
        w.row_span = corner ? std::min(r.bottom - r.top + 1, kMaxSpan) : 0;
      }
    }
  }
  std::vector<Edit> mine;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!want[i].set) continue;
    const Cell& c = cells[i];
    // A cell without the groups to carry the merge: the table stays as read
    // rather than half merged.
    if (c.merged == 0 || c.col_span == 0 || c.row_span == 0) return;
    set_number(text, rec[c.merged], 1, mine);
    set_number(text, rec[c.col_span], want[i].col_span, mine);
    set_number(text, rec[c.row_span], want[i].row_span, mine);
  }
  edits.insert(edits.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
}

// A TABLESTYLE's title (280) and column-heading (281) switches from bits 0
// and 1 of its flag word (71); the 280 before the flags is the record's
// version, not the switch.
void apply_style_flags(std::string_view text, const std::vector<Group>& rec, std::vector<Edit>& edits) {
  const std::optional<std::size_t> marker = marker_at(text, rec, "AcDbTableStyle");
  if (!marker) return;
  const std::size_t end = subclass_end(rec, *marker);
  std::size_t i = *marker + 1;
  while (i < end && rec[i].code != 71) ++i;
  if (i >= end) return;
  const std::optional<std::int64_t> flags = int_of(text, rec[i]);
  if (!flags) return;
  const Group* title = nullptr;
  const Group* heading = nullptr;
  for (++i; i < end; ++i) {
    if (rec[i].code == 280 && title == nullptr) title = &rec[i];
    if (rec[i].code == 281 && heading == nullptr) heading = &rec[i];
  }
  if (title != nullptr) set_number(text, *title, *flags & 1, edits);
  if (heading != nullptr) set_number(text, *heading, (*flags >> 1) & 1, edits);
}

// The handle of a record (its first 5 group), or none.
std::optional<std::uint64_t> handle_of(std::string_view text, const std::vector<Group>& rec) {
  for (const Group& g : rec) {
    if (g.code != 5) continue;
    return parse_hex_handle(trim_white_space(value_of(text, g)));
  }
  return std::nullopt;
}

// The first group of `code` before the record's extended data, or none.
const Group* first_group(const std::vector<Group>& rec, std::int32_t code) {
  for (const Group& g : rec) {
    if (g.code >= 1000) return nullptr;
    if (g.code == code) return &g;
  }
  return nullptr;
}

// Where a group that the writer left out goes: after the first group of
// `after` (before the extended data), else at the end of the groups before
// the extended data.
std::size_t insert_point(const std::vector<Group>& rec, std::int32_t after) {
  if (const Group* g = first_group(rec, after)) return g->end;
  for (const Group& g : rec) {
    if (g.code >= 1000) return g.begin;
  }
  return rec.back().end;
}

// A record's 62 set to `index` and its 420 to the true colour, or the 420
// taken out when there is none; groups the writer left out are added after
// the group of `after`.
void set_color(std::string_view text, const std::vector<Group>& rec, std::int64_t index,
               std::optional<std::uint32_t> rgb, std::int32_t after, std::vector<Edit>& edits) {
  const Group* aci = first_group(rec, 62);
  std::size_t at = insert_point(rec, after);
  if (aci != nullptr) {
    set_number(text, *aci, index, edits);
    at = aci->end;
  } else {
    edits.push_back(insertion(text, at, fmt_int_group(62, index)));
  }
  const Group* true_color = first_group(rec, 420);
  if (rgb) {
    if (true_color != nullptr) {
      set_number(text, *true_color, *rgb, edits);
    } else {
      edits.push_back(insertion(text, at, "420\r\n" + std::to_string(*rgb) + "\r\n"));
    }
  } else if (true_color != nullptr) {
    edits.push_back({true_color->begin, true_color->end, {}});
  }
}

// A LAYER's colour and on/off, frozen, frozen-in-new and locked states as
// the drawing holds them; in a drawing older than the plot flag, Defpoints
// marked as not plotted, as the writer marks it in later ones.
void apply_layer(std::string_view text, const std::vector<Group>& rec, const RecordFacts& facts, bool no_plot_flag,
                 std::vector<Edit>& edits) {
  if (no_plot_flag && first_group(rec, 290) == nullptr) {
    const Group* name = first_group(rec, 2);
    if (name != nullptr && ascii_iequals(trim_white_space(value_of(text, *name)), "Defpoints")) {
      const std::size_t at = insert_point(rec, 6);
      edits.push_back(insertion(text, at, fmt_int_group(290, 0)));
    }
  }
  const std::optional<std::uint64_t> h = handle_of(text, rec);
  if (!h) return;
  const auto it = facts.layers.find(*h);
  if (it == facts.layers.end()) return;
  const LayerFacts& f = it->second;
  if (first_group(rec, 62) != nullptr) set_color(text, rec, f.off ? -f.color : f.color, f.rgb, 62, edits);
  if (const Group* flags = first_group(rec, 70)) {
    const std::optional<std::int64_t> old = int_of(text, *flags);
    if (!old) return;
    const std::int64_t bits = (f.frozen ? 1 : 0) | (f.frozen_in_new ? 2 : 0) | (f.locked ? 4 : 0);
    set_number(text, *flags, (*old & ~std::int64_t{7}) | bits, edits);
  }
}

// A DIMSTYLE's colours (its handle is its 105 group).
void apply_dimstyle(std::string_view text, const std::vector<Group>& rec, const RecordFacts& facts,
                    std::vector<Edit>& edits) {
  const Group* h = first_group(rec, 105);
  if (h == nullptr) return;
  const std::optional<std::uint64_t> handle = parse_hex_handle(trim_white_space(value_of(text, *h)));
  if (!handle) return;
  const auto it = facts.dimstyles.find(*handle);
  if (it == facts.dimstyles.end()) return;
  const std::pair<std::int32_t, const DxfColor*> groups[] = {
      {176, &it->second.line}, {177, &it->second.ext}, {178, &it->second.text}};
  for (const auto& [code, c] : groups) {
    if (const Group* g = first_group(rec, code)) set_number(text, *g, c->index, edits);
  }
}

// An entity's colour as the drawing stores it.
void apply_color(std::string_view text, const std::vector<Group>& rec, const RecordFacts& facts,
                 std::vector<Edit>& edits) {
  const std::optional<std::uint64_t> h = handle_of(text, rec);
  if (!h) return;
  const auto it = facts.colors.find(*h);
  if (it == facts.colors.end()) return;
  set_color(text, rec, it->second.index, it->second.rgb, 8, edits);
}

// A TEXT's vertical alignment as the drawing holds it: the writer's 73 set,
// or one added after the second AcDbText marker (before the extended data
// when there is no such marker).
void apply_text(std::string_view text, const std::vector<Group>& rec, const RecordFacts& facts,
                std::vector<Edit>& edits) {
  const std::optional<std::uint64_t> h = handle_of(text, rec);
  if (!h) return;
  const auto it = facts.text_valign.find(*h);
  if (it == facts.text_valign.end()) return;
  if (const Group* valign = first_group(rec, 73)) {
    set_number(text, *valign, it->second, edits);
    return;
  }
  std::size_t at = rec.back().end;
  int markers = 0;
  for (const Group& g : rec) {
    if (g.code >= 1000) {
      at = g.begin;
      break;
    }
    if (is_marker(text, g, "AcDbText") && ++markers == 2) {
      at = g.end;
      break;
    }
  }
  edits.push_back(insertion(text, at, fmt_int_group(73, it->second)));
}

// The corrected text, begun at the first edit. Edits come one record at a
// time, in the order of the text, so only one record's edits are ever held.
class Rebuild {
 public:
  explicit Rebuild(std::string_view text) : text_(text) {}

  void take(std::vector<Edit>& edits) {
    if (edits.empty()) return;
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    if (!started_) {
      out_.reserve(text_.size());
      started_ = true;
    }
    for (const Edit& e : edits) {
      if (e.begin < at_) continue;  // never two edits of one span
      out_.append(text_.substr(at_, e.begin - at_));
      out_ += e.with;
      at_ = e.end;
    }
    edits.clear();
  }
  bool started() const { return started_; }
  std::string finish() {
    out_.append(text_.substr(at_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::string out_;
  std::size_t at_ = 0;
  bool started_ = false;
};

}  // namespace

std::string_view dwg_version_of(std::string_view dwg) noexcept {
  if (dwg.size() < 6 || dwg.substr(0, 4) != "AC10") return {};
  const std::string_view v = dwg.substr(0, 6);
  if (v[4] < '0' || v[4] > '9' || v[5] < '0' || v[5] > '9') return {};
  return v;
}

std::optional<DxfColor> dxf_color_of(std::int64_t index, std::uint64_t method_rgb) {
  if (method_rgb > 0xFFFFFFFFu) return std::nullopt;
  const auto method = static_cast<std::uint32_t>(method_rgb >> 24);
  const auto rgb = static_cast<std::uint32_t>(method_rgb & 0xFFFFFFu);
  const auto plain = [](std::int64_t i) -> std::optional<DxfColor> {
    if (i == 256 || i == 0) return DxfColor{.index = static_cast<std::int16_t>(i), .rgb = std::nullopt};
    if (i < 0) i = -i;
    if (i < 1 || i > 255) return std::nullopt;
    return DxfColor{.index = static_cast<std::int16_t>(i), .rgb = std::nullopt};
  };
  switch (method) {
    case 0xC0: return DxfColor{.index = 256, .rgb = std::nullopt};
    case 0xC1: return DxfColor{.index = 0, .rgb = std::nullopt};
    case 0xC2: {
      const color::Rgb c{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                         static_cast<std::uint8_t>(rgb)};
      return DxfColor{.index = color::nearest_aci(c), .rgb = rgb};
    }
    case 0xC3:
      // The index in the low byte, the bytes above it 0; by layer and by
      // block as 0x100 and 0. Other bits there are an index's palette RGB,
      // which the reader has turned into the index word.
      if (rgb == 0x100) return DxfColor{.index = 256, .rgb = std::nullopt};
      if ((rgb & 0xFFFF00u) == 0) return plain(rgb);
      if (index >= 1 && index <= 255) return plain(index);
      return std::nullopt;
    default: break;
  }
  if (method != 0) return std::nullopt;
  return plain(index);
}

RecordFacts parse_record_facts(std::string_view text) {
  RecordFacts out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = trim_white_space(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    std::vector<std::string_view> words;
    while (!line.empty() && words.size() < 8) {
      const std::size_t sp = line.find(' ');
      words.push_back(line.substr(0, sp));
      line = sp == std::string_view::npos ? std::string_view() : trim_white_space(line.substr(sp + 1));
    }
    if (!line.empty()) continue;
    if (words.size() == 3 && words[0] == "CECOLOR") {
      const auto index = parse_int<std::int64_t>(words[1]);
      const auto rgb = parse_int<std::int64_t>(words[2]);
      if (index && rgb && *rgb >= 0) out.current_color = dxf_color_of(*index, static_cast<std::uint64_t>(*rgb));
      continue;
    }
    if (words.size() < 3) continue;
    const std::optional<std::uint64_t> h = parse_hex_handle(words[1]);
    if (!h) continue;
    std::vector<std::int64_t> n;
    for (std::size_t i = 2; i < words.size(); ++i) {
      const auto v = parse_int<std::int64_t>(words[i]);
      if (!v) break;
      n.push_back(*v);
    }
    if (n.size() + 2 != words.size()) continue;
    const auto bit = [](std::int64_t v) { return v == 0 || v == 1; };
    if (words[0] == "LAYER" && n.size() == 6 && bit(n[0]) && bit(n[1]) && bit(n[2]) && bit(n[3])) {
      const std::optional<DxfColor> c = dxf_color_of(n[4], static_cast<std::uint64_t>(n[5]));
      if (n[5] < 0 || !c || c->index < 1 || c->index > 255) continue;
      // Before 2004 a layer that is off has a negative index word.
      out.layers[*h] = LayerFacts{.off = n[0] == 1 || n[4] < 0, .frozen = n[1] == 1, .frozen_in_new = n[2] == 1,
                                  .locked = n[3] == 1, .color = c->index, .rgb = c->rgb};
    }
    if (words[0] == "DIMSTYLE" && n.size() == 6) {
      std::optional<DxfColor> c[3];
      for (int k = 0; k < 3; ++k) {
        if (n[2 * k + 1] >= 0) c[k] = dxf_color_of(n[2 * k], static_cast<std::uint64_t>(n[2 * k + 1]));
      }
      if (c[0] && c[1] && c[2]) out.dimstyles[*h] = DimStyleColors{*c[0], *c[1], *c[2]};
    }
    if (words[0] == "COLOR" && n.size() == 2 && n[1] >= 0) {
      if (const std::optional<DxfColor> c = dxf_color_of(n[0], static_cast<std::uint64_t>(n[1]))) out.colors[*h] = *c;
    }
    if (words[0] == "TEXT" && n.size() == 1 && n[0] >= 1 && n[0] <= 3) {
      out.text_valign[*h] = static_cast<std::int16_t>(n[0]);
    }
  }
  return out;
}

std::string correct_converted(std::string text, std::string_view dwg_version, const RecordFacts& facts) {
  const std::string_view t = text;
  const bool known = dwg_version_of(dwg_version) == dwg_version && !dwg_version.empty();
  // Each correction looks only where its data can be: text without any of it
  // is not scanned at all.
  const bool solids = known && dwg_version >= kBinaryModellerFrom && t.find("AcDbModelerGeometry") != t.npos;
  const bool tables = t.find("AcDbFormattedTableData") != t.npos;
  const bool styles = known && dwg_version >= kStyleFlagsFrom && t.find("TABLESTYLE") != t.npos;
  const bool no_plot_flag = known && dwg_version < kPlotFlagFrom;
  const bool layers = !facts.layers.empty() || no_plot_flag;
  const bool texts = !facts.text_valign.empty();
  const bool colors = !facts.colors.empty();
  const bool dimstyles = !facts.dimstyles.empty();
  const bool current = facts.current_color.has_value();
  if (!solids && !tables && !styles && !layers && !texts && !colors && !dimstyles && !current) return text;

  // Other records are held only when some entity's colour may change.
  enum class Kind : std::uint8_t { Skip, Other, Table, Style, Layer, Text, DimStyle };
  std::vector<Edit> edits;
  std::vector<Group> record;
  Kind kind = Kind::Skip;
  bool in_modeller = false;
  bool current_next = false;  // the last group named $CECOLOR
  Rebuild out(t);
  const auto finish = [&] {
    if (kind == Kind::Table) apply_ranges(t, record, edits);
    if (kind == Kind::Style) apply_style_flags(t, record, edits);
    if (kind == Kind::Layer) apply_layer(t, record, facts, no_plot_flag, edits);
    if (kind == Kind::Text) apply_text(t, record, facts, edits);
    if (kind == Kind::DimStyle) apply_dimstyle(t, record, facts, edits);
    if (colors && kind != Kind::Skip && kind != Kind::Layer && !record.empty()) apply_color(t, record, facts, edits);
    record.clear();
    out.take(edits);
  };
  GroupReader in(t);
  while (const std::optional<Group> g = in.next()) {
    if (g->code == 0) {
      finish();
      const std::string_view name = value_of(t, *g);
      kind = tables && name == "ACAD_TABLE"   ? Kind::Table
             : styles && name == "TABLESTYLE" ? Kind::Style
             : layers && name == "LAYER"      ? Kind::Layer
             : texts && name == "TEXT"        ? Kind::Text
             : dimstyles && name == "DIMSTYLE" ? Kind::DimStyle
             // The header's 5 groups are variables' values, not a handle.
             : colors && name != "SECTION"    ? Kind::Other
                                              : Kind::Skip;
      in_modeller = false;
      if (kind != Kind::Skip) record.push_back(*g);
      continue;
    }
    if (kind != Kind::Skip) {
      if (record.size() < kMaxRecordGroups) {
        record.push_back(*g);
      } else {
        kind = Kind::Skip;
        record.clear();
      }
    }
    if (current) {
      if (current_next && g->code == 62) set_number(t, *g, facts.current_color->index, edits);
      current_next = g->code == 9 && trim_white_space(value_of(t, *g)) == "$CECOLOR";
    }
    if (solids) {
      if (g->code == 100) {
        in_modeller = value_of(t, *g) == "AcDbModelerGeometry";
      } else if (g->code >= 1000) {
        in_modeller = false;
      } else if (in_modeller && (g->code == 1 || g->code == 3)) {
        edits.push_back({g->begin, g->end, {}});
      }
    }
  }
  finish();
  // Text that does not read as groups is left for the DXF reader to refuse.
  if (in.bad() || !out.started()) return text;
  return out.finish();
}

}  // namespace kavrel::dwg
