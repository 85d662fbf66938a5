// The About box.
#include "ui/dialogs/about.hpp"

#include <imgui.h>

#include <string>

#include "ui/control/widgets.hpp"
#include "ui/credits/credits.hpp"
#include "ui/credits/links.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

#ifndef KAVREL_VERSION
#error "KAVREL_VERSION names the program's version"
#endif

namespace kavrel::ui::dialogs {

namespace {

constexpr std::string_view kDescription = "A desktop program for two-dimensional technical drawing in DXF files.";
constexpr std::string_view kMaker = "Made by the Kavrel developers.";
constexpr std::string_view kLicence = "Licence: see the terms that came with this copy.";

ImU32 rgba(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

void open_link(credits::Gui& gui, std::string_view url) {
  if (gui.open_link) gui.open_link(url);
}

void about_tab(credits::Gui& gui) {
  const Tokens tokens = Tokens::get();
  ImGui::SetWindowFontScale(1.4f);
  ImGui::TextUnformatted("Kavrel");
  ImGui::SetWindowFontScale(1.0f);
  const std::string version = i18n::format("Version {version}", {{"version", program_version()}});
  ImGui::TextUnformatted(version.c_str());
  control::record_detail(version, "label");
  const std::string description(i18n::t(kDescription));
  ImGui::TextWrapped("%s", description.c_str());
  ImGui::Dummy(ImVec2(0, 6));
  colored_text(rgba(tokens.text_secondary), i18n::t(kMaker));
  if (link(credits::host_name(credits::kProductSite), 1)) open_link(gui, credits::kProductSite);
  ImGui::SameLine();
  if (link(i18n::t("Contact us"), 2)) open_link(gui, credits::kContactPage);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::SetWindowFontScale(0.85f);
  colored_text(rgba(tokens.text_muted), i18n::t(kLicence));
  ImGui::SetWindowFontScale(1.0f);
}

}  // namespace

const char* program_version() { return KAVREL_VERSION; }

void about(credits::Gui& gui, bool& open) {
  const std::string title(i18n::t("About Kavrel"));
  ImGui::SetNextWindowSize(ImVec2(640, 420), ImGuiCond_FirstUseEver);
  const std::string label = title + "###About Kavrel";
  if (ImGui::Begin(label.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    control::record_window(title);
    std::uint8_t tab = gui.temp.get<std::uint8_t>("about_tab").value_or(0);
    if (tab > 2) tab = 0;
    const std::string_view names[] = {"About", "Contributors", "Models"};
    for (std::uint8_t i = 0; i < 3; ++i) {
      if (i > 0) ImGui::SameLine();
      if (literal_selectable(i18n::t(names[i]), tab == i, 10 + i)) tab = i;
    }
    gui.temp.set("about_tab", tab);
    ImGui::Separator();
    switch (static_cast<AboutTab>(tab)) {
      case AboutTab::About:
        about_tab(gui);
        break;
      case AboutTab::Contributors:
        credits::contributors_ui(gui);
        break;
      case AboutTab::Models:
        ImGui::BeginChild("about_models", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
        credits::models_ui(gui);
        ImGui::EndChild();
        break;
    }
  }
  ImGui::End();
}

}  // namespace kavrel::ui::dialogs
