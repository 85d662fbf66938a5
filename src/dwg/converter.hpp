// Which converter turns DWG into DXF text, and how it is started: the
// installed one (Node.js running converter/dwg2dxf.mjs, installed by
// tools/setup), or one a test puts in its place.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dwg/child.hpp"

namespace kavrel::dwg {

// The converter is run as `argv... INPUT HEADER` in a private folder, where
// INPUT is the DWG file and HEADER the file it may write the header values
// to (header_patch.hpp); it prints the DXF text and exits with 0, or with 2
// (the reader refused the file) or 3 (the DXF writer failed) after one line of
// text on standard error for the user, 4 or 5 for a fault of the reader or the
// writer. Any other end is a fault of the reader.
struct Converter {
  std::vector<std::string> argv;                // program (absolute path) and leading arguments
  // The same converter kept warm (warm.hpp), or empty for none: a program
  // that answers request lines with frames, one conversion at a time.
  std::vector<std::string> serve_argv;
  std::vector<std::filesystem::path> needs;     // files that must exist for it to run
  std::filesystem::path temp_root;              // where its private folder goes; empty: $TMPDIR or /tmp
  ChildLimits limits;

  // Node.js (the first `node` or `nodejs` on PATH) running the installed
  // script with the WebAssembly engine's baseline compiler only; argv is
  // empty when there is no Node.js.
  static Converter installed();
  // True when the program and everything it needs are there.
  bool present() const;
};

}  // namespace kavrel::dwg
