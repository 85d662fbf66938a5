// Attaching a drawing file as an external reference (XATTACH's scripted
// form), the reference record every listing returns, the load report echoed
// on the command line, and the loading of every reference after OPEN.
//
// attach: name rules ─► existing block? (same file: reuse) ─► copy of the
// drawing ─► new reference block ─► load ─► judge the first outcome ─► the
// copy becomes the drawing, or is dropped
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/blocks.hpp"
#include "commands/xref/xref.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/space_extents.hpp"

namespace kavrel::commands::xref {

namespace {

// Radians per degree: a rotation of 90 becomes about 1.5708.
constexpr double kDegrees = 0.017453292519943295;
// Characters refused in a reference name. The bar is among them, and describe skips block keys
// that contain it when it counts references.
constexpr std::string_view kForbidden = "<>/\\\":;?*|,=`";

// Counts inserts held directly in this store, ignoring ASCII case in the name. An insert inside a
// nested block isn't seen here, which is why describe calls this for several stores.
std::uint64_t count_inserts(const doc::EntityStore& store, std::string_view name) {
  std::uint64_t n = 0;
  for (const auto& e : store.iter()) {
    const auto* ins = e->kind.get_if<doc::Insert>();
    if (ins != nullptr && ascii_iequals(ins->block, name)) ++n;
  }
  return n;
}

// "scale": a number, an array [x, y], else 1 for both.
std::expected<geom::Vec2, EngineError> scale_of(const JsonValue& params) {
  const JsonValue* v = params.find("scale");
  geom::Vec2 sc{1, 1};
  if (v == nullptr) return sc;
  if (v->is_array()) {
    const auto p = commands::point_value(*v);
    if (!p) return std::unexpected(bad(kXattachId, "`scale` must be a number or [x, y]"));
    sc = *p;
  } else if (const auto f = v->as_f64(); f && std::isfinite(*f)) {
    // One number serves both axes, 2 giving (2, 2). A value that is neither an array nor a finite
    // number leaves the scale at 1.
    sc = {*f, *f};
  }
  // Zero would flatten the insert, so either axis being zero is an error. Negative values pass.
  if (sc.x == 0 || sc.y == 0 || !std::isfinite(sc.x) || !std::isfinite(sc.y)) {
    return std::unexpected(bad(kXattachId, "scale must be a non-zero number"));
  }
  return sc;
}

}  // namespace

// The limit of 255 is in bytes, so a name with multi-byte characters reaches it sooner.
bool valid_xref_name(std::string_view name) {
  if (trim_white_space(name).empty() || name.size() > 255 || name.starts_with('*')) return false;
  return name.find_first_of(kForbidden) == std::string_view::npos;
}

// Returns the name of the block to insert. The work is done on a copy that replaces the drawing
// after a successful load, so a failed attach leaves the open drawing as it was.
std::expected<std::string, EngineError> attach(Session& s, std::string_view name, std::string_view path,
                                               bool overlay) {
  const std::string trimmed(trim_white_space(path));
  if (trimmed.empty()) return std::unexpected(bad(kXattachId, "`path` is required"));
  if (!valid_xref_name(name)) {
    return std::unexpected(bad(kXattachId, "\"" + std::string(name) + "\" is not a valid xref name"));
  }
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  if (const auto& found = current->block(name)) {
    if (!found->xref_path) {
      return std::unexpected(bad(kXattachId, "a block named \"" + found->name + "\" already exists"));
    }
    // Compares the path text without ASCII case: "Plans/A.dwg" matches "plans/a.dwg" but not
    // "./Plans/A.dwg". A match returns the existing block's own spelling of the name and loads
    // nothing.
    if (found->xref_path->size() == trimmed.size() && ascii_iequals(*found->xref_path, trimmed)) return found->name;
    return std::unexpected(
        bad(kXattachId, "an xref named \"" + found->name + "\" is already attached from another file"));
  }
  doc::Drawing w = *current;
  const std::string key(name);
  doc::Block block = doc::Block::named(key);
  block.xref_path = trimmed;
  block.overlay = overlay;
  block.xref_status = doc::XrefStatus::NotLoaded;
  // The block has to be in the copy before the load, which is given just its key to find it by.
  w.blocks.mut().insert_or_assign(key, make_cow<doc::Block>(std::move(block)));
  const std::vector<Outcome> outcomes = load::load(w, key, s.state()->path);
  if (outcomes.empty()) return std::unexpected(bad(kXattachId, trimmed + " can't be attached"));
  // The first outcome alone decides. Failures further down the list don't undo the attach and are
  // reported by echo_all.
  if (outcomes.front().status != doc::XrefStatus::Loaded) {
    return std::unexpected(bad(kXattachId, trimmed + " can't be attached: " + outcomes.front().detail));
  }
  // Asked for after the load has succeeded, so a failed attach never requests the document for
  // writing.
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  **d = std::move(w);
  echo_all(s, outcomes);
  return key;
}

std::expected<JsonValue, EngineError> run_xattach(Session& s, const JsonValue& params) {
  const auto path = str_param(params, "path");
  if (!path || trim_white_space(*path).empty()) return std::unexpected(bad(kXattachId, "`path` is required"));
  std::string name;
  if (const auto n = str_param(params, "name"); n && !trim_white_space(*n).empty()) {
    name = std::string(trim_white_space(*n));
  } else {
    // Without a usable name, the one derived from the file path is taken; attach still checks it
    // against the name rules.
    name = insert_file::stem(*path);
  }
  bool overlay = bool_or(params, "overlay", false);
  if (!overlay) {
    // Overlay can be requested by the flag or by a type of "overlay" in any case; either is
    // enough.
    if (const auto t = str_param(params, "type"); t && ascii_iequals(*t, "overlay")) overlay = true;
  }
  geom::Vec2 at{0, 0};
  // A point that can't be read falls back to the origin, without an error.
  if (const JsonValue* v = params.find("at")) at = commands::point_value(*v).value_or(geom::Vec2{0, 0});
  // Checked before attach, so a bad scale is refused while the drawing is still unchanged.
  auto scale = scale_of(params);
  if (!scale) return std::unexpected(scale.error());
  double rotation = 0;
  if (const JsonValue* r = params.find("rotation")) {
    if (const auto f = r->as_f64(); f && std::isfinite(*f)) rotation = *f * kDegrees;
  }
  auto attached = attach(s, name, *path, overlay);
  if (!attached) return std::unexpected(attached.error());
  auto handle = blocks::insert_with(s, *attached, std::nullopt, JsonValue(nullptr), at.x, at.y, scale->x, scale->y,
                                    rotation);
  if (!handle) return std::unexpected(handle.error());
  // Fetched after the insert, so the reference count in the record includes the insert just made.
  const doc::Drawing* d = s.drawing();
  JsonValue record(nullptr);
  if (d != nullptr) {
    if (const auto& b = d->block(*attached)) record = describe(*d, *b, s.state()->path);
  }
  JsonObject out;
  out.set("handle", JsonValue(handle->hex()));
  out.set("name", JsonValue(*attached));
  out.set("xref", std::move(record));
  return JsonValue(std::move(out));
}

// Adds up inserts in the model, on the layouts and in block definitions. Two in the model, one on
// a layout and one inside a block "Door" make 4; an insert inside "Site|Door" is left out because
// of the bar in its key.
JsonValue describe(const doc::Drawing& d, const doc::Block& block, const std::optional<std::string>& host_path) {
  std::uint64_t references = count_inserts(*d.model, block.name);
  for (const doc::Layout& l : *d.layouts) references += count_inserts(l.entities, block.name);
  for (const auto& [key, b] : *d.blocks) {
    if (key.find('|') == std::string::npos) references += count_inserts(b->entities, block.name);
  }
  JsonValue found_at(nullptr);
  if (block.xref_path) {
    // Looked up afresh on each call, with the host drawing's folder as a starting point. foundAt
    // stays null if the file isn't found or the block has no path.
    if (const auto f = load::find(*block.xref_path, load::host_folder(host_path))) {
      found_at = JsonValue(utf8_lossy(f->string()));
    }
  }
  JsonObject o;
  o.set("foundAt", std::move(found_at));
  o.set("name", JsonValue(block.name));
  o.set("objects", JsonValue(static_cast<std::uint64_t>(block.entities.size())));
  o.set("path", block.xref_path ? JsonValue(*block.xref_path) : JsonValue(nullptr));
  o.set("references", JsonValue(references));
  o.set("status", JsonValue(std::string(doc::xref_status_text(block.xref_status, references > 0))));
  o.set("type", JsonValue(block.overlay ? "Overlay" : "Attach"));
  return JsonValue(std::move(o));
}

void echo_all(Session& s, const std::vector<Outcome>& outcomes) {
  for (const Outcome& o : outcomes) {
    if (o.status == doc::XrefStatus::Loaded) {
      s.echo("\"" + o.name + "\" loaded from " + o.detail + ".");
    } else {
      s.echo("Xref \"" + o.name + "\" not loaded: " + o.detail + ".");
    }
  }
}

void after_open(Session& session, std::size_t index) {
  if (index >= session.documents.size()) return;
  DocState& state = session.documents[index];
  const auto& blocks = *state.drawing->blocks;
  // Without references nothing is copied, and the revision and stored view stay as they are.
  if (std::none_of(blocks.begin(), blocks.end(), [](const auto& b) { return b.second->xref_path.has_value(); })) {
    return;
  }
  // Loading works on a copy, so anyone still holding the old drawing pointer sees no change.
  auto drawing = std::make_shared<doc::Drawing>(*state.drawing);
  const std::vector<Outcome> outcomes = load::load_all(*drawing, state.path);
  state.drawing = std::move(drawing);
  // Moved along with drawing, so both pointers still refer to the same object after the load.
  state.saved = state.drawing;
  ++state.revision;

  const geom::Bounds2 box = laid_out_extents(*state.drawing, doc::Space::model());
  // Extents that are inverted or hold NaN fail this test, and the stored view is then kept.
  if (box.min.x <= box.max.x && box.min.y <= box.max.y) {
    const double w = box.max.x - box.min.x;
    const double h = box.max.y - box.min.y;
    // Height over width here, so multiplying the box width by it gives the height needed. On an
    // 800 by 400 canvas a 100 by 20 box needs max(20, 100 * 0.5) * 1.1 = 55.
    const double aspect = static_cast<double>(session.canvas_height) / std::max(session.canvas_width, 1u);
    const double height = std::max(std::max(h, w * aspect) * 1.1, 0.000001);
    const geom::Vec2 centre{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
    // Huge coordinates can overflow to infinity in the sums above, and such a view isn't stored.
    if (std::isfinite(centre.x) && std::isfinite(centre.y) && !std::isinf(height)) {
      state.store_view(doc::Space::model(), View{centre, height});
    }
  }
  echo_all(session, outcomes);
}

}  // namespace kavrel::commands::xref
