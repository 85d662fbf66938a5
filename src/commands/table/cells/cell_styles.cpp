// Cell styles: defining, changing and deleting one in a table style (scripted
// and one property at a time), with the tables of that style refreshed; and
// assigning a cell style to cells or a row style to rows of one table.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "color/color_json.hpp"
#include "commands/props/props.hpp"
#include "commands/table/cells/cells.hpp"
#include "commands/table/table.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::table::cells {

namespace {

// Defines, changes and deletes cell styles inside a table style, and assigns styles to the cells
// or rows of a table. define_in does the defining on the drawing it is given; run_cellstyle_def
// runs it on a copy and commits only a changed result. Readers such as color_value and align_value
// turn loose JSON into typed values and return nothing for bad input. The dialogue sends each
// answer as a small JSON object through run_cellstyle_def, so every property is a definition of
// its own. run_cellstyle_use goes through edit instead and changes the table, not the styles.
constexpr std::string_view kDefId = "tablestyle.cellstyle";
// Weights in hundredths of a millimetre, in ascending order. lineweight_value rounds to the
// nearest of them, and its upper limit of 2.11 mm matches the last entry.
constexpr std::array<std::uint16_t, 24> kWeights = {0,  5,  9,  13, 15, 18, 20,  25,  30,  35,  40,  50,
                                                    53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

std::unexpected<EngineError> def_bad(std::string message) { return std::unexpected(commands::bad(kDefId, message)); }

// Steps over at most n characters with utf8_next, so the cut falls between characters and not
// inside a multi-byte one. It stops early at the end of the text or where utf8_next fails, and
// drops what follows.
std::string cut_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) {
    if (!utf8_next(s, pos)) break;
  }
  return std::string(s.substr(0, pos));
}

// The drawing's table style index of a name, ASCII case ignored.
std::optional<std::size_t> style_index(const doc::Drawing& d, std::string_view name) {
  for (std::size_t i = 0; i < d.table_styles->size(); ++i) {
    if (ascii_iequals((*d.table_styles)[i].name, name)) return i;
  }
  return std::nullopt;
}

// Looks only at the entries held in the table style. Built-in names can be used without such an
// entry, so callers test is_builtin separately.
bool is_stored(const doc::TableStyle& st, std::string_view name) {
  return std::ranges::any_of(st.cell_styles, [&](const doc::CellStyle& c) { return ascii_iequals(c.name, name); });
}

// Accepts finite numbers up to and including hi; above_lo decides whether lo itself counts. With
// lo at 0, a text height of 0 is refused while a margin of 0 passes.
std::optional<double> bounded(const JsonValue& v, double lo, double hi, bool above_lo) {
  const auto x = v.as_f64();
  if (!x || !std::isfinite(*x)) return std::nullopt;
  if (above_lo ? !(*x > lo) : !(*x >= lo)) return std::nullopt;
  if (*x > hi) return std::nullopt;
  return x;
}

// A plain boolean sets only the visibility, and an object changes just the keys it holds. Other
// types change nothing and raise no error. An error may come after `visible` or the color was
// already written, so the caller has to discard the whole style, as define_in does.
void apply_border(doc::CellBorder& b, const JsonValue& v, std::optional<std::string>& error) {
  if (const bool* on = v.if_bool()) {
    b.visible = *on;
    return;
  }
  if (!v.is_object()) return;
  if (const JsonValue* vis = v.find("visible"); vis != nullptr && vis->is_bool()) b.visible = *vis->if_bool();
  if (const JsonValue* c = v.find("color")) {
    const auto col = color_value(*c);
    if (!col) {
      error = "invalid border color " + to_json(*c);
      return;
    }
    b.color = *col;
  }
  if (const JsonValue* w = v.find("lineweight")) {
    const auto lw = lineweight_value(*w);
    if (!lw) {
      error = "invalid lineweight " + to_json(*w);
      return;
    }
    b.lineweight = *lw;
  }
}

// The result is filled whether or not anything changed; `changed` tells run_cellstyle_def if there
// is something to commit.
struct Defined {
  JsonValue result;
  bool changed = false;
};

// All work is done on st, a copy of the table style, and d is written only after every key has
// been accepted. An error return therefore leaves the drawing's styles and tables as they were.
std::expected<Defined, EngineError> define_in(doc::Drawing& d, const JsonValue& p) {
  std::string style_name;
  if (const auto s = commands::str_param(p, "style"); s && !trim_white_space(*s).empty()) {
    style_name = std::string(trim_white_space(*s));
  } else {
    style_name = d.header->str("CTABLESTYLE", "Standard");
  }
  const auto at = style_index(d, style_name);
  if (!at) return def_bad("no such table style");
  const auto raw_name = p.is_object() ? commands::str_param(p, "name") : std::nullopt;
  if (!raw_name || trim_white_space(*raw_name).empty()) return def_bad("`name` of the cell style is required");
  const std::string name(trim_white_space(*raw_name));
  doc::TableStyle st = (*d.table_styles)[*at];

  // Only a literal true deletes. False, or a value of another type, falls through to defining the
  // style.
  if (const JsonValue* del = p.find("delete"); del != nullptr && del->is_bool() && *del->if_bool()) {
    const std::size_t before = st.cell_styles.size();
    std::erase_if(st.cell_styles, [&](const doc::CellStyle& c) { return ascii_iequals(c.name, name); });
    // An unchanged count means that no entry had this name. That is an error for a custom style,
    // but not for a built-in one, which may have no stored entry to remove.
    if (!doc::CellStyle::is_builtin(name) && st.cell_styles.size() == before) return def_bad("no cell style " + name);
  } else {
    const bool builtin = doc::CellStyle::is_builtin(name);
    const bool stored = is_stored(st, name);
    // The limit applies only to a new custom name, so existing styles can still be changed in a
    // full table style.
    if (!builtin && !stored && st.cell_styles.size() >= doc::kMaxCellStyles) return def_bad("too many cell styles");
    // The merge starts from the style as it stands, so keys left out keep their values.
    doc::CellStyle cs = st.cell_style(name);
    // Only a new custom style takes its name from the request, cut to 255 characters; the others
    // keep the name that cell_style returned.
    if (!builtin && !stored) cs.name = cut_chars(name, 255);
    if (const auto ts = commands::str_param(p, "textStyle"); ts && !trim_white_space(*ts).empty()) {
      cs.text_style = std::string(trim_white_space(*ts));
    }
    if (const JsonValue* v = p.find("textHeight"); v != nullptr && !v->is_null()) {
      const auto h = bounded(*v, 0, 1e9, /*above_lo=*/true);
      // isnormal also refuses denormal numbers such as 1e-310, which bounded lets through because
      // they are above 0.
      if (!h || !std::isnormal(*h)) return def_bad("invalid textHeight: " + to_json(*v));
      cs.text_height = *h;
    }
    // Unlike textHeight, a null is not treated as a missing key here but handed to color_value.
    if (const JsonValue* v = p.find("textColor")) {
      const auto c = color_value(*v);
      if (!c) return def_bad("invalid textColor " + to_json(*v));
      cs.text_color = *c;
    }
    if (const JsonValue* v = p.find("fill")) {
      const auto none_text = v->as_string() && ascii_iequals(trim_white_space(*v->as_string()), "none");
      // Null, false and the word none remove the fill, while a missing key keeps it.
      if (v->is_null() || (v->is_bool() && !*v->if_bool()) || none_text) {
        cs.fill.reset();
      } else {
        const auto c = color_value(*v);
        if (!c) return def_bad("invalid fill " + to_json(*v));
        cs.fill = *c;
      }
    }
    if (const JsonValue* v = p.find("align")) {
      const auto a = align_value(*v);
      if (!a) return def_bad("invalid align " + to_json(*v) + " (TL, TC, TR, ML, MC, MR, BL, BC, BR)");
      cs.align = *a;
    }
    // Reads one margin key and hands the number to `set`. A missing or null key counts as success
    // without a change.
    const auto margin = [&](std::string_view key, auto set) -> std::expected<void, EngineError> {
      const JsonValue* v = p.find(key);
      if (v == nullptr || v->is_null()) return {};
      const auto m = bounded(*v, 0, 1e9, /*above_lo=*/false);
      if (!m) return def_bad("invalid " + std::string(key) + ": " + to_json(*v));
      set(*m);
      return {};
    };
    // `margin` sets both directions and has to run first, so that the two keys below can override
    // it: {margin: 2, marginH: 5} ends with margin_h 5 and margin_v 2.
    if (auto ok = margin("margin", [&](double m) { cs.margin_h = cs.margin_v = m; }); !ok) return std::unexpected(ok.error());
    if (auto ok = margin("marginH", [&](double m) { cs.margin_h = m; }); !ok) return std::unexpected(ok.error());
    if (auto ok = margin("marginV", [&](double m) { cs.margin_v = m; }); !ok) return std::unexpected(ok.error());
    if (const JsonValue* b = p.find("borders"); b != nullptr && b->is_object()) {
      std::vector<const JsonMember*> entries;
      for (const JsonMember& m : *b->if_object()) entries.push_back(&m);
      // Entries may overlap and the later one wins, so sorting makes the result independent of the
      // order in the object. In lower case `all` comes first and single sides can override it:
      // {top: false, all: true} applies `all`, then `top`, and hides only the top border.
      std::ranges::sort(entries, [](const JsonMember* x, const JsonMember* y) { return x->key < y->key; });
      for (const JsonMember* m : entries) {
        const std::string key = ascii_lowercase(m->key);
        // The index numbers below depend on this order: 0, 2, 3 and 5 are the outer sides, 1 and 4
        // the inner ones.
        std::array<doc::CellBorder*, 6> all = {&cs.borders.top,  &cs.borders.inside_h, &cs.borders.bottom,
                                               &cs.borders.left, &cs.borders.inside_v, &cs.borders.right};
        std::vector<doc::CellBorder*> chosen;
        if (key == "all") chosen.assign(all.begin(), all.end());
        else if (key == "outside") chosen = {all[0], all[2], all[3], all[5]};
        else if (key == "inside") chosen = {all[1], all[4]};
        else if (key == "top") chosen = {all[0]};
        else if (key == "insideh") chosen = {all[1]};
        else if (key == "bottom") chosen = {all[2]};
        else if (key == "left") chosen = {all[3]};
        else if (key == "insidev") chosen = {all[4]};
        else if (key == "right") chosen = {all[5]};
        else return def_bad("unknown border " + m->key);
        for (doc::CellBorder* bd : chosen) {
          std::optional<std::string> error;
          apply_border(*bd, m->value, error);
          if (error) return def_bad(*error);
        }
      }
    }
    if (const auto f = commands::str_param(p, "format")) {
      const std::string w = ascii_lowercase(trim_white_space(*f));
      if (w == "general") cs.format = doc::CellFormat::General;
      else if (w == "decimal" || w == "number") cs.format = doc::CellFormat::Decimal;
      else if (w == "percent" || w == "percentage") cs.format = doc::CellFormat::Percent;
      else if (w == "text") cs.format = doc::CellFormat::Text;
      else return def_bad("invalid format " + std::string(*f) + " (general, decimal, percent, text)");
    }
    if (const JsonValue* v = p.find("precision")) {
      const auto n = v->as_u64();
      // The upper limit also guarantees that the cast to eight bits loses nothing.
      if (!n || *n > 8) return def_bad("invalid precision " + to_json(*v) + " (0..8)");
      cs.precision = static_cast<std::uint8_t>(*n);
    }
    // A value that is not a boolean is ignored here, not refused as a bad precision is.
    if (const JsonValue* v = p.find("merge"); v != nullptr && v->is_bool()) cs.merge = *v->if_bool();
    st.set_cell_style(std::move(cs));
  }

  // Decided by comparing the finished copy with the drawing's table style, not by which keys were
  // given. Without a difference nothing is written and no table is recalculated.
  const bool changed = !(st == (*d.table_styles)[*at]);
  if (changed) {
    d.table_styles.mut()[*at] = st;
    recalc_tables_of(d, st.name, st);
  }
  JsonArray list;
  // The reply lists every name of the table style, not just the one defined, and is built after a
  // deletion too.
  for (const std::string& n : st.cell_style_names()) list.push_back(doc::to_json_value(st.cell_style(n)));
  return Defined{JsonValue(JsonObject{{"style", st.name}, {"cellStyles", JsonValue(std::move(list))}}), changed};
}

}  // namespace

// Objects go through read_color, strings through Color::parse, and whole numbers from 1 to 255
// become a color index. Index 0 or 256 gives nothing, which the callers report as an error.
std::optional<doc::Color> color_value(const JsonValue& v) {
  if (v.is_object()) {
    JsonValueReader r(v);
    auto c = color::read_color(r);
    if (!c) return std::nullopt;
    return *c;
  }
  if (const auto s = v.as_string()) return doc::Color::parse(*s);
  if (const auto n = v.as_u64(); n && *n >= 1 && *n <= 255) return doc::Color::from_index(static_cast<std::uint8_t>(*n));
  return std::nullopt;
}

// Takes bylayer, byblock or default, a number of millimetres, or text such as `0.3 mm`. The number
// is rounded to hundredths and then to the nearest entry of kWeights: 0.27 becomes 27, which is 2
// away from 25 and 3 from 30, so 25 is used.
std::optional<doc::Lineweight> lineweight_value(const JsonValue& v) {
  std::optional<double> mm;
  if (const auto s = v.as_string()) {
    std::string t = ascii_lowercase(trim_white_space(*s));
    if (t == "bylayer") return doc::Lineweight::by_layer();
    if (t == "byblock") return doc::Lineweight::by_block();
    if (t == "default") return doc::Lineweight::default_weight();
    while (t.size() >= 2 && t.ends_with("mm")) t.resize(t.size() - 2);
    // The second trim removes the space left between the number and its cut-off unit.
    const auto x = parse_real(trim_white_space(t));
    if (!x || !std::isfinite(*x)) return std::nullopt;
    mm = *x;
  } else if (v.is_number()) {
    mm = v.as_f64();
  }
  // Values above the heaviest weight are refused, not rounded down to it.
  if (!mm || !std::isfinite(*mm) || *mm < 0 || *mm > 2.11) return std::nullopt;
  const double hundredths = std::round(*mm * 100);
  std::uint16_t best = kWeights[0];
  for (const std::uint16_t w : kWeights) {
    // The strict comparison keeps the earlier entry on a tie, so the lighter weight wins: 0.07 mm
    // lies halfway between 5 and 9 and gives 5.
    if (std::fabs(w - hundredths) < std::fabs(best - hundredths)) best = w;
  }
  return doc::Lineweight::mm100(best);
}

// The codes run row by row from the top left: 1 to 3 for top, 4 to 6 for middle and 7 to 9 for
// bottom. TR is therefore 3 and BL is 7.
std::optional<std::uint8_t> align_value(const JsonValue& v) {
  if (const auto n = v.as_u64(); n && *n >= 1 && *n <= 9) return static_cast<std::uint8_t>(*n);
  const auto s = v.as_string();
  if (!s) return std::nullopt;
  std::string w;
  // Dropping everything but letters lets `Middle-Center`, `middle center` and `MIDDLECENTER` match
  // the same entry and give 5. Text without letters ends up empty and matches nothing.
  for (char c : *s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) w.push_back(ascii_lower(c));
  }
  static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 20> kNames = {{
      {"tl", 1}, {"tc", 2}, {"tr", 3}, {"ml", 4}, {"mc", 5}, {"mr", 6}, {"bl", 7}, {"bc", 8}, {"br", 9},
      {"topleft", 1}, {"topcenter", 2}, {"topright", 3}, {"middleleft", 4}, {"middlecenter", 5},
      {"middleright", 6}, {"bottomleft", 7}, {"bottomcenter", 8}, {"bottomright", 9}, {"center", 5}, {"middle", 5},
  }};
  for (const auto& [name, code] : kNames) {
    if (w == name) return code;
  }
  return std::nullopt;
}

// Works directly on the caller's drawing and drops the `changed` flag, so committing is left to
// the caller.
std::expected<JsonValue, EngineError> define_cell_style(doc::Drawing& d, const JsonValue& p) {
  auto r = define_in(d, p);
  if (!r) return std::unexpected(r.error());
  return std::move(r->result);
}

std::expected<JsonValue, EngineError> run_cellstyle_def(Session& s, const JsonValue& p) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Worked on a copy so a refused definition leaves no undo step behind.
  doc::Drawing next = *d;
  auto r = define_in(next, p);
  if (!r) return std::unexpected(r.error());
  // A definition that changes nothing is still answered with the full list, but commits nothing.
  if (r->changed) {
    if (auto ok = props::commit(s, std::move(next)); !ok) return std::unexpected(ok.error());
  }
  return std::move(r->result);
}

// The outer optional is empty when `cellStyle` is missing or not an object, which means there was
// nothing to define. Otherwise it holds the outcome of the definition, which may be an error.
std::optional<std::expected<JsonValue, EngineError>> tablestyle_cell_style(doc::Drawing& d, std::string_view style,
                                                                         const JsonValue& p) {
  const JsonValue* cell = p.find("cellStyle");
  if (cell == nullptr || !cell->is_object()) return std::nullopt;
  // A copy is needed because p is const; setting `style` on it directs the definition to the
  // caller's table style.
  JsonValue copy = *cell;
  copy.if_object()->set("style", std::string(style));
  return define_cell_style(d, copy);
}

// The presence of `col` chooses the target: with it a block of cells gets the name, without it
// whole rows do. `cols` has no effect without `col`. A null or blank `style` clears the
// assignment.
std::expected<JsonValue, EngineError> run_cellstyle_use(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "table.cellstyle";
  const JsonValue* sv = p.find("style");
  if (sv == nullptr) return std::unexpected(commands::bad(id, "`style` (cell style name) is required"));
  std::string name;
  if (const auto t = sv->as_string()) name = std::string(trim_white_space(*t));
  else if (!sv->is_null()) return std::unexpected(commands::bad(id, "`style` must be a cell style name"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Copied so that the callback has its own list and need not reach into the session's drawing
  // while edit runs.
  const std::vector<doc::TableStyle> styles = *d->table_styles;
  return edit(s, p, id, [&](doc::Table& t) -> std::expected<void, std::string> {
    // Stands in when the drawing has no style with the name that the table carries.
    doc::TableStyle st = default_table_style();
    for (const doc::TableStyle& x : styles) {
      if (ascii_iequals(x.name, t.style)) {
        st = x;
        break;
      }
    }
    if (!name.empty() && !doc::CellStyle::is_builtin(name) && !is_stored(st, name)) {
      std::string have;
      for (const std::string& n : st.cell_style_names()) have += (have.empty() ? "" : ", ") + n;
      return std::unexpected("table style " + st.name + " has no cell style " + name + " (it has " + have + ")");
    }
    const std::uint64_t nrows = t.row_heights.size();
    const std::uint64_t ncols = t.col_widths.size();
    const JsonValue* rv = p.find("row");
    const std::uint64_t row = rv != nullptr && rv->as_u64() ? *rv->as_u64() : 0;
    // Has to come before the subtraction below, which is unsigned and would wrap for a row past
    // the end. A table without rows is refused here as well.
    if (row >= nrows) return std::unexpected("row " + std::to_string(row) + " is outside the table");
    const JsonValue* rsv = p.find("rows");
    // The count is at least 1 and at most the rows that are left: in a table of 5 rows, row 3 with
    // rows 10 gives 2, and rows 0 gives 1.
    const std::uint64_t rows =
        std::min(rsv != nullptr && rsv->as_u64() ? std::max<std::uint64_t>(*rsv->as_u64(), 1) : 1, nrows - row);
    if (const JsonValue* cv = p.find("col"); cv != nullptr && cv->as_u64()) {
      const std::uint64_t col = *cv->as_u64();
      if (col >= ncols) return std::unexpected("column " + std::to_string(col) + " is outside the table");
      const JsonValue* csv = p.find("cols");
      const std::uint64_t cols =
          std::min(csv != nullptr && csv->as_u64() ? std::max<std::uint64_t>(*csv->as_u64(), 1) : 1, ncols - col);
      for (std::uint64_t r = row; r < row + rows; ++r) {
        // The indexing relies on t.cells having a row for every row height and a cell for every
        // column width.
        for (std::uint64_t c = col; c < col + cols; ++c) t.cells[r][c].style = name;
      }
      return {};
    }
    // row_styles may be shorter than the table, so it grows only as far as needed. The loop at the
    // end cuts trailing empty names again, so clearing the last styled rows leaves no empty tail.
    if (t.row_styles.size() < row + rows) t.row_styles.resize(row + rows);
    for (std::uint64_t r = row; r < row + rows; ++r) {
      t.row_styles[r] = name;
      // The cells' own names are cleared, so in these rows only the row's name remains.
      for (auto& c : t.cells[r]) c.style.clear();
    }
    while (!t.row_styles.empty() && t.row_styles.back().empty()) t.row_styles.pop_back();
    return {};
  });
}

// [SECTION] TABLESTYLE.CELLSTYLE typed

namespace {

// prompt and input compare these words by exact spelling, capitals included, so a changed word has
// to be changed there too. `Textstyle` has no comparison of its own and is handled by the last
// else in both.
constexpr std::array<std::string_view, 10> kOptions = {"Height",   "Color",     "Fill",      "Alignment", "Margins",
                                                       "Borders",  "fOrmat",    "Precision", "Textstyle", "eXit"};

// Moves through three states: without name_ it asks for a cell style, with name_ alone for an
// option, and with pending_ set for that option's value. After a value it returns to the options
// until eXit, Enter or cancel. Properties accepted earlier stay after a cancel, since each was
// committed on its own.
class CellStyleM final : public Interactive {
 public:
  explicit CellStyleM(std::string style) : style_(std::move(style)) {}

  std::string name() const override { return "TABLESTYLE.CELLSTYLE"; }

  Prompt prompt(const Session& /*s*/) const override {
    Accept text;
    text.text = true;
    text.enter = true;
    if (!name_) return Prompt::ask("Enter cell style name of table style " + style_, text).with_default("Data");
    if (!pending_) {
      std::vector<std::string> words(kOptions.begin(), kOptions.end());
      return Prompt::ask("Enter an option", text).kw(std::span<const std::string>(words)).with_default("eXit");
    }
    const std::string& k = *pending_;
    std::string_view q;
    if (k == "Height") q = "Enter text height";
    else if (k == "Color") q = "Enter text color (name, index or ByBlock)";
    else if (k == "Fill") q = "Enter fill color or None";
    else if (k == "Alignment") q = "Enter alignment [TL/TC/TR/ML/MC/MR/BL/BC/BR]";
    else if (k == "Margins") q = "Enter cell margin";
    else if (k == "Borders") q = "Show borders? [On/Off]";
    else if (k == "fOrmat") q = "Enter data format [General/Decimal/Percent/Text]";
    else if (k == "Precision") q = "Enter precision (0-8)";
    else q = "Enter text style name";
    return Prompt::ask(std::string(q), text);
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    std::optional<std::string> typed;
    if (const auto* t = in.as<Input::Text>()) typed = std::string(trim_white_space(t->text));
    else if (const auto* k = in.as<Input::Keyword>()) typed = std::string(trim_white_space(k->word));
    const bool enter = in.is<Input::Enter>();
    // From here on either typed is set or enter is true, which the dereferences of typed below
    // depend on.
    if (!typed && !enter) return Step::Continue;

    if (!name_) {
      // Must name the same default as the prompt, since Enter arrives without any text.
      name_ = typed && !typed->empty() ? *typed : "Data";
      // A definition without properties creates a new style at once. If it is refused, for
      // instance because the table style does not exist, the dialogue ends before asking for
      // options.
      if (auto ok = set(s, JsonObject{}); !ok) {
        s.echo(ok.error().display());
        return Step::Cancelled;
      }
      return Step::Continue;
    }
    if (pending_) {
      // pending_ is emptied before the answer is looked at, so a good value, a bad one and Enter
      // all lead back to the option list.
      const std::string k = *std::exchange(pending_, std::nullopt);
      if (enter) return Step::Continue;
      JsonObject props;
      if (k == "Height" || k == "Margins") {
        const auto v = units::parse_distance(*typed);
        // Only input that is not a finite number is caught here. A negative height goes on to
        // define_in, whose refusal is echoed below.
        if (!v || !std::isfinite(*v)) {
          s.echo("Requires a number.");
          return Step::Continue;
        }
        props.set(k == "Height" ? "textHeight" : "margin", *v);
      } else if (k == "Precision") {
        const auto n = parse_int<std::uint64_t>(*typed);
        // 99 lies above the limit of 8, so text that is not a whole number is refused by define_in
        // with its usual precision message.
        props.set("precision", n ? *n : std::uint64_t{99});
      } else if (k == "Borders") {
        // Only off, in any case, hides the borders; any other answer shows them. Both apply to all
        // six borders.
        props.set("borders", JsonObject{{"all", JsonObject{{"visible", !ascii_iequals(*typed, "off")}}}});
      } else if (k == "Fill") {
        props.set("fill", *typed);
      } else if (k == "Color") {
        props.set("textColor", *typed);
      } else if (k == "Alignment") {
        props.set("align", *typed);
      } else if (k == "fOrmat") {
        props.set("format", *typed);
      } else {
        props.set("textStyle", *typed);
      }
      if (auto ok = set(s, std::move(props)); !ok) {
        const auto* bad = ok.error().as<EngineError::InvalidParams>();
        s.echo(bad != nullptr ? bad->message : ok.error().display());
      }
      return Step::Continue;
    }
    if (enter) return Step::Done;
    // pending_ is empty at this point, so this rebuilds the option prompt and matches against the
    // words the user was shown.
    const Prompt pr = prompt(s);
    const auto kw = pr.match_keyword(*typed);
    if (!kw) {
      s.echo("Invalid option keyword.");
      return Step::Continue;
    }
    if (*kw == "eXit") return Step::Done;
    pending_ = *kw;
    return Step::Continue;
  }

  // Adds the machine's table style and cell style name and defines.
  std::expected<JsonValue, EngineError> set(Session& s, JsonObject props) {
    props.set("style", style_);
    props.set("name", name_.value_or("Data"));
    return run_cellstyle_def(s, JsonValue(std::move(props)));
  }

 private:
  std::string style_;
  std::optional<std::string> name_;
  std::optional<std::string> pending_;
};

}  // namespace

// The table style is fixed when the dialogue starts, so a later change of CTABLESTYLE does not
// move it. Without a drawing it still starts, and the first definition then echoes the error and
// cancels.
std::expected<std::unique_ptr<Interactive>, EngineError> make_cellstyle(const Session& s) {
  const doc::Drawing* d = s.drawing();
  std::string style = "Standard";
  if (d != nullptr) style = d->header->str("CTABLESTYLE", "Standard");
  return std::make_unique<CellStyleM>(std::move(style));
}

}  // namespace kavrel::commands::table::cells
