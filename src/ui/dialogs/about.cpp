// The About box.
#include "ui/dialogs/about.hpp"

#include <imgui.h>

#include <string>

#include "ui/control/widgets.hpp"
#include "ui/credits/credits.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

#ifndef KAVREL_VERSION
#error "KAVREL_VERSION names the program's version"
#endif

namespace kavrel::ui::dialogs {

namespace {

// The constants hold English and go through i18n::t only when drawn, so the text follows the
// language in force at that moment.
constexpr std::string_view kDescription =
    "A two-dimensional drafting program that reads and writes DXF drawings, opens DWG drawings through a converter "
    "and plots to PDF, SVG and PNG.";
constexpr std::string_view kMaker = "Made by the Kavrel developers.";
// No licence has been stated for the program itself; the line says so
// rather than naming one.
constexpr std::string_view kLicence = "Licence: none has been stated for Kavrel itself.";

// What the build links (shared libraries, Dear ImGui compiled in, header
// libraries used in the code) and what it runs (the DWG converter, a
// separate process that the set-up installs).
constexpr Library kLibraries[] = {
    {"Dear ImGui 1.86", "MIT"},
    {"SDL 2", "zlib"},
    {"libepoxy", "MIT"},
    {"FreeType", "FreeType License (FTL)"},
    {"HarfBuzz", "MIT (Old MIT)"},
    {"ICU", "Unicode License"},
    {"Cairo", "LGPL-2.1 or MPL-1.1"},
    {"libpng", "libpng License"},
    {"zlib", "zlib"},
    {"stb", "MIT or public domain"},
    {"{fmt} 9", "MIT"},
    {"Boost (Geometry)", "Boost Software License 1.0"},
    {"LibreDWG as libredwg-web 0.7.14 (the DWG converter, run as a process of its own)", "GPL-3.0"},
};

// Packs the theme's four channels into the single integer that ImGui's colour stack takes, which
// is the form colored_text expects.
ImU32 rgba(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

void about_tab(std::string_view build_id) {
  const Tokens tokens = Tokens::get();
  // The font scale belongs to the window and lasts until it is set again. Each change here is
  // therefore followed by a return to 1.0; without that, the rest of the tab and the tab row of
  // the next frame would be drawn at the wrong size.
  ImGui::SetWindowFontScale(1.4f);
  ImGui::TextUnformatted("Kavrel");
  ImGui::SetWindowFontScale(1.0f);
  const std::string version = i18n::format("Version {version}", {{"version", version_text(build_id)}});
  ImGui::TextUnformatted(version.c_str());
  control::record_detail(version, "label");
  // The copy supplies the terminating null that c_str() needs, and the "%s" keeps a percent sign
  // in a translation from being read as a format.
  const std::string description(i18n::t(kDescription));
  ImGui::TextWrapped("%s", description.c_str());
  control::record_detail(description, "label");
  ImGui::Dummy(ImVec2(0, 6));
  colored_text(rgba(tokens.text_secondary), i18n::t(kMaker));
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::SetWindowFontScale(0.85f);
  colored_text(rgba(tokens.text_muted), i18n::t(kLicence));
  control::record_detail(i18n::t(kLicence), "label");
  ImGui::SetWindowFontScale(1.0f);
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::TextUnformatted(std::string(i18n::t("Built with")).c_str());
  ImGui::Indent(8);
  for (const Library& l : kLibraries) {
    // One wrapped line each, so a long name never pushes its licence out.
    const std::string line = std::string(l.name) + ": " + std::string(l.licence);
    ImGui::TextWrapped("%s", line.c_str());
    control::record_detail(line, "label");
  }
  ImGui::Unindent(8);
}

}  // namespace

const char* program_version() { return KAVREL_VERSION; }

std::string version_text(std::string_view build_id) {
  std::string out = program_version();
  if (!build_id.empty()) out += " (" + std::string(build_id) + ")";
  return out;
}

// The span points at a constant array with static storage, so callers may keep it for the whole
// run.
std::span<const Library> libraries() { return kLibraries; }

// Draws one frame of the box. ImGui clears `open` when the close button is pressed; the caller
// owns the flag and decides from it whether to call again.
void about(credits::Gui& gui, std::string_view build_id, bool& open) {
  const std::string title(i18n::t("About Kavrel"));
  ImGui::SetNextWindowSize(ImVec2(640, 420), ImGuiCond_FirstUseEver);
  // ImGui takes the window's identity from the "###" part alone, so a translated title can change
  // without the window losing its position and size.
  const std::string label = title + "###About Kavrel";
  if (ImGui::Begin(label.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    control::record_window(title);
    std::uint8_t tab = gui.temp.get<std::uint8_t>("about_tab").value_or(0);
    // Brings a stored value outside 0 to 2 back to the first tab, so the cast below always yields
    // an enumerator the switch handles.
    if (tab > 2) tab = 0;
    const std::string_view names[] = {"About", "Contributors", "Models"};
    for (std::uint8_t i = 0; i < 3; ++i) {
      if (i > 0) ImGui::SameLine();
      // The ids 10, 11 and 12 tell the three tabs apart, since every literal_selectable uses the
      // same inner label. A click changes `tab` at once: the body below switches in this frame,
      // while the highlight, already drawn from the old value, follows in the next.
      if (literal_selectable(i18n::t(names[i]), tab == i, 10 + i)) tab = i;
      control::record_widget(i18n::t(names[i]), "tab", tab == i);
    }
    gui.temp.set("about_tab", tab);
    ImGui::Separator();
    switch (static_cast<AboutTab>(tab)) {
      case AboutTab::About:
        about_tab(build_id);
        break;
      case AboutTab::Contributors:
        credits::contributors_ui(gui);
        break;
      case AboutTab::Models:
        // The child gives the models list its own scrolling area, horizontal bar included.
        // EndChild has to follow whatever BeginChild returns.
        ImGui::BeginChild("about_models", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
        credits::models_ui(gui);
        ImGui::EndChild();
        break;
    }
  }
  // Begin needs its End even when it returned false for a collapsed window, hence the place
  // outside the if.
  ImGui::End();
}

}  // namespace kavrel::ui::dialogs
