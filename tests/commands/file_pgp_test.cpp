// The command alias file: its reader's table of accepted and refused lines,
// the limits on hostile files, REINIT and ALIASEDIT, and typed aliases.
#include "commands/file/pgp.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "file_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace pgp = commands::file::pgp;
using test::FileSession;
using test::obj;

// Loads alias text directly through the reader and through the REINIT and ALIASEDIT commands, then
// checks the aliases taken, the warnings given and the command a typed alias starts. The alias
// table outlives a single test, so the fixture empties it on both sides of each one. Within a test
// the state carries on from call to call, so the order of steps matters: a reload depends on the
// file named earlier, and the limit checks depend on a table already full.
class FilePgp : public ::testing::Test, public FileSession {
 protected:
  FilePgp() { EXPECT_TRUE(call("aliasedit", R"({"clear": true})")); }
  // The store is the process's: the aliases a test typed would resolve the
  // names of every test after it in this executable.
  ~FilePgp() override { EXPECT_TRUE(call("aliasedit", R"({"clear": true})")); }
  // Runs a command that must succeed. A refusal is recorded with its message and a null value is
  // returned, so the failure is reported before the caller looks into the result.
  JsonValue ok(std::string_view id, const JsonValue& params) {
    auto r = call(id, params);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
    return r ? *r : JsonValue(nullptr);
  }
  // The reply must have a "warnings" entry, because the result of find is dereferenced unchecked.
  static std::string warnings(const JsonValue& v) { return to_json(*v.find("warnings")); }
};

TEST_F(FilePgp, LinesAcceptedAndRefused) {
  struct Case {
    const char* line;
    const char* alias;     // the alias taken, or "" for none
    const char* command;   // its command
    const char* warning;   // the warning, or ""
  };
  // The star marks a Kavrel command, and a target without it is taken as an external program.
  // Further stars, dots, underscores and blanks before the name are dropped and both sides are
  // lowered, so "  Zz ,  *  ._Zoom\r" gives zz for zoom.
  for (const Case& c : {
           Case{"L, *LINE ; draw lines", "l", "line", ""},
           {"C,*_CIRCLE", "c", "circle", ""},
           {"C,**.circle", "c", "circle", ""},
           {"  Zz ,  *  ._Zoom\r", "zz", "zoom", ""},
           {"; only a comment", "", "", ""},
           {"   ", "", "", ""},
           {"LINE,*CIRCLE", "", "", "line 1: LINE is a command name; it stays the command; skipped"},
           {"X,NOTEPAD", "", "",
            "line 1: X is an external command; Kavrel doesn't run programs from alias files"},
           {"A B,*ARC", "", "", "line 1: `A B` can't be an alias; skipped"},
           {"it's,*ARC", "", "", "line 1: `it's` can't be an alias; skipped"},
           {"{a,*ARC", "", "", "line 1: `{a` can't be an alias; skipped"},
           {"a\x7f,*ARC", "", "", "line 1: `a\x7f` can't be an alias; skipped"},
           {"a\xc2\x85z,*ARC", "", "", "line 1: `a\xc2\x85z` can't be an alias; skipped"},
           {",*ARC", "", "", "line 1: `` can't be an alias; skipped"},
           {"Z,*NOSUCH", "", "", "line 1: Z: unknown command *NOSUCH; skipped"},
           {"Z,*", "", "", "line 1: Z: unknown command *; skipped"},
           {"no comma here", "", "", "line 1: `no comma here` is not ALIAS, *COMMAND; skipped"},
       }) {
    SCOPED_TRACE(c.line);
    const pgp::Loaded l = pgp::load(c.line, std::nullopt);
    // An empty alias column means the row must add nothing to the table.
    EXPECT_EQ(l.count, *c.alias != 0 ? 1u : 0u);
    if (*c.alias != 0) {
      EXPECT_EQ(pgp::user_alias(c.alias), c.command);
    }
    // A row without a warning compares with the empty string, so an unexpected warning fails it
    // too.
    EXPECT_EQ(l.warnings.empty() ? std::string() : l.warnings.front(), c.warning);
  }
  // An alias may have 64 characters; the 65th gets it refused.
  const std::string a64(64, 'a');
  EXPECT_EQ(pgp::load(a64 + ",*ARC", std::nullopt).count, 1u);
  EXPECT_EQ(pgp::load(a64 + "a,*ARC", std::nullopt).warnings,
            std::vector<std::string>{"line 1: `" + a64 + "a` can't be an alias; skipped"});
}

TEST_F(FilePgp, WholeFile) {
  // Byte-order marks, numbered lines, the later definition winning.
  const std::string text =
      "\xEF\xBB\xBF\xEF\xBB\xBF; aliases\n\nL, *LINE ; draw lines\nQ,*QSAVE\nbad\nl,*circle\n" +
      std::string(5000, 'x') + "\n";
  const pgp::Loaded l = pgp::load(text, std::nullopt);
  EXPECT_EQ(l.count, 2u);
  EXPECT_EQ(pgp::user_alias("l"), "circle");
  EXPECT_EQ(pgp::user_alias("q"), "qsave");
  EXPECT_EQ(l.warnings, (std::vector<std::string>{"line 5: `bad` is not ALIAS, *COMMAND; skipped",
                                                  "line 7: line too long; skipped"}));
  // Long lines count characters, not bytes, and only what the comment leaves.
  std::string wide;
  // Each round adds one two-byte character, so the line has 4006 characters in 8006 bytes. It is
  // refused for its alias, not for its length, as a limit counted in bytes could do.
  for (int i = 0; i < 4000; ++i) wide += "\xC3\xA9";
  const auto wide_warnings = pgp::load("x" + wide + ",*ARC", std::nullopt).warnings;
  ASSERT_EQ(wide_warnings.size(), 1u);
  EXPECT_EQ(wide_warnings.front().find("too long"), std::string::npos) << wide_warnings.front();
  EXPECT_TRUE(pgp::load("A,*ARC ;" + std::string(9000, 'c'), std::nullopt).warnings.empty());
}

TEST_F(FilePgp, HostileFileLimits) {
  std::string bad;
  for (int i = 0; i < 150; ++i) bad += "nonsense\n";
  const pgp::Loaded many_warnings = pgp::load(bad, std::nullopt);
  // Of 150 bad lines the first 100 are reported and the others are dropped silently.
  ASSERT_EQ(many_warnings.warnings.size(), 100u);
  EXPECT_EQ(many_warnings.warnings.back(), "line 100: `nonsense` is not ALIAS, *COMMAND; skipped");

  std::string aliases;
  // The bound is inclusive, so this makes 10001 different aliases, a0 to a10000, and the last one
  // exceeds the limit. One warning covers everything from there on.
  for (int i = 0; i <= 10000; ++i) aliases += "a" + std::to_string(i) + ",*LINE\n";
  const pgp::Loaded full = pgp::load(aliases, std::nullopt);
  EXPECT_EQ(full.count, 10000u);
  EXPECT_EQ(full.warnings, std::vector<std::string>{"line 10001: more than 10000 aliases; the rest are skipped"});
  // The table is still full from the load above, so a single new name meets the same limit, this
  // time as a refusal.
  EXPECT_EQ(refusal("aliasedit", obj({{"set", obj({{"extra", "line"}})}})),
            "invalid parameters for `aliasedit`: more than 10000 aliases");
  // Replacing an alias is no new one.
  EXPECT_TRUE(call("aliasedit", obj({{"set", obj({{"a5", "circle"}})}})));
}

TEST_F(FilePgp, ReinitAndAliasedit) {
  const std::size_t before = s.history.size();
  const JsonValue none = ok("reinit", JsonValue(nullptr));
  EXPECT_EQ(to_json(none), R"({"aliases":{},"file":null,"loaded":0,"warnings":[]})");
  // REINIT without a file still succeeds and adds exactly one line to the history.
  EXPECT_EQ(s.history.size(), before + 1);
  EXPECT_EQ(s.history.back(), "No command alias file is loaded; ALIASEDIT {file} loads one.");

  const std::string file = path("my.pgp");
  write(file, "L,*LINE\nC,*CIRCLE\n");
  const JsonValue loaded = ok("aliasedit", obj({{"file", file}}));
  EXPECT_EQ(to_json(loaded), to_json(obj({{"aliases", obj({{"c", "circle"}, {"l", "line"}})},
                                          {"file", file},
                                          {"loaded", 2},
                                          {"warnings", JsonArray{}}})));
  // A text keeps the file as the source; REINIT reloads the file.
  const JsonValue text = ok("aliasedit", obj({{"text", "Z,*ZOOM\nq,qq"}}));
  EXPECT_EQ(to_json(*text.find("aliases")), R"({"z":"zoom"})");
  EXPECT_EQ(*text.find("file"), JsonValue(file));
  EXPECT_EQ(warnings(text),
            R"(["line 2: q is an external command; Kavrel doesn't run programs from alias files"])");
  // The reload replaces the whole table: z from the text is gone, and the aliases come back sorted
  // although the file lists L first.
  const JsonValue again = ok("reinit", JsonValue(nullptr));
  EXPECT_EQ(to_json(*again.find("aliases")), R"({"c":"circle","l":"line"})");
  EXPECT_EQ(s.history.back(), "2 command alias(es) loaded from " + file + ".");
  ok("reinit", obj({{"text", "K,*LINE"}}));
  EXPECT_EQ(s.history.back(), "1 command alias(es) loaded.");

  // set, remove and clear.
  const JsonValue set = ok("aliasedit", obj({{"clear", true}, {"set", obj({{"K", "*_LINE"}})}}));
  EXPECT_EQ(to_json(set), R"({"aliases":{"k":"line"},"file":null,"loaded":1,"warnings":[]})");
  // Names to remove are trimmed and lowered too, and an entry that is not a string is passed over
  // without a refusal.
  EXPECT_EQ(to_json(*ok("aliasedit", obj({{"remove", JsonArray{JsonValue(" K "), JsonValue(5)}}})).find("aliases")),
            "{}");
  struct Case {
    JsonValue params;
    const char* refusal;
  };
  for (const Case& c : {
           Case{obj({{"set", JsonArray{}}}), "`set` is an object {alias: command}"},
           {obj({{"set", obj({{"a b", "line"}})}}), "`a b` can't be an alias"},
           {obj({{"set", obj({{"k", 5}})}}), "k: the command must be a name"},
           {obj({{"set", obj({{"k", "nosuch"}})}}), "k: unknown command nosuch"},
           {obj({{"remove", "k"}}), "`remove` is a list of aliases"},
           {obj({{"file", 5}}), "`file` must be a file path"},
           {obj({{"file", path("none.pgp")}}), ""},
       }) {
    const std::string r = refusal("aliasedit", c.params);
    // The last row leaves its refusal empty because the expected message contains a path known
    // only at run time.
    const std::string expect = *c.refusal != 0 ? std::string(c.refusal) : path("none.pgp") + ": not found";
    EXPECT_EQ(r, "invalid parameters for `aliasedit`: " + expect);
  }
  // Entries before a refused one stay.
  EXPECT_FALSE(call("aliasedit", obj({{"set", obj({{"a", "arc"}, {"b", "nosuch"}})}})));
  EXPECT_EQ(pgp::user_alias("a"), "arc");
}

TEST_F(FilePgp, ReinitOfAVanishedFile) {
  const std::string file = path("gone.pgp");
  write(file, "L,*LINE\n");
  ok("reinit", obj({{"file", file}}));
  std::filesystem::remove(file);
  EXPECT_EQ(refusal("reinit", JsonValue(nullptr)), "invalid parameters for `reinit`: " + file + ": not found");
  // The failed reload leaves the earlier aliases in place, so the file has to be read before the
  // table is replaced.
  EXPECT_EQ(pgp::user_alias("l"), "line");
}

TEST_F(FilePgp, TypedAliasesComeBeforeBuiltInOnes) {
  ASSERT_TRUE(call("new", "{}"));
  // "c" is the circle row's own alias; the user's wins.
  ok("aliasedit", obj({{"text", "C,*LINE\nzz,*u"}}));
  ASSERT_TRUE(s.cmdline("c"));
  ASSERT_TRUE(s.running);
  EXPECT_EQ(s.running->id, "line");
  // LINE is still running at this point and is ended before the lookups below.
  s.cancel();
  // Taking over the alias "c" does not hide the command's full name. Lookups ignore case, so "ZZ"
  // finds the alias stored as zz.
  EXPECT_EQ(s.registry.resolve_alias("CIRCLE"), "circle");
  EXPECT_EQ(s.registry.resolve_alias("ZZ"), "u");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
