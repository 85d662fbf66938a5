// Manager routing, the manager frame and the managers' number text and field.
#include "ui/managers/managers.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/managers/battman/battman.hpp"
#include "ui/managers/parameters.hpp"
#include "ui/managers/plot_dialog.hpp"
#include "ui/managers/point_style.hpp"
#include "ui/managers/style_manager.hpp"

namespace kavrel::ui::managers {

// Maps typed command names to manager windows, runs the open window each frame and supplies the
// number fields the managers share. route stores a kind in the app's dialog field; dialog later
// takes such a kind, draws its window and passes any resulting request to app.run. The fields keep
// half-typed text in the TempStore and hand back a value only when an edit ends. The Plot counter
// is the one piece of global state.
std::atomic<std::uint32_t> PLOT_GEN{0};

namespace {

// A request a window produced this frame; the last one of the frame wins.
struct Pending {
  std::string name;
  JsonValue args;
};

struct RouteRow {
  std::string_view name;
  std::string_view kind;
};

// Names are matched exactly, so these lower-case spellings are the ones accepted. Each kind given
// here also needs a row in kKinds, or dialog would close the window at once.
constexpr std::array<RouteRow, 16> kRoutes = {{
    {"lt", "linetype"},
    {"ltype", "linetype"},
    {"linetype", "linetype"},
    {"st", "textstyle"},
    {"style", "textstyle"},
    {"ts", "tablestyle"},
    {"tablestyle", "tablestyle"},
    {"mls", "mleaderstyle"},
    {"mleaderstyle", "mleaderstyle"},
    {"plot", "plot"},
    {"print", "plot"},
    {"battman", "battman"},
    {"ddptype", "ptype"},
    {"pagesetup", "pagesetup"},
    {"csettings", "csettings"},
    {"constraintsettings", "csettings"},
}};

struct KindRow {
  std::string_view kind;
  std::string_view title;
};

constexpr std::array<KindRow, 9> kKinds = {{
    {"plot", "Plot"},
    {"ptype", "Point Style"},
    {"battman", "Block Attribute Manager"},
    {"linetype", "Linetype Manager"},
    {"textstyle", "Text Style"},
    {"tablestyle", "Table Style"},
    {"mleaderstyle", "Multileader Style"},
    {"pagesetup", "Page Setup Manager"},
    {"csettings", "Constraint Settings"},
}};

// The window of a kind: the frame's own windows take the sizes and flags
// their kinds ask for; the others are plain windows.
bool begin_manager_window(std::string_view kind, std::string_view title, bool& open) {
  // Plot and Point Style size themselves to their content. The FirstUseEver sizes below are only
  // starting values, so a size the user has set is kept.
  ImGuiWindowFlags flags = 0;
  if (kind == "plot" || kind == "ptype") {
    flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
  } else if (kind == "pagesetup") {
    ImGui::SetNextWindowSize(ImVec2(560, 300), ImGuiCond_FirstUseEver);
  } else if (kind == "linetype") {
    ImGui::SetNextWindowSize(ImVec2(520, 360), ImGuiCond_FirstUseEver);
  }
  // A string_view need not end in a null character, so the title is copied before ImGui reads it
  // as a C string.
  const std::string label(title);
  const bool shown = ImGui::Begin(label.c_str(), &open, flags);
  control::record_window(title);
  return shown;
}

void no_drawing_notice(std::string_view title, bool& open) {
  const std::string label(title);
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
  if (ImGui::Begin(label.c_str(), &open, flags)) {
    control::record_window(title);
    ImGui::TextUnformatted("Open a drawing first.");
  }
  // ImGui needs End after every Begin, even when Begin reports that the window is collapsed or
  // clipped.
  ImGui::End();
}

// Joins the parts with a separator character, so that {"a", "bc"} and {"ab", "c"} give different
// identities and two fields cannot share their typed text.
std::string field_identity(std::initializer_list<std::string_view> parts) {
  std::string out = "num_field";
  for (std::string_view p : parts) {
    out += '\x1f';
    out += p;
  }
  return out;
}

}  // namespace

float rows_height(float rows) { return rows * ImGui::GetFrameHeightWithSpacing(); }

// The constraint applies to the next window only, so this must be called directly before that
// window's Begin.
void limit_window_size(float min_width, float rows) {
  // The dialog host keeps dialogs this far inside the work area.
  constexpr float kEdgeMargin = 8.0f;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Adds up the title bar, the padding above and below, and the requested rows.
  const float min_height = ImGui::GetFrameHeight() + 2 * style.WindowPadding.y + rows_height(rows);
  // The maximum is never allowed below the minimum. With a work area 400 wide and a min_width of
  // 520, the margins would leave 384, so 520 is used and the window may reach past the area.
  const ImVec2 max(std::max(min_width, vp->WorkSize.x - 2 * kEdgeMargin),
                   std::max(min_height, vp->WorkSize.y - 2 * kEdgeMargin));
  ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, min_height), max);
}

std::optional<std::string_view> route_kind(std::string_view name) {
  // An empty name is turned away first, so it could not match a table row left at its default.
  if (name.empty()) return std::nullopt;
  for (const RouteRow& r : kRoutes) {
    if (r.name == name) return r.kind;
  }
  return std::nullopt;
}

// A name with arguments is declined even if it is in the table; this leaves "linetype" with
// arguments, the request the Linetype Manager sends, free to be handled as a command.
std::optional<JsonValue> route(CadApp& app, std::string_view name, const JsonValue& args) {
  if (!args.is_null()) return std::nullopt;
  const std::optional<std::string_view> kind = route_kind(name);
  if (!kind) return std::nullopt;
  app.ui_state.dialog = std::string(*kind);
  // Relaxed order is enough because the counter publishes no other data; only its value matters.
  if (*kind == "plot") PLOT_GEN.fetch_add(1, std::memory_order_relaxed);
  return JsonValue(nullptr);
}

std::optional<std::string_view> kind_title(std::string_view kind) {
  for (const KindRow& k : kKinds) {
    if (k.kind == kind) return k.title;
  }
  return std::nullopt;
}

// Draws one window per call and runs its request after the window's function has returned, so the
// drawing does not change while its rows are being drawn.
void dialog(CadApp& app, std::string_view kind, bool& open) {
  const std::optional<std::string_view> title = kind_title(kind);
  if (!title) {
    open = false;
    return;
  }
  // The Block Attribute Manager is called even without a drawing, so the shared notice is skipped
  // for it.
  const bool own_notice = kind == "battman";
  if (!own_notice && !app.session.drawing()) {
    no_drawing_notice(*title, open);
    return;
  }
  if (kind == "plot") return plot_dialog(app, open);
  if (kind == "pagesetup") return pagesetup_manager(app, open);
  // The windows' bodies are drawn by the managers' own modules; each hands
  // back at most one request, sent after the window like any other.
  std::optional<Pending> pending;
  if (kind == "battman") {
    if (auto p = battman::dialog(app, open)) (void)app.run(p->first, p->second);
    return;
  }
  if (kind == "csettings") {
    if (auto p = constraint_settings(app, open)) (void)app.run(p->first, p->second);
    return;
  }
  if (kind == "ptype") {
    // The drawing is dereferenced without a test because the check above has already returned for
    // this kind when there is none.
    const PointStyleValues values = point_style_values(*app.session.drawing()->header);
    if (auto p = point_style(values, app.temp_store, open)) (void)app.run("ddptype", *p);
    return;
  }
  // The resource window function reports whether it took the kind; if not, an empty frame with the
  // right title is drawn.
  if (resource_window(app, kind, *title, open)) return;
  (void)begin_manager_window(kind, *title, open);
  ImGui::End();
  if (pending) (void)app.run(pending->name, pending->args);
}

std::string fmt_num(double value) {
  std::string text = fmt_fixed(value, 4);
  // Zeros may only be stripped after a decimal point. For 100 the text "100.0000" shrinks to
  // "100." and then to "100"; the first loop stops at the point, so the zeros before it survive.
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string fmt_num(float value) {
  // Widening a float directly exposes its rounding error: 16777.3f is stored as 16777.30078125 and
  // would show as 16777.3008. Going through the shortest text gives 16777.3; if that text does not
  // parse, the widened value is used.
  const std::optional<double> shortest = parse_real(fmt_real(value));
  return fmt_num(shortest.value_or(static_cast<double>(value)));
}

PointStyleValues point_style_values(const doc::Header& header) {
  PointStyleValues out;
  if (const doc::HVal* mode = header.get("PDMODE")) {
    if (const std::int64_t* i = mode->if_int()) out.mode = *i;
  }
  double size = 0;
  if (const doc::HVal* s = header.get("PDSIZE")) {
    if (const double* r = s->if_real()) size = *r;
    if (const std::int64_t* i = s->if_int()) size = static_cast<double>(*i);
  }
  // The sign carries the mode and the magnitude the size: -3 gives relative with 3, 2 gives
  // absolute with 2, and 0 or a missing value gives relative with 5.
  out.relative = !(size > 0);
  out.size = size == 0 ? 5.0 : std::fabs(size);
  return out;
}

std::optional<std::string> expr_field(TempStore& store, std::string_view identity, std::string_view shown) {
  const std::string key = "expr_field:" + std::string(identity);
  // Stored text wins over the shown value, so a value that changes in the drawing during an edit
  // does not overwrite what is being typed.
  std::string text = store.get<std::string>(key).value_or(std::string(shown));
  ImGui::PushID(key.c_str());
  ImGui::SetNextItemWidth(150);
  ImGui::InputText("##expr", &text);
  control::record_detail(text, "field");
  // Both states describe the last submitted item, so they must be read before another widget is
  // added.
  const bool active = ImGui::IsItemActive();
  const bool left = ImGui::IsItemDeactivated();
  ImGui::PopID();
  if (active) {
    store.set(key, text);
  } else {
    // Removing the entry when the field is idle makes the next frame start from shown again. In
    // the frame focus leaves, the edit is still in the local text, which the code below uses.
    store.remove(key);
  }
  if (!left) return std::nullopt;
  const std::string_view trimmed = trim_white_space(text);
  // An edit that is blank or the same as the shown text counts as no change, so merely clicking
  // through a field sends nothing.
  if (trimmed.empty() || trimmed == shown) return std::nullopt;
  return std::string(trimmed);
}

std::optional<double> parse_field_number(std::string_view text) {
  const std::optional<double> v = parse_real(trim_white_space(text));
  // Infinity and NaN are refused even if the parser accepts them, so callers need only check their
  // own range.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

namespace {

std::optional<double> number_field_at(TempStore& store, const std::string& identity, double value) {
  // The comparison inside expr_field is made on the four-decimal text. For 0.123456 the field
  // shows 0.1235, and leaving it untouched yields nothing, so the hidden digits are not lost.
  const std::optional<std::string> committed = expr_field(store, identity, fmt_num(value));
  if (!committed) return std::nullopt;
  return parse_field_number(*committed);
}

}  // namespace

std::optional<double> num_field(TempStore& store, std::string_view key, double value) {
  return number_field_at(store, field_identity({key}), value);
}

std::optional<double> num_field(TempStore& store, std::pair<std::string_view, std::size_t> key, double value) {
  // The index tells apart fields that share a name, such as the same property in several rows.
  return number_field_at(store, field_identity({key.first, std::to_string(key.second)}), value);
}

std::optional<double> num_field(TempStore& store, std::string_view a, std::string_view b, std::string_view c,
                                double value) {
  return number_field_at(store, field_identity({a, b, c}), value);
}

}  // namespace kavrel::ui::managers
