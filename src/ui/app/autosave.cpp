// The stored autosave preferences and the recovery window.
#include "ui/app/autosave.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <optional>

#include "base/json.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/theme/theme.hpp"
#include "engine/process_settings.hpp"

namespace kavrel::ui::autosave {

namespace {

// Carries the autosave folder and interval between stored JSON and the engine, and runs the window
// that offers recoverable drawings. show asks for the modal as long as app.recovery has entries,
// and recovery_body draws one row for each. Clicks are noted while drawing and carried out at the
// end of the body. The list is the window's only lasting state: once it is empty, the popup closes
// and show stops asking for it.
constexpr std::uint32_t kMaxSaveTime = 600;
// 9999-12-31 23:59:59 UTC: later times (a hostile or broken file time) are
// shown as this one.
constexpr std::uint64_t kLastShownSecond = 253402300799ULL;

ImU32 color_of(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

}  // namespace

void load_prefs(std::string_view text) {
  auto v = parse_json(text);
  // Text that is not a JSON object leaves the engine's settings as they are.
  if (!v || !v->is_object()) return;
  if (const JsonValue* t = v->find("savetime")) {
    // Whole, non-negative minutes only; more than the limit is the limit.
    if (const auto minutes = t->as_u64()) {
      // The limit is applied in 64 bits, before the cast: 4294967297 would otherwise narrow to 1
      // minute instead of becoming 600.
      engine::autosave::set_savetime(static_cast<std::uint32_t>(std::min<std::uint64_t>(*minutes, kMaxSaveTime)));
    }
  }
  if (const JsonValue* f = v->find("saveFilePath")) {
    if (const auto folder = f->as_string()) engine::autosave::set_savefilepath(*folder);
  }
}

// The keys must match those read by load_prefs, or stored settings would be lost on the next load.
std::string prefs_json() {
  JsonObject o;
  o.set("saveFilePath", engine::autosave::savefilepath());
  o.set("savetime", static_cast<std::uint64_t>(engine::autosave::savetime()));
  return to_json(o);
}

std::string utc_minutes(std::uint64_t since_epoch) {
  using namespace std::chrono;
  // Capping before the cast keeps the signed value positive and the year at four digits.
  const sys_seconds at{std::chrono::seconds(static_cast<std::int64_t>(std::min(since_epoch, kLastShownSecond)))};
  const sys_days day = floor<days>(at);
  const year_month_day ymd{day};
  // What remains after the whole days is the time of day: 90061 seconds is one day plus 01:01:01,
  // shown as 1970-01-02 01:01 with the seconds dropped.
  const hh_mm_ss<seconds> time{at - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), time.hours().count(),
                     time.minutes().count());
}

// The remainder is tested instead of adding 1023 first, which could overflow near the top of the
// range. 1025 bytes give 2, 1024 give 1 and 0 gives 0.
std::uint64_t kilobytes(std::uint64_t bytes) noexcept { return bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0); }

namespace {

void recovery_body(CadApp& app) {
  const Tokens tokens = Tokens::get();
  const ImU32 secondary = color_of(tokens.text_secondary);
  // Row choices are kept as indexes and acted on after the loop, because the loop holds a
  // reference into app.recovery that a change of the list could break.
  std::optional<std::size_t> open;
  std::optional<std::size_t> discard;
  bool later = false;

  const std::string_view heading = i18n::t("Drawing Recovery");
  // A string_view need not end in a null character, so both ends are passed.
  ImGui::TextUnformatted(heading.data(), heading.data() + heading.size());
  ImGui::Dummy(ImVec2(0, 4));
  const std::string_view intro = i18n::t("Kavrel did not close normally. These drawings were autosaved:");
  ImGui::TextUnformatted(intro.data(), intro.data() + intro.size());
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 3));
  // EndTable may be called only if this returns true, so it stays inside the block, while the
  // style pop stays outside.
  if (ImGui::BeginTable("qz_recovery_list", 4, ImGuiTableFlags_SizingFixedFit)) {
    const std::string_view open_label = i18n::t("Open");
    const std::string_view discard_label = i18n::t("Discard");
    for (std::size_t i = 0; i < app.recovery.size(); ++i) {
      const engine::autosave::native::Recoverable& entry = app.recovery[i];
      // The buttons have the same ids in every row; the row number keeps them apart.
      ImGui::PushID(static_cast<int>(i));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // The drawing's title is the user's text: shown, never formatted.
      ImGui::TextUnformatted(entry.drawing.data(), entry.drawing.data() + entry.drawing.size());
      ImGui::TableNextColumn();
      const std::string when = i18n::format(
          "{time} UTC · {size} KB",
          {{"time", utc_minutes(entry.modified)}, {"size", std::to_string(kilobytes(entry.bytes))}});
      ImGui::PushStyleColor(ImGuiCol_Text, secondary);
      ImGui::TextUnformatted(when.c_str());
      ImGui::PopStyleColor();
      ImGui::TableNextColumn();
      // ImGui takes the id from the part starting at ###, so it stays the same when the translated
      // label changes.
      if (ImGui::Button((std::string(open_label) + "###open").c_str())) open = i;
      control::record_widget(open_label, "button");
      ImGui::TableNextColumn();
      if (ImGui::Button((std::string(discard_label) + "###discard").c_str())) discard = i;
      control::record_widget(discard_label, "button");
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 6));
  const std::string_view note = i18n::t("Opened drawings have no file name: save them to keep them.");
  ImGui::PushStyleColor(ImGuiCol_Text, secondary);
  ImGui::TextUnformatted(note.data(), note.data() + note.size());
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 8));
  const std::string_view later_label = i18n::t("Later");
  if (ImGui::Button((std::string(later_label) + "###later").c_str())) later = true;
  if (ImGui::IsItemHovered()) {
    const std::string_view tip = i18n::t("Keep the files and ask again next time");
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::EndTooltip();
  }
  control::record_widget(later_label, "button");
  // Answered inside the window, so it closes in the frame its list empties
  // (a modal left open but no longer drawn would keep blocking input).
  if (open) {
    // A failed recovery puts its message on the status line.
    if (auto ok = app.recover_item(*open); !ok) app.set_status(std::move(ok.error()));
  }
  if (discard) app.discard_item(*discard);
  if (later) app.recovery.clear();  // the files stay for a later run
  // One test covers all the answers, whether the last entry was dealt with or Later emptied the
  // list. With entries left, the window stays open.
  if (app.recovery.empty()) ImGui::CloseCurrentPopup();
  // Asks for another frame at once, since the list was drawn before the answer changed it.
  if (open || discard || later) app.repaint_request_ms = 0;
}

}  // namespace

void show(CadApp& app) {
  if (app.recovery.empty()) return;
  const auto before = [] {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The middle of the window is pinned to the middle of the work area in every frame, so it
    // stays centered as rows disappear and its size changes.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // At least 460 wide, with no upper limit; the height follows the content.
    ImGui::SetNextWindowSizeConstraints(ImVec2(460, 0), ImVec2(FLT_MAX, FLT_MAX));
  };
  app.modals.want("qz_drawing_recovery", ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar, before,
                  [&app] { recovery_body(app); });
}

}  // namespace kavrel::ui::autosave
