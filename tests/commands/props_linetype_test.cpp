// LINETYPE and -LINETYPE: the built-in library (scaled for metric drawings),
// .lin files and texts read defensively (bad lines and names reported, not
// fatal; oversized text and non-regular files refused), reloads, and the
// current linetype, with refusals that leave no half-done load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "doc/library.hpp"
#include "support/paths.hpp"
#include "props_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::PropsSession;

// Checks how linetypes enter a drawing, from the built-in library, a .lin file or text passed in,
// and how one becomes current. The first two tests call the command with parameters and read the
// lists and warnings it returns. The last one answers the prompts of the interactive form and
// reads the session's history lines. Drawings carry their linetypes from step to step within a
// test, so whether a name counts as added, already loaded or reloaded depends on the calls before
// it.
std::string lin_path() {
  return (std::filesystem::path(KAVREL_TEST_DATA_DIR) / "engine" / "props" / "sample.lin").string();
}

// Expects the key to be present and to hold an array of strings only, because nothing is checked
// before dereferencing.
std::vector<std::string> texts(const JsonValue& v, std::string_view key) {
  std::vector<std::string> out;
  for (const JsonValue& e : *v.find(key)->if_array()) out.push_back(*e.if_string());
  return out;
}

TEST(PropsLinetype, LibraryAndCurrent) {
  PropsSession f(/*metric=*/true);
  const JsonValue list = f.same("linetype", "{}");
  EXPECT_EQ(list.find("library")->if_array()->size(), doc::library::standard_linetypes().size());
  f.step("linetype", R"({"load": "dashed"})");
  const doc::Linetype* lt = f.drawing().linetype("DASHED");
  ASSERT_NE(lt, nullptr);
  // The library holds its lengths in inches, so its own DASHED entry serves as the reference for
  // the metric copy.
  const doc::Linetype* inch = nullptr;
  for (const doc::Linetype& l : doc::library::standard_linetypes()) {
    if (l.name == "DASHED") inch = &l;
  }
  ASSERT_NE(inch, nullptr);
  // A metric drawing receives each length times 25.4, so a dash of 0.5 would be stored as 12.7.
  EXPECT_DOUBLE_EQ(lt->elements[0].length, inch->elements[0].length * 25.4);
  f.same("linetype", R"({"load": "DASHED"})");
  const std::string p = "invalid parameters for `linetype`: ";
  EXPECT_EQ(f.refusal("linetype", R"({"load": "nosuch"})"), p + "linetype `nosuch` not found in the library");
  EXPECT_EQ(f.refusal("linetype", R"({"current": "HIDDEN"})"), p + "linetype `HIDDEN` is not loaded");
  // A load followed by a refused current linetype keeps neither.
  EXPECT_EQ(f.refusal("linetype", R"({"load": "HIDDEN", "current": "CENTER"})"), p + "linetype `CENTER` is not loaded");
  // The load takes effect before the current name is checked, so both work in one call. The name
  // is stored as typed, not as the linetype spells it.
  f.step("linetype", R"({"load": "CENTER", "current": "center"})");
  EXPECT_EQ(f.drawing().header->str("CELTYPE", ""), "center");
  // Null parameters count as not given, so this call only sets the current linetype.
  f.step("linetype", R"({"file": null, "text": null, "current": "bylayer"})");
  EXPECT_EQ(f.drawing().header->str("CELTYPE", ""), "bylayer");
  f.step("linetype", R"({"load": "*"})");
  f.same("linetype", R"({"load": "*"})");
}

TEST(PropsLinetype, LinFileReadDefensively) {
  PropsSession f;
  const JsonValue r = f.step("linetype", R"({"file": ")" + lin_path() + R"("})");
  EXPECT_EQ(texts(r, "added"), (std::vector<std::string>{"ALPHA", "BETA", "GAS"}));
  const std::vector<std::string> warnings = texts(r, "warnings");
  const auto has = [&](std::string_view w) { return std::ranges::find(warnings, w) != warnings.end(); };
  EXPECT_TRUE(has("CONTINUOUS is a reserved name; not loaded"));
  // A name with a bar in it is dropped without stopping the rest of the file.
  EXPECT_EQ(f.drawing().linetype("BAD|NAME"), nullptr);
  // A missing text style is only a warning: GAS is loaded and keeps its text.
  EXPECT_TRUE(has("GAS: text style Notes is not in this drawing; its text uses the default style"));
  EXPECT_TRUE(std::ranges::any_of(warnings, [](const std::string& w) { return w.starts_with("line "); }))
      << "the broken pattern line is reported by number";
  ASSERT_NE(f.drawing().linetype("GAS"), nullptr);
  EXPECT_TRUE(f.drawing().linetype("GAS")->elements[1].text.has_value());

  // Again: already loaded; with reload the stored name stays.
  f.edit().linetypes.mut()[*f.drawing().linetypes.position("ALPHA")].name = "Alpha";
  f.settle();
  const JsonValue again = f.same("linetype", R"({"text": "*alpha,New\nA,1,-1\n", "load": "A*"})");
  EXPECT_EQ(texts(again, "alreadyLoaded"), std::vector<std::string>{"Alpha"});
  // Only reload replaces the definition: the description becomes New, while the name in the
  // drawing stays Alpha.
  const JsonValue re = f.step("linetype", R"({"text": "*alpha,New\nA,1,-1\n", "reload": true})");
  EXPECT_EQ(texts(re, "reloaded"), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(f.drawing().linetype("alpha")->description, "New");
  EXPECT_EQ(f.drawing().linetype("alpha")->name, "Alpha");

  const std::string p = "invalid parameters for `linetype`: ";
  // The text itself is valid, but neither B nor Q* matches its only linetype A. With no `load`
  // given, the next case reports the pattern as `*`.
  EXPECT_EQ(f.refusal("linetype", R"({"text": "*A,x\nA,1\n", "load": "B, Q*"})"),
            p + "no linetype matching `B, Q*` in the given text");
  EXPECT_EQ(f.refusal("linetype", R"({"text": "garbage"})"), p + "no linetype matching `*` in the given text");
  // Not a regular file; too large.
  EXPECT_EQ(f.refusal("linetype", R"({"file": "/"})").rfind(p + "/: ", 0), 0u);
  // 8388609 is 8 * 1024 * 1024 + 1, one byte over the limit.
  EXPECT_EQ(f.refusal("linetype", R"({"text": ")" + std::string(8388609, 'a') + "\"}"),
            p + "`text` is larger than 8 MB");
  // Mixed selection of names with wildcards.
  const JsonValue picked = f.same("linetype", R"({"file": ")" + lin_path() + R"(", "load": "A*, beta"})");
  EXPECT_EQ(texts(picked, "alreadyLoaded"), (std::vector<std::string>{"Alpha", "BETA"}));
}

TEST(PropsLinetype, DashLinetypeMachine) {
  PropsSession f;
  std::size_t mark = f.s.history.size();
  f.type("-linetype");
  EXPECT_EQ(f.since(mark).back(), "Current linetype: \"ByLayer\"");
  f.answer("x");
  EXPECT_EQ(f.since(mark).back(), "Invalid option keyword.");
  f.answer("LOAD");
  f.answer("DASHED, HIDDEN");
  // An empty answer to the file question takes the built-in library.
  f.answer("");
  auto lines = f.since(mark);
  EXPECT_EQ(lines[lines.size() - 2], "Linetype(s) DASHED loaded.");
  EXPECT_EQ(lines.back(), "Linetype(s) HIDDEN loaded.");
  f.answer("l");
  f.answer("DASH*");
  f.answer("");
  // The library route takes no partial wildcards, although `*` alone is accepted as a `load` value
  // by the command.
  EXPECT_EQ(f.since(mark).back(), "invalid parameters for `linetype`: linetype `DASH*` not found in the library");
  // From the file: ALPHA added, then a question for each one present.
  ASSERT_TRUE(f.run("linetype", R"({"text": "*BETA,old\nA,1,-1\n*GAS,old\nA,1,-1\n"})"));
  f.answer("l");
  f.answer("*");
  f.answer("/nonexistent/file.lin");
  // A file that cannot be read does not end the command: the error names it and the next answer is
  // again taken as a path.
  EXPECT_NE(f.since(mark).back().find("/nonexistent/file.lin"), std::string::npos);
  f.answer(lin_path());
  EXPECT_NE(f.s.prompt_text().find("Linetype BETA is already loaded. Reload it?"), std::string::npos);
  f.answer("n");
  EXPECT_NE(f.s.prompt_text().find("Linetype GAS is already loaded. Reload it?"), std::string::npos);
  // An empty answer means yes here, so GAS is reloaded while BETA, answered with n, keeps its old
  // description.
  f.answer("");
  EXPECT_EQ(f.since(mark).back(), "Linetype GAS reloaded.");
  EXPECT_EQ(f.drawing().linetype("BETA")->description, "old");
  EXPECT_NE(f.drawing().linetype("GAS")->description, "old");
  EXPECT_NE(f.drawing().linetype("ALPHA"), nullptr);
  f.answer("s");
  f.answer("?");
  const std::vector<std::string> listed = f.since(mark);
  EXPECT_NE(std::ranges::find(listed, "Loaded linetypes:"), listed.end());
  // The listing leaves the question for the current linetype open, so this answer sets it.
  f.answer("bylayer");
  EXPECT_EQ(f.drawing().header->str("CELTYPE", ""), "bylayer");
  f.answer("");
  EXPECT_FALSE(f.s.running.has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
