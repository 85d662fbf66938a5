// TABLEDIT (a cell picked on the canvas gets typed text or a formula, through
// table.set) and TABLEEXPORT (a table as CSV text, returned and optionally
// written through the atomic writer).
#include <filesystem>
#include <system_error>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/table/cells/cells.hpp"
#include "commands/table/formula/formula.hpp"
#include "commands/table/table.hpp"
#include "doc/table_geom.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"
#include "render/table.hpp"

namespace kavrel::commands::table::cells {

// Turns a point or given parameters into a cell edit, and a table into CSV text that can also go
// to a file. cell_under maps a point to a handle, row and column; run_tabledit puts these into the
// parameters and leaves the change to run_set. run_export picks the table, has table_csv build the
// text through csv_field, and calls write_text when a non-blank path is given. The two interactive
// classes gather the same inputs over several prompts, keep the pick between them, and end in
// run_set or run_export, so typed and scripted use share one path.
std::optional<CellHit> cell_under(const Session& s, geom::Vec2 p) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::EntityStore* store = d->space(s.space());
  if (store == nullptr) return std::nullopt;
  for (const doc::EntityRef& e : store->iter()) {
    const doc::Table* t = e->kind.get_if<doc::Table>();
    if (t == nullptr) continue;
    if (const auto hit = doc::cell_at_point(*t, p)) return CellHit{e->handle, hit->first, hit->second};
  }
  return std::nullopt;
}

// A two-number `at` overrides any handle, row and col in the parameters, and a point outside every
// cell is an error rather than a fallback to them. Without such an `at` the parameters go to
// run_set as they came, so a cell can also be named directly.
std::expected<JsonValue, EngineError> run_tabledit(Session& s, const JsonValue& p) {
  JsonValue params = p.is_object() ? p : JsonValue(JsonObject{});
  if (const JsonValue* at = p.find("at"); at != nullptr && at->is_array() && at->if_array()->size() == 2 &&
                                          (*at->if_array())[0].is_number() && (*at->if_array())[1].is_number()) {
    const geom::Vec2 pt{*(*at->if_array())[0].as_f64(), *(*at->if_array())[1].as_f64()};
    const auto hit = cell_under(s, pt);
    if (!hit) return std::unexpected(commands::bad("tabledit", "no table cell at that point"));
    JsonObject& o = *params.if_object();
    o.set("handle", hit->handle.hex());
    o.set("row", hit->row);
    o.set("col", hit->col);
  }
  return run_set(s, params);
}

// Quotes a field only if it holds the separator, a quote or a line break, and doubles inner
// quotes: with a comma, a,"b" becomes "a,""b""". With a semicolon as separator, 1,5 stays bare.
std::string csv_field(std::string_view text, char sep) {
  if (text.find_first_of(std::string{sep, '"', '\n', '\r'}) == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string table_csv(const doc::Table& t, char sep) {
  // The row count is bounded by t.cells as well as row_heights, so t.cells[r] is in range. The
  // column count comes from col_widths alone, which is why a shorter row needs its own check
  // below.
  const std::size_t rows = std::min<std::size_t>({t.cells.size(), t.row_heights.size(), 2000});
  const std::size_t cols = std::min<std::size_t>(t.col_widths.size(), 200);
  const auto covered = render::table::table_covered(t);
  std::string out;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (c > 0) out += sep;
      const bool hidden = r < covered.size() && c < covered[r].size() && covered[r][c];
      // The separator is already written, so a cell covered by a merge or absent from a short row
      // still leaves an empty field and later columns stay aligned. A title merged over three
      // columns gives Parts,, as its line.
      if (hidden || c >= t.cells[r].size()) continue;
      out += csv_field(t.cells[r][c].text, sep);
    }
    out += "\r\n";
  }
  return out;
}

// Puts the CSV beside the drawing: plans/a.dwg gives plans/a.csv. A drawing without a path gives
// table.csv, relative to the working directory.
std::string default_path(const Session& s) {
  const DocState* st = s.state();
  std::filesystem::path p = st != nullptr && st->path ? std::filesystem::path(*st->path) : "table.csv";
  p.replace_extension("csv");
  return utf8_lossy(p.string());
}

std::expected<void, EngineError> write_text(std::string_view path, std::string_view text) {
  constexpr std::string_view id = "tableexport";
  const std::filesystem::path target{std::string(path)};
  std::error_code ec;
  // The error_code form reports failure without throwing. A target that does not exist yet, or
  // whose status can't be read, goes on to the writer, whose own error is then reported.
  const auto st = std::filesystem::status(target, ec);
  if (!ec && std::filesystem::exists(st)) {
    if (std::filesystem::is_directory(st)) return std::unexpected(commands::bad(id, std::string(path) + ": is a folder"));
    if (!std::filesystem::is_regular_file(st)) {
      return std::unexpected(commands::bad(id, std::string(path) + ": not a regular file"));
    }
  }
  auto ok = write_file_atomic(target, text);
  if (!ok) {
    // The writer names the path itself; keep only the system's words.
    const std::string& m = ok.error();
    // Cuts at the last colon and space: "a.csv: Permission denied" leaves "Permission denied". A
    // message without that mark is kept whole.
    const auto colon = m.rfind(": ");
    return std::unexpected(commands::bad(id, std::string(path) + ": " + (colon == std::string::npos ? m : m.substr(colon + 2))));
  }
  return {};
}

// An explicit handle comes first, then the first table in the selection. The text is complete
// before any file is touched, and a failed write returns the error instead of the CSV.
std::expected<JsonValue, EngineError> run_export(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "tableexport";
  std::optional<doc::Handle> h = handle_param(p);
  if (!h) {
    if (const doc::Drawing* d = s.drawing()) {
      for (const doc::Handle sel : s.selection()) {
        if (table_at(*d, sel) != nullptr) {
          h = sel;
          break;
        }
      }
    }
  }
  if (!h) return std::unexpected(commands::bad(id, "`handle` of a table is required"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Table* t = table_at(*d, *h);
  if (t == nullptr) return std::unexpected(commands::bad(id, "object is not a table"));
  char sep = ',';
  // A separator that isn't a string leaves the comma in force; an unknown string is refused.
  if (const JsonValue* sv = p.find("separator"); sv != nullptr && sv->is_string()) {
    const std::string& v = *sv->if_string();
    if (v == "tab" || v == "\t") sep = '\t';
    else if (v == "," || v == ";") sep = v[0];
    else return std::unexpected(commands::bad(id, "unsupported separator " + json_debug_quote(v) + " (\",\", \";\" or tab)"));
  }
  std::string csv = table_csv(*t, sep);
  JsonObject out{{"handle", h->hex()},
                 {"rows", static_cast<std::uint64_t>(t->cells.size())},
                 {"cols", static_cast<std::uint64_t>(t->col_widths.size())},
                 {"csv", csv}};
  // A blank path counts as none: nothing is written, and the result then lacks both "path" and
  // "message".
  if (const auto path = commands::str_param(p, "path")) {
    const std::string trimmed(trim_white_space(*path));
    if (!trimmed.empty()) {
      if (auto ok = write_text(trimmed, csv); !ok) return std::unexpected(ok.error());
      out.set("path", trimmed);
      out.set("message", "Table exported to " + trimmed + ".");
    }
  }
  return JsonValue(std::move(out));
}

// [SECTION] Machines

namespace {

// A bare point and a pick on an object both serve as a position; other input gives none.
std::optional<geom::Vec2> point_of(const Input& in) {
  if (const auto* pt = in.as<Input::Point>()) return pt->p;
  if (const auto* pk = in.as<Input::Picked>()) return pk->hit.point;
  return std::nullopt;
}

// Runs in two stages told apart by cell_: while it is empty the prompt asks for a cell, afterwards
// for the text.
class TableEditM final : public Interactive {
 public:
  std::string name() const override { return "TABLEDIT"; }

  Prompt prompt(const Session& s) const override {
    if (!cell_) {
      Accept a;
      a.point = true;
      a.enter = true;
      return Prompt::ask("Pick a table cell", a);
    }
    Accept a;
    a.text = true;
    a.enter = true;
    Prompt pr = Prompt::ask("Enter text for cell " + formula::cell_name(cell_->row, cell_->col) + " (=formula)", a);
    std::string def;
    if (const doc::Drawing* d = s.drawing()) {
      // The table is looked up by handle and the indices are checked again at each prompt, because
      // only the handle, row and column are kept, not a pointer into the drawing.
      if (const doc::Table* t = table_at(*d, cell_->handle);
          t != nullptr && cell_->row < t->cells.size() && cell_->col < t->cells[cell_->row].size()) {
        const doc::TableCell& c = t->cells[cell_->row][cell_->col];
        // Offers the formula rather than its computed text, so that editing a formula cell starts
        // from the formula itself.
        def = c.formula ? *c.formula : c.text;
      }
    }
    if (!def.empty()) pr.default_value = def;
    return pr;
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    if (!cell_) {
      if (in.is<Input::Enter>()) return Step::Cancelled;
      const auto p = point_of(in);
      if (!p) return Step::Continue;
      // A miss leaves cell_ empty, so the next prompt asks for a cell again.
      cell_ = cell_under(s, *p);
      if (!cell_) s.echo("No table cell there.");
      return Step::Continue;
    }
    // Enter accepts the shown content by ending without a write; the cell is not set again.
    if (in.is<Input::Enter>()) return Step::Done;
    std::string text;
    if (const auto* t = in.as<Input::Text>()) text = t->text;
    else if (const auto* k = in.as<Input::Keyword>()) text = k->word;
    else return Step::Continue;
    auto r = run_set(s, JsonValue(JsonObject{{"handle", cell_->handle.hex()},
                                                         {"row", cell_->row},
                                                         {"col", cell_->col},
                                                         {"text", text}}));
    // A refused text is echoed and cell_ is kept, so the user can retype it for the same cell.
    if (!r) {
      s.echo(r.error().display());
      return Step::Continue;
    }
    return Step::Done;
  }

 private:
  std::optional<CellHit> cell_;
};

// Works in two stages like TableEditM, with table_ as the switch. Any cell of a table picks the
// whole table, and a selection contributes the first table among its handles.
class ExportM final : public Interactive {
 public:
  std::string name() const override { return "TABLEEXPORT"; }

  Prompt prompt(const Session& s) const override {
    if (!table_) {
      Accept a;
      a.point = true;
      a.select = true;
      a.enter = true;
      return Prompt::ask("Select a table", a);
    }
    Accept a;
    a.text = true;
    a.enter = true;
    return Prompt::ask("Enter file name", a).with_default(default_path(s));
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    if (!table_) {
      if (in.is<Input::Enter>()) return Step::Cancelled;
      if (const auto p = point_of(in)) {
        if (const auto hit = cell_under(s, *p)) table_ = hit->handle;
        else s.echo("No table there.");
        return Step::Continue;
      }
      if (const auto* sel = in.as<Input::Selection>()) {
        const doc::Drawing* d = s.drawing();
        for (const doc::Handle h : sel->handles) {
          if (d != nullptr && table_at(*d, h) != nullptr) {
            table_ = h;
            break;
          }
        }
        if (!table_) s.echo("The object is not a table.");
      }
      return Step::Continue;
    }
    std::string path;
    // Enter carries no text, so the path offered as the default is computed again here.
    if (in.is<Input::Enter>()) path = default_path(s);
    else if (const auto* t = in.as<Input::Text>()) path = std::string(trim_white_space(t->text));
    else if (const auto* k = in.as<Input::Keyword>()) path = std::string(trim_white_space(k->word));
    else return Step::Continue;
    auto r = run_export(s, JsonValue(JsonObject{{"handle", table_->hex()}, {"path", path}}));
    // Unlike a refused cell text, a failed export is returned as an error and does not ask for
    // another name.
    if (!r) return std::unexpected(r.error());
    if (const JsonValue* m = r->find("message"); m != nullptr && m->is_string()) s.echo(*m->if_string());
    return Step::Done;
  }

 private:
  // Empty until a table is picked; run_export gets it as hex and looks the table up again.
  std::optional<doc::Handle> table_;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_tabledit(const Session& /*s*/) {
  return std::make_unique<TableEditM>();
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_export(const Session& /*s*/) {
  return std::make_unique<ExportM>();
}

}  // namespace kavrel::commands::table::cells
