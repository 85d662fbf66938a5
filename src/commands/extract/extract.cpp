// Data extraction's core: which references, their attribute pairs, the tag
// columns, combined or separate rows, the two renderings of a cell and the
// scripted form.
#include "commands/extract/extract.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/attribs.hpp"
#include "commands/layer/layer.hpp"
#include "doc/drawing.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::extract {

namespace {

// Turns block references into a table of cells and hands that table to the outputs. Scripted
// parameters are parsed into options and passed to the same extraction that the typed command
// calls. It collects the references as plain copies, shapes them into columns and rows, writes the
// file and places the table when asked, and builds the JSON reply last. Tags are upper-cased on
// collection, so later steps can compare them exactly.
constexpr double kDegreesPerRadian = 57.29577951308232;


// The pieces are alternatives: one match is enough, and an empty list matches nothing.
bool any_piece(std::span<const std::string> pieces, std::string_view text) {
  return std::ranges::any_of(pieces, [&](const std::string& p) { return layer::wildcard(p, text); });
}

// A string option: the default when missing, not text or blank.
std::string pattern_option(const JsonValue& params, std::string_view key) {
  // Trimming serves only the test for blank text; a pattern with content is returned with its
  // surrounding spaces.
  const auto v = str_param(params, key);
  if (!v || trim_white_space(*v).empty()) return "*";
  return std::string(*v);
}

// Copies what the table needs, so a Found holds no pointer into the drawing. A missing block
// definition is not an error: the name then comes from the reference, and no constant attributes
// are added.
Found found_of(const doc::Drawing& d, const doc::Entity& e, const doc::Insert& ins) {
  Found f;
  const Cow<doc::Block>& block = d.block(ins.block);
  f.name = block ? block->name : ins.block;
  f.handle = e.handle.hex();
  f.layer = e.common.layer;
  f.values.reserve(ins.attribs.size() + 1);
  // The reference's own attributes go in first, so they win over a constant definition with the
  // same tag. Should a tag occur twice, table() reads the first pair.
  for (const doc::Attrib& a : ins.attribs) f.values.emplace_back(ascii_uppercase(a.tag), a.text.value);
  if (block) {
    for (const doc::EntityRef& def : block->entities.iter()) {
      if (def->kind.id() != doc::KindId::AttDef) continue;
      const auto* a = def->kind.get_if<doc::Attrib>();
      // A definition that is not constant holds only a default, not this reference's value, so it
      // adds nothing.
      if (!a->constant) continue;
      const bool have = std::ranges::any_of(f.values, [&](const auto& p) { return ascii_iequals(p.first, a->tag); });
      if (!have) f.values.emplace_back(ascii_uppercase(a->tag), a->text.value);
    }
  }
  f.x = ins.insert.x;
  f.y = ins.insert.y;
  // Stored in radians: pi/2 comes out as 90.
  f.rotation = ins.rotation * kDegreesPerRadian;
  return f;
}

}  // namespace

std::string Cell::text() const {
  if (const auto* t = std::get_if<std::string>(&v)) return *t;
  if (const auto* n = std::get_if<std::uint64_t>(&v)) return std::to_string(*n);
  std::string out = fmt_fixed(std::get<double>(v), 4);
  // Zeros are stripped only behind a decimal point, so a text without one keeps them: "12.5000"
  // becomes "12.5", and "100.0000" becomes "100." and then "100".
  if (out.find('.') != std::string::npos) {
    while (!out.empty() && out.back() == '0') out.pop_back();
    while (!out.empty() && out.back() == '.') out.pop_back();
  }
  // A tiny negative such as -0.00001 rounds to zero at four decimals and can keep its sign through
  // the stripping.
  if (out == "-0") out = "0";
  return out;
}

JsonValue Cell::json() const {
  if (const auto* t = std::get_if<std::string>(&v)) return JsonValue(*t);
  if (const auto* n = std::get_if<std::uint64_t>(&v)) return JsonValue(*n);
  const double x = std::get<double>(v);
  // JSON has no number for infinity or NaN.
  return std::isfinite(x) ? JsonValue(x) : JsonValue(nullptr);
}

// The mere presence of either handle key replaces the scan of the drawing. Both ways pass through
// the same filter, so a handle whose block does not match the patterns is dropped silently. No
// match gives an empty list, not an error.
std::expected<std::vector<Found>, EngineError> found(const Session& s, const JsonValue& params,
                                                     const Options& options) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const std::vector<std::string> pieces = attribs::pattern_pieces(options.blocks);
  std::vector<Found> out;
  const auto consider = [&](const doc::Entity& e) {
    if (e.kind.id() != doc::KindId::Insert) return;
    const auto* ins = e.kind.get_if<doc::Insert>();
    // A leading `*` marks reserved and anonymous block names, and the flag on the next line
    // catches an anonymous block whose name does not show it. Both tests come before the patterns,
    // so even the pattern "*" does not bring such blocks in.
    if (ins->block.starts_with('*')) return;
    if (const Cow<doc::Block>& block = d->block(ins->block); block && block->anonymous) return;
    if (!any_piece(pieces, ins->block)) return;
    out.push_back(found_of(*d, e, *ins));
  };
  if (params.is_object() && (params.find("handles") != nullptr || params.find("handle") != nullptr)) {
    auto handles = commands::targets(s, params);
    if (!handles) return std::unexpected(handles.error());
    for (const doc::Handle h : *handles) {
      if (const doc::EntityRef e = d->entity(h)) consider(*e);
    }
    return out;
  }
  // The order of this scan matters later: table() gives tags their columns in the order they are
  // first met.
  for (const doc::EntityRef& e : d->model->iter()) consider(*e);
  for (const doc::Layout& l : *d->layouts) {
    for (const doc::EntityRef& e : l.entities.iter()) consider(*e);
  }
  return out;
}

// The tag columns are settled in a first pass over all references, so the rows have equal width
// and a reference without a tag gets an empty text there.
std::pair<std::vector<std::string>, std::vector<Row>> table(std::span<const Found> found, const Options& options) {
  const std::vector<std::string> pieces = attribs::pattern_pieces(options.tags);
  std::vector<std::string> tags;
  std::unordered_set<std::string> have;
  for (const Found& f : found) {
    for (const auto& [tag, value] : f.values) {
      // Further tags are dropped without an error once the limit is reached. With the six fixed
      // columns of separate rows, 190 tags make 196 columns, within the 200 that a table may have.
      if (tags.size() >= kMaxTagColumns) break;
      if (have.contains(tag) || !any_piece(pieces, tag)) continue;
      have.insert(tag);
      tags.push_back(tag);
    }
  }
  const auto tag_cells = [&](const Found& f) {
    Row cells;
    cells.reserve(tags.size());
    for (const std::string& tag : tags) {
      const auto it = std::ranges::find_if(f.values, [&](const auto& p) { return p.first == tag; });
      cells.push_back(Cell{it != f.values.end() ? it->second : std::string()});
    }
    return cells;
  };

  std::vector<std::string> columns;
  std::vector<Row> rows;
  if (options.combine) {
    columns = {"Count", "Name"};
    struct Group {
      std::string name;
      Row cells;
      std::uint64_t count = 0;
    };
    // The key is the upper-case name plus the tag texts; layer, handle and position play no part.
    // The map also sorts the output: DOOR with SIZE 90, 80 and 90 gives a row for 80 with count 1,
    // then one for 90 with count 2.
    std::map<std::pair<std::string, std::vector<std::string>>, Group> groups;
    for (const Found& f : found) {
      Row cells = tag_cells(f);
      std::vector<std::string> texts;
      texts.reserve(cells.size());
      for (const Cell& c : cells) texts.push_back(c.text());
      // The texts are taken before the cells are moved. Only the first reference of a group fills
      // it, so its spelling of the name is the one shown.
      auto [it, fresh] = groups.try_emplace({ascii_uppercase(f.name), std::move(texts)});
      if (fresh) {
        it->second.name = f.name;
        it->second.cells = std::move(cells);
      }
      if (it->second.count < std::numeric_limits<std::uint64_t>::max()) ++it->second.count;
    }
    rows.reserve(groups.size());
    for (auto& [key, g] : groups) {
      Row row;
      row.reserve(2 + g.cells.size());
      row.push_back(Cell{g.count});
      row.push_back(Cell{std::move(g.name)});
      for (Cell& c : g.cells) row.push_back(std::move(c));
      rows.push_back(std::move(row));
    }
  } else {
    columns = {"Name", "Handle", "Layer", "Position X", "Position Y", "Rotation"};
    std::vector<std::pair<std::string, const Found*>> order;
    order.reserve(found.size());
    for (const Found& f : found) order.emplace_back(ascii_uppercase(f.name), &f);
    // Stability keeps references of one block in the order they were found. The entries point into
    // `found`, which must stay unchanged until the rows are built.
    std::ranges::stable_sort(order, {}, [](const auto& p) -> const std::string& { return p.first; });
    rows.reserve(order.size());
    for (const auto& [key, f] : order) {
      Row row;
      row.reserve(6 + tags.size());
      row.push_back(Cell{f->name});
      row.push_back(Cell{f->handle});
      row.push_back(Cell{f->layer});
      row.push_back(Cell{f->x});
      row.push_back(Cell{f->y});
      row.push_back(Cell{f->rotation});
      for (const std::string& tag : tags) {
        const auto it = std::ranges::find_if(f->values, [&](const auto& p) { return p.first == tag; });
        row.push_back(Cell{it != f->values.end() ? it->second : std::string()});
      }
      rows.push_back(std::move(row));
    }
  }
  // Tag names go last in both forms, as the tag cells do in the rows.
  for (const std::string& tag : tags) columns.push_back(tag);
  return {std::move(columns), std::move(rows)};
}

// `file` and `at` ask for their outputs independently; with neither, the data is only returned.
// The file comes first, so when the table cannot be placed the error is returned with the file
// already written.
Run extract(Session& s, const JsonValue& params, const Options& options, const std::optional<std::string>& file,
            std::optional<geom::Vec2> at, const std::optional<std::string>& title) {
  if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
  auto refs = found(s, params, options);
  if (!refs) return std::unexpected(refs.error());
  auto [columns, rows] = table(*refs, options);
  refs->clear();
  // The limits bind only when a table is wanted: 1998 rows pass and 1999 are refused, while a file
  // alone may hold more. Testing here means a refused request has written no file.
  if (at && (rows.size() > kMaxTableRows || columns.size() > kMaxTableColumns)) {
    return std::unexpected(EngineError::message("Too much data for a table (" + std::to_string(rows.size()) +
                                                " rows, " + std::to_string(columns.size()) + " columns)."));
  }
  // The outputs read the cells first; the result then takes their texts.
  std::optional<std::string> table_handle;
  if (file) {
    if (auto ok = write_file(*file, columns, rows); !ok) return std::unexpected(ok.error());
  }
  if (at) {
    auto handle = insert_table(s, columns, rows, *at, title);
    if (!handle) return std::unexpected(handle.error());
    table_handle = std::move(*handle);
  }
  JsonArray cols;
  cols.reserve(columns.size());
  for (std::string& c : columns) cols.emplace_back(std::move(c));
  JsonArray body;
  body.reserve(rows.size());
  for (Row& row : rows) {
    JsonArray cells;
    cells.reserve(row.size());
    for (Cell& c : row) {
      // Numbers keep their full precision in the reply, while the file and the table use text():
      // 0.123456 is 0.1235 there.
      if (auto* t = std::get_if<std::string>(&c.v)) cells.emplace_back(std::move(*t));
      else cells.push_back(c.json());
    }
    body.emplace_back(std::move(cells));
    // Swapping with an empty row releases its storage at once, which clear() would not, so the
    // cells do not all stay in memory beside their JSON form.
    Row().swap(row);
  }
  JsonObject out;
  out.set("columns", JsonValue(std::move(cols)));
  out.set("rows", JsonValue(std::move(body)));
  if (file) out.set("file", JsonValue(*file));
  if (table_handle) out.set("table", JsonValue(std::move(*table_handle)));
  return JsonValue(std::move(out));
}

// Parameters that are not an object leave the defaults: all names and tags, combined, no file and
// no table.
Run run(Session& s, const JsonValue& params) {
  Options options;
  std::optional<std::string> file;
  std::optional<geom::Vec2> at;
  std::optional<std::string> title;
  if (params.is_object()) {
    options.blocks = pattern_option(params, "blocks");
    options.tags = pattern_option(params, "tags");
    options.combine = bool_or(params, "combine", true);
    // A null `at` counts as absent; any other value that is not a point is refused before anything
    // is extracted.
    if (const JsonValue* a = params.find("at"); a != nullptr && !a->is_null()) {
      at = point_value(*a);
      if (!at) return std::unexpected(bad("dataextraction", "`at` must be a point [x, y]"));
    }
    // A blank file name means no file, and a name with content is used untrimmed.
    if (const auto f = str_param(params, "file"); f && !trim_white_space(*f).empty()) file = std::string(*f);
    if (const auto t = str_param(params, "title")) title = std::string(*t);
  }
  return extract(s, params, options, file, at, title);
}

}  // namespace kavrel::commands::extract
