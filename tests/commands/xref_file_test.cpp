// A host with an attached and a bound reference saved by the DXF writer and
// opened again: the attached one reloads from its file, the bound one is
// ordinary content; the independent reader sees the reference block with
// its path and flags, no dependent records, and a clean audit.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>
#include <numbers>

#include "base/json.hpp"
#include "io/plot/plotter.hpp"
#include "support/paths.hpp"
#include "picture_support.hpp"
#include "xref_support.hpp"
#include "support/helper_program.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::obj;

std::string checker_view(const std::string& file) {
  EXPECT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  const std::string script = (std::filesystem::path(KAVREL_TEST_DATA_DIR) / "xref" / "check_xref.py").string();
  return kavrel::test::python_file_result(script, {file});
}

class XrefFile : public ::testing::Test, public test::XrefSession {};

TEST_F(XrefFile, AttachedReloadsBoundStaysAndTheFileIsClean) {
  write_dxf("plan.dxf", test::site_drawing());
  ASSERT_TRUE(call("xattach", obj({{"path", "site.dxf"}, {"name", "SITE"}})));
  ASSERT_TRUE(call("xattach", obj({{"path", "plan.dxf"}, {"name", "PLAN"}, {"at", "30,0"}})));
  ASSERT_TRUE(call("xattach", obj({{"path", "site.dxf"}, {"name", "OVER"}, {"overlay", true}, {"at", "0,30"}})));
  ASSERT_TRUE(call("-xref", obj({{"option", "bind"}, {"names", "PLAN"}})));
  ASSERT_TRUE(call("xbind", obj({{"type", "layer"}, {"names", "SITE|WALLS"}})));
  auto saved = call("saveas", obj({{"path", path("host.dxf")}}));
  ASSERT_TRUE(saved) << saved.error().display();

  EXPECT_EQ(checker_view(path("host.dxf")),
            "audit errors 0\n"
            "xref OVER flags 12 path site.dxf entities 0\n"
            "xref SITE flags 4 path site.dxf entities 0\n"
            "model inserts OVER PLAN SITE\n");

  const std::size_t from = s.history.size();
  auto r = call("open", obj({{"path", path("host.dxf")}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(echoed_since(from), "\"OVER\" loaded from " + path("site.dxf") + ".\n\"SITE\" loaded from " +
                                    path("site.dxf") + ".\n");
  EXPECT_EQ(drawing().block("SITE")->xref_status, doc::XrefStatus::Loaded);
  EXPECT_TRUE(drawing().block("OVER")->overlay);
  const doc::Block& plan = *drawing().block("PLAN");
  EXPECT_FALSE(plan.xref_path);
  EXPECT_EQ(plan.entities.size(), 5u);
  EXPECT_NE(drawing().layer("PLAN$0$WALLS"), nullptr);
  EXPECT_NE(drawing().layer("SITE$0$WALLS"), nullptr);
  EXPECT_TRUE(drawing().block("PLAN$0$DOOR"));
  EXPECT_FALSE(doc().modified());
  EXPECT_EQ(test::dangling_names(drawing()), std::vector<std::string>{});
}

// A host with an overlay and an attachment of the same file, plotted: both
// references draw their loaded contents where they are placed, the overlay
// just as an attachment would. KAVREL_XREF_PICTURE names a file to keep the
// picture in, for looking at it.
TEST_F(XrefFile, OverlayIsDrawnLikeAnAttachment) {
  ASSERT_TRUE(call("xattach", obj({{"path", "site.dxf"}, {"name", "SITE"}})));
  ASSERT_TRUE(call("xattach", obj({{"path", "site.dxf"}, {"name", "OVER"}, {"overlay", true}, {"at", "15,0"},
                                   {"rotation", 30.0}})));
  const JsonValue options = obj({{"output", "png"}, {"resolution", 60.0}});
  auto png = io::plotter::plot(drawing(), doc::Space::model(), options);
  ASSERT_TRUE(png) << png.error().display();
  ASSERT_GT(png->size(), 8u);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  ASSERT_TRUE(write_file_atomic(path("overlay.png"), std::string_view(*png)));
  if (const char* keep = std::getenv("KAVREL_XREF_PICTURE")) {
    ASSERT_TRUE(write_file_atomic(keep, std::string_view(*png)));
  }
  // The overlay's block holds the drawing just as the attachment's does.
  EXPECT_EQ(drawing().block("OVER")->entities.size(), drawing().block("SITE")->entities.size());

  // What the picture shows: the overlay's lines where it was placed, 10
  // long from (15, 0) at 30 degrees, like the attachment's from the origin,
  // and nothing off them (a window 10 pixels a unit).
  const test::WindowPixels px{{-5, -10}, {35, 30}, 400};
  auto framed = io::png_framed(drawing(), doc::Space::model(), 400, 400, geom::Bounds2{px.lo, px.hi});
  ASSERT_TRUE(framed) << framed.error().display();
  const auto pic = test::Picture::of(*framed);
  ASSERT_TRUE(pic) << "the picture decodes";
  const geom::Vec2 along = geom::Vec2::polar(std::numbers::pi / 6);
  for (const double t : {2.0, 5.0, 8.0}) {
    const geom::Vec2 overlay = px.at(geom::Vec2{15, 0} + along * t), attached = px.at({t, 0});
    EXPECT_TRUE(pic->ink_near_pixel(overlay.x, overlay.y)) << "the overlay's line " << t << " from its base point";
    EXPECT_TRUE(pic->ink_near_pixel(attached.x, attached.y)) << "the attachment's line " << t << " from its base";
  }
  for (const geom::Vec2 off : {geom::Vec2{20, -3}, geom::Vec2{27, 2}, geom::Vec2{5, 5}}) {
    const geom::Vec2 at = px.at(off);
    EXPECT_FALSE(pic->ink_near_pixel(at.x, at.y)) << "ink at (" << off.x << ", " << off.y << ")";
  }
  // The plot is the one an attachment in the overlay's place gives, pixel
  // for pixel.
  ASSERT_TRUE(call("xattach", obj({{"path", "site.dxf"}, {"name", "ATT"}, {"at", "15,0"}, {"rotation", 30.0}})));
  ASSERT_TRUE(call("-xref", obj({{"option", "detach"}, {"names", "OVER"}})));
  auto attached = io::plotter::plot(drawing(), doc::Space::model(), options);
  ASSERT_TRUE(attached) << attached.error().display();
  const auto with_overlay = test::Picture::of(*png), with_attachment = test::Picture::of(*attached);
  ASSERT_TRUE(with_overlay && with_attachment) << "the plots decode";
  EXPECT_GT(with_overlay->ink_count(), 500u) << "the plot shows the drawing";
  EXPECT_EQ(with_overlay->differing(*with_attachment), 0u) << "pixels where the overlay's plot differs";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
