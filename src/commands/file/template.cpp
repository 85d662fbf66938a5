// New drawings from a template file (DWT or DXF): which template NEW uses,
// reading it through the read hook and the first view of the result.
#include <cmath>
#include <string>

#include "base/utf8.hpp"
#include "commands/file/file.hpp"
#include "engine/process_settings.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::file::templates {

namespace {

// The template path NEW's parameters choose; none for a plain drawing.
std::expected<std::optional<std::string>, EngineError> chosen(const JsonValue& params) {
  // An explicit `template` is looked at first and settles the choice. Blank text or "." asks for a
  // plain drawing, and surrounding white space is dropped.
  const JsonValue* t = params.is_object() ? params.find("template") : nullptr;
  if (t != nullptr && !t->is_null()) {
    const auto text = t->as_string();
    if (!text) return std::unexpected(bad("new", "`template` must be a file path"));
    const std::string_view path = trim_white_space(*text);
    if (path.empty() || path == ".") return std::nullopt;
    return std::string(path);
  }
  // Any `metric` value other than null, even false, means a plain drawing, so the configured
  // template is used only when neither parameter is given.
  const JsonValue* m = params.is_object() ? params.find("metric") : nullptr;
  if (m != nullptr && !m->is_null()) return std::nullopt;
  std::string q = engine::templates::qnew_template();
  if (q.empty()) return std::nullopt;
  return q;
}

// The view of an empty template: its limits, when they make a box.
void view_limits(DocState& d) {
  const auto* lo = d.drawing->header->get("LIMMIN");
  const auto* hi = d.drawing->header->get("LIMMAX");
  const geom::Vec3* a = lo != nullptr ? lo->if_point() : nullptr;
  const geom::Vec3* b = hi != nullptr ? hi->if_point() : nullptr;
  if (a == nullptr || b == nullptr) return;
  // Infinite, NaN, reversed or zero-size limits leave the view alone. Limits (0, 0) to (12, 9)
  // give the centre (6, 4.5) and the height 9.
  const bool finite = std::isfinite(a->x) && std::isfinite(a->y) && std::isfinite(b->x) && std::isfinite(b->y);
  if (!finite || !(b->x > a->x) || !(b->y > a->y)) return;
  d.set_view_quiet(View{{(a->x + b->x) / 2, (a->y + b->y) / 2}, std::max(b->y - a->y, 0.000001)});
}

}  // namespace

// An empty optional is not an error: it tells the caller that no template applies.
std::expected<std::optional<JsonValue>, EngineError> run_new(Session& session, const JsonValue& params) {
  auto path = chosen(params);
  if (!path) return std::unexpected(path.error());
  if (!*path) return std::nullopt;
  if (!io_hooks_installed()) return std::unexpected(bad("new", kNoFileFormats));
  const std::string& p = **path;
  auto bytes = read_drawing_file("new", p);
  if (!bytes) {
    // The bare message is taken where there is one, because bad() wraps the text again for "new".
    const EngineError::InvalidParams* e = bytes.error().as<EngineError::InvalidParams>();
    return std::unexpected(bad("new", "template " + (e != nullptr ? e->message : bytes.error().display())));
  }
  auto drawing = read_drawing(*bytes, p);
  if (!drawing) return std::unexpected(bad("new", "template " + p + ": " + drawing.error()));
  // Counted only after the template was read, so a failed attempt uses up no number. At the
  // maximum the counter stays put instead of wrapping to 0.
  if (session.new_drawings < std::numeric_limits<std::uint32_t>::max()) ++session.new_drawings;
  const std::string title = "Drawing" + std::to_string(session.new_drawings);
  // The new document gets no path, so a quick save asks for a name instead of writing over the
  // template.
  const std::size_t index = session.open_drawing(std::move(*drawing), title, std::nullopt);
  DocState& d = session.documents[index];
  // Invalid extents mean that model space has nothing to zoom to; only then do the limits set the
  // view.
  if (!d.drawing->extents(doc::Space::model()).is_valid()) view_limits(d);
  JsonObject o;
  o.set("index", JsonValue(static_cast<std::uint64_t>(index)));
  o.set("template", JsonValue(p));
  o.set("title", JsonValue(title));
  return JsonValue(std::move(o));
}

}  // namespace kavrel::commands::file::templates
