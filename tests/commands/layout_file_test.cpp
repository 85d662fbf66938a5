// Sheets set up with the layout commands survive a save and a reopen through
// our own reader (layout order and names; each viewport's place, view, lock,
// on/off, clip boundary, frozen layers and colour overrides), and the
// independent reader finds the same layouts and viewports and audits the
// file clean.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "commands/layout/layout.hpp"
#include "io/io.hpp"
#include "layout_support.hpp"
#include "support/helper_program.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::hex;
using test::LayoutSession;

// What a viewport is, told without its handles: its boundary by kind and box.
struct VpFacts {
  std::uint32_t id;
  double cx, cy, w, h, vcx, vcy, vh;
  bool locked, on;
  std::string clip;  // "" or the boundary's kind and centre
  std::vector<std::string> frozen;
  std::vector<std::pair<std::string, std::string>> colors;
  bool operator==(const VpFacts&) const = default;
};

std::string round3(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

std::map<std::string, std::vector<VpFacts>> facts(const doc::Drawing& d) {
  std::map<std::string, std::vector<VpFacts>> out;
  for (const doc::Layout& l : *d.layouts) {
    auto& list = out[l.name];
    for (const auto& e : l.entities.iter()) {
      const auto* vp = e->kind.get_if<doc::Viewport>();
      if (vp == nullptr || vp->id == 1) continue;
      std::string clip;
      if (vp->clip) {
        const doc::EntityRef b = l.entities.get(*vp->clip);
        clip = b ? std::string(doc::EntityKind::type_name(b->kind.id())) : "missing";
      }
      std::vector<std::pair<std::string, std::string>> colors;
      for (const auto& [layer, c] : vp->layer_colors) colors.emplace_back(layer, c.name());
      list.push_back(VpFacts{vp->id, vp->center.x, vp->center.y, vp->width, vp->height, vp->view_center.x,
                             vp->view_center.y, vp->view_height, vp->locked, vp->on, clip, vp->frozen_layers,
                             colors});
    }
  }
  return out;
}

std::vector<std::string> layout_names(const doc::Drawing& d) {
  std::vector<std::string> out;
  for (const doc::Layout& l : *d.layouts) out.push_back(l.name);
  return out;
}

// Four viewports on a new sheet: two rectangles, a polygonal one and one
// clipped by a circle, with a scale, a lock, one switched off and per-viewport
// layer overrides; the second layout renamed and a copy of the sheet.
struct FourViewports : LayoutSession {
  FourViewports() {
    doc::Drawing& d = **s.doc_mut();
    for (const char* n : {"Walls", "Doors"}) d.layers.mut().push_back(doc::Layer::named(n));
    line(doc::Space::model(), {0, 0}, {200, 100});
    circle(doc::Space::model(), {100, 50}, 30);
    settle();
    EXPECT_TRUE(run("layout.new", {{"name", "Sheet"}, {"viewport", false}}));
    show("Sheet");
    auto two = run("mview", {{"count", 2}, {"p1", JsonArray{0.5, 0.5}}, {"p2", JsonArray{6.5, 4}}});
    EXPECT_TRUE(two) << two.error().display();
    const JsonArray& rects = *two->find("viewports")->if_array();
    auto poly = run("mview", {{"option", "polygonal"},
                              {"points", JsonArray{JsonArray{7, 0.5}, JsonArray{10, 0.5}, JsonArray{10, 4}}},
                              {"bulges", JsonArray{0, 0.4, 0}}});
    EXPECT_TRUE(poly) << poly.error().display();
    const doc::Handle ring = circle(doc::Space::paper("Sheet"), {3, 6}, 1.5);
    auto clipped = run("mview", {{"option", "object"}, {"object", ring.hex()}});
    EXPECT_TRUE(clipped) << clipped.error().display();
    EXPECT_TRUE(run("viewport.set", {{"handle", rects[0]}, {"scale", "1:50"}, {"locked", true},
                                     {"freeze", "Walls"}, {"colors", JsonObject{{"Doors", "10,20,30"}, {"Walls", 3}}}}));
    EXPECT_TRUE(run("mview", {{"option", "off"}, {"handle", *clipped->find("viewport")}}));
    EXPECT_TRUE(run("vpclip", {{"handle", rects[1]},
                               {"points", JsonArray{JsonArray{3.5, 0.5}, JsonArray{6.5, 0.5}, JsonArray{5, 4}}}}));
    EXPECT_TRUE(run("layout.rename", {{"from", "Layout2"}, {"to", "Plan B"}}));
    EXPECT_TRUE(run("layout.copy", {{"from", "Sheet"}, {"to", "Sheet copy"}}));
  }
};

TEST(LayoutFile, SaveAndReopenKeepsSheetsAndViewports) {
  FourViewports f;
  const doc::Drawing& before = f.drawing();
  ASSERT_EQ(facts(before)["Sheet"].size(), 4u);
  EXPECT_EQ(f.depth(), 9u) << "one step per command";
  auto bytes = io::write_with(before, "sheets.dxf", io::SaveAs{});
  ASSERT_TRUE(bytes) << bytes.error().display();
  auto after = io::read(*bytes, "sheets.dxf");
  ASSERT_TRUE(after) << after.error().display();
  EXPECT_EQ(layout_names(*after), layout_names(before));
  const auto want = facts(before);
  const auto got = facts(*after);
  for (const auto& [name, list] : want) {
    ASSERT_TRUE(got.contains(name)) << name;
    ASSERT_EQ(got.at(name).size(), list.size()) << name;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const VpFacts& w = list[i];
      const VpFacts& g = got.at(name)[i];
      EXPECT_EQ(g.id, w.id) << name << " " << i;
      for (const auto& [a, b] : {std::pair{g.cx, w.cx}, {g.cy, w.cy}, {g.w, w.w}, {g.h, w.h}, {g.vcx, w.vcx},
                                {g.vcy, w.vcy}, {g.vh, w.vh}}) {
        EXPECT_NEAR(a, b, 1e-9) << name << " " << i;
      }
      EXPECT_EQ(g.locked, w.locked) << name << " " << i;
      EXPECT_EQ(g.on, w.on) << name << " " << i;
      EXPECT_EQ(g.clip, w.clip) << name << " " << i;
      EXPECT_EQ(g.frozen, w.frozen) << name << " " << i;
      EXPECT_EQ(g.colors, w.colors) << name << " " << i;
    }
  }
  // The copy's clipped viewports point at boundaries of their own sheet.
  EXPECT_EQ(got.at("Sheet copy")[2].clip, "Polyline");
  EXPECT_EQ(got.at("Sheet copy")[3].clip, "Circle");
}

TEST(LayoutFile, TheIndependentReaderAgrees) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  FourViewports f;
  auto bytes = io::write_with(f.drawing(), "sheets.dxf", io::SaveAs{});
  ASSERT_TRUE(bytes);
  const auto path = std::filesystem::temp_directory_path() / ("kavrel_layout_file_" + std::to_string(::getpid()) + ".dxf");
  std::ofstream(path, std::ios::binary) << *bytes;
  // Per layout in tab order: its name, then per viewport (not the sheet's
  // own) its number, size, scale, lock, on/off and clip. (Our files carry the
  // per-viewport layer overrides as private extended data, which that
  // reader does not look at; our own reader is checked for them above.)
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "for e in a.errors: print('AUDIT', e.message)\n"
      "for n in d.layout_names_in_taborder():\n"
      "  if n == 'Model': continue\n"
      "  l = d.layouts.get(n)\n"
      "  print('L', l.name)\n"
      "  for v in l.query('VIEWPORT'):\n"
      "    if v.dxf.id == 1: continue\n"
      "    s = v.dxf.status\n"
      "    print('V', v.dxf.id, '%.3f %.3f %.4f' % (v.dxf.width, v.dxf.height, v.dxf.height / v.dxf.view_height),\n"
      "          bool(v.dxf.flags & 16384), s != 0, v.dxf.hasattr('clipping_boundary_handle'))\n";
  const std::string out = kavrel::test::python_result(script, {path.string()});
  std::filesystem::remove(path);
  EXPECT_EQ(out.find("AUDIT"), std::string::npos) << out;
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
  // Our own expectation, written the same way.
  std::string want;
  std::vector<const doc::Layout*> order;
  for (const doc::Layout& l : *f.drawing().layouts) order.push_back(&l);
  std::ranges::stable_sort(order, {}, [](const doc::Layout* l) { return l->tab_order; });
  for (const doc::Layout* l : order) {
    want += "L " + l->name + "\n";
    for (const auto& e : l->entities.iter()) {
      const auto* vp = e->kind.get_if<doc::Viewport>();
      if (vp == nullptr || vp->id == 1) continue;
      char scale[32];
      std::snprintf(scale, sizeof scale, "%.4f", vp->height / vp->view_height);
      want += "V " + std::to_string(vp->id) + " " + round3(vp->width) + " " + round3(vp->height) + " " + scale + " " +
              (vp->locked ? "True" : "False") + " " + (vp->on ? "True" : "False") + " " +
              (vp->clip ? "True" : "False") + "\n";
    }
  }
  EXPECT_EQ(out, want);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
