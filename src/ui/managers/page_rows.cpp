// The shared page setup rows, their change rule, the ratio reader, the page a
// plot starts from and the sheet drawing.
#include "ui/managers/page_rows.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "render/paper.hpp"
#include "ui/control/widgets.hpp"
#include "ui/managers/managers.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::managers {

namespace {

// More digits than this cannot be read in a field 150 points wide.
constexpr std::size_t kMaxScaleChars = 16;

ImU32 token_color(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Starts a table row, fills the label column and moves on to the second, so the caller's next
// control lands beside the label.
void page_row_label(std::string_view text) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::TableNextColumn();
}

// ImGui flips a copy, never the page itself, and a result comes back just on the frame of the
// click.
std::optional<PageChange> page_check_row(std::string_view label, bool value, std::string_view key) {
  page_row_label("");
  bool copy = value;
  const std::string text(label);
  const bool changed = ImGui::Checkbox(text.c_str(), &copy);
  control::record_detail(label, "checkbox", copy);
  if (!changed) return std::nullopt;
  return PageChange{std::string(key), JsonValue(copy)};
}

std::optional<double> ratio_decimal(std::string_view text) {
  const std::optional<double> v = parse_real(text);
  if (!v) return std::nullopt;
  return v;
}

// The sheet's horizontal and vertical size as it is oriented.
std::pair<double, double> sheet_oriented(const doc::PageSetup& page) {
  // The stored width and height do not change with the orientation flag; the swap happens on
  // reading. A page of 210 by 297 with landscape set gives 297, 210.
  return page.landscape ? std::pair{page.height_mm, page.width_mm} : std::pair{page.width_mm, page.height_mm};
}

}  // namespace

bool begin_literal_combo(const char* id, std::string_view shown, float width) {
  ImGui::SetNextItemWidth(width);
  // The draw list and position are taken before BeginCombo: an open combo makes its popup the
  // current window, and the text would then be painted into the popup.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImGuiStyle& style = ImGui::GetStyle();
  // The preview is left empty so that ImGui draws just the frame and arrow; the text is painted
  // over it below.
  const bool open = ImGui::BeginCombo(id, "", 0);
  // Once open, the last item is the popup's; the closed combo is recorded.
  if (!open) control::record_detail(shown, "combo");
  const ImVec2 pad = style.FramePadding;
  // Keeps the text off the arrow button, a square one frame height wide. With the left edge at
  // 100, width 190, frame height 19 and padding 4, the text is cut at 267.
  const float clip_right = at.x + width - ImGui::GetFrameHeight() - pad.x;
  dl->PushClipRect(at, ImVec2(std::max(at.x, clip_right), at.y + ImGui::GetFrameHeight()), true);
  dl->AddText(ImVec2(at.x + pad.x, at.y + pad.y), ImGui::GetColorU32(ImGuiCol_Text), shown.data(),
              shown.data() + shown.size());
  dl->PopClipRect();
  return open;
}

std::vector<std::string_view> paper_names() {
  std::vector<std::string_view> out;
  for (const render::PaperSize& p : render::paper::sizes()) out.push_back(p.name);
  return out;
}

std::string_view plot_area_label(std::string_view key) {
  if (key == "extents") return "Extents";
  if (key == "display") return "Display";
  if (key == "layout") return "Layout";
  if (key == "limits") return "Limits";
  if (key == "window") return "Window";
  return key;
}

std::vector<std::string> plot_areas(bool model) {
  if (model) return {"extents", "display", "limits", "window"};
  return {"layout"};
}

// Draws from the page it is given and never writes to it. Rows that change overwrite the same
// optional, so the caller gets at most one change and has to apply or send it.
std::optional<PageChange> page_rows(TempStore& store, std::string_view identity, const doc::PageSetup& page,
                                    const PageRowOptions& options) {
  std::optional<PageChange> change;
  ImGui::PushID(identity.data(), identity.data() + identity.size());

  page_row_label("Paper size");
  // Wide enough for the longest paper name, so no name is cut.
  float paper_width = 190;
  for (std::string_view name : paper_names()) {
    const float text = ImGui::CalcTextSize(name.data(), name.data() + name.size()).x;
    // Text plus arrow square, padding on both sides and 4 spare: a name 210 wide with frame height
    // 19 and padding 4 needs 241, which then replaces 190.
    paper_width = std::max(paper_width, text + ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().FramePadding.x + 4);
  }
  const bool paper_open = begin_literal_combo("##paper", page.paper, paper_width);
  if (paper_open) {
    int index = 0;
    for (std::string_view name : paper_names()) {
      ImGui::PushID(index++);
      const bool selected = name == page.paper;
      const std::string label(name);
      // Choosing the paper already set reports nothing, so callers act only on a real change.
      if (ImGui::Selectable(label.c_str(), selected) && !selected) change = PageChange{"paper", JsonValue(name)};
      control::record_detail(name, "selectable", selected);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }

  page_row_label("Orientation");
  if (ImGui::RadioButton("Portrait", !page.landscape) && page.landscape) change = PageChange{"landscape", false};
  control::record_detail("Portrait", "checkbox", !page.landscape);
  ImGui::SameLine();
  if (ImGui::RadioButton("Landscape", page.landscape) && !page.landscape) change = PageChange{"landscape", true};
  control::record_detail("Landscape", "checkbox", page.landscape);

  page_row_label("Plot area");
  ImGui::BeginDisabled(options.areas.size() <= 1);
  const std::string shown(plot_area_label(page.plot_area));
  const bool area_open = begin_literal_combo("##area", shown, 190);
  if (area_open) {
    int index = 0;
    for (const std::string& key : options.areas) {
      ImGui::PushID(index++);
      const bool selected = key == page.plot_area;
      const std::string label(plot_area_label(key));
      if (ImGui::Selectable(label.c_str(), selected) && !selected) change = PageChange{"plotArea", JsonValue(key)};
      control::record_detail(label, "selectable", selected);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();

  if (auto c = page_check_row("Fit to paper", page.scale_to_fit, "scaleToFit")) change = std::move(c);

  if (options.show_scale) {
    page_row_label("Scale");
    ImGui::BeginDisabled(page.scale_to_fit);
    // The separator keeps the identity apart from the field's own name. The letter after it
    // matters: a digit or a letter from a to f would be read as part of the hex escape.
    const std::string field_id = std::string(identity) + "\x1fscale";
    if (const std::optional<std::string> text = expr_field(store, field_id, scale_text(page.scale))) {
      // Text that parse_ratio refuses yields no change, so the page keeps its old scale. An entry
      // of 1:50 is reported as the number 0.02.
      if (const std::optional<double> v = parse_ratio(*text)) change = PageChange{"scale", JsonValue(*v)};
    }
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::SetTooltip("%s", "Paper units per drawing unit, or a ratio such as 1:50");
    }
  }

  if (options.show_center) {
    if (auto c = page_check_row("Center the plot", page.center, "center")) change = std::move(c);
  }
  if (auto c = page_check_row("Plot object lineweights", page.lineweights, "lineweights")) change = std::move(c);

  ImGui::PopID();
  return change;
}

// Turns one reported change into fields of the page. An unknown key, an unknown paper or an
// unusable scale changes nothing, so the page keeps its previous value.
void apply_page_change(doc::PageSetup& page, std::string_view key, const JsonValue& value) {
  // Anything but a JSON true counts as false, a value of the wrong type included.
  const auto flag = [&value] { return value.if_bool() != nullptr && *value.if_bool(); };
  if (key == "paper") {
    const std::string* name = value.if_string();
    if (name == nullptr) return;
    const std::optional<render::PaperSize> size = render::paper::paper_size(*name);
    if (!size) return;
    // Name and both sizes are set together so they cannot disagree; the sizes are not swapped for
    // landscape, since sheet_oriented does that.
    page.paper = std::string(size->name);
    page.width_mm = size->width;
    page.height_mm = size->height;
  } else if (key == "scale") {
    if (!value.is_number()) return;
    const std::optional<double> v = value.as_f64();
    if (v && std::isfinite(*v) && *v > 0) page.scale = *v;
  } else if (key == "plotArea") {
    const std::string* area = value.if_string();
    page.plot_area = area != nullptr ? *area : std::string("extents");
  } else if (key == "landscape") {
    page.landscape = flag();
  } else if (key == "scaleToFit") {
    page.scale_to_fit = flag();
  } else if (key == "center") {
    page.center = flag();
  } else if (key == "lineweights") {
    page.lineweights = flag();
  }
}

// Splits at the first colon or slash and divides left by right; without one, trailing x letters
// are stripped and the rest is read as a plain number. So 1:50 gives 0.02 and 2x gives 2.
std::optional<double> parse_ratio(std::string_view text) {
  text = trim_white_space(text);
  std::optional<double> value;
  const std::size_t split = text.find_first_of(":/");
  if (split != std::string_view::npos) {
    const std::optional<double> left = ratio_decimal(trim_white_space(text.substr(0, split)));
    const std::optional<double> right = ratio_decimal(trim_white_space(text.substr(split + 1)));
    if (!left || !right) return std::nullopt;
    value = *left / *right;
  } else {
    while (!text.empty() && (text.back() == 'x' || text.back() == 'X')) text.remove_suffix(1);
    value = ratio_decimal(text);
  }
  // Catches division results too: 1:0 gives infinity and 0:0 gives NaN, and both are refused here.
  if (!value || !std::isfinite(*value) || !(*value > 0)) return std::nullopt;
  return value;
}

std::string scale_text(double scale) {
  if (!std::isfinite(scale) || !(scale > 0)) return "?";
  std::string text = fmt_num(scale);
  if (text.size() > kMaxScaleChars || parse_real(text).value_or(0) == 0) return "?";
  return text;
}

doc::PageSetup plot_page(const doc::Drawing& drawing, std::string_view layout) {
  for (const doc::Layout& l : drawing.layouts.get()) {
    if (l.name != layout) continue;
    doc::PageSetup page = l.page_setup;
    page.plot_area = "layout";
    return page;
  }
  doc::PageSetup page;
  page.plot_area = "extents";
  page.scale_to_fit = true;
  // A paper unit of exactly one millimetre is taken as metric. Otherwise, or if A4 is not found,
  // the default paper of PageSetup stays.
  if (render::paper::paper_unit_mm(drawing) == 1) {
    if (const std::optional<render::PaperSize> a4 = render::paper::paper_size("A4")) {
      page.paper = std::string(a4->name);
      page.width_mm = a4->width;
      page.height_mm = a4->height;
    }
  }
  return page;
}

std::string sheet_size_text(const doc::PageSetup& page) {
  const auto [w, h] = sheet_oriented(page);
  return fmt_fixed(w, 1) + " \xC3\x97 " + fmt_fixed(h, 1) + " mm";
}

void sheet_sketch(const doc::PageSetup& page, void* picture) {
  const Tokens tokens = Tokens::get();
  const auto [w, h] = sheet_oriented(page);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Drawing through the draw list moves no cursor, so the dummy item reserves the square and makes
  // the caption land under it. The position must be read first.
  ImGui::Dummy(ImVec2(120, 120));
  const double big = std::max({w, h, 1.0});
  // The longer side becomes 110 of the 120 points. For 297 by 210 the factor is about 0.37, giving
  // 110 by 77.8, centred 5 from the left and 21.1 from the top. The 1.0 in the maximum avoids
  // dividing by zero, and a size that is not finite gives factor 0.
  const double k = std::isfinite(big) ? 110.0 / big : 0.0;
  const auto px = [k](double mm) { return static_cast<float>(std::isfinite(mm) ? mm * k : 0.0); };
  const float sw = px(w);
  const float sh = px(h);
  const ImVec2 lo(at.x + (120 - sw) / 2, at.y + (120 - sh) / 2);
  const ImVec2 hi(lo.x + sw, lo.y + sh);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(lo, hi, token_color(tokens.field_background));
  if (picture != nullptr) dl.AddImage(picture, lo, hi);
  dl.AddRect(lo, hi, token_color(tokens.border), 0, 0, 1);
  const auto& m = page.margins_mm;  // left, bottom, right, top
  // Screen y grows downwards, so the top margin is added at the upper corner and the bottom one
  // subtracted at the lower.
  const ImVec2 plo(lo.x + px(m[0]), lo.y + px(m[3]));
  const ImVec2 phi(hi.x - px(m[2]), hi.y - px(m[1]));
  if (phi.x > plo.x && phi.y > plo.y) dl.AddRect(plo, phi, token_color(tokens.accent), 0, 0, 1);
  const std::string caption = sheet_size_text(page);
  ImGui::PushStyleColor(ImGuiCol_Text, token_color(tokens.text_secondary));
  ImGui::TextUnformatted(caption.data(), caption.data() + caption.size());
  ImGui::PopStyleColor();
  control::record_detail(caption, "label");
}

}  // namespace kavrel::ui::managers
