// The shared runner of helper programs: a test reads the helper's result
// alone, whatever else the program or its libraries print.
#include "support/helper_program.hpp"

#include <gtest/gtest.h>

namespace kavrel::test {
namespace {
namespace KAVREL_UNITY_ID {

// A library's warnings on standard output, on standard error and through
// Python's logging (as a font manager reports a missing family) stay out of
// the script's result and are kept for the failure message.
TEST(HelperProgram, ScriptResultLeavesOutWhatLibrariesPrint) {
  const ProgramRun run = run_python(
      "import logging, sys\n"
      "sys.stdout.write(\"findfont: Font family 'Txt' not found.\\n\")\n"
      "sys.stdout.flush()\n"
      "logging.getLogger('fonts').warning('findfont: Font family %r not found.', 'Txt')\n"
      "print(repr(1.5), repr(-2.25))\n"
      "print('second', sys.argv[1], sys.argv[2])\n"
      "sys.stderr.write('a note\\n')\n",
      {"it's", "two words"});
  ASSERT_EQ(run.status, 0) << describe(run);
  EXPECT_EQ(run.result, "1.5 -2.25\nsecond it's two words\n");
  EXPECT_NE(run.output.find("findfont: Font family 'Txt' not found."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("a note"), std::string::npos) << run.output;
}

// A failing script gives its status and its traceback, and no result.
TEST(HelperProgram, FailingScriptKeepsItsStatusAndMessage) {
  const ProgramRun run = run_python("raise SystemExit('no such entity')\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.result, "");
  EXPECT_NE(run.output.find("no such entity"), std::string::npos) << describe(run);
}

// Another program: its standard output is the result, its standard error
// kept apart; a program that is not there does not run.
TEST(HelperProgram, ProgramOutputAndErrorsApart) {
  const ProgramRun run = run_program({"/bin/sh", "-c", "echo result; echo warning >&2; exit 3"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.result, "result\n");
  EXPECT_EQ(run.output, "warning\n");
  EXPECT_EQ(run_program({"/nonexistent/kavrel-helper"}).status, -1);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::test
