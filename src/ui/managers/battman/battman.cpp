// The Block Attribute Manager window and its panes: block picker, attribute
// list, buttons, the editor of the selected definition and the apply flag.
// Block, tag, prompt and layer texts come from the drawing: they are painted
// or edited as data, never parsed as toolkit labels or ids.
#include "ui/managers/battman/battman.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/layout.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/managers/managers.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::managers::battman {

namespace {

// Draws a window that lists the attribute definitions of one block and turns what the user does
// into a request for the engine. Each frame, dialog reads the drawing afresh into a Frame, lets
// window_body draw and alter it, then stores the block, the selected tag and the apply flag for
// the next frame. Nothing here changes the drawing: an edit becomes a JSON body in Frame::pending,
// which dialog returns to its caller. Half-typed text stays in the temp store until its field is
// left.
constexpr std::string_view kTitle = "Block Attribute Manager";
// Keys in the temp store for what has to survive from one frame to the next.
constexpr std::string_view kBlockKey = "battman_block";
constexpr std::string_view kSelKey = "battman_sel";
constexpr std::string_view kApplyKey = "battman_apply";

ImU32 battman_color(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

bool has_attdef(const doc::Block& block) {
  for (const doc::EntityRef& e : block.entities.iter()) {
    if (e->kind.id() == doc::KindId::AttDef) return true;
  }
  return false;
}

// Counts the inserts placed directly in this store. Block names match without regard to ASCII
// case.
std::uint64_t inserts_named(const doc::EntityStore& store, std::string_view block) {
  std::uint64_t n = 0;
  for (const doc::EntityRef& e : store.iter()) {
    const auto* insert = e->kind.get_if<doc::Insert>();
    if (insert != nullptr && ascii_iequals(insert->block, block)) ++n;
  }
  return n;
}

// The text identity of an editor field: its kind, the block and the tag,
// kept apart by a separator no name holds.
std::string field_id(std::string_view kind, std::string_view block, std::string_view tag) {
  // Without the separator, block "AB" with tag "C" and block "A" with tag "BC" would give the same
  // identity and share one half-typed text.
  std::string id(kind);
  id += '\x1f';
  id += block;
  id += '\x1f';
  id += tag;
  return id;
}

// A button `width` wide showing `shown` painted, opening a list of `items`
// (the one equal to `marked` shown selected); the picked item.
std::optional<std::string> name_combo(std::string_view id, float width, std::string_view shown,
                                      const std::vector<std::string>& items, std::string_view marked) {
  std::optional<std::string> picked;
  // Scopes the fixed ids below, so that several of these combos can stand in one window. OpenPopup
  // and BeginPopup must both run inside this scope, or they would name different popups.
  ImGui::PushID(id.data(), id.data() + id.size());
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The button has an id but no visible label; the text is painted over it, so a "##" in a
  // drawing's name is shown as it is.
  const bool clicked = ImGui::Button("##combo", ImVec2(width, 0));
  const float height = ImGui::GetItemRectSize().y;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Keeps a long text out of the space where the triangle is drawn.
  const ImVec2 clip_max(at.x + width - 14, at.y + height);
  dl->PushClipRect(at, clip_max, true);
  dl->AddText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text),
              shown.data(), shown.data() + shown.size());
  dl->PopClipRect();
  const float cx = at.x + width - 8, cy = at.y + height / 2;
  dl->AddTriangleFilled(ImVec2(cx - 4, cy - 2), ImVec2(cx + 4, cy - 2), ImVec2(cx, cy + 3),
                        ImGui::GetColorU32(ImGuiCol_Text));
  control::record_detail(shown, "combo");
  if (clicked) ImGui::OpenPopup("##list");
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y + height));
  // The list is at least as wide as the button and scrolls once it is taller than 300.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, 300));
  if (ImGui::BeginPopup("##list")) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The row index serves as the id, so equal texts remain separate rows. The selectable comes
      // first in the condition because it has to be drawn even after an item has been picked.
      if (dialogs::literal_selectable(items[i], items[i] == marked, static_cast<int>(i)) && !picked) {
        picked = items[i];
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return picked;
}

// Lowers the text to the baseline of the framed widgets that follow on the same line.
void label(std::string_view text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

bool battman_button(const char* text, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(text);
  control::record_widget(text, "button");
  ImGui::EndDisabled();
  return clicked && enabled;
}

// What one frame works on and what it produced.
struct Frame {
  std::string block;
  std::vector<Row> rows;
  std::vector<std::string> layers;
  // Kept as a tag and not as an index, because the rows are rebuilt each frame and Move Up or Move
  // Down changes their positions.
  std::optional<std::string> selected;
  bool apply = true;
  // Holds one request: a second one in the same frame replaces the first.
  std::optional<std::pair<std::string, JsonValue>> pending;

  void request(JsonObject body) { pending = std::pair{std::string("battman"), JsonValue(std::move(body))}; }
  // The part that requests about a single definition have in common; callers add their own keys to
  // it.
  JsonObject on_tag(std::string_view action, std::string_view tag) const {
    return JsonObject{{"name", block}, {"action", std::string(action)}, {"tag", std::string(tag)}};
  }
  // Addresses the definition by the tag it has now, even when the change is a new tag. Setting the
  // height of NUM in block DOOR to 2.5 with the apply flag on gives name "DOOR", action "edit",
  // tag "NUM", height 2.5 and sync true.
  void edit(const Row& row, std::string_view key, JsonValue value) {
    JsonObject body = on_tag("edit", row.tag);
    body.set(std::string(key), std::move(value));
    body.set("sync", JsonValue(apply));
    request(std::move(body));
  }
};

// The attribute list: header, then one selectable tag per row.
void attribute_rows(Frame& f, ImU32 muted) {
  // The header is an ordinary table row, so it scrolls with the others and counts in the height
  // that window_body works out.
  ImGui::TableNextRow();
  for (const char* head : {"Tag", "Prompt", "Default", "Modes"}) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(head);
  }
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    const Row& row = f.rows[i];
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // The index keeps the ids apart when two definitions share a tag. The selection goes by tag,
    // so both would then be highlighted.
    if (dialogs::literal_selectable(row.tag, f.selected == row.tag, static_cast<int>(i))) f.selected = row.tag;
    ImGui::TableNextColumn();
    // Drawn unformatted, so a percent sign in the drawing's text is not read as a format.
    ImGui::TextUnformatted(row.prompt.data(), row.prompt.data() + row.prompt.size());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(row.default_value.data(), row.default_value.data() + row.default_value.size());
    ImGui::TableNextColumn();
    // A definition that is both invisible and constant shows "IC"; one that is neither leaves the
    // cell empty.
    std::string modes;
    if (row.invisible) modes += 'I';
    if (row.constant) modes += 'C';
    dialogs::colored_text(muted, modes);
  }
}

// The editor of the selected definition: each committed change is one edit.
void attribute_editor(TempStore& store, Frame& f, const Row& row) {
  // Starts a table row with its caption and leaves the cursor in the second column, so it has to
  // come right before the widget it names.
  auto caption = [](const char* text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    label(text);
    ImGui::TableNextColumn();
  };
  caption("Tag");
  // The row's tag is part of the identity, so choosing another row gives a field with its own text
  // instead of carrying over what was typed for the last one.
  if (auto v = text_field(store, field_id("battman_tag", f.block, row.tag), row.tag)) {
    f.edit(row, "newTag", JsonValue(*v));
    // The selection follows the definition under the tag the engine keeps.
    f.selected = ascii_uppercase(trim_white_space(*v));
  }
  caption("Prompt");
  if (auto v = text_field(store, field_id("battman_prompt", f.block, row.tag), row.prompt)) {
    f.edit(row, "prompt", JsonValue(*v));
  }
  caption("Default");
  if (auto v = text_field(store, field_id("battman_default", f.block, row.tag), row.default_value)) {
    f.edit(row, "default", JsonValue(*v));
  }
  caption("Mode");
  bool invisible = row.invisible;
  // The checkbox flips a local copy; the box follows the drawing again in the next frame, whether
  // or not the edit was accepted.
  if (ImGui::Checkbox("Invisible##battman_invisible", &invisible)) f.edit(row, "invisible", JsonValue(invisible));
  control::record_detail("Invisible", "checkbox", invisible);
  ImGui::SameLine();
  bool constant = row.constant;
  if (ImGui::Checkbox("Constant##battman_constant", &constant)) f.edit(row, "constant", JsonValue(constant));
  control::record_detail("Constant", "checkbox", constant);
  caption("Height");
  if (auto v = text_field(store, field_id("battman_height", f.block, row.tag), fmt_num(row.height))) {
    // Text that is not a height above zero sends nothing. The field has dropped its typed text by
    // then, so the next frame shows the stored height again.
    if (const std::optional<double> h = parse_height(*v)) f.edit(row, "height", JsonValue(*h));
  }
  caption("Layer");
  // Picking the layer the definition is already on sends no edit.
  if (auto picked = name_combo("battman_layer", 180, row.layer, f.layers, row.layer); picked && *picked != row.layer) {
    f.edit(row, "layer", JsonValue(*picked));
  }
}

// Returns the first row with exactly this tag, or null when there is no selection or no match. The
// pointer leads into `rows` and holds as long as that vector is left alone.
const Row* row_tagged(const std::vector<Row>& rows, const std::optional<std::string>& tag) {
  if (!tag) return nullptr;
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.tag == *tag; });
  return it == rows.end() ? nullptr : &*it;
}

void window_body(TempStore& store, Frame& f, const std::vector<std::string>& blocks, std::uint64_t count) {
  const ImU32 muted = battman_color(Tokens::get().text_secondary);
  if (blocks.empty()) {
    ImGui::TextUnformatted("This drawing has no blocks with attributes.");
    return;
  }
  label("Block:");
  ImGui::SameLine();
  if (auto picked = name_combo("battman_blocks", 180, f.block, blocks, f.block)) {
    // f.rows still belongs to the previous block until the next frame. Clearing the selection
    // disables the move and remove buttons and hides the editor, so they cannot combine the new
    // block with an old row.
    f.block = *picked;
    f.selected.reset();
  }
  ImGui::SameLine();
  const std::string found = "Found in drawing: " + std::to_string(count);
  ImGui::AlignTextToFramePadding();
  dialogs::colored_text(muted, found);
  ImGui::Separator();

  const float line = ImGui::GetTextLineHeightWithSpacing() + 4;
  // Room for the header and the rows, up to a limit. With a line of 21, three rows give 4 * 21 + 8
  // = 92, while ten would give 239 and are held at 180, where the pane scrolls.
  const float height = std::min(180.0f, line * static_cast<float>(f.rows.size() + 1) + 8);
  ImGui::BeginChild("battman_scroll", ImVec2(0, height), false);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 2));
  if (ImGui::BeginTable("battman_grid", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    attribute_rows(f, muted);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();

  // The buttons act on the first row with the selected tag.
  std::ptrdiff_t at = -1;
  // Looked up after the list was drawn, so a row clicked in this frame is already the one the
  // buttons act on. The pointer difference is its index, and -1 means no selection.
  if (const Row* r = row_tagged(f.rows, f.selected)) at = r - f.rows.data();
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(f.rows.size()) - 1;
  // Sync concerns the whole block, so it needs no selected tag and sends sync as true whatever the
  // apply flag says.
  if (battman_button("Sync", true)) {
    JsonObject body{{"name", f.block}, {"action", "sync"}, {"sync", true}};
    f.request(std::move(body));
  }
  // Asks about the item drawn last, so it has to stay directly behind the Sync button.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Bring every reference in line with these definitions");
  ImGui::SameLine();
  // Empty when nothing is selected, but the buttons that send it are disabled then.
  const std::string tag = at >= 0 ? f.rows[static_cast<std::size_t>(at)].tag : std::string();
  auto on_selected = [&](std::string_view action) {
    JsonObject body = f.on_tag(action, tag);
    body.set("sync", JsonValue(f.apply));
    f.request(std::move(body));
  };
  // With three rows, the first can only move down and the last, at index 2, only up. A single row
  // can do neither.
  if (battman_button("Move Up", at > 0)) on_selected("up");
  ImGui::SameLine();
  if (battman_button("Move Down", at >= 0 && at < last)) on_selected("down");
  ImGui::SameLine();
  if (battman_button("Remove", at >= 0)) on_selected("remove");
  ImGui::Separator();

  if (const Row* r = row_tagged(f.rows, f.selected)) {
    const Row row = *r;  // the editor may move the selection
    const std::string heading = "Edit attribute " + row.tag;
    ImGui::PushStyleColor(ImGuiCol_Text, battman_color(Tokens::get().text));
    ImGui::TextUnformatted(heading.data(), heading.data() + heading.size());
    ImGui::PopStyleColor();
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
    if (ImGui::BeginTable("battman_edit", 2, ImGuiTableFlags_SizingFixedFit)) {
      attribute_editor(store, f, row);
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
  }
  ImGui::Separator();
  // Drawn after the buttons and the editor, so a change here counts from the next frame's requests
  // on.
  ImGui::Checkbox("Apply changes to existing references##battman_apply", &f.apply);
  control::record_detail("Apply changes to existing references", "checkbox", f.apply);
}

}  // namespace

// Leaves out anonymous blocks, names beginning with "*" and blocks without an attribute
// definition, and sorts the rest without regard to ASCII case.
std::vector<std::string> block_names(const doc::Drawing& drawing) {
  std::vector<std::string> names;
  for (const auto& [key, block] : *drawing.blocks) {
    if (!block || block->anonymous || block->name.starts_with('*')) continue;
    if (has_attdef(*block)) names.push_back(block->name);
  }
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  // The uppercase key is built before emplace_back takes the name, since std::move by itself moves
  // nothing.
  for (std::string& n : names) keyed.emplace_back(ascii_uppercase(n), std::move(n));
  // Names that differ in case alone, such as "Door" and "DOOR", have equal keys and stay in the
  // order the drawing gave them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  names.clear();
  for (auto& k : keyed) names.push_back(std::move(k.second));
  return names;
}

// Keeps the order of the block's entities. The kind id decides what counts as a definition, and
// its data is then read as doc::Attrib.
std::vector<Row> rows_of(const doc::Block& block) {
  std::vector<Row> rows;
  for (const doc::EntityRef& e : block.entities.iter()) {
    if (e->kind.id() != doc::KindId::AttDef) continue;
    const auto* a = e->kind.get_if<doc::Attrib>();
    if (a == nullptr) continue;
    rows.push_back(Row{a->tag, a->prompt, a->text.value, e->common.layer, a->text.height, a->invisible, a->constant});
  }
  return rows;
}

// Counts insert entities, not what they multiply to: two in the model, one in a layout and one
// inside another block give 4, however often that other block is itself inserted. The block's own
// definition is skipped.
std::uint64_t count_references(const doc::Drawing& drawing, std::string_view block) {
  std::uint64_t n = inserts_named(*drawing.model, block);
  for (const doc::Layout& layout : *drawing.layouts) n += inserts_named(layout.entities, block);
  for (const auto& [key, def] : *drawing.blocks) {
    if (def && !ascii_iequals(def->name, block)) n += inserts_named(def->entities, block);
  }
  return n;
}

// The qualifier matters: without it the function would call itself.
std::string fmt_num(double value) { return managers::fmt_num(value); }

std::optional<double> parse_height(std::string_view text) {
  const std::optional<double> v = parse_field_number(text);
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
  if (!v || !(*v > 0)) return std::nullopt;
  return v;
}

// Returns the text once, in the frame the field is left, and only if it differs from `current`.
std::optional<std::string> text_field(TempStore& store, std::string_view identity, std::string_view current) {
  const std::string key = "battman_text:" + std::string(identity);
  // Text still being typed wins over the drawing's value, which is read anew each frame and would
  // otherwise overwrite it.
  std::string text = store.get<std::string>(key).value_or(std::string(current));
  ImGui::PushID(identity.data(), identity.data() + identity.size());
  ImGui::SetNextItemWidth(180);
  ImGui::InputText("##text", &text);
  control::record_detail(text, "field");
  const bool focused = ImGui::IsItemActive();
  const bool left = ImGui::IsItemDeactivated();
  ImGui::PopID();
  if (focused) {
    store.set(key, text);
  } else {
    // Dropped as soon as the field is inactive, so that the next frame shows what the drawing
    // holds, including when the edit was refused or altered.
    store.remove(key);
  }
  if (left && text != current) return text;
  return std::nullopt;
}

std::optional<bool> temp(const TempStore& store, std::string_view key) { return store.get<bool>(key); }

void set_temp(TempStore& store, std::string_view key, bool value) { store.set(key, value); }

std::optional<std::pair<std::string, JsonValue>> dialog(CadApp& app, bool& open) {
  const std::string title(kTitle);
  const doc::Drawing* drawing = app.session.drawing();
  if (drawing == nullptr) {
    if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize)) {
      control::record_window(kTitle);
      ImGui::TextUnformatted("Open a drawing first.");
    }
    // ImGui needs End after each Begin, even when Begin returns false for a collapsed window.
    ImGui::End();
    return std::nullopt;
  }
  TempStore& store = app.temp_store;
  const std::vector<std::string> blocks = block_names(*drawing);
  Frame f;
  for (const doc::Layer& l : drawing->layers.get()) f.layers.push_back(l.name);
  const std::optional<std::string> remembered = managers::temp<std::string>(store, kBlockKey);
  // The remembered block may have been renamed, deleted or left without attributes, or belong to
  // another drawing. The first name in the sorted list then takes its place.
  if (remembered && std::find(blocks.begin(), blocks.end(), *remembered) != blocks.end()) {
    f.block = *remembered;
  } else if (!blocks.empty()) {
    f.block = blocks.front();
  }
  if (!f.block.empty()) {
    if (const auto& b = drawing->block(f.block)) f.rows = rows_of(*b);
  }
  const std::uint64_t count = f.block.empty() ? 0 : count_references(*drawing, f.block);
  f.selected = managers::temp<std::string>(store, kSelKey);
  // A tag the block does not hold, for instance after a removal or a change of block, gives way to
  // the first row. With no rows there is no selection.
  if (!row_tagged(f.rows, f.selected)) {
    f.selected = f.rows.empty() ? std::nullopt : std::optional<std::string>(f.rows.front().tag);
  }
  f.apply = temp(store, kApplyKey).value_or(true);

  // Equal lower and upper widths fix the window at 460, while its height follows the content.
  ImGui::SetNextWindowSizeConstraints(ImVec2(460, 0), ImVec2(460, FLT_MAX));
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize)) {
    control::record_window(kTitle);
    window_body(store, f, blocks, count);
  }
  ImGui::End();

  // Stored after drawing, so that picks made in this frame are what the next one starts from. With
  // no selection, the stored tag stays as it was and is checked against the rows again.
  managers::set_temp(store, kBlockKey, f.block);
  if (f.selected) managers::set_temp(store, kSelKey, *f.selected);
  set_temp(store, kApplyKey, f.apply);
  // A member of a local object is not moved from implicitly, so the request would be copied
  // without std::move.
  return std::move(f.pending);
}

}  // namespace kavrel::ui::managers::battman
