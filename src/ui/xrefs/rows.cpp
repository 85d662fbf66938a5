// The panel's rows: the drawing's reference blocks with their insert counts,
// cached per document and revision; and the path made relative to the host
// drawing's folder.
#include "ui/xrefs/xrefs.hpp"

#include <unordered_map>

#include "base/ascii.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/layout.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"

namespace kavrel::ui::xrefs {

namespace {

// The cached rows and the document state they were built from.
struct RowCache {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::uint64_t generation = 0;
  std::vector<Row> rows;
};

constexpr std::string_view kRowsKey = "xref-rows";

bool dependent_name(std::string_view name) { return name.find('|') != std::string_view::npos; }

// One counting pass over a store: each insert adds one to the first
// reference of its name (ASCII case ignored).
void count_inserts(const doc::EntityStore& store,
                   const std::unordered_map<std::string_view, std::size_t, AsciiIHash, AsciiIEqual>& index,
                   std::vector<Row>& rows) {
  for (const doc::EntityRef& e : store.iter()) {
    const auto* insert = e->kind.get_if<doc::Insert>();
    if (insert == nullptr) continue;
    const auto it = index.find(std::string_view(insert->block));
    if (it != index.end()) ++rows[it->second].references;
  }
}

// The path's components: empty and "." ones skipped, each with where it
// starts in the text.
struct Component {
  std::string_view text;
  std::size_t at = 0;
};

std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, end - i);
    if (!part.empty() && part != ".") out.push_back({part, i});
    i = end + 1;
  }
  return out;
}

}  // namespace

Row make_row(const doc::Block& block, std::uint64_t references) {
  Row r;
  r.name = block.name;
  r.status = std::string(doc::xref_status_text(block.xref_status, references > 0));
  r.path = block.xref_path.value_or(std::string());
  r.references = references;
  r.overlay = block.overlay;
  return r;
}

std::vector<Row> build_rows(const doc::Drawing& drawing) {
  std::vector<const doc::Block*> refs;
  for (const auto& [key, block] : *drawing.blocks) {
    if (block && block->xref_path && !dependent_name(block->name)) refs.push_back(&*block);
  }
  std::vector<Row> rows;
  rows.reserve(refs.size());
  std::unordered_map<std::string_view, std::size_t, AsciiIHash, AsciiIEqual> index;
  for (const doc::Block* b : refs) {
    index.emplace(std::string_view(b->name), rows.size());  // the first of a name keeps it
    rows.push_back(Row{b->name, {}, {}, 0, false});
  }
  if (!rows.empty()) {
    count_inserts(*drawing.model, index, rows);
    for (const doc::Layout& layout : *drawing.layouts) count_inserts(layout.entities, index, rows);
    for (const auto& [key, block] : *drawing.blocks) {
      if (block && !dependent_name(block->name)) count_inserts(block->entities, index, rows);
    }
  }
  for (std::size_t i = 0; i < refs.size(); ++i) rows[i] = make_row(*refs[i], rows[i].references);
  return rows;
}

std::vector<Row> rows(CadApp& app) {
  const engine::DocState* doc = app.session.state();
  if (doc == nullptr || !doc->drawing) return {};
  managers::TempStore& store = app.temp_store;
  if (const auto cached = store.get<RowCache>(kRowsKey)) {
    if (cached->uid == doc->uid && cached->revision == doc->revision && cached->generation == doc->generation) {
      return cached->rows;
    }
  }
  RowCache fresh{doc->uid, doc->revision, doc->generation, build_rows(*doc->drawing)};
  std::vector<Row> out = fresh.rows;
  store.set(kRowsKey, std::move(fresh));
  return out;
}

std::string relative_path(std::optional<std::string_view> host_path, std::string_view chosen) {
  if (!host_path) return std::string(chosen);
  const std::string_view host = *host_path;
  const std::size_t slash = host.rfind('/');
  if (slash == std::string_view::npos) return std::string(chosen);
  // Absolute against absolute only: a relative path stays as it is.
  const std::string_view folder = host.substr(0, slash + 1);
  if (folder.front() != '/' || chosen.empty() || chosen.front() != '/') return std::string(chosen);
  const std::vector<Component> base = components(folder);
  const std::vector<Component> path = components(chosen);
  if (path.size() <= base.size()) return std::string(chosen);
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (base[i].text != path[i].text) return std::string(chosen);
  }
  // A remainder that climbs back out is not a path below the folder.
  for (std::size_t i = base.size(); i < path.size(); ++i) {
    if (path[i].text == "..") return std::string(chosen);
  }
  return std::string(chosen.substr(path[base.size()].at));
}

std::string relative_to_host(const CadApp& app, std::string_view chosen) {
  const engine::DocState* doc = app.session.state();
  if (doc == nullptr || !doc->path) return std::string(chosen);
  return relative_path(std::string_view(*doc->path), chosen);
}

}  // namespace kavrel::ui::xrefs
