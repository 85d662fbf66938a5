// PAGESETUP: reports or edits the page setup a layout is plotted with
// (device, paper, margins, orientation, plot area, scale, plot style table).
// Edits work on a copy that replaces the layout's page setup in one piece,
// after every check has passed.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/layout/layout.hpp"
#include "commands/plotters/plotters.hpp"
#include "doc/plot_style.hpp"
#include "engine/session.hpp"
#include "render/paper.hpp"

namespace kavrel::commands::layout {

namespace {

constexpr std::string_view kPageId = "pagesetup";
// The limit is inclusive: sheet_size accepts a side of exactly 5080 and refuses anything longer.
constexpr double kMaxSheetMm = 5080;
constexpr std::size_t kMaxTableName = 260;

// The presence of one of these keys, whatever its value, turns a query into an edit. A setting
// added to edit_page must be listed here too, or a request carrying nothing else would be answered
// as a query. `layout` is absent because it only picks the target.
constexpr std::string_view kEditKeys[] = {"device",    "paper",      "width", "height",         "landscape",
                                          "margins",   "lineweights", "plotArea", "scale",       "scaleToFit",
                                          "center",    "plotStyleTable", "displayPlotStyles"};

// These names only fill the overview's answer. edit_page does not check `plotStyleTable` against
// them.
constexpr std::string_view kBuiltinTables[] = {"default.ctb", "monochrome.ctb", "grayscale.ctb", "default.stb",
                                               "monochrome.stb"};

EngineError page_bad(std::string_view message) { return commands::bad(kPageId, message); }

JsonValue page_result(std::string_view layout, const doc::PageSetup& page) {
  JsonObject o;
  o.set("layout", JsonValue(std::string(layout)));
  o.set("page", doc::to_json_value(page));
  return JsonValue(std::move(o));
}

// Answers a query made from model space without a `layout`: every layout with its page, plus the
// names a caller can choose from for devices, papers and plot style tables.
JsonValue overview(const doc::Drawing& d) {
  JsonArray layouts;
  for (const doc::Layout& l : *d.layouts) {
    JsonObject o;
    o.set("name", JsonValue(l.name));
    o.set("page", doc::to_json_value(l.page_setup));
    layouts.emplace_back(std::move(o));
  }
  JsonArray papers;
  for (const render::PaperSize& p : render::paper::sizes()) papers.emplace_back(std::string(p.name));
  JsonArray tables;
  for (const std::string_view t : kBuiltinTables) tables.emplace_back(std::string(t));
  JsonArray devices;
  for (std::string& n : plotters::device_names()) devices.emplace_back(std::move(n));
  JsonObject o;
  o.set("devices", JsonValue(std::move(devices)));
  o.set("layouts", JsonValue(std::move(layouts)));
  o.set("papers", JsonValue(std::move(papers)));
  o.set("plotStyleTables", JsonValue(std::move(tables)));
  return JsonValue(std::move(o));
}

// Builds the list for the unknown-paper message. A paper's first alias is preferred, and its full
// name is used when it has none.
std::string known_papers() {
  std::string out;
  for (const render::PaperSize& p : render::paper::sizes()) {
    if (!out.empty()) out += ", ";
    out += p.aliases.empty() ? p.name : p.aliases.front();
  }
  return out;
}

// Returns nothing for a missing key, a value that is not a number, zero, a negative number or a
// side over the limit, so the caller needs one test for all of them.
std::optional<double> sheet_size(const JsonValue* v) {
  const auto d = v != nullptr ? v->as_f64() : std::nullopt;
  // Written as !(x > 0) so that NaN is refused too: each comparison with NaN is false.
  if (!d || !(*d > 0) || *d > kMaxSheetMm) return std::nullopt;
  return d;
}

// Every setting of the request applied to `page`, in the order the checks run.
std::expected<void, EngineError> edit_page(const JsonObject& req, doc::PageSetup& page) {
  // The device goes first because its result decides about `paper`: when it is true the next block
  // is skipped, including the check that `paper` is a string.
  auto device_paper = plotters::page_device(kPageId, JsonValue(req), page);
  if (!device_paper) return std::unexpected(device_paper.error());
  if (const JsonValue* p = req.find("paper"); p != nullptr && !*device_paper) {
    const std::string* text = p->if_string();
    if (text == nullptr) return std::unexpected(page_bad("`paper` must be a paper name"));
    const auto size = render::paper::paper_size(*text);
    if (!size) {
      return std::unexpected(page_bad("unknown paper size `" + *text + "` (known: " + known_papers() + ")"));
    }
    page.paper = std::string(size->name);
    page.width_mm = size->width;
    page.height_mm = size->height;
  }
  const JsonValue* w = req.find("width");
  const JsonValue* h = req.find("height");
  // A custom size runs after `paper` and overwrites it when a request has both. One side alone is
  // refused: `width` 300 without `height` leaves hv empty.
  if (w != nullptr || h != nullptr) {
    const auto wv = sheet_size(w);
    const auto hv = sheet_size(h);
    if (!wv || !hv) {
      return std::unexpected(page_bad("`width` and `height` (mm, 0-5080) are both required for a custom size"));
    }
    page.paper = "User (" + fmt_fixed(*wv, 2) + " x " + fmt_fixed(*hv, 2) + " MM)";
    // The shorter side is stored as the width whatever the order given, while the name keeps the
    // caller's order. A request of 420 by 297 is named with 420 first but stored as width 297 and
    // height 420. Orientation is left to `landscape`.
    page.width_mm = std::min(*wv, *hv);
    page.height_mm = std::max(*wv, *hv);
  }
  // A value that is not a boolean is ignored and the field keeps what the layout had.
  const auto flag = [&](std::string_view key, bool& field) {
    if (const JsonValue* v = req.find(key); v != nullptr && v->if_bool() != nullptr) field = *v->if_bool();
  };
  flag("landscape", page.landscape);
  flag("lineweights", page.lineweights);
  flag("scaleToFit", page.scale_to_fit);
  flag("center", page.center);
  if (const JsonValue* m = req.find("margins")) {
    const EngineError bad_margins = page_bad("`margins` must be [left, bottom, right, top] in mm");
    const JsonArray* a = m->if_array();
    if (a == nullptr) return std::unexpected(bad_margins);
    std::vector<double> nums;
    for (const JsonValue& v : *a) {
      if (const auto d = v.as_f64()) nums.push_back(*d);
    }
    if (nums.size() != 4) return std::unexpected(bad_margins);
    for (double& d : nums) {
      // Both ends are allowed, and the negated form refuses NaN as well.
      if (!(d >= 0 && d <= 1000)) return std::unexpected(bad_margins);
      d = d + 0.0;  // -0 is stored as 0
    }
    page.margins_mm = {nums[0], nums[1], nums[2], nums[3]};
  }
  if (const JsonValue* s = req.find("scale")) {
    const auto scale = parse_scale(*s);
    if (!scale) return std::unexpected(page_bad("`scale` must be positive"));
    page.scale = *scale;
  }
  if (const JsonValue* a = req.find("plotArea"); a != nullptr && a->if_string() != nullptr) {
    const std::string area = ascii_lowercase(*a->if_string());
    constexpr std::string_view kAreas[] = {"layout", "extents", "display", "window", "limits"};
    if (std::find(std::begin(kAreas), std::end(kAreas), area) == std::end(kAreas)) {
      return std::unexpected(page_bad("`plotArea` must be layout, extents, display, window or limits"));
    }
    // An area other than layout passes only if the page already has it, so a page reported with
    // `extents` can be sent back unchanged but not switched to it.
    if (area != "layout" && area != page.plot_area) {
      return std::unexpected(
          page_bad("plot area `" + area + "` is not available yet; layouts plot the whole sheet (`layout`)"));
    }
    page.plot_area = area;
  }
  if (const JsonValue* t = req.find("plotStyleTable"); t != nullptr && t->if_string() != nullptr) {
    const std::string& text = *t->if_string();
    std::size_t pos = 0;
    // Counts characters, not bytes. utf8_next moves pos past one whole character, so the cut never
    // splits one, and the text also ends where decoding fails.
    for (std::size_t i = 0; i < kMaxTableName && pos < text.size(); ++i) {
      if (!utf8_next(text, pos)) break;
    }
    page.plot_style_table = text.substr(0, pos);
  }
  flag("displayPlotStyles", page.show_plot_styles);
  return {};
}

}  // namespace

// The page to work on comes from `layout` if that is a string, else from the layout the session is
// in. In model space there is neither, so a query gets the overview and an edit is refused.
RunResult run_pagesetup(Session& session, const JsonValue& params) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const JsonObject empty;
  // Parameters that are not an object count as a request without keys. `empty` is a named local
  // because req refers to it for the rest of the call.
  const JsonObject& req = params.if_object() != nullptr ? *params.if_object() : empty;
  const bool edit = std::any_of(std::begin(kEditKeys), std::end(kEditKeys),
                                [&](std::string_view k) { return req.contains(k); });
  std::string name;
  if (const JsonValue* l = req.find("layout"); l != nullptr && l->if_string() != nullptr) {
    const auto& layouts = *d->layouts;
    const auto it = std::find_if(layouts.begin(), layouts.end(),
                                 [&](const doc::Layout& x) { return ascii_iequals(x.name, *l->if_string()); });
    if (it == layouts.end()) return std::unexpected(page_bad("no layout `" + *l->if_string() + "`"));
    // Takes the layout's own spelling, since the lookups below compare names with exact case.
    name = it->name;
  } else if (const doc::Space space = session.space(); !space.is_model()) {
    name = space.layout();
  } else {
    if (edit) return std::unexpected(page_bad("pass `layout` (model-space page setups are not stored yet)"));
    return overview(*d);
  }
  doc::PageSetup page;
  for (const doc::Layout& l : *d->layouts) {
    if (l.name == name) page = l.page_setup;
  }
  if (!edit) {
    // A query shows the page as a plot would take it (the device's name as
    // the device spells it) and stores nothing.
    (void)plotters::page_device(kPageId, JsonValue(JsonObject{}), page);
    return page_result(name, page);
  }
  // edit_page may have changed some fields before it fails, but only in the local copy. doc_mut is
  // called after it, so a refused request never asks for a drawing to change.
  if (auto ok = edit_page(req, page); !ok) return std::unexpected(ok.error());
  auto m = session.doc_mut();
  if (!m) return std::unexpected(m.error());
  doc::Drawing& w = **m;
  // mut() is called only for the layout that matches, and the list is indexed afresh on each
  // round, so no reference is held across that call.
  for (std::size_t i = 0; i < w.layouts->size(); ++i) {
    if ((*w.layouts)[i].name == name) w.layouts.mut()[i].page_setup = page;
  }
  session.touch();
  return page_result(name, page);
}

}  // namespace kavrel::commands::layout
