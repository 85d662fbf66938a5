// Edited polylines through a save and a reopen: our reader gets back the
// same vertices, widths, bulges and closed flag, and the independent reader
// sees the same counts and bulges with a clean audit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "doc/shapes.hpp"
#include "geom/spline.hpp"
#include "draw_support.hpp"
#include "io/io.hpp"
#include "support/helper_program.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// The independent reader's audit, then per polyline: closed flag, vertex
// count, constant width and each vertex's start width, end width and bulge.
std::string ezdxf_polylines(const std::string& path) {
  // Values are rounded to six places and 0.0 is added so that a negative zero prints as 0 and not
  // as -0; the searches in the test rely on that text.
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %d' % len(a.errors))\n"
      "for p in d.modelspace().query('LWPOLYLINE'):\n"
      "    print('closed' if p.closed else 'open', len(p), '%g' % p.dxf.const_width,\n"
      "          ' '.join('%g/%g/%g' % tuple(round(v, 6) + 0.0 for v in q) for q in p.get_points('seb')))\n";
  return kavrel::test::python_result(script, {path});
}

TEST(ModifyPeditRoundTrip, EditedPolylinesSurviveSaving) {
  // A missing ezdxf fails the test instead of skipping it, so the independent check can't drop out
  // unnoticed.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  test::DrawSession f;
  doc::LwPolyline tri;
  // After the point come bulge, start width and end width. The widths differ from vertex to vertex
  // so that a swapped or shifted value shows up after the reopen.
  tri.vertices = {{{0, 0}, 0, 0.5, 1}, {{4, 0}, 0, 1, 0.25}, {{2, 3}, 0, 0, 0}};
  const Handle fitted = *f.s.add_entity(tri);
  const Handle wide = *f.s.add_entity(doc::Line{{0, 10, 0}, {6, 10, 0}});
  // Closing has to come before fitting. Closed, the triangle has three spans and fits to 3 * 2 = 6
  // vertices; open it would have two spans and give 2 * 2 + 1 = 5.
  ASSERT_TRUE(f.call("pedit", "{\"handle\": \"" + fitted.hex() + "\", \"option\": \"close\"}").has_value());
  ASSERT_TRUE(f.call("pedit", "{\"handle\": \"" + fitted.hex() + "\", \"option\": \"fit\"}").has_value());
  // The entity is a plain line here. Setting a width turns it into a polyline under the same
  // handle, which is why the loop below can look up both handles as polylines.
  ASSERT_TRUE(f.call("pedit", "{\"handle\": \"" + wide.hex() + "\", \"option\": \"width\", \"width\": 0.75}").has_value());
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel-pedit-rt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string p = (dir / "pedit.dxf").string();
  auto bytes = io::write_with(f.drawing(), p, io::SaveAs{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the Python process opens the file. Our own reader gets the bytes from memory, so both readers
  // see the same content.
  std::ofstream(p, std::ios::binary) << *bytes;
  auto back = io::read(*bytes, p);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  for (const Handle h : {fitted, wide}) {
    const auto a = f.drawing().entity(h);
    const auto b = back->entity(h);
    // Handles have to survive the save, since the reopened entities are looked up by the handles
    // of the session.
    ASSERT_NE(b, nullptr) << h.hex();
    const auto* pa = a->kind.get_if<doc::LwPolyline>();
    const auto* pb = b->kind.get_if<doc::LwPolyline>();
    ASSERT_NE(pb, nullptr);
    // Fatal, because the loop below indexes both lists by the size of the first.
    ASSERT_EQ(pa->vertices.size(), pb->vertices.size());
    EXPECT_EQ(pa->closed, pb->closed);
    EXPECT_EQ(pa->const_width, pb->const_width);
    for (std::size_t i = 0; i < pa->vertices.size(); ++i) {
      // Bulges and points come out of the fit computation and get a small tolerance. The widths
      // were typed in as 0.25, 0.5, 0.75 and 1, which are exact in binary, so they are compared
      // for equality.
      EXPECT_NEAR(pa->vertices[i].bulge, pb->vertices[i].bulge, 1e-9) << i;
      EXPECT_EQ(pa->vertices[i].start_width, pb->vertices[i].start_width) << i;
      EXPECT_EQ(pa->vertices[i].end_width, pb->vertices[i].end_width) << i;
      EXPECT_NEAR(pa->vertices[i].p.dist(pb->vertices[i].p), 0, 1e-9) << i;
    }
  }
  const std::string view = ezdxf_polylines(p);
  EXPECT_NE(view.find("audit ok"), std::string::npos) << view;
  // The closed triangle fitted: six vertices, the widths of each old vertex
  // carried onto its span's two halves.
  EXPECT_NE(view.find("closed 6 0 0.5/1/"), std::string::npos) << view;
  // The converted line carries its width once, as the constant width 0.75; the widths at its two
  // vertices stay 0.
  EXPECT_NE(view.find("open 2 0.75 0/0/0 0/0/0"), std::string::npos) << view;
  // With the error code a failed cleanup doesn't throw and can't fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The independent reader's audit, $SPLINESEGS, then per spline: closed
// flag, degree, control, knot, weight and fit point counts, the weights.
std::string ezdxf_splines(const std::string& path) {
  // The counts are printed in a fixed order, followed by the weights separated by blanks. The
  // searches in the test depend on this layout, so change both together.
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %d' % len(a.errors))\n"
      "print('segs', d.header.get('$SPLINESEGS'))\n"
      "for s in d.modelspace().query('SPLINE'):\n"
      "    print('closed' if s.closed else 'open', s.dxf.degree, len(s.control_points), len(s.knots),\n"
      "          len(s.weights), len(s.fit_points), ' '.join('%g' % w for w in s.weights))\n";
  return kavrel::test::python_result(script, {path});
}

TEST(ModifyPeditRoundTrip, EditedSplinesAndVerticesSurviveSaving) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  test::DrawSession f;
  (*f.s.doc_mut())->header.mut().set_str("SPLINESEGS", "12");
  const std::vector<geom::Vec2> pts{{0, 0}, {3, 2}, {6, 0}, {9, 3}};
  // Two splines over the same four points: this one passes through them and keeps them as fit
  // points, the next one uses them as control points of a cubic.
  const Handle fit = *f.s.add_entity(geom::Spline::fit_with(pts, false, geom::FitOptions{}));
  const Handle frame = *f.s.add_entity(geom::Spline::from_control(pts, 3));
  doc::LwPolyline pl;
  pl.vertices = {{{0, 10}, 0, 0, 0}, {{5, 10}, 0, 0, 0}, {{5, 15}, 0, 0, 0}};
  const Handle edited = *f.s.add_entity(pl);
  // rest starts with its own comma, as it is appended straight after the handle. The ASSERT leaves
  // only this lambda, so after a failed edit the test goes on with the next one.
  auto ok = [&](std::string_view id, Handle h, std::string_view rest) {
    const std::string params = "{\"handle\": \"" + h.hex() + "\"" + std::string(rest) + "}";
    auto r = f.call(id, params);
    ASSERT_TRUE(r.has_value()) << params << ": " << r.error().display();
  };
  // The added point brings the fit points from 4 to 5. The kink on the next line is placed at
  // (6,0), an existing fit point, and doubles it, which makes 6.
  ok("splinedit", fit, R"(, "option": "fitadd", "index": 1, "to": [4, 3])");
  ok("splinedit", fit, R"(, "option": "kink", "at": [6, 0])");
  // Order 5 means degree 4, which is the number the independent reader prints.
  ok("splinedit", frame, R"(, "option": "elevate", "order": 5)");
  ok("splinedit", frame, R"(, "option": "vertexadd", "at": [4.5, 1])");
  // One weight other than 1 is enough to give the spline a weight for each control point, so the
  // written file must hold the full list.
  ok("splinedit", frame, R"(, "option": "weight", "index": 1, "weight": 2.5)");
  // The insertion makes four vertices out of three, so the spline option below works on three
  // spans.
  ok("pedit", edited, R"(, "option": "vertex", "index": 1, "action": "insert", "to": [5, 12])");
  ok("pedit", edited, R"(, "option": "vertex", "index": 0, "action": "width", "startWidth": 1, "endWidth": 0.5)");
  ok("pedit", edited, R"(, "option": "spline")");
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel-spe-rt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string p = (dir / "splinedit.dxf").string();
  auto bytes = io::write_with(f.drawing(), p, io::SaveAs{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
  std::ofstream(p, std::ios::binary) << *bytes;
  auto back = io::read(*bytes, p);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  // 12 differs from the 8 passed here, so a header variable lost in the save can't pass as saved.
  EXPECT_EQ(back->header->i64("SPLINESEGS", 8), 12);
  for (const Handle h : {fit, frame}) {
    const auto* a = f.drawing().entity(h)->kind.get_if<geom::Spline>();
    const auto e = back->entity(h);
    ASSERT_NE(e, nullptr) << h.hex();
    const auto* b = e->kind.get_if<geom::Spline>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->degree, b->degree);
    // Knots, weights and fit points have to come back exactly; control points are allowed a small
    // deviation.
    EXPECT_EQ(a->knots, b->knots);
    EXPECT_EQ(a->weights, b->weights);
    EXPECT_EQ(a->fit, b->fit);
    ASSERT_EQ(a->control.size(), b->control.size());
    for (std::size_t i = 0; i < a->control.size(); ++i) EXPECT_NEAR(a->control[i].dist(b->control[i]), 0, 1e-9);
  }
  const auto* pa = f.drawing().entity(edited)->kind.get_if<doc::LwPolyline>();
  const auto* pb = back->entity(edited)->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(pb, nullptr);
  // SPLINESEGS samples for each of the three spans plus the closing end point: 12 * 3 + 1 = 37.
  EXPECT_EQ(pa->vertices.size(), 12u * 3 + 1);
  EXPECT_EQ(pa->vertices.size(), pb->vertices.size());
  const auto* sa = f.drawing().entity(frame)->kind.get_if<geom::Spline>();
  const auto* sf = f.drawing().entity(fit)->kind.get_if<geom::Spline>();
  const std::string view = ezdxf_splines(p);
  EXPECT_NE(view.find("audit ok"), std::string::npos) << view;
  EXPECT_NE(view.find("segs 12"), std::string::npos) << view;
  // The fitted spline: 5 fit points plus the doubled kink; the frame: order
  // 5 with one weight per control point, 2.5 among them.
  EXPECT_NE(view.find("open 3 " + std::to_string(sf->control.size()) + " " + std::to_string(sf->knots.size()) +
                      " 0 6"),
            std::string::npos)
      << view;
  // Here the tail reads as the number of weights, no fit points and a first weight of 1: the
  // weight was changed at index 1, not at index 0.
  EXPECT_NE(view.find("open 4 " + std::to_string(sa->control.size()) + " " + std::to_string(sa->knots.size()) + " " +
                      std::to_string(sa->weights.size()) + " 0 1 "),
            std::string::npos)
      << view;
  // The blanks on both sides place 2.5 inside the list, with weights before and after it.
  EXPECT_NE(view.find(" 2.5 "), std::string::npos) << view;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
