// The table codecs: keyed JSON payloads in extended data, the table extras
// and the TABLESTYLE object.
#include "io/codecs/dxf_table.hpp"

#include <algorithm>
#include <cmath>

#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/table_break_json.hpp"
#include "io/codecs/records.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_write/w.hpp"

namespace kavrel::io::dxf_table {

namespace {

// Size in bytes, not characters; it stays below the 255 bytes DXF allows for one string of
// extended data.
constexpr std::size_t kPiece = 250;
// Limit on the joined pieces in bytes. A longer payload is refused whole, since JSON cut short
// could not be parsed.
constexpr std::size_t kMaxPayload = 8388608;
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxFormula = 1024;
constexpr std::size_t kMaxBreakList = 1000;
constexpr std::size_t kMaxPath = 4096;

// Length of a UTF-8 sequence judged by its lead byte. A stray continuation byte or an invalid lead
// counts as 1, so the scans built on this always move forward.
std::size_t char_len(unsigned char c) noexcept {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// The first n Unicode scalar values of a UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  std::size_t count = 0;
  while (i < s.size() && count < n) {
    // The clamp keeps a sequence cut off at the end of the text from carrying the index past it.
    i += std::min(char_len(static_cast<unsigned char>(s[i])), s.size() - i);
    ++count;
  }
  return std::string(s.substr(0, i));
}

std::size_t char_count(std::string_view s) {
  std::size_t count = 0;
  // Counts the bytes that do not continue a sequence, so a two-byte letter adds one.
  for (const char c : s) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string_view text_of(const dxf::Tag& t) {
  const auto s = t.value.text_if();
  return s ? std::string_view(*s) : std::string_view();
}

template <class T>
JsonResult<T> fail(JsonReader& r, std::string m) {
  return std::unexpected(r.error(std::move(m)));
}

// One element of "cells", stored as [row, column, style, formula or null] with indices from 0. The
// indices are unchecked here; read_table_xdata compares them with the grid.
struct CellEntry {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::string style;
  std::optional<std::string> formula;
};

struct TableExtra {
  std::uint64_t v = 0;
  std::vector<std::string> rows;
  std::vector<CellEntry> cells;
  std::optional<doc::TableBreak> breaks;
  std::optional<doc::DataLink> link;
};

JsonResult<CellEntry> read_cell_entry(JsonReader& r) {
  if (auto a = r.begin_array("a cell entry"); !a) return std::unexpected(a.error());
  CellEntry e;
  for (int i = 0; i < 4; ++i) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    // All four elements are required: a cell without a formula must still hold null in the last
    // place, as table_xdata writes it.
    if (!*more) return std::unexpected(r.invalid_length(static_cast<std::size_t>(i), "a cell entry of 4 elements"));
    switch (i) {
      case 0:
      case 1: {
        auto n = r.read_u64();
        if (!n) return std::unexpected(n.error());
        (i == 0 ? e.row : e.col) = *n;
        break;
      }
      case 2: {
        auto s = r.read_string();
        if (!s) return std::unexpected(s.error());
        e.style = std::move(*s);
        break;
      }
      default: {
        // Peeking leaves the value unread, so either read_null or read_string can still consume
        // it.
        auto k = r.peek();
        if (!k) return std::unexpected(k.error());
        if (*k == JsonKind::Null) {
          if (auto n = r.read_null(); !n) return std::unexpected(n.error());
        } else {
          auto s = r.read_string("a string or null");
          if (!s) return std::unexpected(s.error());
          e.formula = std::move(*s);
        }
        break;
      }
    }
  }
  if (auto end = r.end_array(); !end) return std::unexpected(end.error());
  return e;
}

JsonResult<TableExtra> read_extra(JsonReader& r) {
  if (auto o = r.begin_object("a table extra"); !o) return std::unexpected(o.error());
  TableExtra x;
  bool have_v = false, have_rows = false, have_cells = false, have_breaks = false, have_link = false;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    const std::string& k = **key;
    // One pointer answers two questions: null means the key is unknown, otherwise it leads to the
    // flag telling whether the key came before.
    bool* seen = k == "v"        ? &have_v
                 : k == "rows"   ? &have_rows
                 : k == "cells"  ? &have_cells
                 : k == "breaks" ? &have_breaks
                 : k == "link"   ? &have_link
                                 : nullptr;
    if (!seen) {
      // The value of an unknown key has to be consumed, or the next read would start inside it.
      // Added keys therefore do not make the payload unreadable.
      if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
      continue;
    }
    if (*seen) return std::unexpected(r.duplicate_field(k));
    *seen = true;
    if (k == "v") {
      auto v = r.read_u64();
      if (!v) return std::unexpected(v.error());
      x.v = *v;
    } else if (k == "rows" || k == "cells") {
      if (auto a = r.begin_array("a sequence"); !a) return std::unexpected(a.error());
      for (;;) {
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        if (k == "rows") {
          auto s = r.read_string();
          if (!s) return std::unexpected(s.error());
          x.rows.push_back(std::move(*s));
        } else {
          auto e = read_cell_entry(r);
          if (!e) return std::unexpected(e.error());
          x.cells.push_back(std::move(*e));
        }
      }
      if (auto end = r.end_array(); !end) return std::unexpected(end.error());
    } else if (k == "breaks") {
      auto b = doc::read_optional_table_break(r);
      if (!b) return std::unexpected(b.error());
      x.breaks = std::move(*b);
    } else {
      auto l = doc::read_optional_data_link(r);
      if (!l) return std::unexpected(l.error());
      x.link = std::move(*l);
    }
  }
  // Only the version is required; the writer leaves out the other keys when they have nothing to
  // say.
  if (!have_v) return std::unexpected(r.missing_field("v"));
  if (auto end = r.end_object(); !end) return std::unexpected(end.error());
  return x;
}

struct CellStylesPayload {
  std::uint64_t v = 0;
  std::optional<double> text_height;  // the style's own, when the Data groups carry Data's
  std::vector<doc::CellStyle> styles;
};

JsonResult<CellStylesPayload> read_cell_styles_payload(JsonReader& r) {
  if (auto o = r.begin_object("cell styles"); !o) return std::unexpected(o.error());
  CellStylesPayload p;
  bool have_v = false, have_styles = false;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    const std::string& k = **key;
    if (k == "textHeight") {
      // The optional serves as its own "seen" flag here, so no separate one is kept as for "v" and
      // "styles".
      if (p.text_height) return std::unexpected(r.duplicate_field(k));
      auto h = r.read_f64();
      if (!h) return std::unexpected(h.error());
      p.text_height = *h;
      continue;
    }
    if (k != "v" && k != "styles") {
      if (auto s = r.skip_value(); !s) return std::unexpected(s.error());
      continue;
    }
    bool& seen = k == "v" ? have_v : have_styles;
    if (seen) return std::unexpected(r.duplicate_field(k));
    seen = true;
    if (k == "v") {
      auto v = r.read_u64();
      if (!v) return std::unexpected(v.error());
      p.v = *v;
    } else {
      auto s = doc::read_cell_styles(r);
      if (!s) return std::unexpected(s.error());
      p.styles = std::move(*s);
    }
  }
  if (!have_v) return std::unexpected(r.missing_field("v"));
  // Unlike the table extra, this payload must carry its list, because the list replaces the cell
  // styles read from the groups.
  if (!have_styles) return std::unexpected(r.missing_field("styles"));
  if (auto end = r.end_object(); !end) return std::unexpected(end.error());
  return p;
}

// Takes 0 as by block and 1 to 255 as a colour index. The rest, 256 and negative values included,
// become by layer.
doc::Color color_in(std::int64_t v) {
  if (v == 0) return doc::Color::by_block();
  if (v >= 1 && v <= 255) return doc::Color::from_index(static_cast<std::uint8_t>(v));
  return doc::Color::by_layer();
}

doc::Lineweight lineweight_in(std::int64_t v) {
  // Values outside 16 bits are told apart from merely unknown ones: 40000 gives by block, while
  // 300 falls through to by layer. The range check before the cast below keeps the weight within a
  // byte.
  if (v < -32768 || v > 32767) return doc::Lineweight::by_block();
  if (v == -3) return doc::Lineweight::default_weight();
  if (v == -2) return doc::Lineweight::by_block();
  if (v >= 0 && v <= 211) return doc::Lineweight::mm100(static_cast<std::uint8_t>(v));
  return doc::Lineweight::by_layer();
}

std::int64_t lineweight_out(const doc::Lineweight& lw) {
  switch (lw.kind()) {
    case doc::Lineweight::Kind::ByLayer:
      return -1;
    case doc::Lineweight::Kind::ByBlock:
      return -2;
    case doc::Lineweight::Kind::Default:
      return -3;
    case doc::Lineweight::Kind::Mm100:
      // Capped at the largest width lineweight_in accepts; a larger one would be read back as by
      // layer.
      return std::min<std::int64_t>(lw.width(), 211);
  }
  return -1;
}

// The order of this list is part of the file format: index i is added to the group bases 274, 284
// and 64, so the bottom border (i = 2) uses 276, 286 and 66. The const overload must keep the same
// order, or writing and reading would swap borders.
doc::CellBorder* border_at(doc::CellBorders& b, int i) {
  doc::CellBorder* all[] = {&b.top, &b.inside_h, &b.bottom, &b.left, &b.inside_v, &b.right};
  return all[i];
}

const doc::CellBorder& border_at(const doc::CellBorders& b, int i) {
  const doc::CellBorder* all[] = {&b.top, &b.inside_h, &b.bottom, &b.left, &b.inside_v, &b.right};
  return *all[i];
}

}  // namespace

// Splits a text into pieces of at most kPiece bytes without cutting a UTF-8 sequence. With 249
// bytes gathered and a two-byte character next, 251 would exceed 250, so the piece closes at 249
// and the character opens the next. An empty text gives no pieces.
std::vector<std::string> chunks(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = std::min(char_len(static_cast<unsigned char>(text[i])), text.size() - i);
    if (cur.size() + n > kPiece) out.push_back(std::exchange(cur, std::string()));
    cur.append(text.substr(i, n));
    i += n;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

namespace {

// The keyed text of one application's extended data, the key looked for
// from `from` on.
std::optional<std::string> joined_after(std::span<const dxf::Tag> x, std::size_t from, std::string_view key) {
  std::size_t i = from;
  while (i < x.size() && !(x[i].code == 1000 && trim_white_space(text_of(x[i])) == key)) ++i;
  if (i >= x.size()) return std::nullopt;
  std::string out;
  // Every later string up to the end of the application's data is taken as a piece, so nothing
  // else of group 1000 may follow a payload. Other groups are passed over. The pieces are joined
  // untrimmed, as a cut may fall beside a space inside a JSON string.
  for (++i; i < x.size(); ++i) {
    if (x[i].code != 1000) continue;
    const std::string s = x[i].str();
    if (out.size() + s.size() > kMaxPayload) return std::nullopt;
    out += s;
  }
  return out;
}

// Where the TABLEX key may stand: after the writer's own table items (the
// "TABLE" marker, its flags and height, then the table style's name), so a
// style named like the key is never taken for it. Files without the marker
// are searched from the start.
std::size_t table_payload_start(std::span<const dxf::Tag> x) {
  std::size_t mark = 0;
  while (mark < x.size() && !(x[mark].code == 1000 && text_of(x[mark]) == "TABLE")) ++mark;
  // Returning 0 makes the caller search the whole data.
  if (mark >= x.size()) return 0;
  for (std::size_t i = mark + 1; i < x.size(); ++i) {
    // The first string after the marker is the style's name. With TABLE at 0, two numbers at 1 and
    // 2 and the name at 3, the search starts at 4, even if that name is itself "TABLEX".
    if (x[i].code == 1000) return i + 1;
  }
  return x.size();
}

}  // namespace

// Finds the first string equal to the key wherever it stands; a table's payload needs the guarded
// start of read_table_xdata instead.
std::optional<std::string> payload(std::span<const dxf::Tag> tags, std::string_view key) {
  return joined_after(dxf_ext::xdata(tags, "KAVREL"), 0, key);
}

std::vector<std::string> table_xdata(const doc::Table& t) {
  bool any_cell = false;
  for (const auto& row : t.cells) {
    for (const doc::TableCell& c : row) any_cell = any_cell || !c.style.empty() || c.formula.has_value();
  }
  // A table with none of these extras gets no strings at all, not even the key.
  if (t.row_styles.empty() && !any_cell && !t.breaks && !t.data_link) return {};
  // Written by hand so the break and link records keep their own key order.
  std::string text = "{\"v\":1";
  if (!t.row_styles.empty()) {
    text += ",\"rows\":[";
    for (std::size_t i = 0; i < t.row_styles.size(); ++i) {
      if (i > 0) text += ',';
      append_json_string(text, t.row_styles[i]);
    }
    text += ']';
  }
  if (any_cell) {
    text += ",\"cells\":[";
    bool first = true;
    for (std::size_t r = 0; r < t.cells.size(); ++r) {
      for (std::size_t c = 0; c < t.cells[r].size(); ++c) {
        const doc::TableCell& cell = t.cells[r][c];
        // Cells are stored sparsely, each with its own position, so the comma depends on `first`
        // and not on the column index.
        if (cell.style.empty() && !cell.formula) continue;
        if (!first) text += ',';
        first = false;
        text += '[' + std::to_string(r) + ',' + std::to_string(c) + ',';
        append_json_string(text, cell.style);
        text += ',';
        if (cell.formula) {
          append_json_string(text, *cell.formula);
        } else {
          text += "null";
        }
        text += ']';
      }
    }
    text += ']';
  }
  if (t.breaks) text += ",\"breaks\":" + doc::to_json_text(*t.breaks);
  if (t.data_link) text += ",\"link\":" + doc::to_json_text(*t.data_link);
  text += '}';
  // The key comes first and the pieces follow directly, which is the layout joined_after expects.
  std::vector<std::string> out{"TABLEX"};
  // Backslashes go out as their \u005c escape, so that no reader takes one
  // for the start of a "\U+" escape of the DXF text.
  for (std::string& p : chunks(dxf_ext::json_safe(text))) out.push_back(std::move(p));
  return out;
}

// Adds the stored extras to a table whose cells are already filled in, since the size of the grid
// decides which rows and cells are accepted. Without a payload, or with one that fails to parse or
// has another version, the table is left as it was.
void read_table_xdata(std::span<const dxf::Tag> tags, doc::Table& t) {
  const std::span<const dxf::Tag> xdata = dxf_ext::xdata(tags, "KAVREL");
  auto text = joined_after(xdata, table_payload_start(xdata), "TABLEX");
  // Extended data of another shape: the key may stand anywhere.
  if (!text) text = joined_after(xdata, 0, "TABLEX");
  if (!text) return;
  auto x = read_json_text(*text, read_extra);
  if (!x || x->v != 1) return;
  // From here on the payload replaces the row styles, breaks and link outright, so a key it lacks
  // clears what the table had. Cells change only where an entry names them.
  t.row_styles.clear();
  for (std::size_t i = 0; i < x->rows.size() && i < t.cells.size(); ++i) {
    t.row_styles.push_back(first_chars(x->rows[i], kMaxName));
  }
  for (CellEntry& e : x->cells) {
    // The row is tested first because its length is needed for the column test; rows may differ in
    // length. Comparing the unsigned 64-bit values directly also refuses huge indices.
    if (e.row >= t.cells.size() || e.col >= t.cells[e.row].size()) continue;
    doc::TableCell& c = t.cells[e.row][e.col];
    c.style = first_chars(e.style, kMaxName);
    // Names are cut to their limit, but a formula over the limit is dropped whole, since a
    // shortened one could mean something else.
    if (e.formula && char_count(*e.formula) <= kMaxFormula) {
      c.formula = std::move(e.formula);
    } else {
      c.formula.reset();
    }
  }
  t.breaks = std::move(x->breaks);
  if (t.breaks) {
    if (t.breaks->heights.size() > kMaxBreakList) t.breaks->heights.resize(kMaxBreakList);
    if (t.breaks->offsets.size() > kMaxBreakList) t.breaks->offsets.resize(kMaxBreakList);
  }
  t.data_link.reset();
  // The path limit is in bytes, unlike the character limits above. A link with a blank or overlong
  // path is dropped as a whole.
  if (x->link && x->link->path.size() <= kMaxPath && !trim_white_space(x->link->path).empty()) {
    t.data_link = std::move(x->link);
  }
}

// Builds one cell-type block. Group 7 must come first, because read_table_style starts a new block
// at each 7.
std::vector<dxf::Tag> cell_type_tags(const doc::CellStyle& s, const std::string& text_style) {
  dxf_write::W b(0);
  b.s(7, text_style);
  b.f(140, s.text_height);
  // Keeps the alignment in the range the reader accepts; outside 1 to 9 it would be ignored there.
  b.i(170, std::clamp<int>(s.align, 1, 9));
  b.i(62, s.text_color.to_aci());
  b.i(63, s.fill ? s.fill->to_aci() : 7);
  // Group 63 is written even without a fill, so this switch alone tells "no fill" from a fill of
  // colour 7.
  b.i(283, s.fill ? 1 : 0);
  for (int i = 0; i < 6; ++i) b.i(274 + i, lineweight_out(border_at(s.borders, i).lineweight));
  for (int i = 0; i < 6; ++i) b.i(284 + i, border_at(s.borders, i).visible ? 1 : 0);
  for (int i = 0; i < 6; ++i) b.i(64 + i, border_at(s.borders, i).color.to_aci());
  return std::move(b.out);
}

std::vector<std::string> cell_styles_xdata(const doc::TableStyle& style) {
  if (style.cell_styles.empty()) return {};
  std::string text = "{\"v\":1,";
  // The Data groups carry the Data cell style's height, which other readers
  // take for Data; the style's own height, which the standard groups then do
  // not hold, goes here.
  if (style.cell_style("Data").text_height != style.text_height) {
    // When the key is absent, the reader takes the height of the Data block, which is then the
    // same value.
    text += "\"textHeight\":" + fmt_real(style.text_height) + ",";
  }
  text += "\"styles\":[";
  for (std::size_t i = 0; i < style.cell_styles.size(); ++i) {
    if (i > 0) text += ',';
    text += doc::to_json_text(style.cell_styles[i]);
  }
  text += "]}";
  std::vector<std::string> out{"CELLSTYLES"};
  for (std::string& p : chunks(dxf_ext::json_safe(text))) out.push_back(std::move(p));
  return out;
}

doc::TableStyle read_table_style(std::string_view name, std::span<const dxf::Tag> tags) {
  doc::TableStyle st;
  st.name = std::string(name);
  st.text_height = 0.18;
  st.margin = 0.06;
  st.title = true;
  st.header = true;
  st.cell_styles.clear();

  // The record's own groups are separated from the extended data behind them, so no extended group
  // can be taken for part of the last block.
  std::span<const dxf::Tag> main = codecs::from_marker(tags, "AcDbTableStyle");
  for (std::size_t i = 0; i < main.size(); ++i) {
    if (main[i].code >= 1000) {
      main = main.first(i);
      break;
    }
  }
  // The cell-type blocks, each from a 7 group to the next.
  std::vector<std::span<const dxf::Tag>> blocks;
  // A start at the end of the span means that no block is open yet, so the groups before the first
  // 7 form no block.
  std::size_t start = main.size();
  // The index runs one past the last group so that the final block, which no further 7 closes, is
  // stored too.
  for (std::size_t i = 0; i <= main.size(); ++i) {
    if (i < main.size() && main[i].code != 7) continue;
    if (start < main.size()) blocks.push_back(main.subspan(start, i - start));
    if (blocks.size() >= 3) break;
    start = i;
  }
  const codecs::Rec r(main);
  std::optional<CellStylesPayload> stored;
  if (const auto text = payload(tags, "CELLSTYLES")) {
    if (auto p = read_json_text(*text, read_cell_styles_payload); p && p->v == 1) stored = std::move(*p);
  }
  // The stored height comes first because it is written when the Data block's height is not the
  // style's own. Failing that the Data block's 140 is used, and without a usable value the 0.18
  // set above remains.
  if (stored && stored->text_height && std::isfinite(*stored->text_height) && *stored->text_height > 0) {
    st.text_height = *stored->text_height;
  } else if (!blocks.empty()) {
    const codecs::Rec data(blocks.front());
    if (const dxf::Tag* h = data.first(140); h && std::isfinite(h->f64()) && h->f64() > 0) st.text_height = h->f64();
  }
  if (const dxf::Tag* m = r.first(40)) {
    const double v = m->f64();
    st.margin = std::isfinite(v) && v >= 0 ? v : 0.06;
  }
  // Files from other programs open the record with the style's version as a
  // 280 of its own, before the description: the title switch is the 280 that
  // follows the flags, so the version is never read as "title suppressed".
  std::size_t flags_at = 0;
  // Tries the later flag first and goes back to earlier groups only when it is missing. With
  // 280=0, 3, 70, 71, 280=1 the search starts at 71, finds the 1 and turns the title off.
  for (const int code : {71, 70, 3}) {
    if (const auto it = std::ranges::find(main, code, &dxf::Tag::code); it != main.end()) {
      flags_at = static_cast<std::size_t>(it - main.begin());
      break;
    }
  }
  // Groups 280 and 281 are suppression switches, so 0 means shown; a missing one leaves the
  // default of true.
  if (const dxf::Tag* t = codecs::Rec(main.subspan(flags_at)).first(280)) st.title = t->value.as_i64() == 0;
  if (const dxf::Tag* t = r.first(281)) st.header = t->value.as_i64() == 0;
  std::optional<double> margin_v;
  if (const dxf::Tag* m = r.first(41); m && std::isfinite(m->f64()) && m->f64() >= 0) margin_v = m->f64();

  // The blocks carry no name; their position alone says which cell style they describe, so this
  // order must match the file's.
  static constexpr std::string_view kNames[] = {"Data", "Header", "Title"};
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const codecs::Rec b(blocks[k]);
    auto base = st.base_cell_style(kNames[k]);
    if (!base) continue;
    doc::CellStyle cs = *base;
    const std::string raw_style = b.str(7);
    if (const std::string_view ts = trim_white_space(raw_style); !ts.empty()) cs.text_style = std::string(ts);
    if (const dxf::Tag* h = b.first(140)) {
      const double v = h->f64();
      // A height that differs only by rounding keeps the base value exactly. For a base of 0.18
      // the scale is 1.0, so the tolerance is 1e-9: 0.25 replaces the base, 0.18 plus 1e-12 does
      // not.
      if (std::isfinite(v) && v > 0 && std::abs(v - base->text_height) > 1e-9 * std::max(base->text_height, 1.0)) {
        cs.text_height = v;
      }
    }
    if (const dxf::Tag* a = b.first(170)) {
      const std::int64_t v = a->value.as_i64();
      // A value out of range leaves the base style's alignment in place; the check also keeps the
      // narrowing cast from wrapping.
      if (v >= 1 && v <= 9) cs.align = static_cast<std::uint8_t>(v);
    }
    if (const dxf::Tag* c = b.first(62)) cs.text_color = color_in(c->value.as_i64());
    const dxf::Tag* fill_on = b.first(283);
    // A missing switch counts as off, which clears any fill the base style brought along.
    if (!fill_on || fill_on->value.as_i64() == 0) {
      cs.fill.reset();
    } else {
      const dxf::Tag* f = b.first(63);
      cs.fill = f ? color_in(f->value.as_i64()) : doc::Color::from_index(7);
    }
    for (int i = 0; i < 6; ++i) {
      doc::CellBorder& border = *border_at(cs.borders, i);
      if (const dxf::Tag* t = b.first(274 + i)) border.lineweight = lineweight_in(t->value.as_i64());
      if (const dxf::Tag* t = b.first(284 + i)) border.visible = t->value.as_i64() != 0;
      if (const dxf::Tag* t = b.first(64 + i)) border.color = color_in(t->value.as_i64());
    }
    // Group 41 belongs to the whole record, so the same vertical margin goes to each of the
    // blocks.
    if (margin_v) cs.margin_v = *margin_v;
    st.set_cell_style(std::move(cs));
  }

  if (stored) {
    // The stored list is complete, while the groups can describe just three styles, so it replaces
    // what the loop above built. This must come after that loop, or the groups would override the
    // stored styles.
    st.cell_styles.clear();
    std::size_t seen = 0;
    for (doc::CellStyle& cs : stored->styles) {
      // The limit counts entries looked at, blank-named ones included, which bounds the work on a
      // long list.
      if (seen++ >= doc::kMaxCellStyles) break;
      if (trim_white_space(cs.name).empty()) continue;
      st.set_cell_style(std::move(cs));
    }
  }
  return st;
}

}  // namespace kavrel::io::dxf_table
