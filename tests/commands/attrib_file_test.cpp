// Attribute synchronisation, the attribute manager and purge survive a save:
// our reader reads the results back, and the independent reader sees the
// synchronised tags in definition order, no purged record and a clean audit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "attrib_support.hpp"
#include "base/json.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"
#include "ezdxf_support.hpp"
#include "io/io.hpp"
#include "support/file_hooks_scope.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// Read hook for the session: the bytes are viewed as characters, not copied, and io's own error is
// flattened to its display text because the hook reports failures as a plain string.
std::expected<doc::Drawing, std::string> attrib_file_read(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}
// Write hook with default SaveAs options. The text is copied into a byte vector, the form the hook
// hands back.
std::expected<Bytes, std::string> attrib_file_write(const doc::Drawing& d, std::string_view name) {
  auto t = io::write_with(d, name, io::SaveAs{});
  if (!t) return std::unexpected(t.error().display());
  return Bytes(t->begin(), t->end());
}

// A base before the session's, so that the hooks outlive it.
struct AttribFileHooks {
  ::kavrel::test::FileHooksScope hooks{IoHooks{.read = attrib_file_read, .write = attrib_file_write, .plot = nullptr}};
};

// Bases are built left to right and destroyed in reverse, so the hooks are in place before the
// session exists and go only after it. Changing the order of the base list would break that.
class AttribFileTest : public ::testing::Test, public AttribFileHooks, public test::AttribSession {
 protected:
  AttribFileTest() {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("kavrel-attrib-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  ~AttribFileTest() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(AttribFileTest, SavedResultsReadBackAndPassTheIndependentReader) {
  // An ASSERT, not a skip: without ezdxf the test fails here, before anything is written.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  define("DOOR", {{"TAG1", "A"}, {"TAG2", "K", /*constant=*/true}, {"TAG3", "c"}});
  define("UNUSED", {{"U", "u"}});
  const Handle r1 = place("DOOR", 10, 0, R"({"TAG1": "one", "TAG3": "three"})");
  const Handle r2 = place("DOOR", 20, 0);
  (*s.doc_mut())->ensure_layer("SPARE");
  // Reordering still uses the old name TAG1, so it has to come before the rename. The rename
  // carries the value "one" over to SIZE, and attsync then finds matching tags and keeps it.
  ok("battman", R"({"name": "DOOR", "action": "order", "order": ["TAG3", "TAG2", "TAG1"]})");
  ok("battman", R"({"name": "DOOR", "action": "edit", "tag": "TAG1", "newTag": "SIZE"})");
  ok("attsync", R"({"name": "DOOR"})");
  const JsonValue purged = ok("purge", "{}");
  EXPECT_EQ(to_json(*purged.find("purged")), R"({"blocks":["UNUSED"],"layers":["SPARE"]})");
  EXPECT_EQ(values(r1), "TAG3=three SIZE=one");

  const std::string p = (dir / "attribs.dxf").string();
  // The path is pasted into the JSON unescaped, so it must hold no quote or backslash.
  auto saved = call("saveas", R"({"path": ")" + p + R"("})");
  ASSERT_TRUE(saved) << saved.error().display();

  auto back = io::read_file(p);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_FALSE(back->block("UNUSED"));
  EXPECT_EQ(back->layer("SPARE"), nullptr);
  // The lookup by r1 works only if the reference keeps its handle through writing and reading.
  const auto* ins = back->entity(r1)->kind.get_if<doc::Insert>();
  ASSERT_NE(ins, nullptr);
  ASSERT_EQ(ins->attribs.size(), 2u);
  EXPECT_EQ(ins->attribs[0].tag, "TAG3");
  EXPECT_EQ(ins->attribs[1].text.value, "one");

  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit errors', len(a.errors))\n"
      "print('blocks', ' '.join(sorted(b.name for b in d.blocks if not b.block_record.is_any_layout)))\n"
      "print('layers', ' '.join(sorted(l.dxf.name for l in d.layers)))\n"
      "print('attdefs', ' '.join(e.dxf.tag for e in d.blocks.get('DOOR') if e.dxftype() == 'ATTDEF'))\n"
      "for e in d.modelspace().query('INSERT'):\n"
      "    print('insert', e.dxf.name, ' '.join(a.dxf.tag + '=' + a.dxf.text for a in e.attribs))\n";
  const std::string out = test::run_ezdxf(script, p);
  EXPECT_NE(out.find("audit errors 0\n"), std::string::npos) << out;
  // The newline closes the list: a surviving UNUSED would sort after DOOR and break the match.
  EXPECT_NE(out.find("blocks DOOR\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("SPARE"), std::string::npos) << out;
  EXPECT_NE(out.find("attdefs TAG3 TAG2 SIZE\n"), std::string::npos) << out;
  // One search string spans both lines, so it also checks that the references follow each other in
  // placement order. The second was placed without values and shows the defaults c and A.
  EXPECT_NE(out.find("insert DOOR TAG3=three SIZE=one\ninsert DOOR TAG3=c SIZE=A\n"), std::string::npos) << out;
  (void)r2;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
