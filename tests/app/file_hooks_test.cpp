// The save dialog's filter order and the installed stand-in hooks.
#include "file_hooks.hpp"

#include <gtest/gtest.h>

#include "engine/file_hooks.hpp"

namespace kavrel::app {
namespace {
namespace KAVREL_UNITY_ID {

// Keeps only the labels, in their order, so a whole filter order can be compared as one vector.
std::vector<std::string> labels(const std::vector<ui::DialogFilter>& filters) {
  std::vector<std::string> out;
  for (const auto& f : filters) out.push_back(f.label);
  return out;
}

TEST(FileDialogs, SaveFiltersPutTheNamesFormatFirst) {
  using V = std::vector<std::string>;
  const V table{"Drawing (DXF)", "Drawing (DWG)", "Drawing Template (DWT)", "SVG", "PNG", "PDF"};
  // The filter that matches the name's extension moves to the front and the others keep the
  // table's order. Case does not matter (Plan.DWG), and the last dot decides: a.dxf.png puts PNG
  // first, not DXF.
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

TEST(FileHooks, DrawingsAreReadThroughTheReaderAndPlotsMadeByThePlotter) {
  install_io();
  install_io();  // a second call keeps the first set
  EXPECT_TRUE(engine::io_hooks_installed());
  // DXF text is pairs of lines, a group code and then its value. Codes 10 and 20 give the start
  // (1, 2), codes 11 and 21 the end (3, 4), so this is one LINE and the model must hold one
  // entity.
  const std::string text = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1\n20\n2\n11\n3\n21\n4\n0\nENDSEC\n0\nEOF\n";
  const auto read = engine::read_drawing(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "a.dxf");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->model->size(), 1u);
  const auto bad = engine::read_drawing({}, "a.dxf");
  ASSERT_FALSE(bad.has_value());
  // Empty input must fail in the reader itself, not with the message that file formats are
  // unavailable.
  EXPECT_NE(bad.error(), "file formats are not available in this build");
  const doc::Drawing d = doc::Drawing::new_imperial();
  EXPECT_FALSE(engine::write_drawing_as(d, "a.dxf", {.version = "1999"}).has_value());
  // The installed plot hook answers a PDF for plain options and hands the
  // library's message on for an unknown output.
  const auto pdf = engine::plot_drawing(d, doc::Space::model(), nullptr);
  ASSERT_TRUE(pdf.has_value()) << pdf.error();
  EXPECT_EQ(std::string(pdf->begin(), pdf->begin() + 8), "%PDF-1.4");
  const auto tiff = engine::plot_drawing(d, doc::Space::model(), JsonObject{{"output", "TIFF"}});
  ASSERT_FALSE(tiff.has_value());
  // The message names the type in lower case although the option said TIFF.
  EXPECT_EQ(tiff.error(), "unsupported file type `tiff`");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::app
