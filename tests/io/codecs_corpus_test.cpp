// The real files of the corpus that hold images, multilines, multileaders,
// tables or regions: saved and reopened, every such entity (in the spaces
// and the blocks) comes back equal under its handle, and so do the
// multiline and table styles; the independent reader sees the same images,
// multilines and multileaders in a save as in the original.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "dxf/emitter.hpp"
#include "dxf/version.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_read/read.hpp"
#include "io/dxf_write/write.hpp"
#include "support/helper_program.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

// Sends each readable .dxf file of a local corpus directory through a save and compares the
// entities of the kinds picked here, matched by handle. The first test reads the save back with
// the program's own reader; the second gives original and save to a Python script using ezdxf,
// which can show a mistake that the reader and writer here share. Both skip when the directory is
// absent and pass over files that do not read or hold none of these kinds. A kind left out of the
// switch is not compared by the first test, so its loss would go unnoticed there.
bool codec_kind(doc::KindId id) {
  switch (id) {
    case doc::KindId::Image:
    case doc::KindId::MLine:
    case doc::KindId::MLeader:
    case doc::KindId::Table:
    case doc::KindId::Region:
      return true;
    default:
      return false;
  }
}

// Handle -> entity of the codecs' kinds, over the spaces and the blocks.
std::map<std::uint64_t, doc::EntityKind> codec_entities(const doc::Drawing& d) {
  // The copies outlive the walk over the drawing. For a repeated handle emplace keeps the first
  // entity met.
  std::map<std::uint64_t, doc::EntityKind> out;
  test::for_each_entity(d, [&out](const doc::Entity& e) {
    if (codec_kind(e.kind.id())) out.emplace(e.handle.value, e.kind);
  });
  return out;
}

TEST(CodecsCorpus, ComplexObjectsSaveAndReopenEqual) {
  const std::filesystem::path dir = test::corpus_dxf_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::size_t checked = 0;
  std::map<doc::KindId, std::size_t> seen;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string name = entry.path().filename().string();
    auto first = dxf_read::read(test::file_bytes(entry.path()));
    // A file the reader rejects is no failure here; the count after the loop guards against
    // passing over too many.
    if (!first) continue;
    const auto before = codec_entities(*first);
    if (before.empty()) continue;
    ++checked;
    for (const auto& [h, k] : before) ++seen[k.id()];
    // 2000 binary and 2018 ASCII: both encodings and both byte forms.
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
      SCOPED_TRACE(name + " as " + std::string(dxf::to_string(v)));
      // Both saves start from the drawing first read, so a loss in one version cannot carry over
      // into the other.
      const auto tags = dxf_write::tags(*first, v);
      // From R2007 on, text is written as UTF-8; older versions need characters outside their code
      // page as escapes. The emitter has to be told, since the tags do not say.
      const auto enc = v >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
      {
        const bool binary = v == dxf::Version::R2000;
        auto again = dxf_read::read(binary ? dxf::write_binary(tags, enc) : dxf::write_ascii_as(tags, enc));
        ASSERT_TRUE(again.has_value()) << again.error();
        const auto after = codec_entities(*again);
        // The loop below looks up only what was there before, so the sizes are compared as well to
        // catch entities that the save added.
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [h, k] : before) {
          const auto it = after.find(h);
          if (it == after.end()) {
            // Report and go on: the iterator is at the end and must not be followed, and the other
            // entities still deserve their check.
            ADD_FAILURE() << "handle " << std::hex << h << " (" << k.type_name() << ") is gone";
            continue;
          }
          EXPECT_TRUE(it->second == k) << "handle " << std::hex << h << " (" << k.type_name() << ") differs";
        }
        EXPECT_EQ(*again->mline_styles, *first->mline_styles);
        EXPECT_EQ(*again->table_styles, *first->table_styles);
      }
    }
  }
  // Without these minimums the test would pass on a corpus where nothing was compared. At least 11
  // files must take part, and each kind listed below must occur; regions are compared when present
  // but not demanded.
  EXPECT_GT(checked, 10u);
  for (const doc::KindId id : {doc::KindId::Image, doc::KindId::MLine, doc::KindId::MLeader, doc::KindId::Table}) {
    // For a kind never met, operator[] adds a zero, so the check fails with the kind's number.
    EXPECT_GT(seen[id], 0u) << static_cast<int>(id);
  }
}

// Compares, per line "original<TAB>save" of the list named by argv[1], what
// the reader sees of each image, multiline and multileader (by handle, over
// every layout and block); prints one line per difference, then DONE.
constexpr std::string_view kCompare = R"PY(
import sys, math, logging, ezdxf
logging.disable(logging.CRITICAL)

def close(a, b):
    if isinstance(a, (list, tuple)):
        return isinstance(b, (list, tuple)) and len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))
    return a == b

def pt(v):
    return [float(c) for c in v]

def view(e):
    t = e.dxftype()
    if t == 'IMAGE':
        d = e.image_def
        return {'insert': pt(e.dxf.insert), 'u': pt(e.dxf.u_pixel), 'v': pt(e.dxf.v_pixel),
                'size': pt(e.dxf.image_size)[:2], 'file': d.dxf.filename if d else None,
                'clip': [pt(p) for p in e.boundary_path]}
    if t == 'MLINE':
        return {'style': e.dxf.style_name, 'scale': e.dxf.scale_factor, 'just': e.dxf.justification,
                'flags': e.dxf.flags & 14, 'vertices': [pt(v.location) for v in e.vertices]}
    if t == 'MULTILEADER':
        c = e.context
        starts = [pt(l.vertices[0]) for ld in c.leaders for l in ld.lines if l.vertices]
        return {'text': c.mtext.default_content if c.mtext else None, 'starts': starts}
    return None

def objects(path):
    d = ezdxf.readfile(path)
    out = {}
    for space in list(d.layouts) + list(d.blocks):
        for e in space:
            v = view(e)
            if v is not None:
                out[e.dxf.handle] = (e.dxftype(), v)
    return out

def check(pair):
    original, save = pair
    lines = []
    try:
        want = objects(original)
        got = objects(save)
        for h, (t, v) in sorted(want.items()):
            if h not in got:
                lines.append('%s: %s %s is gone' % (save, t, h))
                continue
            for k, x in v.items():
                y = got[h][1].get(k)
                if not close(x, y):
                    lines.append('%s: %s %s %s: %r != %r' % (save, t, h, k, x, y))
    except Exception as ex:
        lines.append('%s: %s: %s' % (save, type(ex).__name__, ex))
    return lines

for l in open(sys.argv[1]):
    if l.strip():
        for line in check(l.rstrip('\n').split('\t')):
            print(line)
print('DONE')
)PY";

// Writes every save first, then starts Python once with a list of all file pairs. The script
// prints one line per difference and allows numbers a relative error of 1e-9, so an empty report
// means agreement.
TEST(CodecsCorpus, IndependentReaderSeesTheSameObjectsInASave) {
  const std::filesystem::path dir = test::corpus_dxf_dir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  // With a corpus at hand, a missing ezdxf is a failure and not a skip; otherwise this check could
  // drop out unnoticed.
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed to check the saves (tools/setup installs it)";
  // The process id keeps test runs at the same time out of each other's files.
  const auto out = std::filesystem::temp_directory_path() / fmt::format("kavrel_codecs_corpus_{}", ::getpid());
  std::filesystem::create_directories(out);
  std::string list;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    auto d = dxf_read::read(test::file_bytes(entry.path()));
    // Files with only tables or regions are saved too. The script has no view of those kinds, but
    // it must still be able to open the save.
    if (!d || codec_entities(*d).empty()) continue;
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
      // The version in the name keeps the two saves of one drawing apart.
      const auto saved = out / fmt::format("{}.{}.dxf", entry.path().stem().string(), dxf::to_string(v));
      const auto enc = v >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
      // The temporary stream closes at the end of the statement, so the file is complete before
      // Python opens it. Binary mode keeps the bytes as the emitter made them.
      std::ofstream(saved, std::ios::binary) << dxf::write_ascii_as(dxf_write::tags(*d, v), enc);
      // One pair per line with a tab between, the form in which the script splits it.
      list += entry.path().string() + "\t" + saved.string() + "\n";
    }
  }
  // An empty list would make the script print just DONE and the test pass without a comparison.
  ASSERT_FALSE(list.empty());
  const auto list_path = out / "list.txt";
  std::ofstream(list_path) << list;
  const kavrel::test::ProgramRun run = kavrel::test::run_python(kCompare, {list_path.string()});
  std::string report = run.result;
  // Clean up before the assertion below, which leaves the test when it fails; the output is
  // already copied into report.
  std::filesystem::remove_all(out);
  // DONE is the script's last line. If it is missing, the script broke off, and a short or empty
  // report would prove nothing.
  ASSERT_TRUE(report.ends_with("DONE\n")) << kavrel::test::describe(run);
  // Five characters are cut, DONE and its line end; whatever remains is differences.
  report.resize(report.size() - 5);
  EXPECT_EQ(report, "");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
