// Every text the dialogs and managers draw has its glyphs in the interface
// font: the font's stand-in for a missing glyph is swapped for a marked one,
// and no frame may draw it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/file/sample.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/control/widgets.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

constexpr ImWchar kMark = 0xE000;  // private use: no label has it

// The interface fonts as the window installs them, each drawing a missing
// glyph as its marked glyph; their places in the atlas.
struct MarkedFont {
  std::vector<std::pair<ImVec2, ImVec2>> uv;
  bool marks(ImVec2 at) const {
    return std::any_of(uv.begin(), uv.end(), [at](const auto& r) {
      return at.x >= r.first.x && at.x <= r.second.x && at.y >= r.first.y && at.y <= r.second.y;
    });
  }
};

MarkedFont install_marked_font(ImGuiContext& ctx) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  EXPECT_TRUE(theme::install_fonts(ctx)) << "the interface font is missing";
  for (ImFont* font : io.Fonts->Fonts) io.Fonts->AddCustomRectFontGlyph(font, kMark, 5, 5, 6.0f);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  MarkedFont out;
  for (ImFont* font : io.Fonts->Fonts) {
    font->FallbackChar = kMark;
    font->BuildLookupTable();
    const ImFontGlyph* g = font->FindGlyphNoFallback(kMark);
    EXPECT_NE(g, nullptr);
    if (g == nullptr) continue;
    EXPECT_EQ(font->FallbackGlyph, g);
    out.uv.push_back({ImVec2(g->U0, g->V0), ImVec2(g->U1, g->V1)});
  }
  return out;
}

// Missing glyphs drawn in the last frame, by the window that drew them.
std::map<std::string, int> missing_glyphs(const MarkedFont& mark) {
  std::map<std::string, int> out;
  const ImDrawData* dd = ImGui::GetDrawData();
  if (dd == nullptr) return out;
  for (int i = 0; i < dd->CmdListsCount; ++i) {
    const ImDrawList* list = dd->CmdLists[i];
    int corners = 0;
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (mark.marks(v.uv)) ++corners;
    }
    if (corners > 0) out[list->_OwnerName ? list->_OwnerName : "?"] += corners / 4;
  }
  return out;
}

std::string said(const std::map<std::string, int>& missing) {
  std::string out;
  for (const auto& [window, n] : missing) out += window + ": " + std::to_string(n) + "\n";
  return out;
}

TEST(Glyphs, TheMarkCatchesAGlyphTheFontLacks) {
  HeadlessApp h;
  const MarkedFont mark = install_marked_font(*h.ctx);
  ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
  h.frames(1);
  // A new window shows from its second frame.
  for (int frame = 0; frame < 2; ++frame) {
    ImGui::NewFrame();
    ImGui::Begin("Probe");
    ImGui::TextUnformatted("\xE2\x85\x9F ok");  // a vulgar fraction the font lacks
    ImGui::End();
    ImGui::Render();
  }
  EXPECT_EQ(missing_glyphs(mark)["Probe"], 1);
}

// The characters of `text` that `font` has no glyph for (line breaks and
// tabs are layout, not glyphs).
std::string lacking(const ImFont& font, std::string_view text) {
  std::string out;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    unsigned int c = 0;
    const char* from = at;
    at += std::max(ImTextCharFromUtf8(&c, at, end), 1);
    if (c == '\n' || c == '\t' || font.FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) continue;
    out.append(from, at);
  }
  return out;
}

// Every text of the interface, in English and in each catalog's language,
// has its glyphs in each interface font.
TEST(Glyphs, EveryCatalogTextHasItsGlyphs) {
  HeadlessApp h;
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  ASSERT_TRUE(theme::install_fonts(*h.ctx)) << "the interface font is missing";
  unsigned char* pixels = nullptr;
  int w = 0, hgt = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &hgt);
  std::vector<std::pair<std::string, std::string_view>> texts;  // language, text
  for (const std::string_view s : i18n::interface_strings()) texts.emplace_back("en", s);
  for (const i18n::Language& lang : i18n::languages()) {
    if (lang.catalog_text.empty()) continue;
    for (const auto& [key, translation] : i18n::parse(lang.catalog_text).map) {
      texts.emplace_back(std::string(lang.code), key.source);
      texts.emplace_back(std::string(lang.code), translation);
    }
  }
  ASSERT_GT(texts.size(), 1000u);
  for (const ImFont* font : io.Fonts->Fonts) {
    for (const auto& [code, text] : texts) {
      EXPECT_EQ(lacking(*font, text), "") << font->GetDebugName() << ", " << code << ": \"" << text << "\"";
    }
  }
}

TEST(Glyphs, TheTextEditorDrawsNoMissingGlyph) {
  HeadlessApp h;
  const MarkedFont mark = install_marked_font(*h.ctx);
  ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
  h.frames(2);
  h.app.start("mtext");
  ASSERT_TRUE(h.app.session.input(engine::Input::point({0, 0})));
  ASSERT_TRUE(h.app.session.input(engine::Input::point({10, -5})));
  h.frames(3);
  const std::map<std::string, int> missing = missing_glyphs(mark);
  EXPECT_TRUE(missing.empty()) << said(missing);
}

TEST(Glyphs, NoDialogOrManagerDrawsAMissingGlyph) {
  constexpr std::string_view kDialogs[] = {
      "units",    "dsettings", "commands",  "blocks",     "language",     "about",      "qselect",   "options",
      "layers",   "parameters", "stylesmanager", "newtemplate", "plot", "ptype", "battman", "linetype",
      "textstyle", "tablestyle", "mleaderstyle", "pagesetup", "csettings",
  };
  // The tabbed ones, with their tab counts.
  const std::map<std::string_view, std::size_t> kTabs = {{"about", 3}, {"options", 6}};
  for (const std::string_view name : kDialogs) {
    HeadlessApp h;
    const MarkedFont mark = install_marked_font(*h.ctx);
    ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
    (void)commands::file::sample::open(h.app.session);
    h.frames(2);
    const int without = ImGui::GetDrawData()->CmdListsCount;
    h.app.ui_state.dialog = std::string(name);
    h.frames(4);
    EXPECT_GT(ImGui::GetDrawData()->CmdListsCount, without) << name << " is drawn";
    const std::map<std::string, int> missing = missing_glyphs(mark);
    EXPECT_TRUE(missing.empty()) << name << "\n" << said(missing);

    // Each tab of a tabbed dialog, as a click shows it.
    std::vector<control::Widget> tabs;
    std::optional<control::Widget> window;
    for (const control::Widget& w : control::widgets()) {
      if (w.role == "window") window = w;
      const bool inside = window && w.x >= window->x && w.x < window->x + window->width && w.y >= window->y;
      if (w.role == "tab" && inside && window->label != "Kavrel") tabs.push_back(w);
    }
    const auto known = kTabs.find(name);
    EXPECT_EQ(tabs.size(), known == kTabs.end() ? 0 : known->second) << name << "'s tabs";
    for (const control::Widget& tab : tabs) {
      h.click(std::round(tab.x + tab.width / 2), std::round(tab.y + tab.height / 2));
      h.frames(2);
      const std::vector<control::Widget> now = control::widgets();
      EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const control::Widget& w) {
        return w.role == "tab" && w.label == tab.label && w.selected == true;
      })) << name << " > " << tab.label << " is shown";
      const std::map<std::string, int> in_tab = missing_glyphs(mark);
      EXPECT_TRUE(in_tab.empty()) << name << " > " << tab.label << "\n" << said(in_tab);
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
