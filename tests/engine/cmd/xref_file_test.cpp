// A host with an attached and a bound reference saved by the DXF writer and
// opened again: the attached one reloads from its file, the bound one is
// ordinary content; the independent reader sees the reference block with
// its path and flags, no dependent records, and a clean audit.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/json.hpp"
#include "support/paths.hpp"
#include "xref_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::obj;

std::string checker_view(const std::string& file) {
  EXPECT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  const std::string script = (std::filesystem::path(KAVREL_TEST_DATA_DIR) / "xref" / "check_xref.py").string();
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + file + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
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

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
