// IMPORT and EXPORT through the file hooks, and the exchange commands that
// are not available yet.
//
// IMPORT: options ─► source bytes ─► read hook ─► (doc_mut) tables ─► block
// names ─► blocks ─► model-space objects ─► selection. Everything that can
// fail on input is checked before the drawing is taken for writing.
#include "commands/file/exchange.hpp"

#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/exchange/exchange.hpp"
#include "commands/file/file.hpp"
#include "commands/rows.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"
#include "engine/clipboard/clipboard.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::file::exchange {

namespace {

// Source block name → the name it gets in the target.
using BlockNameMap = clipboard::RenameMap;

using RunResult = std::expected<JsonValue, EngineError>;

// How many numbers are tried for a clashing anonymous block before it is left out of the name map.
constexpr std::uint64_t kMaxAnonymousSuffix = 1000000;

// Appends the source entries whose names the target lacks (ASCII case
// ignored, entries appended here included); the number appended.
template <class T>
std::uint64_t merge_table(std::vector<T>& target, const std::vector<T>& source) {
  // Holds uppercase names and grows as entries are appended, so a source that repeats a name adds
  // it once. An entry the target already has wins over the source's: with "0" and "Walls" in the
  // target, a source of "WALLS" and "Doors" appends only "Doors" and returns 1.
  std::unordered_set<std::string> taken;
  for (const T& e : target) taken.insert(ascii_uppercase(e.name));
  std::uint64_t added = 0;
  for (const T& e : source) {
    if (!taken.insert(ascii_uppercase(e.name)).second) continue;
    target.push_back(e);
    ++added;
  }
  return added;
}

// Expects a name already in uppercase. The prefix match also covers numbered spaces such as
// "*PAPER_SPACE0".
bool is_space_block(const std::string& upper) {
  return upper.starts_with("*MODEL_SPACE") || upper.starts_with("*PAPER_SPACE");
}

// Source block names and the names they get in the target.
BlockNameMap block_names(const doc::Drawing& target, const doc::Drawing& source) {
  // Every name in use in the target, in uppercase, plus each name handed out below, so that no two
  // source blocks get the same one.
  std::unordered_set<std::string> taken;
  for (const auto& [name, block] : *target.blocks) taken.insert(ascii_uppercase(name));
  BlockNameMap out;
  for (const auto& [name, block] : *source.blocks) {
    const std::string upper = ascii_uppercase(name);
    // The spaces are not copied as blocks; run_import takes the source's model-space objects from
    // its model store instead.
    if (is_space_block(upper)) continue;
    const bool anonymous = block->anonymous || name.starts_with('*');
    if (!taken.contains(upper)) {
      taken.insert(upper);
      out.emplace(name, name);
      continue;
    }
    // A named block that clashes gets no map entry: the target keeps its own definition and the
    // source's is not copied.
    if (!anonymous) continue;
    // The name up to its first digit is the stem for renumbering. With "*U1" and "*U12" taken, a
    // source "*U12" tries "*U1", then gets "*U2". A source "*U2" visited later finds that name
    // taken and is renumbered in its turn.
    const std::string base = name.substr(0, name.find_first_of("0123456789"));
    for (std::uint64_t n = 1; n <= kMaxAnonymousSuffix; ++n) {
      std::string candidate = base + std::to_string(n);
      if (taken.insert(ascii_uppercase(candidate)).second) {
        out.emplace(name, std::move(candidate));
        break;
      }
    }
  }
  return out;
}

// The defaults describe an import that moves nothing, which run_import detects to skip the
// transform.
struct ImportOptions {
  geom::Vec2 at{0, 0};
  double scale = 1;
};

std::expected<ImportOptions, EngineError> import_options(const JsonValue& params) {
  ImportOptions o;
  if (const JsonValue* at = params.is_object() ? params.find("at") : nullptr) {
    const auto p = point_value(*at);
    if (!p) return std::unexpected(bad("import", "`at` must be a point [x, y]"));
    o.at = *p;
  }
  if (const JsonValue* scale = params.is_object() ? params.find("scale") : nullptr) {
    const auto s = scale->as_f64();
    const double m = s ? std::fabs(*s) : 0;
    // The finite test is needed because a NaN would pass both range comparisons. The limits apply
    // to the magnitude, so a negative scale is accepted.
    if (!s || !std::isfinite(*s) || m < 1e-9 || m > 1e9) {
      return std::unexpected(bad("import", "`scale` must be a non-zero number"));
    }
    o.scale = *s;
  }
  return o;
}

struct SourceBytes {
  std::vector<std::uint8_t> bytes;
  std::string name;
};

// A `path` wins when `data` is given too. The name travels with the bytes because the read hook
// takes both, and the closing message quotes it.
std::expected<SourceBytes, EngineError> import_source(const JsonValue& params) {
  if (const auto path = str_param(params, "path")) {
    auto bytes = read_drawing_file("import", *path);
    if (!bytes) return std::unexpected(bytes.error());
    return SourceBytes{std::move(*bytes), std::string(*path)};
  }
  if (const auto data = str_param(params, "data")) {
    auto bytes = base64_decode(*data);
    if (!bytes) return std::unexpected(bad("import", "invalid base64"));
    return SourceBytes{std::move(*bytes), std::string(str_param(params, "name").value_or("import.dxf"))};
  }
  return std::unexpected(bad("import", "`path` or `data` (base64) is required"));
}

JsonValue handles_json(const std::vector<doc::Handle>& handles) {
  JsonArray a;
  for (const doc::Handle h : handles) a.emplace_back(h.hex());
  return JsonValue(std::move(a));
}

// This command and the two after it are registered but always return an error, so a caller gets
// the reason rather than an unknown command.
RunResult run_attach(Session&, const JsonValue&) {
  return std::unexpected(EngineError::message(
      "ATTACH is not available yet: raster images and PDF/DWF/DGN underlays can't be shown yet"));
}
RunResult run_share(Session&, const JsonValue&) {
  return std::unexpected(
      EngineError::message("SHARE is not available yet: there is no online service to share through; EXPORT or "
                           "PUBLISH the drawing and send the file"));
}
RunResult run_orbit(Session&, const JsonValue&) {
  return std::unexpected(EngineError::message("3DORBIT is not available yet: Kavrel draws in 2D (plan view) only"));
}

}  // namespace

namespace {

// A copy of `entity` for `target` (next handle, block names mapped, a
// dimension's links to the other drawing dropped), as pasting makes it.
std::expected<doc::Entity, EngineError> adopt(doc::Drawing& target, const doc::Entity& entity,
                                              const BlockNameMap& names) {
  auto copy = clipboard::adopt(target, entity, names);
  if (!copy) return std::unexpected(bad("import", "the drawing has no handles left"));
  return std::move(*copy);
}

}  // namespace

// Runs in two phases: up to the handle check a failure returns with the drawing untouched, and
// after it the tables, blocks and objects are written into the target. A new check on the input
// belongs in the first phase.
RunResult run_import(Session& session, const JsonValue& params) {
  if (!io_hooks_installed()) return std::unexpected(bad("import", kNoFileFormats));
  auto options = import_options(params);
  if (!options) return std::unexpected(options.error());
  auto source_bytes = import_source(params);
  if (!source_bytes) return std::unexpected(source_bytes.error());
  auto source = read_drawing(source_bytes->bytes, source_bytes->name);
  if (!source) return std::unexpected(bad("import", source.error()));
  const doc::Drawing& src = *source;
  // The space objects will land in; the source's own model space is what gets copied, whichever
  // space this is.
  const doc::Space space = session.space();

  // Handles are checked before anything changes: one per copied entity.
  const doc::Drawing* current = session.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  // Counts what the two loops below will adopt: the model-space objects and the contents of each
  // mapped block. With 10 objects and two mapped blocks of 3 and 4 entities, 17 handles are
  // needed.
  std::uint64_t needed = src.model->size();
  const BlockNameMap names = block_names(*current, src);
  for (const auto& [from, to] : names) needed += src.blocks->at(from)->entities.size();
  // Subtracts from the maximum instead of adding to the seed, since a sum could wrap round and
  // pass. A source with nothing to copy passes even when the seed is at its end.
  if (needed > 0 && (current->handseed == std::numeric_limits<std::uint64_t>::max() ||
                     std::numeric_limits<std::uint64_t>::max() - current->handseed < needed)) {
    return std::unexpected(bad("import", "the drawing has no handles left"));
  }

  // From here on the code works through `target`, no longer through `current`.
  auto target_ptr = session.doc_mut();
  if (!target_ptr) return std::unexpected(target_ptr.error());
  doc::Drawing& target = **target_ptr;
  // Counted apart from the styles. Only entries merged here are in the number, not a layer that
  // ensure_layer makes later.
  const std::uint64_t layers = merge_table(target.layers.mut(), *src.layers);
  // One total for the linetypes and the four style tables that follow; the reply does not split
  // it.
  std::uint64_t styles = merge_table(target.linetypes.mut(), *src.linetypes);
  styles += merge_table(target.text_styles.mut(), *src.text_styles);
  styles += merge_table(target.dim_styles.mut(), *src.dim_styles);
  styles += merge_table(target.mleader_styles.mut(), *src.mleader_styles);
  styles += merge_table(target.table_styles.mut(), *src.table_styles);

  for (const auto& [from, to] : names) {
    doc::Block copy = *src.blocks->at(from);
    copy.name = to;
    // The copied block keeps its other fields but starts empty, because each entity must enter
    // through adopt to get a handle of the target and have its block names mapped.
    copy.entities = doc::EntityStore{};
    for (const auto& e : src.blocks->at(from)->entities.iter()) {
      auto adopted = adopt(target, *e, names);
      if (!adopted) return std::unexpected(adopted.error());
      copy.entities.push(std::move(*adopted));
    }
    target.blocks.mut().insert_or_assign(to, make_cow<doc::Block>(std::move(copy)));
  }

  const bool moved = options->scale != 1 || options->at.x != 0 || options->at.y != 0;
  // Scales about the origin, then shifts: scale 2 with `at` 10,0 takes the point 3,4 to 16,8. Only
  // model-space objects go through it; block contents were copied above in their own coordinates.
  const geom::Mat3 m{options->scale, 0, 0, options->scale, options->at.x, options->at.y};
  std::vector<doc::Handle> added;
  for (const auto& e : src.model->iter()) {
    auto adopted = adopt(target, *e, names);
    if (!adopted) return std::unexpected(adopted.error());
    if (moved) adopted->kind.transform(m);
    (void)target.ensure_layer(adopted->common.layer);
    // The handle is noted before the entity is moved into the store. If the chosen space has no
    // store, the object goes to model space.
    added.push_back(adopted->handle);
    doc::EntityStore* store = target.space_mut(space);
    if (store == nullptr) store = target.space_mut(doc::Space::model());
    store->push(std::move(*adopted));
  }
  // Replaces the previous selection, with an empty one when the source had no model-space objects.
  session.set_selection(added);

  const std::string from = base_name(source_bytes->name);
  JsonObject o;
  // Counts the definitions copied, so a named block that clashed is not included.
  o.set("blocks", JsonValue(static_cast<std::uint64_t>(names.size())));
  o.set("handles", handles_json(added));
  o.set("imported", JsonValue(static_cast<std::uint64_t>(added.size())));
  o.set("layers", JsonValue(layers));
  o.set("message", JsonValue(std::to_string(added.size()) + " objects imported from " + from));
  o.set("styles", JsonValue(styles));
  return JsonValue(std::move(o));
}

RunResult run_export(Session& session, const JsonValue& params) {
  if (!io_hooks_installed()) return std::unexpected(bad("export", kNoFileFormats));
  const auto path = str_param(params, "path");
  std::string format;
  // An explicit `format` wins over the path's extension and is normalised first: " .PDF" becomes
  // "pdf". With neither given, the format stays empty and is refused below.
  if (const auto f = str_param(params, "format")) {
    std::string_view t = trim_white_space(*f);
    while (!t.empty() && t.front() == '.') t.remove_prefix(1);
    format = ascii_lowercase(t);
  } else if (path) {
    format = extension(*path);
  }
  const bool known = format == "dxf" || format == "dwg" || format == "svg" || format == "png" || format == "pdf";
  if (!known) {
    return std::unexpected(
        bad("export", "`format` must be dxf, dwg, svg, png or pdf (or give a `path` with one of those extensions)"));
  }
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // The writer learns the format from this name, not from the path, so "plan.txt" with format
  // "svg" receives SVG.
  const std::string name = "export." + format;
  JsonObject o;
  if (!path) {
    auto bytes = write_drawing(*d, name);
    if (!bytes) return std::unexpected(bad("export", bytes.error()));
    // The size of the raw file; the base64 text in `data` is about a third longer.
    o.set("bytes", JsonValue(static_cast<std::uint64_t>(bytes->size())));
    o.set("format", JsonValue(format));
    o.set("data", JsonValue(base64_encode(*bytes)));
    return JsonValue(std::move(o));
  }
  // The export goes to its file as it is made: a large picture never stands
  // whole in memory.
  const auto written = write_file_streamed(
      std::filesystem::path(std::string(*path)), [&](const ByteSink& sink) -> std::expected<void, std::string> {
        auto made = write_drawing_to(*d, name, sink);
        if (!made) return std::unexpected(std::move(made.error()));
        return {};
      });
  if (!written) {
    // Only an error marked `in_file` is reported together with the path; the writer's other
    // messages are passed on as they are.
    if (!written.error().in_file) return std::unexpected(bad("export", written.error().text));
    return std::unexpected(bad("export", path_error(*path, written.error().text)));
  }
  o.set("bytes", JsonValue(*written));
  o.set("format", JsonValue(format));
  o.set("message", JsonValue("Exported to " + std::string(*path)));
  o.set("path", JsonValue(*path));
  return JsonValue(std::move(o));
}

// The table is built on the first call and kept for the life of the program, so the returned span
// stays valid.
std::span<const CommandSpec> rows() {
  using V = std::vector<std::string_view>;
  // Of the rows made through this helper, only "import" is marked as modifying the drawing.
  const auto row = [](std::string_view id, std::string_view label, V menu, V aliases, std::string_view params,
                      CommandSpec::Run run, bool modifies) {
    return family_row(id, label, std::move(menu), std::move(aliases), params, /*factory=*/nullptr, run, modifies);
  };
  static const std::vector<CommandSpec> specs = [&] {
    std::vector<CommandSpec> out{
      row("import", "Import...", V{"File", "Import..."}, V{"imp"},
          "{path | data: base64, name?: \"x.dwg\"} (DXF or DWG), at?: [x,y] (default 0,0), scale?: (default 1) → "
          "{imported, handles, layers, styles, blocks}",
          run_import, true),
      row("export", "Export...", V{"File", "Export..."}, V{"exp"},
          "{path? (else returns base64 `data`), format?: dxf|dwg|svg|png|pdf (default: the path's extension)} → "
          "{format, bytes, path? | data}",
          run_export, false),
    };
    // Plot preview and batch publish belong to plotting but are listed here,
    // between EXPORT and the commands that are not available yet.
    const auto plotting = commands::exchange::specs();
    out.insert(out.end(), plotting.begin(), plotting.end());
    out.push_back(row("attach", "Attach", {}, {}, "not available yet", run_attach, false));
    out.push_back(row("share", "Share", {}, {}, "not available yet", run_share, false));
    out.push_back(row("3dorbit", "Orbit", {}, V{"3do", "orbit"}, "not available yet", run_orbit, false));
    return out;
  }();
  return specs;
}

}  // namespace kavrel::commands::file::exchange
