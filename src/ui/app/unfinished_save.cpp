// The window's offer of the complete drawing a save that did not finish left
// beside the file it was writing: opened in place of the damaged drawing, or
// the file kept as opened.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <memory>

#include "base/json.hpp"
#include "commands/file/file.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui {

namespace {

constexpr const char* kUnfinishedSaveId = "qz_unfinished_save";

std::optional<std::size_t> document_with_uid(const engine::Session& session, std::uint64_t uid) {
  for (std::size_t i = 0; i < session.documents.size(); ++i) {
    if (session.documents[i].uid == uid) return i;
  }
  return std::nullopt;
}

void unformatted(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

}  // namespace

std::expected<void, std::string> CadApp::open_kept_drawing() {
  if (!unfinished_save) return {};
  const UnfinishedSave offer = *std::exchange(unfinished_save, std::nullopt);
  auto result = run("open", JsonObject{{"path", offer.kept}});
  if (!result) return std::unexpected(std::move(result.error()));
  opened(result);
  const JsonValue* at = result->find("index");
  const auto index = at != nullptr ? at->as_u64() : std::nullopt;
  // A kept file that converts on a worker opens later as it is.
  if (!index || *index >= session.documents.size()) return {};
  engine::DocState& kept = session.documents[*index];
  // The drawing belongs to the damaged file: a save writes it there (which
  // also replaces the kept file), and it counts as unsaved until then.
  kept.path = offer.file;
  kept.title = commands::file::file_name(offer.file);
  if (!kept.modified()) kept.saved = std::make_shared<doc::Drawing>(*kept.drawing);
  const std::uint64_t kept_uid = kept.uid;
  // The damaged drawing goes, unless it was changed meanwhile.
  if (const auto damaged = document_with_uid(session, offer.uid); damaged && !session.documents[*damaged].modified()) {
    (void)session.execute("close", JsonObject{{"index", static_cast<std::uint64_t>(*damaged)}});
  }
  if (const auto now = document_with_uid(session, kept_uid)) {
    (void)session.execute("document.switch", JsonObject{{"index", static_cast<std::uint64_t>(*now)}});
  }
  set_status(i18n::format("Opened the complete drawing kept in {kept}: save it to write it over {file}",
                          {{"kept", offer.kept}, {"file", offer.file}}));
  return {};
}

void CadApp::draw_unfinished_save() {
  if (!unfinished_save) return;
  // The drawing it was offered for closed: nothing is left to replace.
  if (!document_with_uid(session, unfinished_save->uid)) {
    unfinished_save.reset();
    return;
  }
  const auto before = [] {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(460, 0), ImVec2(std::max(460.0f, vp->WorkSize.x - 40), FLT_MAX));
  };
  const auto body = [this] {
    const Tokens tokens = Tokens::get();
    const auto rgba = [](theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); };
    // Copied: answering clears the offer inside this body.
    const UnfinishedSave offer = *unfinished_save;
    unformatted(i18n::t("Unfinished Save"));
    ImGui::Dummy(ImVec2(0, 4));
    unformatted(i18n::t("A save of this file did not finish:"));
    // Paths are the user's text: shown, never formatted.
    ImGui::Indent(12);
    unformatted(offer.file);
    ImGui::Unindent(12);
    ImGui::Dummy(ImVec2(0, 4));
    unformatted(i18n::t("The complete drawing that save was writing is kept beside it:"));
    ImGui::Indent(12);
    unformatted(offer.kept);
    ImGui::Unindent(12);
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PushStyleColor(ImGuiCol_Text, rgba(tokens.text_secondary));
    unformatted(i18n::t("The kept drawing opens in place of this one, unsaved: save it to write it over this file."));
    unformatted(i18n::t("Kept as opened, the file beside it stays until this file is saved again."));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 8));
    bool open = false;
    bool keep = false;
    const std::string_view open_label = i18n::t("Open Kept Drawing");
    ImGui::PushStyleColor(ImGuiCol_Button, rgba(tokens.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, rgba(tokens.text));
    if (ImGui::Button((std::string(open_label) + "###unfinished-open").c_str())) open = true;
    ImGui::PopStyleColor(2);
    control::record_widget(open_label, "button");
    ImGui::SameLine();
    const std::string_view keep_label = i18n::t("Keep As Opened");
    if (ImGui::Button((std::string(keep_label) + "###unfinished-keep").c_str())) keep = true;
    control::record_widget(keep_label, "button");
    // Escape keeps, when this window is the one on top.
    if (!modals.order().empty() && modals.order().back() == kUnfinishedSaveId &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
      keep = true;
      open = false;
    }
    // Answered inside the window, so it closes in the frame it is answered.
    if (open) {
      if (auto ok = open_kept_drawing(); !ok) set_status(std::move(ok.error()));
    }
    if (keep) keep_opened_drawing();
    if (open || keep) {
      unfinished_save.reset();
      ImGui::CloseCurrentPopup();
      repaint_request_ms = 0;
    }
  };
  modals.want(kUnfinishedSaveId, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar, before, body);
}

}  // namespace kavrel::ui
