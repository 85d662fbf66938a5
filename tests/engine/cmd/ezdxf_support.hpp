// Runs a Python script with the independent DXF reader (ezdxf) on a saved
// file: what the other reader sees is what the tests compare.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kavrel::engine::test {

// The script's standard output and error; the script reads the file as
// sys.argv[1]. The script travels in the environment, so its quotes need
// no escaping on the command line.
inline std::string run_ezdxf(const std::string& script, const std::string& path) {
  ::setenv("KAVREL_EZDXF_SCRIPT", script.c_str(), 1);
  const std::string cmd = "/usr/bin/python3 -c \"$KAVREL_EZDXF_SCRIPT\" '" + path + "' 2>&1";
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
    ::pclose(f);
  }
  return out;
}

}  // namespace kavrel::engine::test
