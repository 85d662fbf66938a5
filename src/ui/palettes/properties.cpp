// The Properties panel body: the header strip with the All/My switch, the
// header row, then the current-settings rows or the selection rows.
//
// [SECTION] Slots and value menus
// [SECTION] Current-settings rows
// [SECTION] Selection rows
// [SECTION] The section
#include "ui/palettes/properties.hpp"

#include <imgui.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "doc/library.hpp"
#include "doc/plot_style.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "geom/curve.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/palettes/summary.hpp"
#include "ui/palettes/widgets.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::palettes {

namespace {

// Stored angles are in radians and are multiplied by this for display. A typed angle is sent as
// the number typed, in degrees.
constexpr double kDegPerRad = 57.29577951308232;
const std::string kSquare = "\xE2\x96\xA0 ";  // "■ "

// [SECTION] Slots and value menus

// The current-settings view's request: an id and its parameters.
struct CurrentRequest {
  // The command name given to app.run, such as "setvar" or "layer.current".
  std::string id;
  JsonValue params;
};
using CurrentSlot = std::optional<CurrentRequest>;
// The selection view's parameters, sent as "properties.set".
using SelectionSlot = std::optional<JsonObject>;

// One entry of the colour menu: the label is translated for display, the number is what the
// request carries.
struct ColorChoice {
  std::string_view label;
  int number;
};
// The order matters: the current-settings menu shows only the first nine entries, ByLayer to
// White, so "Color 8" and "Color 9" must stay at the end.
constexpr ColorChoice kColorChoices[] = {{"ByLayer", 256}, {"ByBlock", 0}, {"Red", 1},     {"Yellow", 2},
                                         {"Green", 3},     {"Cyan", 4},    {"Blue", 5},    {"Magenta", 6},
                                         {"White", 7},     {"Color 8", 8}, {"Color 9", 9}};

// Widths are kept in hundredths of a millimetre, so 25 is shown as "0.25 mm".
std::string lineweight_label(std::uint16_t w) { return fmt_fixed(w / 100.0, 2) + " mm"; }

// The lineweight choices: the three named ones, then the widths; a pick
// gives the value sent (an English name or millimetres).
std::optional<JsonValue> lineweight_menu_body() {
  // The loops do not stop at a pick, because the menu is drawn anew each frame and the remaining
  // entries must still be drawn.
  std::optional<JsonValue> picked;
  int index = 0;
  for (std::string_view name : {"ByLayer", "ByBlock", "Default"}) {
    if (menu_entry(i18n::t(name), index++)) picked = JsonValue(name);
  }
  for (std::uint16_t w : kLineweights) {
    // The index runs on from the named entries, so the first width has index 3. The value sent is
    // in millimetres: 25 goes out as 0.25.
    if (menu_entry(lineweight_label(w), index++)) picked = JsonValue(w / 100.0);
  }
  return picked;
}

// Draws the first `count` colours and returns the colour number, not the position: picking Red at
// position 2 gives 1. `count` must not exceed the size of kColorChoices.
std::optional<int> color_menu_body(std::size_t count) {
  std::optional<int> picked;
  for (std::size_t i = 0; i < count; ++i) {
    if (menu_entry(i18n::t(kColorChoices[i].label), static_cast<int>(i))) picked = kColorChoices[i].number;
  }
  return picked;
}

// "ByLayer", "ByBlock", then the drawing's linetypes other than those two.
std::vector<std::string> linetype_items(const doc::Drawing& d) {
  std::vector<std::string> out{"ByLayer", "ByBlock"};
  for (const doc::Linetype& lt : d.linetypes.get()) {
    // A drawing can hold these two names as linetypes of its own; without the test they would be
    // listed twice.
    if (lt.name != "ByLayer" && lt.name != "ByBlock") out.push_back(lt.name);
  }
  return out;
}

// Copies the names in list order; works for any list with a size whose items have a `name`.
template <class List>
std::vector<std::string> names_of(const List& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& r : list) out.push_back(r.name);
  return out;
}

// A menu button over the given body.
template <class Body>
void menu_row(std::string_view label, std::string_view shown, Body&& body) {
  prop_row(label, [&] {
    MenuForm form{};
    // The body runs only while the menu is open, and end_menu is called only after a begin_menu
    // that returned true.
    if (!begin_menu(shown, "menu", form)) return;
    body();
    end_menu(form);
  });
}

// An unsigned 8-bit percentage: an optional "+" and digits only, at most 255.
std::optional<int> percent_value(std::string_view text) {
  // One sign at most is dropped, so "+45" gives 45 and "++45" is refused at the second sign.
  if (text.starts_with('+')) text.remove_prefix(1);
  // Three digits at most keep the sum below 1000, so it cannot overflow. Leading zeros count as
  // well: "0045" is refused.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  // Three digits can still spell 256 to 999, which are refused here. Words such as "ByLayer" have
  // already failed at the digit test.
  return v <= 255 ? std::optional<int>(v) : std::nullopt;
}

// [SECTION] Current-settings rows

std::optional<std::string> header_text(const doc::Drawing& d, std::string_view name) {
  // A missing variable and one that is not text both give nothing, and the callers then supply
  // their own default. An empty text counts as a value and is returned.
  if (const doc::HVal* v = d.header->get(name)) {
    if (const std::string* s = v->if_str()) return *s;
  }
  return std::nullopt;
}

double header_number(const doc::Drawing& d, std::string_view name, double fallback) {
  const doc::HVal* v = d.header->get(name);
  if (!v) return fallback;
  const std::optional<double> n = v->as_f64();
  // Infinity and NaN are replaced by the fallback too, so the number rows start from a finite
  // value.
  return n && std::isfinite(*n) ? *n : fallback;
}

// Reads CECOLOR: 0 is ByBlock and 1 to 255 are colour indexes. Everything else, 256 and a missing
// variable included, shows as ByLayer. The range test also keeps the 8-bit cast from wrapping.
doc::Color current_color(const doc::Drawing& d) {
  const doc::HVal* v = d.header->get("CECOLOR");
  const std::optional<std::int64_t> n = v ? v->as_i64() : std::nullopt;
  if (n && *n == 0) return doc::Color::by_block();
  if (n && *n >= 1 && *n <= 255) return doc::Color::from_index(static_cast<std::uint8_t>(*n));
  return doc::Color::by_layer();
}

// Reads CELWEIGHT: -3 is the default weight, -2 is ByBlock and 0 to 211 are hundredths of a
// millimetre. Other values, -1 among them, fall through to ByLayer.
doc::Lineweight current_lineweight(const doc::Drawing& d) {
  const doc::HVal* v = d.header->get("CELWEIGHT");
  const std::optional<std::int64_t> n = v ? v->as_i64() : std::nullopt;
  if (!n) return doc::Lineweight::by_layer();
  if (*n == -3) return doc::Lineweight::default_weight();
  if (*n == -2) return doc::Lineweight::by_block();
  if (*n >= 0 && *n <= 211) return doc::Lineweight::mm100(static_cast<std::uint16_t>(*n));
  return doc::Lineweight::by_layer();
}

// An editable number that is sent as a system variable. `id` names the field's text in the window
// store, so each row needs its own.
void current_number_row(CadApp& app, std::string_view label, std::string_view id, std::string_view var,
                         double value, CurrentSlot& slot) {
  prop_row(label, [&] {
    const auto text = edit_field(app.temp_store, id, fmt4(value));
    if (!text) return;
    // Text that does not parse as a number leaves the slot untouched, and nothing is sent for it.
    if (const auto n = parse_number(*text)) {
      slot = CurrentRequest{"setvar", JsonObject{{"name", std::string(var)}, {"value", *n}}};
    }
  });
}

// Callers pass temporary lists for `items`; these live only until the call returns, so neither the
// span nor the callback may be kept.
void current_pick_row(std::string_view label, std::string_view current, std::span<const std::string> items,
                      const std::function<void(const std::string&)>& on_pick) {
  prop_row(label, [&] {
    if (const auto picked = pick_menu("pick", current, items)) on_pick(*picked);
  });
}

// Shows the plot style rows for the current layout. `layout` stays null when the state names no
// layout or the name matches none, and the rows then show fixed text that cannot be edited.
void plot_rows(const engine::DocState& state, const doc::Drawing& d, CurrentSlot& slot) {
  const doc::Layout* layout = nullptr;
  if (state.layout) {
    for (const doc::Layout& l : *d.layouts) {
      // Layout names are compared without regard to case; the first match is used.
      if (ascii_iequals(l.name, *state.layout)) {
        layout = &l;
        break;
      }
    }
  }
  std::optional<doc::PlotStyleTable> table;
  if (layout) table = doc::plotstyle::plot_style_table(*d.plot_style_tables, layout->page_setup.plot_style_table);
  // Individual styles can be picked only from a named table. With a colour-dependent table, or
  // none, the row just reads "ByColor".
  if (table && table->kind == doc::PlotStyleKind::Named) {
    std::vector<std::string> items{"ByLayer", "ByBlock"};
    for (const doc::PlotStyle& p : table->styles) items.push_back(p.name);
    current_pick_row("Plot style", header_text(d, "CPLOTSTYLE").value_or("ByLayer"), items,
                     [&](const std::string& p) { slot = CurrentRequest{"plotstyle", JsonObject{{"name", p}}}; });
  } else {
    prop_row("Plot style", [] { read_only("ByColor"); });
  }
  if (layout) {
    // A blank table name is shown as "None", the same word that heads the menu and is sent when
    // picked.
    const std::string_view stored = trim_white_space(layout->page_setup.plot_style_table);
    std::vector<std::string> items{"None"};
    for (std::string& n : doc::plotstyle::plot_style_table_names(*d.plot_style_tables)) items.push_back(std::move(n));
    const std::string name = layout->name;
    current_pick_row("Plot style table", stored.empty() ? std::string_view("None") : stored, items,
                     [&](const std::string& p) {
                       slot = CurrentRequest{"pagesetup", JsonObject{{"layout", name}, {"plotStyleTable", p}}};
                     });
  } else {
    prop_row("Plot style table", [] { unavailable("None"); });
  }
  const std::string attached = layout ? layout->name : std::string("Model");
  prop_row("Plot style attached to", [&] { read_only(attached); });
  // The missing table must be tested first, since the second test looks inside it.
  const std::string_view type = !table                                         ? "Not available"
                                : table->kind == doc::PlotStyleKind::Named ? "Named"
                                                                               : "Color-dependent";
  prop_row("Plot table type", [&] { read_only(type); });
}

// All rows share one slot, and a pick or edit only fills it. The caller runs the request after the
// last row, so the drawing does not change while it is being listed; a later row would replace an
// earlier one's request.
void current_rows(CadApp& app, const engine::DocState& state, const doc::Drawing& d, CurrentSlot& slot) {
  menu_row("Color", kSquare + std::string(i18n::t(current_color(d).name())), [&] {
    // Nine stops the menu after White.
    if (const auto n = color_menu_body(9)) slot = CurrentRequest{"color", JsonObject{{"color", *n}}};
  });
  // Layer "0" is the fallback because it is the standard layer of a DWG or DXF drawing.
  current_pick_row("Layer", header_text(d, "CLAYER").value_or("0"), names_of(d.layers.get()),
                   [&](const std::string& p) { slot = CurrentRequest{"layer.current", JsonObject{{"name", p}}}; });
  current_pick_row("Linetype", header_text(d, "CELTYPE").value_or("ByLayer"), linetype_items(d),
                   [&](const std::string& p) { slot = CurrentRequest{"linetype", JsonObject{{"current", p}}}; });
  // The fallback of 1 leaves linetype patterns at their own size when the drawing has no usable
  // CELTSCALE.
  current_number_row(app, "Linetype scale", "cur_celtscale", "CELTSCALE", header_number(d, "CELTSCALE", 1.0), slot);
  menu_row("Lineweight", std::string(i18n::t(current_lineweight(d).name())), [&] {
    if (auto v = lineweight_menu_body()) slot = CurrentRequest{"lweight", JsonObject{{"lineweight", std::move(*v)}}};
  });
  prop_row("Transparency", [] { unavailable("ByLayer"); });
  current_number_row(app, "Thickness", "cur_thickness", "THICKNESS", header_number(d, "THICKNESS", 0.0), slot);
  current_pick_row("Text style", header_text(d, "TEXTSTYLE").value_or("Standard"), names_of(d.text_styles.get()),
                   [&](const std::string& p) { slot = CurrentRequest{"style.current", JsonObject{{"name", p}}}; });
  current_pick_row("Dimension style", header_text(d, "DIMSTYLE").value_or("Standard"), names_of(d.dim_styles.get()),
                   [&](const std::string& p) { slot = CurrentRequest{"dimstyle.current", JsonObject{{"name", p}}}; });
  current_pick_row("Multileader style", header_text(d, "CMLEADERSTYLE").value_or("Standard"),
                   names_of(d.mleader_styles.get()), [&](const std::string& p) {
                     slot = CurrentRequest{"mleaderstyle", JsonObject{{"name", p}, {"current", true}}};
                   });
  current_pick_row("Table style", header_text(d, "CTABLESTYLE").value_or("Standard"), names_of(*d.table_styles),
                   [&](const std::string& p) {
                     slot = CurrentRequest{"tablestyle", JsonObject{{"name", p}, {"current", true}}};
                   });
  prop_row("Annotation scale", [] { unavailable("1:1"); });
  current_number_row(app, "Text height", "cur_textsize", "TEXTSIZE", header_number(d, "TEXTSIZE", 0.2), slot);
  plot_rows(state, d, slot);
}

// [SECTION] Selection rows

struct SelectionRows {
  // These references are good for one frame: the object is built, used and dropped inside
  // properties_section, which holds the summary and the drawing meanwhile.
  CadApp& app;
  const SelectionSummary& s;
  const doc::Drawing& d;
  SelectionSlot& slot;

  // Builds the whole parameter object anew: the selected handles plus one property. Staging again
  // in the same frame replaces the earlier property, so a request never carries two.
  void stage(std::string_view key, JsonValue value) {
    JsonObject params;
    params.set("handles", handle_texts(s.selection));
    params.set(std::string(key), std::move(value));
    slot = std::move(params);
  }

  // A number row; `tag` keeps the remembered text of each field apart.
  std::optional<double> number(std::string_view label, std::string_view tag, double value) {
    // Empty when no edit came back this frame or when the text is not a number; callers stage only
    // a filled result.
    std::optional<double> out;
    prop_row(label, [&] {
      const auto text = edit_field(app.temp_store, field_id(tag, s), fmt4(value));
      if (text) out = parse_number(*text);
    });
    return out;
  }
  // The key also serves as the field's tag, so two rows of the same entity must not share a key,
  // or they would share their remembered text.
  void number_key(std::string_view label, std::string_view key, double value) {
    if (const auto n = number(label, key, value)) stage(key, *n);
  }
  void text_row(std::string_view label, std::string_view tag, std::string_view key, const std::string& value) {
    prop_row(label, [&] {
      // The text is staged just as it comes back, without any parsing.
      if (auto text = edit_field(app.temp_store, field_id(tag, s), value)) stage(key, std::move(*text));
    });
  }
  void read_only_number(std::string_view label, double value) {
    const std::string text = fmt4(value);
    prop_row(label, [&] { read_only(text); });
  }

  // The properties that any selection has. The values come from the summary of the whole
  // selection, while the layer and linetype menus are filled from the drawing.
  void general() {
    group_heading("General");
    menu_row("Color", kSquare + std::string(i18n::t(s.color)), [&] {
      // Offers the full list of colours, two more than the current-settings row.
      if (const auto n = color_menu_body(std::size(kColorChoices))) stage("color", *n);
    });
    menu_row("Layer", s.layer, [&] {
      int index = 0;
      for (const doc::Layer& l : d.layers.get()) {
        if (menu_entry(l.name, index++)) stage("layer", l.name);
      }
    });
    // Only these fixed words are translated. Other linetype names belong to the drawing and must
    // be shown as they are stored.
    const bool translated = s.linetype == kVaries || s.linetype == "ByLayer" || s.linetype == "ByBlock";
    menu_row("Linetype", translated ? std::string(i18n::t(s.linetype)) : s.linetype, [&] {
      int index = 0;
      for (const std::string& name : linetype_items(d)) {
        if (menu_entry(by_text(name), index++)) stage("linetype", name);
      }
    });
    prop_row("Linetype scale", [&] {
      // The scale is already text in the summary, so it goes into the field without fmt4; what is
      // typed must still parse as a number to be staged.
      const auto text = edit_field(app.temp_store, field_id("lts", s), s.ltscale);
      if (!text) return;
      if (const auto n = parse_number(*text)) stage("ltscale", *n);
    });
    menu_row("Lineweight", std::string(i18n::t(s.lineweight)), [&] {
      if (auto v = lineweight_menu_body()) stage("lineweight", std::move(*v));
    });
    menu_row("Transparency", std::string(i18n::t(s.transparency)), [&] { transparency_body(); });
  }

  void transparency_body() {
    if (menu_entry(i18n::t("ByLayer"), 0)) stage("transparency", "ByLayer");
    if (menu_entry(i18n::t("ByBlock"), 1)) stage("transparency", "ByBlock");
    ImGui::Separator();
    // The value being dragged is held in the window store under this key, because `value` below is
    // a local that starts afresh each frame.
    const std::string key = field_id("prop_tr", s);
    // Empty when the selection shows a word instead of a percentage, such as ByLayer.
    const std::optional<int> own = percent_value(s.transparency);
    // A held value from a running drag comes before the selection's own. With neither, the drag
    // starts at 0.
    int value = app.temp_store.get<int>(key).value_or(own.value_or(0));
    const std::string_view label = i18n::t("Percent");
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    // Moves half a percent per pixel. AlwaysClamp holds typed numbers to 0 to 90 as well, which
    // the limits alone do only for dragging.
    ImGui::DragInt("##percent", &value, 0.5f, 0, 90, "%d", ImGuiSliderFlags_AlwaysClamp);
    control::record_detail(std::to_string(value), "field");
    if (ImGui::IsItemActive()) app.temp_store.set(key, value);
    if (ImGui::IsItemDeactivated()) {
      // One request when the edit ends, not one per frame. Ending at the old number sends nothing,
      // but a selection without its own percentage gets the value even when it is 0.
      if (!own || value != *own) stage("transparency", value);
      // Removed even when nothing was staged; a value left behind would hide the selection's real
      // one in later frames.
      app.temp_store.remove(key);
    }
  }

  // Draws the rows for the entity's kind; each branch returns once its kind is done. A kind with
  // no branch shows only the heading.
  void geometry(const doc::Entity& e) {
    group_heading("Geometry");
    const doc::EntityKind& k = e.kind;
    if (const auto* line = k.get_if<doc::Line>()) {
      // The request takes whole points, so each coordinate row sends its partner unchanged: typing
      // 5 into Start X of a line from (1, 2) stages start as [5, 2].
      const double sx = line->a.x, sy = line->a.y, ex = line->b.x, ey = line->b.y;
      // Each coordinate has its own field: a text typed into Start X must
      // never show in Start Y.
      if (const auto n = number("Start X", "sx", sx)) stage("start", JsonArray{*n, sy});
      if (const auto n = number("Start Y", "sy", sy)) stage("start", JsonArray{sx, *n});
      if (const auto n = number("End X", "ex", ex)) stage("end", JsonArray{*n, ey});
      if (const auto n = number("End Y", "ey", ey)) stage("end", JsonArray{ex, *n});
      const double dx = ex - sx, dy = ey - sy;
      read_only_number("Delta X", dx);
      read_only_number("Delta Y", dy);
      // Length and angle are worked out from the end points: from (0, 0) to (3, 4) they are 5 and
      // about 53.13 degrees. Edits go out under their own keys, not as a new end point.
      number_key("Length", "length", std::hypot(dx, dy));
      number_key("Angle", "angle", line_angle(dx, dy) * kDegPerRad);
      return;
    }
    if (const auto* c = k.get_if<doc::Circle>()) {
      // "cx" and "cy" exist only inside this panel; rewrite_center turns them into a full centre
      // point before the request is sent.
      if (const auto n = number("Center X", "cx", c->center.x)) stage("cx", *n);
      if (const auto n = number("Center Y", "cy", c->center.y)) stage("cy", *n);
      number_key("Radius", "radius", c->radius);
      // Diameter, circumference and area are derived from the radius for display: radius 3 gives
      // 6, about 18.85 and about 28.27. A typed value is sent under its own key and is not
      // converted back to a radius here.
      number_key("Diameter", "diameter", 2 * c->radius);
      number_key("Circumference", "circumference", 2 * std::numbers::pi * c->radius);
      number_key("Area", "area", std::numbers::pi * c->radius * c->radius);
      return;
    }
    if (const auto* a = k.get_if<doc::Arc>()) {
      number_key("Radius", "radius", a->radius);
      number_key("Start angle", "startAngle", a->start * kDegPerRad);
      number_key("End angle", "endAngle", a->end * kDegPerRad);
      return;
    }
    if (const auto* p = k.get_if<doc::LwPolyline>()) {
      number_key("Global width", "width", p->const_width);
      const geom::Polyline poly{p->vertices, p->closed};
      read_only_number("Length", poly.len());
      // An open polyline gets no area row.
      if (p->closed) read_only_number("Area", poly.area());
      prop_row("Closed", [&] {
        // The checkbox flips this copy, not the drawing. The label is chosen before the click, so
        // both it and the recorded state show the stored value until the request has run.
        bool closed = p->closed;
        const std::string_view yes = i18n::t(closed ? "Yes" : "No");
        if (ImGui::Checkbox("##closed", &closed)) stage("closed", closed);
        control::record_detail(yes, "checkbox", p->closed);
        ImGui::SameLine();
        ImGui::TextUnformatted(yes.data(), yes.data() + yes.size());
      });
      return;
    }
    if (const auto* t = k.get_if<doc::Text>()) {
      // The tag differs from the one used for multiline text below, so the two kinds keep separate
      // remembered texts although both send "text".
      text_row("Contents", "txt", "text", t->value);
      number_key("Height", "height", t->height);
      number_key("Rotation", "rotation", t->rotation * kDegPerRad);
      number_key("Width factor", "widthFactor", t->width_factor);
      return;
    }
    if (const auto* m = k.get_if<doc::MText>()) {
      text_row("Contents", "mtxt", "text", m->contents);
      number_key("Text height", "height", m->height);
      number_key("Defined width", "width", m->width);
      return;
    }
    if (const auto* ins = k.get_if<doc::Insert>()) {
      prop_row("Name", [&] { read_only(ins->block); });
      number_key("Rotation", "rotation", ins->rotation * kDegPerRad);
      number_key("Scale", "scale", ins->scale.x);
      return;
    }
    if (const auto* dim = k.get_if<doc::Dimension>()) {
      text_row("Text override", "dimtxt", "textOverride", dim->text);
      // Kept in a named variable so that the names outlive the menu that reads them.
      const std::vector<std::string> styles = names_of(d.dim_styles.get());
      prop_row("Dim style", [&] {
        if (const auto picked = pick_menu("pick", dim->style, styles)) stage("dimStyle", *picked);
      });
      return;
    }
    if (const auto* h = k.get_if<doc::Hatch>()) {
      menu_row("Pattern", h->pattern, [&] {
        int index = 0;
        // The choices come from the standard pattern library, not from the drawing.
        for (const doc::HatchPattern& p : doc::library::standard_patterns()) {
          if (menu_entry(p.name, index++)) stage("pattern", p.name);
        }
      });
      number_key("Scale", "scale", h->scale);
      number_key("Angle", "angle", h->angle * kDegPerRad);
      return;
    }
  }

  // Direction of a line in radians, from 0 up to but not including a full turn. Straight down (0,
  // -1) gives -π/2 from atan2, which becomes 3π/2 and is shown as 270 degrees.
  static double line_angle(double dx, double dy) {
    double a = std::atan2(dy, dx);
    // A NaN coordinate would carry through to the field, so it is shown as 0.
    if (!std::isfinite(a)) return 0;
    a = std::fmod(a, 2 * std::numbers::pi);
    if (a < 0) a += 2 * std::numbers::pi;
    // A tiny negative angle such as -1e-20 rounds to exactly a full turn when 2π is added; it is
    // brought back to 0.
    if (a >= 2 * std::numbers::pi) a = 0;
    return a;
  }
};

// The circle's centre rows stage one coordinate; the command takes a point.
void rewrite_center(JsonObject& params, const doc::Entity& e) {
  // Any other kind of entity leaves the parameters as they were staged.
  const auto* c = e.kind.get_if<doc::Circle>();
  if (!c) return;
  if (const JsonValue* x = params.find("cx")) {
    // Copied before the erase, because `x` points into the object being changed.
    JsonValue typed = *x;
    params.erase("cx");
    // The other coordinate comes from the drawing: "cx" 5 on a circle centred at (1, 2) becomes
    // center [5, 2].
    params.set("center", JsonArray{std::move(typed), JsonValue(c->center.y)});
  }
  if (const JsonValue* y = params.find("cy")) {
    JsonValue typed = *y;
    params.erase("cy");
    params.set("center", JsonArray{JsonValue(c->center.x), std::move(typed)});
  }
}

// [SECTION] The section

void all_my_switch(const chrome::Rect& r, bool all) {
  const Tokens tokens = Tokens::get();
  auto col = [](theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); };
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The switch is 70 wide in two halves of 35 and starts 120 left of the strip's right edge: with
  // the edge at 300 it covers 180 to 250, and "My" begins at 215.
  const float x0 = r.x1 - 120;
  dl->AddRectFilled(ImVec2(x0, r.y0 + 4), ImVec2(x0 + 70, r.y0 + 22), col(tokens.surface_alt), 3);
  const float hx = all ? x0 : x0 + 35;
  dl->AddRectFilled(ImVec2(hx, r.y0 + 4), ImVec2(hx + 35, r.y0 + 22), col(tokens.control), 3);
  auto centred = [&](float left, std::string_view text, theme::Rgba c) {
    // The huge width limit keeps the text from being cut and the 0 turns wrapping off, so this is
    // the size of the whole label.
    const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(11.5f, 1e9f, 0, text.data(), text.data() + text.size());
    // A label 15 wide starts 10 into its half. Vertically it is centred on y0 + 13, the middle of
    // the box from 4 to 22. The end pointer is passed because a string view need not end in a zero
    // byte.
    dl->AddText(ImGui::GetFont(), 11.5f, ImVec2(left + (35 - size.x) / 2, r.y0 + 13 - size.y / 2), col(c), text.data(),
                text.data() + text.size());
  };
  centred(x0, i18n::t("All"), tokens.text);
  centred(x0 + 35, i18n::t("My"), tokens.text_muted);
  // Hover only: "My properties" does not exist yet.
  const ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(x0 + 35, r.y0 + 4));
  // Gives the "My" half an item for the tooltip to attach to; the click result is ignored.
  ImGui::InvisibleButton("prop_my", ImVec2(35, 18));
  dialogs::tooltip(i18n::t("My properties: not available yet"));
  // Without this the rows that follow would be laid out from the switch instead of below the
  // header.
  ImGui::SetCursorScreenPos(keep);
}

}  // namespace

// Draws the panel for one frame, then sends at most one request from its rows. The header strip is
// drawn even without a document; the rows need one.
void properties_section(CadApp& app) {
  all_my_switch(section_header("Properties"), app.ui_state.properties_all);
  const engine::DocState* state = app.session.state();
  if (!state) return;
  std::shared_ptr<const SelectionSummary> s = summary(app.temp_store, state);
  // The header's request may change the selection: read it again then.
  if (properties_header(app, *s)) {
    // The state pointer is fetched again as well, since the one from before the header's request
    // may no longer be current.
    state = app.session.state();
    if (!state) return;
    s = summary(app.temp_store, state);
  }
  // The frame's drawing is held here, so what the rows read stays valid
  // whatever the requests after them do to the document.
  const engine::SharedDrawing held = s->drawing;
  if (!held || !s) return;
  ImGui::Dummy(ImVec2(0, 4));
  // With nothing selected the panel edits the settings for new objects instead of an entity.
  if (s->selection.empty()) {
    CurrentSlot slot;
    current_rows(app, *state, *held, slot);
    // Run only after the rows are drawn, so they all show the same state of the drawing.
    if (slot) (void)app.run(slot->id, slot->params);
    return;
  }
  if (!s->first) return;
  SelectionSlot slot;
  SelectionRows rows{app, *s, *held, slot};
  rows.general();
  // Geometry belongs to a single entity; for a larger selection only the general rows are shown.
  if (s->selection.size() == 1) rows.geometry(*s->first);
  if (!slot) return;
  // Must come before sending, while the staged keys can still be changed. The first entity is the
  // right one, because "cx" and "cy" are staged only when it is the whole selection.
  rewrite_center(*slot, *s->first);
  (void)app.run("properties.set", JsonValue(std::move(*slot)));
}

}  // namespace kavrel::ui::palettes
