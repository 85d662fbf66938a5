// Leaders, multileaders (text and block content with attribute values),
// tolerance frames, object scales and the scale list through a DXF file; the
// independent reader sees the content and audits clean; and a picture of the
// multileaders and a frame at two annotation scales (set
// KAVREL_ANNOTATE_PICTURES to a folder to keep it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/mleader_style.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "draw_support.hpp"
#include "ezdxf_support.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Pairs each model-space entity of kind T with its common data, in model order. Handing back
// copies in that order lets a test compare entry i of the drawing that was saved with entry i of
// the one read back.
template <class T>
std::vector<std::pair<doc::Common, T>> all_of(const doc::Drawing& d) {
  std::vector<std::pair<doc::Common, T>> out;
  for (const auto& e : d.model->iter()) {
    if (const auto* k = e->kind.get_if<T>()) out.emplace_back(e->common, *k);
  }
  return out;
}

// A drawing with a leader, a text multileader, a block multileader whose
// block has an attribute, a two-row frame, and annotative objects at two
// scales.
void annotate_a_part(test::DrawSession& d) {
  // Double has to be in the scale list first: the objectscale call below and the CANNOSCALE
  // settings in the tests refer to it by name.
  ASSERT_TRUE(d.call("scalelistedit", R"({"add": {"name": "Double", "ratio": "2:1"}})"));
  ASSERT_TRUE(d.call("circle", R"({"center": [0,0], "radius": 0.5})"));
  // Taken straight after the call, because last() is the newest entity and the attribute
  // definition comes next.
  const std::string circle = d.last().handle.hex();
  ASSERT_TRUE(d.call("attdef", R"({"tag": "NO", "default": "1", "at": [-0.2,-0.1], "height": 0.3})"));
  const std::string tag = d.last().handle.hex();
  // The block is built from both handles, spliced as quoted hex strings into the JSON.
  ASSERT_TRUE(d.call("block", R"({"name": "BALLOON", "base": [0,0], "keep": "delete", "handles": [")" + circle +
                                  R"(", ")" + tag + R"("]})"));
  ASSERT_TRUE(d.call("leader", R"({"points": [[0,0],[2,2],[4,2]], "text": "CLASSIC"})"));
  // In a raw string \n stays two characters, so it reaches the command as a JSON newline escape;
  // the multileader stores that line break as \P.
  ASSERT_TRUE(d.call("mleader", R"({"points": [[5,1],[7,3]], "text": "DRILL 4X\n%%c6"})"));
  ASSERT_TRUE(d.call("mleader", R"({"points": [[5,-1],[8,-2]], "block": "BALLOON"})"));
  // Kept now because the tolerance call adds a newer entity before this handle is used again.
  const doc::Handle balloon = d.last().handle;
  // The mleader call names only the block, so the attribute value is put in by hand. Its offset of
  // (-0.2, -0.1) from the insertion point is the one the attribute definition has from the block's
  // base point (0, 0).
  ASSERT_TRUE((*d.s.doc_mut())->modify_entity(balloon, [](doc::Entity& e) {
    doc::Insert& ins = *e.kind.get_if<doc::MLeader>()->block;
    doc::Attrib a;
    a.tag = "NO";
    a.text.value = "7";
    a.text.height = 0.3;
    a.text.insert = {ins.insert.x - 0.2, ins.insert.y - 0.1, 0};
    ins.attribs.push_back(a);
  }));
  // The delimiter j is needed here: the datum B(M) is followed by a quote, and that pair of
  // characters would end a plain raw string.
  ASSERT_TRUE(d.call("tolerance", R"j({"at": [1,-4], "symbol": "position", "tol1": "%%c0.1(M)",
      "datums": ["A", "B(M)"], "line2": {"symbol": "flatness", "tol1": 0.02}})j"));
  // Every multileader annotative at 1:1 and Double.
  ASSERT_TRUE(d.call("objectscale", R"({"handles": [")" + balloon.hex() + R"("], "add": "Double"})"));
  for (const auto& e : d.entities()) {
    if (e->kind.get_if<doc::MLeader>() == nullptr) continue;
    ASSERT_TRUE((*d.s.doc_mut())->modify_entity(e->handle, [](doc::Entity& x) {
      x.common.set_anno_scales({doc::AnnoScale{"1:1", 1, 1}, doc::AnnoScale{"Double", 2, 1}});
    }));
  }
}

TEST(AnnotateLeaderFile, SaveAndReopenKeepsEverything) {
  test::DrawSession d;
  annotate_a_part(d);
  // Set before writing, so that the current scale has to travel through the file too.
  ASSERT_TRUE(d.call("setvar", R"({"name": "CANNOSCALE", "value": "Double"})"));
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("kavrel-leaders-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string p = (dir / "leaders.dxf").string();
  auto bytes = io::write_with(d.drawing(), p, io::SaveAs{});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().display();
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it. The C++ reader below works from the bytes in memory instead.
  std::ofstream(p, std::ios::binary) << *bytes;
  auto back = io::read(*bytes, p);
  ASSERT_TRUE(back.has_value()) << back.error().display();

  const auto leaders = all_of<doc::Leader>(*back);
  // An assertion, not an expectation, since the next line indexes the vector.
  ASSERT_EQ(leaders.size(), 1u);
  EXPECT_EQ(leaders[0].second, all_of<doc::Leader>(d.drawing())[0].second);
  const auto before = all_of<doc::MLeader>(d.drawing());
  const auto after = all_of<doc::MLeader>(*back);
  ASSERT_EQ(after.size(), 2u);
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].second.leaders, before[i].second.leaders);
    EXPECT_EQ(after[i].second.landing, before[i].second.landing);
    EXPECT_EQ(after[i].first.anno_scales(), before[i].first.anno_scales());
  }
  // The text multileader was created before the block one, so it is entry 0 and the balloon is
  // entry 1.
  ASSERT_TRUE(after[0].second.text);
  EXPECT_EQ(after[0].second.text->contents, "DRILL 4X\\P%%c6");
  ASSERT_TRUE(after[1].second.block);
  EXPECT_EQ(after[1].second.block->block, "BALLOON");
  ASSERT_EQ(after[1].second.block->attribs.size(), 1u);
  EXPECT_EQ(after[1].second.block->attribs[0].text.value, "7");
  const auto tols = all_of<doc::Tolerance>(*back);
  ASSERT_EQ(tols.size(), 1u);
  EXPECT_EQ(tols[0].second.text, all_of<doc::Tolerance>(d.drawing())[0].second.text);
  EXPECT_EQ(back->current_anno_scale().name, "Double");
  ASSERT_NE(back->anno_scale("Double"), nullptr);
  EXPECT_EQ(*back->anno_scale("Double"), (doc::AnnoScale{"Double", 2, 1}));
  EXPECT_EQ(back->anno_scales->size(), d.drawing().anno_scales->size());

  // A non-zero status means that python3 or ezdxf cannot be used. The skip returns at once, so the
  // folder is removed first; the checks above have already run by then.
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  const std::string view = test::run_ezdxf(
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %d' % len(a.errors))\n"
      "for e in d.modelspace().query('MULTILEADER'):\n"
      "    c = e.context\n"
      "    if c.mtext is not None:\n"
      "        print('mtext', c.mtext.default_content)\n"
      "    if c.block is not None:\n"
      "        b = d.entitydb.get(c.block.block_record_handle)\n"
      "        print('block', b.dxf.name, [x.text for x in e.block_attribs])\n"
      "for e in d.modelspace().query('TOLERANCE'):\n"
      "    print('tolerance', e.dxf.content)\n"
      "for e in d.modelspace().query('LEADER'):\n"
      "    print('leader', len(e.vertices))\n",
      p);
  std::filesystem::remove_all(dir);
  // In the tolerance line %%v parts the cells and ^J the two rows. The input %%c0.1(M) comes out
  // as the gdt letter n, then 0.1, then the letter m; the two %%v in a row after it enclose the
  // second tolerance, which was not given.
  EXPECT_EQ(view,
            "audit ok\n"
            "mtext DRILL 4X\\P%%c6\n"
            "block BALLOON ['7']\n"
            "tolerance {\\Fgdt;j}%%v{\\Fgdt;n}0.1{\\Fgdt;m}%%v%%vA%%vB{\\Fgdt;m}^J{\\Fgdt;c}%%v0.02\n"
            "leader 3\n");
}

TEST(AnnotateLeaderFile, PicturesAtTwoAnnotationScales) {
  test::DrawSession d;
  annotate_a_part(d);
  // Both plots share one window, so the annotation scale is the only setting that differs between
  // them.
  const JsonValue options = *parse_json(R"({"output": "png", "window": [[-1, -6], [12, 5]]})");
  std::vector<std::string> pngs;
  for (const char* scale : {"1:1", "Double"}) {
    ASSERT_TRUE(d.call("setvar", std::string(R"({"name": "CANNOSCALE", "value": ")") + scale + "\"}"));
    auto png = io::plotter::plot(d.drawing(), doc::Space::model(), options);
    ASSERT_TRUE(png) << png.error().display();
    EXPECT_GT(png->size(), 1000u);
    pngs.push_back(*png);
    // The folder must exist already, as an ofstream creates no directories.
    if (const char* dir = std::getenv("KAVREL_ANNOTATE_PICTURES"); dir != nullptr) {
      // The scale name 1:1 is spelled 1to1 here to keep the colon out of the file name.
      std::ofstream(std::filesystem::path(dir) / (std::string("leaders_") + (scale[0] == '1' ? "1to1" : "double") +
                                                  ".png"),
                    std::ios::binary)
          << *png;
    }
  }
  // The multileaders are drawn larger at the second scale.
  EXPECT_NE(pngs[0], pngs[1]);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
