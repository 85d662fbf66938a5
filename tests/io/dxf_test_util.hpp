// Small helpers for the DXF reader and writer tests: tags built in code,
// whole files made from them, the walk over every entity of a drawing, and
// the independent reader's audit of a written file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "doc/drawing.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tag.hpp"
#include "io/io.hpp"
#include "support/helper_program.hpp"
#include "support/paths.hpp"
#include "support/file_bytes.hpp"

namespace kavrel::io::test {

// The DXF folder of the shared corpus of other programs' files
// (KAVREL_CORPUS_DIR, else beside the repository).
inline std::filesystem::path corpus_dxf_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

// A whole file's bytes.
inline std::string file_bytes(const std::filesystem::path& p) { return kavrel::test::file_bytes(p); }

inline dxf::Tag S(std::int32_t code, std::string s) { return dxf::Tag{code, dxf::Value::make_text(std::move(s))}; }
inline dxf::Tag R(std::int32_t code, double x) { return dxf::Tag{code, dxf::Value::make_real(x)}; }
inline dxf::Tag I(std::int32_t code, std::int64_t i) { return dxf::Tag{code, dxf::Value::make_int(i)}; }

// The drawing the reader makes of a whole file's bytes; a test that expects
// the file to read fails on the reader's message.
inline doc::Drawing open(const std::string& bytes) {
  auto d = read(bytes, "in.dxf");
  if (!d) throw std::runtime_error(d.error().display());
  return std::move(*d);
}

// A file of the given sections, each a name and its groups.
struct Sec {
  std::string name;
  std::vector<dxf::Tag> tags;
};
inline std::vector<dxf::Tag> file_tags(const std::vector<Sec>& sections) {
  std::vector<dxf::Tag> out;
  for (const Sec& s : sections) {
    out.push_back(S(0, "SECTION"));
    out.push_back(S(2, s.name));
    out.insert(out.end(), s.tags.begin(), s.tags.end());
    out.push_back(S(0, "ENDSEC"));
  }
  out.push_back(S(0, "EOF"));
  return out;
}
inline std::string ascii_file(const std::vector<Sec>& sections) {
  const auto tags = file_tags(sections);
  return dxf::write_ascii_as(tags, dxf::TextEncoding::Utf8);
}

// Every entity of model space, the layouts and the blocks.
inline void for_each_entity(const doc::Drawing& d, const std::function<void(const doc::Entity&)>& f) {
  for (const auto& e : d.model->iter()) f(*e);
  for (const auto& l : *d.layouts) {
    for (const auto& e : l.entities.iter()) f(*e);
  }
  for (const auto& [name, b] : *d.blocks) {
    for (const auto& e : b->entities.iter()) f(*e);
  }
}

// Runs a python3-ezdxf script over the bytes (written to a temporary file
// the script has opened as `d`): what the script printed; when it failed,
// its errors and whatever else it wrote follow.
inline std::string ezdxf_script(const std::string& bytes, const std::string& stem, const std::string& script) {
  // The process id keeps runs of the suite side by side apart.
  const auto path =
      std::filesystem::temp_directory_path() / fmt::format("kavrel_ezdxf_{}_{}.dxf", stem, ::getpid());
  std::ofstream(path, std::ios::binary) << bytes;
  const kavrel::test::ProgramRun run =
      kavrel::test::run_python("import ezdxf\nd = ezdxf.readfile(sys.argv[1])\n" + script, {path.string()});
  std::filesystem::remove(path);
  return run.status == 0 ? run.result : run.result + run.output;
}

// The script lines that print the audit's errors and then "OK" or "ERRORS".
inline constexpr std::string_view kEzdxfAudit =
    "a = d.audit()\n"
    "for e in a.errors: print(e.message)\n"
    "print('OK' if not a.has_errors else 'ERRORS')\n";

// python3-ezdxf reads the file and its audit finds no error; the empty text
// when that holds, else what it reported.
inline std::string ezdxf_check(const std::string& bytes, const std::string& stem) {
  const std::string out = ezdxf_script(bytes, stem, std::string(kEzdxfAudit));
  if (out.ends_with("OK\n")) return {};
  return out.empty() ? std::string("no output") : out;
}

inline bool have_ezdxf() { return kavrel::test::have_python_module("ezdxf"); }

}  // namespace kavrel::io::test
