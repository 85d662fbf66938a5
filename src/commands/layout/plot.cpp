// PLOT and EXPORTPDF: one sheet (or a set of sheets in one PDF) through the
// plot hook, returned as base64 or written to the caller's path through the
// atomic writer. The drawing is never changed.
//
// run_plot: hook ─► sheet list ─► target space ─► scale ─► plot area ─► hook
//         ─► deliver (base64, or temporary file renamed over the path)
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/file/file.hpp"
#include "commands/layout/layout.hpp"
#include "commands/plotters/plotters.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout {

namespace {

// In drawing units; a plot window must be wider and higher than this.
constexpr double kEmptyArea = 1e-9;

// Turns `layouts` into sheet names, in the order listed and with repeats kept, or for "all" in the
// order of all_sheet_names. A successful result holds at least one and at most kMaxPlotSheets
// names, and run_plot relies on the first being there.
std::expected<std::vector<std::string>, EngineError> plot_sheets(const Session& session, std::string_view id,
                                                                 const JsonValue& layouts) {
  const EngineError bad_list = commands::bad(id, "`layouts` must be a list of layout names or \"all\"");
  std::vector<std::string> out;
  if (const std::string* s = layouts.if_string(); s != nullptr && ascii_iequals(*s, "all")) {
    const doc::Drawing* d = session.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    out = all_sheet_names(*d);
  } else if (const JsonArray* a = layouts.if_array()) {
    // An overlong list is refused before its names are looked up. The same check after the
    // branches is needed for "all", whose length is known only once the names are gathered.
    if (a->size() > kMaxPlotSheets) {
      return std::unexpected(commands::bad(id, "at most " + std::to_string(kMaxPlotSheets) + " sheets fit in one PDF"));
    }
    const doc::Drawing* d = session.drawing();
    for (const JsonValue& v : *a) {
      const std::string* s = v.if_string();
      if (s == nullptr) return std::unexpected(bad_list);
      // "model" is handled before the layout lookup because model space is not in the drawing's
      // layout list.
      if (ascii_iequals(*s, "model")) {
        out.emplace_back("Model");
        continue;
      }
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      auto name = layout_name(id, *d, *s);
      if (!name) return std::unexpected(name.error());
      out.push_back(std::move(*name));
    }
  } else {
    return std::unexpected(bad_list);
  }
  // Reached with an empty list, or with "all" on a drawing that has an empty model space and no
  // layouts.
  if (out.empty()) return std::unexpected(commands::bad(id, "there are no sheets to plot"));
  if (out.size() > kMaxPlotSheets) {
    return std::unexpected(commands::bad(id, "at most " + std::to_string(kMaxPlotSheets) + " sheets fit in one PDF"));
  }
  return out;
}

// Writes [[x1, y1], [x2, y2]], the same form model_window reads from a caller's `window`.
JsonValue window_json(geom::Vec2 a, geom::Vec2 b) {
  return JsonValue(JsonArray{JsonValue(JsonArray{JsonValue(a.x), JsonValue(a.y)}),
                             JsonValue(JsonArray{JsonValue(b.x), JsonValue(b.y)})});
}

// Keeps x and y of a header point and drops the rest. The fallback covers both a missing variable
// and one that is not a point.
geom::Vec2 header_point(const doc::Drawing& d, std::string_view name, geom::Vec2 fallback) {
  const doc::HVal* v = d.header->get(name);
  if (v == nullptr || v->if_point() == nullptr) return fallback;
  return {v->if_point()->x, v->if_point()->y};
}

// The model-space window a plot area names; none for "extents".
std::expected<std::optional<std::pair<geom::Vec2, geom::Vec2>>, EngineError> model_window(
    const Session& session, std::string_view id, std::string_view area, const JsonObject& options) {
  // An empty optional is a success, not an error: run_plot then writes no `window` of its own.
  if (area == "extents") return std::nullopt;
  if (area == "display") {
    const DocState* state = session.state();
    if (state == nullptr) return std::unexpected(EngineError::no_document());
    const View* stored = state->stored_view(doc::Space::model());
    const View v = stored != nullptr ? *stored : kDefaultView;
    double w = v.height;
    const double cw = session.canvas_width;
    const double ch = session.canvas_height;
    // The stored view has only a height, so the width follows the canvas proportions: height 10 on
    // a 1600 by 800 canvas gives 20. Without a usable canvas size, or if the result is not finite,
    // the width stays equal to the height and the window is square.
    if (cw > 0 && ch > 0 && std::isfinite(v.height * cw / ch)) w = v.height * cw / ch;
    // Half the size goes to each side of the centre: centre (5, 5), width 20 and height 10 give
    // (-5, 0) to (15, 10).
    return std::pair{geom::Vec2{v.center.x - w / 2, v.center.y - v.height / 2},
                     geom::Vec2{v.center.x + w / 2, v.center.y + v.height / 2}};
  }
  if (area == "limits") {
    const doc::Drawing* d = session.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // A drawing without stored limits plots from (0, 0) to (12, 9).
    return std::pair{header_point(*d, "LIMMIN", {0, 0}), header_point(*d, "LIMMAX", {12, 9})};
  }
  if (area == "window") {
    const JsonValue* w = options.find("window");
    const JsonArray* a = w != nullptr ? w->if_array() : nullptr;
    // Points after the second are ignored. The two corners may come in either order, because
    // run_plot sorts them.
    const auto p1 = a != nullptr && a->size() >= 2 ? commands::point_value((*a)[0]) : std::nullopt;
    const auto p2 = a != nullptr && a->size() >= 2 ? commands::point_value((*a)[1]) : std::nullopt;
    if (!p1 || !p2) return std::unexpected(commands::bad(id, "`plotArea` window needs `window`: [[x1, y1], [x2, y2]]"));
    return std::pair{*p1, *p2};
  }
  // This also refuses `layout`, which has a meaning only when the target is a layout.
  return std::unexpected(commands::bad(id, "`plotArea` must be extents, display, limits or window (layouts: layout)"));
}

// The system's part of the atomic writer's message.
std::string write_reason(const std::filesystem::path& path, std::string_view message) {
  // With the path `out/a.pdf`, the message `out/a.pdf: disk full` becomes `disk full`, and the
  // caller puts the path in front as the user typed it. A message without the path is returned
  // whole.
  const std::string named = path.string() + ": ";
  const std::size_t at = message.find(named);
  return at == std::string_view::npos ? std::string(message) : std::string(message.substr(at + named.size()));
}

// Shared by both commands, which differ only in the id passed on. plot_options builds the options
// first, and a failure there ends the call before run_plot.
RunResult plot_row(Session& session, const JsonValue& params, std::string_view id) {
  auto options = plotters::plot_options(session, params, id);
  if (!options) return std::unexpected(options.error());
  return run_plot(session, *options, id);
}

}  // namespace

// Model space comes first and only when it holds something. Layouts follow by tab order, and those
// with equal tab order keep their order in the drawing.
std::vector<std::string> all_sheet_names(const doc::Drawing& d) {
  std::vector<std::string> out;
  if (d.model->size() > 0) out.emplace_back("Model");
  // Pointers are sorted so that the drawing's own list stays as it is.
  std::vector<const doc::Layout*> order;
  for (const doc::Layout& l : *d.layouts) order.push_back(&l);
  std::stable_sort(order.begin(), order.end(),
                   [](const doc::Layout* a, const doc::Layout* b) { return a->tab_order < b->tab_order; });
  for (const doc::Layout* l : order) out.push_back(l->name);
  return out;
}

// Checks the request, then hands the hook the target space and an edited copy of the options. The
// resolved sheet list serves only the checks and the answer's name and page count; the hook
// receives `layouts` as the caller wrote it.
RunResult run_plot(Session& session, const JsonValue& options, std::string_view id) {
  if (!io_hooks_installed()) return std::unexpected(commands::bad(id, kNoPlotting));
  const JsonObject* in = options.if_object();
  std::optional<std::vector<std::string>> sheets;
  if (const JsonValue* l = in != nullptr ? in->find("layouts") : nullptr) {
    auto list = plot_sheets(session, id, *l);
    if (!list) return std::unexpected(list.error());
    sheets = std::move(*list);
  }
  // Without a string in `layout`, the plot is of the space the session is in.
  doc::Space target = session.space();
  if (const JsonValue* l = in != nullptr ? in->find("layout") : nullptr; l != nullptr && l->if_string() != nullptr) {
    const std::string& text = *l->if_string();
    if (ascii_iequals(text, "model")) {
      target = doc::Space::model();
    } else {
      const doc::Drawing* d = session.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      const auto& layouts = *d->layouts;
      const auto it = std::find_if(layouts.begin(), layouts.end(),
                                   [&](const doc::Layout& x) { return ascii_iequals(x.name, text); });
      if (it == layouts.end()) return std::unexpected(commands::bad(id, "no layout `" + text + "`"));
      // The layout's own spelling is used, not the caller's, which may differ in case.
      target = doc::Space::paper(it->name);
    }
  }
  JsonObject copy = in != nullptr ? *in : JsonObject{};
  if (const JsonValue* s = copy.find("scale")) {
    const auto scale = parse_scale(*s);
    if (!scale) {
      return std::unexpected(
          commands::bad(id, "`scale` must be positive: paper units per drawing unit, or a ratio such as \"1:50\""));
    }
    // Replaces a ratio by its number, so the hook sees one form: "1:50" becomes 0.02.
    copy.set("scale", JsonValue(*scale));
  }
  if (const JsonValue* a = copy.find("plotArea"); a != nullptr && a->if_string() != nullptr) {
    const std::string area = ascii_lowercase(*a->if_string());
    if (!target.is_model()) {
      if (area != "layout") {
        return std::unexpected(commands::bad(id, "a layout plots its whole sheet: `plotArea` must be layout"));
      }
    } else {
      auto window = model_window(session, id, area, copy);
      if (!window) return std::unexpected(window.error());
      // Two layers are unwrapped here: the outer one is success or error, already checked, and the
      // inner one is empty for extents.
      if (*window) {
        const auto [p, q] = **window;
        // Sorts each axis on its own, so any two opposite corners work: (10, 2) and (0, 8) give lo
        // (0, 2) and hi (10, 8).
        const geom::Vec2 lo{std::min(p.x, q.x), std::min(p.y, q.y)};
        const geom::Vec2 hi{std::max(p.x, q.x), std::max(p.y, q.y)};
        const bool finite = std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y);
        // A window from (0, 0) to (10, 0) has no height and is refused. Infinite and NaN corners
        // are caught by the finite test.
        if (!finite || !(hi.x - lo.x > kEmptyArea) || !(hi.y - lo.y > kEmptyArea)) {
          return std::unexpected(commands::bad(id, "the plot area is empty"));
        }
        // The sorted window replaces the caller's, and display and limits reach the hook as plain
        // coordinates in the same key.
        copy.set("window", window_json(lo, hi));
      }
    }
  }
  // Needed although some branches above have tested for a drawing: a request that names no layout
  // and no plot area gets here without any such test.
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const JsonValue plot_options(std::move(copy));
  std::string name = target.is_model() ? std::string("Model") : target.layout();
  // front() is valid because plot_sheets never succeeds with an empty list.
  if (sheets) name = sheets->front();
  JsonObject out;
  out.set("layout", JsonValue(std::move(name)));
  out.set("pages", JsonValue(static_cast<std::uint64_t>(sheets ? sheets->size() : 1)));
  if (const auto path = commands::str_param(options, "path")) {
    // The plot goes to its file as it is made: a large one never stands
    // whole in memory.
    const std::filesystem::path file{std::string(*path)};
    const auto written = write_file_streamed(file, [&](const ByteSink& sink) -> std::expected<void, std::string> {
      auto made = plot_drawing_to(*d, target, plot_options, sink);
      if (!made) return std::unexpected(std::move(made.error()));
      return {};
    });
    if (!written) {
      // An error not marked in_file is passed on as it stands, like one from plot_drawing below.
      // One marked so gets the path in front.
      if (!written.error().in_file) return std::unexpected(commands::bad(id, written.error().text));
      return std::unexpected(commands::bad(id, std::string(*path) + ": " + write_reason(file, written.error().text)));
    }
    out.set("bytes", JsonValue(*written));
    out.set("path", JsonValue(std::string(*path)));
  } else {
    // Without a path the whole plot is held in memory and again as base64. `bytes` counts the plot
    // itself, not the longer encoded text: 3 bytes become 4 characters in `data`.
    auto bytes = plot_drawing(*d, target, plot_options);
    if (!bytes) return std::unexpected(commands::bad(id, bytes.error()));
    out.set("bytes", JsonValue(static_cast<std::uint64_t>(bytes->size())));
    out.set("data", JsonValue(commands::file::base64_encode(*bytes)));
  }
  return JsonValue(std::move(out));
}

RunResult run_plot_row(Session& session, const JsonValue& params) { return plot_row(session, params, "plot"); }
RunResult run_exportpdf(Session& session, const JsonValue& params) {
  return plot_row(session, params, "exportpdf");
}

}  // namespace kavrel::commands::layout
