// The save dialog's filter order and the installed stand-in hooks.
#include "file_hooks.hpp"

#include <gtest/gtest.h>

#include "engine/file_hooks.hpp"

namespace kavrel::app {
namespace {

std::vector<std::string> labels(const std::vector<ui::DialogFilter>& filters) {
  std::vector<std::string> out;
  for (const auto& f : filters) out.push_back(f.label);
  return out;
}

TEST(FileDialogs, SaveFiltersPutTheNamesFormatFirst) {
  using V = std::vector<std::string>;
  const V table{"Drawing (DXF)", "Drawing (DWG)", "Drawing Template (DWT)", "SVG", "PNG", "PDF"};
  const std::pair<const char*, V> cases[] = {
      {"Plan.DWG", {"Drawing (DWG)", "Drawing (DXF)", "Drawing Template (DWT)", "SVG", "PNG", "PDF"}},
      {"Drawing.pdf", {"PDF", "Drawing (DXF)", "Drawing (DWG)", "Drawing Template (DWT)", "SVG", "PNG"}},
      {"a.dxf.png", {"PNG", "Drawing (DXF)", "Drawing (DWG)", "Drawing Template (DWT)", "SVG", "PDF"}},
      {"notes.txt", table},
      {"pdf", table},  // no dot, no match
      {"", table},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(labels(filters_for_save(name)), want) << name;
  EXPECT_EQ(labels(open_filters()), (V{"Drawings (DWG, DXF)", "All files"}));
  EXPECT_EQ(open_filters()[0].extensions, (V{"dwg", "dxf", "dwt"}));
}

TEST(FileHooks, StandInsAnswerTheNotAvailableText) {
  install_io();
  install_io();  // a second call keeps the first set
  EXPECT_TRUE(engine::io_hooks_installed());
  const doc::Drawing d = doc::Drawing::new_imperial();
  EXPECT_EQ(engine::read_drawing({}, "a.dxf").error(), "file formats are not available in this build");
  EXPECT_EQ(engine::write_drawing_as(d, "a.dxf", {}).error(), "file formats are not available in this build");
  EXPECT_EQ(engine::plot_drawing(d, doc::Space::model(), nullptr).error(), "plotting is not available in this build");
}

}  // namespace
}  // namespace kavrel::app
