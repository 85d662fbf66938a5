// MTEXT columns in files before 2018: each further column is an MTEXT of its
// own, listed by the first. Our saves in those versions hold that form, so
// other programs see the columns, and read back as the one MTEXT they were.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "doc/text.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::open;

// Each MTEXT of model space as the independent reader sees it: its columns'
// kind, count, width, gutter, defined height, heights and each column's text.
const std::string kEzdxfColumns =
    "for e in d.modelspace().query('MTEXT'):\n"
    "  c = e.columns\n"
    "  if c is None: print('no columns', repr(e.text)); continue\n"
    "  print(int(c.column_type), c.count, c.width, c.gutter_width, c.defined_height, list(c.heights), "
    "repr(e.text), [l.text for l in c.linked_columns], [tuple(l.dxf.insert) for l in c.linked_columns])\n";

TEST(MTextLinkedColumns, OlderVersionsWriteEachColumnAsAnMText) {
  if (!test::have_ezdxf()) GTEST_SKIP() << "python3-ezdxf missing";
  doc::MText stat;
  stat.insert = {1, 2, 0};
  stat.height = 0.5;
  stat.width = 10;
  stat.contents = "first column\\Nsecond \\\\N column\\Nthird column";
  stat.columns = doc::MTextColumns{};
  stat.columns->type = doc::MTextColumnType::Static;
  stat.columns->count = 3;
  stat.columns->gutter = 1;
  stat.columns->height = 20;
  doc::MText manual = stat;
  manual.insert = {0, 40, 0};
  manual.contents = "flowing text that the columns share";
  manual.columns->type = doc::MTextColumnType::Dynamic;
  manual.columns->count = 2;
  manual.columns->heights = {5, 6};
  manual.columns->height = 6;
  doc::MText automatic = manual;
  automatic.insert = {0, 80, 0};
  automatic.columns->heights.clear();
  automatic.columns->auto_height = true;
  automatic.columns->height = 7;
  struct Case {
    const char* name;
    doc::MText m;
    std::string ezdxf;
  };
  const std::vector<Case> cases{
      {"static", stat,
       "1 3 10.0 1.0 20.0 [] 'first column\\\\N' ['second \\\\\\\\N column\\\\N', 'third column'] "
       "[(12.0, 2.0, 0.0), (23.0, 2.0, 0.0)]\n"},
      {"manual", manual, "2 2 10.0 1.0 0.0 [5.0, 6.0] 'flowing text that the columns share' [''] [(11.0, 40.0, 0.0)]\n"},
      {"auto", automatic, "2 2 10.0 1.0 7.0 [] 'flowing text that the columns share' [''] [(11.0, 80.0, 0.0)]\n"},
  };
  for (const Case& c : cases) {
    doc::Drawing d = doc::Drawing::new_imperial();
    (void)d.add(doc::Space::model(), doc::Common{}, c.m);
    for (const auto& [version, binary] : {std::pair{dxf::Version::R2000, false}, std::pair{dxf::Version::R2013, true}}) {
      const std::string written = dxf_write::bytes(d, version, binary);
      const std::string stem = fmt::format("linked_{}_{}", c.name, static_cast<int>(version));
      EXPECT_EQ(test::ezdxf_check(written, stem), "") << c.name;
      EXPECT_EQ(test::ezdxf_script(written, stem, kEzdxfColumns), c.ezdxf) << c.name;
      const doc::Drawing back = open(written);
      ASSERT_EQ(back.model->size(), 1u) << c.name;
      const auto* m = back.model->iter().begin()->get()->kind.get_if<doc::MText>();
      ASSERT_TRUE(m) << c.name;
      EXPECT_EQ(*m, c.m) << c.name << " " << static_cast<int>(version);
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
