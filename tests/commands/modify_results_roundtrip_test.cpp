// The results of BLEND, ARRAYPATH, TEXTEDIT and CHSPACE through a save and a
// reopen with our reader, and through the independent reader: a clean
// audit, the blended splines' degrees and control points, the arrayed copies,
// the edited texts and the circle moved onto the sheet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"
#include "io/io.hpp"
#include "ezdxf_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// What the independent reader makes of the file, one fact a line.
std::string ezdxf_view(const std::string& path) {
  // Adding 0.0 turns a negative zero into a plain one, which would otherwise print as -0.0000 and
  // miss the expected text. The sheet circle is rounded to nine places first, so tiny
  // floating-point errors do not show in %g. Texts go through repr, which quotes them and doubles
  // each backslash.
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %d' % len(a.errors))\n"
      "msp = d.modelspace()\n"
      "for s in msp.query('SPLINE'):\n"
      "    print('spline', s.dxf.degree, ' '.join('%.4f,%.4f' % (p[0] + 0.0, p[1] + 0.0) for p in s.control_points))\n"
      "print('circles', len(msp.query('CIRCLE')))\n"
      "for t in msp.query('TEXT'):\n"
      "    print('text', repr(t.dxf.text))\n"
      "for t in msp.query('MTEXT'):\n"
      "    print('mtext', repr(t.text))\n"
      "for c in d.layout('Layout1').query('CIRCLE'):\n"
      "    print('sheet circle %g %g %g' % (round(c.dxf.center.x, 9), round(c.dxf.center.y, 9), round(c.dxf.radius, 9)))\n";
  const std::string out = test::run_ezdxf(script, path);
  return out;
}

// Counts by kind ignore order and geometry: they catch an entity lost, gained or turned into
// another kind between the drawing and its reopened copy.
std::map<std::string, int> kinds_of(const doc::EntityStore& store) {
  std::map<std::string, int> out;
  for (const auto& e : store.iter()) ++out[std::string(e->kind.type_name())];
  return out;
}

TEST(ModifyResultsRoundTrip, BlendArrayTextAndSpaceSurviveSaving) {
  // A machine without the Python module fails here instead of skipping the test.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  test::DrawSession f;
  const auto hex = [](Handle h) { return "\"" + h.hex() + "\""; };
  const Handle a = *f.s.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
  const Handle b = *f.s.add_entity(doc::Line{{20, 5, 0}, {30, 5, 0}});
  // The picks choose the ends to join: (9, 0) is nearer to (10, 0) than to (0, 0), and (21, 5) is
  // nearer to (20, 5) than to (30, 5).
  const std::string ends = "\"h1\": " + hex(a) + ", \"h2\": " + hex(b) + R"(, "p1": [9, 0], "p2": [21, 5])";
  ASSERT_TRUE(f.call("blend", "{" + ends + "}").has_value());
  // Same lines and same picks, so both splines run between the same ends; the default continuity
  // gives degree 3 and smooth gives degree 5.
  ASSERT_TRUE(f.call("blend", "{" + ends + R"(, "continuity": "smooth"})").has_value());
  doc::LwPolyline path;
  path.vertices = {{{0, 20}, 0, 0, 0}, {{20, 20}, 0.4, 0, 0}, {{30, 30}, 0, 0, 0}};
  const Handle ph = *f.s.add_entity(path);
  const Handle dot = *f.s.add_entity(doc::Circle{{0, 21, 0}, 0.5});
  ASSERT_TRUE(f.call("arraypath", "{\"handle\": " + hex(dot) + ", \"path\": " + hex(ph) + ", \"count\": 8}"));
  doc::Text t;
  t.height = 1;
  t.value = "old";
  const Handle th = *f.s.add_entity(t);
  doc::MText m;
  m.insert = {0, 40, 0};
  m.height = 1;
  m.width = 20;
  const Handle mh = *f.s.add_entity(m);
  ASSERT_TRUE(f.call("textedit", "{\"handle\": " + hex(th) + R"(, "text": "new value"})"));
  // The raw literal holds JSON: its four backslashes decode to two, which MTEXT reads as one
  // escaped backslash, and \n decodes to a line break, which has to be stored as \P.
  ASSERT_TRUE(f.call("textedit", "{\"handle\": " + hex(mh) + R"(, "text": "C:\\\\Plans\nsecond"})"));
  {
    // The view shows 50 drawing units in 5 sheet units, a scale of 0.1, with (100, 100) falling on
    // (5, 4). The circle moved below must therefore land at (5, 4) with radius 10 × 0.1 = 1.
    doc::Viewport v;
    v.center = {5, 4, 0};
    v.width = 8;
    v.height = 5;
    v.view_center = {100, 100};
    v.view_height = 50;
    v.id = 2;
    ASSERT_TRUE((**f.s.doc_mut()).add(doc::Space::paper("Layout1"), doc::Common{}, v).has_value());
  }
  const Handle moved = *f.s.add_entity(doc::Circle{{100, 100, 0}, 10});
  ASSERT_TRUE(f.call("chspace", "{\"handle\": " + hex(moved) + "}"));

  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel-modify6-rt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string p = (dir / "results.dxf").string();
  auto bytes = io::write_with(f.drawing(), p, io::SaveAs{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
  std::ofstream(p, std::ios::binary) << *bytes;
  // Our reader works from the bytes in memory; the file on disk is there for the Python script.
  auto back = io::read(*bytes, p);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(kinds_of(*back->model), kinds_of(*f.drawing().model));
  EXPECT_EQ(kinds_of(*back->space(doc::Space::paper("Layout1"))),
            kinds_of(*f.drawing().space(doc::Space::paper("Layout1"))));
  const std::string view = ezdxf_view(p);
  std::error_code ec;
  // The view is already held as text, so the directory can go before the checks, and a failed
  // check leaves no files behind. Passing an error code keeps a failed removal from throwing.
  std::filesystem::remove_all(dir, ec);
  EXPECT_NE(view.find("audit ok"), std::string::npos) << view;
  // The ends (10, 0) and (20, 5) lie g = √125 apart.
  EXPECT_NE(view.find("spline 3 10.0000,0.0000 13.7268,0.0000 16.2732,5.0000 20.0000,5.0000"), std::string::npos)
      << view;
  // With g = 11.1803 the inner points sit g/5 = 2.2361 apart along each line: 10 + 2.2361 =
  // 12.2361, then 14.4721, and back from 20 to 17.7639 and 15.5279. The cubic above uses g/3 =
  // 3.7268 in the same way.
  EXPECT_NE(view.find("spline 5 10.0000,0.0000 12.2361,0.0000 14.4721,0.0000 15.5279,5.0000 17.7639,5.0000 "
                      "20.0000,5.0000"),
            std::string::npos)
      << view;
  // The circle sent to the sheet has left model space by now, so these eight are the array, with
  // its source not counted as a ninth.
  EXPECT_NE(view.find("circles 8"), std::string::npos) << view;
  EXPECT_NE(view.find("text 'new value'"), std::string::npos) << view;
  EXPECT_NE(view.find(R"(mtext 'C:\\\\Plans\\Psecond')"), std::string::npos) << view;
  EXPECT_NE(view.find("sheet circle 5 4 1"), std::string::npos) << view;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
