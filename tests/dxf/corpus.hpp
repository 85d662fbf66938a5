// The shared corpus of other programs' files, for the tokenizer tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/paths.hpp"
#include "support/file_bytes.hpp"

namespace kavrel::dxf::test {

// The corpus's DXF folder beside the source tree; KAVREL_CORPUS_DIR names
// another place for it.
inline std::filesystem::path corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

// A whole file's bytes.
inline std::string read_file(const std::filesystem::path& path) { return kavrel::test::file_bytes(path); }

}  // namespace kavrel::dxf::test
