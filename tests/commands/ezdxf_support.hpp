// Runs a Python script with the independent DXF reader (ezdxf) on a saved
// file: what the other reader sees is what the tests compare.
#pragma once

#include <string>

#include "support/helper_program.hpp"

namespace kavrel::engine::test {

// What the script printed (it reads the file as sys.argv[1]); when it
// failed, its errors follow. Whatever else ezdxf or its libraries print
// (font warnings) stays out.
inline std::string run_ezdxf(const std::string& script, const std::string& path) {
  return kavrel::test::python_result(script, {path});
}

}  // namespace kavrel::engine::test
