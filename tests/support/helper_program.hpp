// Runs a helper program (the independent DXF reader's Python scripts, file
// checkers) for a test. What the test reads is the helper's result alone:
// whatever else the program or its libraries print (font warnings,
// deprecation notes) is kept apart for the failure message.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::test {

struct ProgramRun {
  int status = -1;     // exit status; -1 when it could not run or was killed
  std::string result;  // what the script printed (run_python) or standard output (run_program)
  std::string output;  // everything else it wrote: standard error, and a script's standard output
};

// Runs a program given as its argument vector (no shell: arguments need no
// quoting), standard output and standard error in separate files.
[[nodiscard]] ProgramRun run_program(const std::vector<std::string>& argv);

// Runs a Python 3 script under /usr/bin/python3 with the arguments as
// sys.argv[1:]. The script's own print() calls write its result to a file
// of their own, so anything a library writes to standard output does not
// mix into it.
[[nodiscard]] ProgramRun run_python(std::string_view script, const std::vector<std::string>& args = {});

// What a script printed; when it failed, its status and everything else it
// wrote follow (the text a test compares then names the failure).
[[nodiscard]] std::string python_result(std::string_view script, const std::vector<std::string>& args = {});
// The same for a script kept in a file.
[[nodiscard]] std::string python_file_result(const std::filesystem::path& script,
                                             const std::vector<std::string>& args = {});

// The failure text of a run: its status, result and other output.
[[nodiscard]] std::string describe(const ProgramRun& run);

// True when /usr/bin/python3 imports the module.
[[nodiscard]] bool have_python_module(std::string_view module);

}  // namespace kavrel::test
