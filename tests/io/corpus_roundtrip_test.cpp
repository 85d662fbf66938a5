// Every real file of the corpus, saved as 2000 ASCII, 2013 binary and 2018
// ASCII, is checked by the independent reader: each save audits clean and
// holds the same entities per kind in its spaces as the file itself. The
// kinds the program turns into others on reading are listed here and only
// here. One python process reads every file, so the run stays short.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "support/helper_program.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

// Reads each line "original<TAB>save" of the list named by argv[1], and
// prints one line per fault. Counts are per DXF type over model space and
// every paper space; the original's kinds are first turned into what the
// program makes of them.
constexpr std::string_view kCheck = R"PY(
import sys, collections, logging, ezdxf
# Warnings about the originals' own contents are not findings about the saves.
logging.disable(logging.CRITICAL)
from concurrent.futures import ProcessPoolExecutor

def converted(e):
    t = e.dxftype()
    # The kinds the program reads as others.
    if t == 'POLYLINE':
        if e.is_2d_polyline:
            return {'LWPOLYLINE': 1}
        if e.is_3d_polyline:
            return {'POLYLINE': 1}
        if e.is_poly_face_mesh:
            return {'3DFACE': sum(1 for _ in e.faces())}
        if e.is_polygon_mesh:
            m, n = e.dxf.m_count, e.dxf.n_count
            mc = m if e.is_m_closed else m - 1
            nc = n if e.is_n_closed else n - 1
            return {'3DFACE': max(mc, 0) * max(nc, 0)}
    if t == '3DLINE':
        return {'LINE': 1}
    if t in ('REPEAT', 'ENDREP'):
        return {}
    return {t: 1}

def counts(path, convert):
    d = ezdxf.readfile(path)
    c = collections.Counter()
    for layout in d.layouts:
        for e in layout:
            # A layout's own paper-space viewport is the layout's, not an entity.
            if e.dxftype() == 'VIEWPORT' and layout.is_any_paperspace and e.dxf.get('id', 0) == 1:
                continue
            for k, n in (converted(e) if convert else {e.dxftype(): 1}).items():
                c[k] += n
    return d, c

def check(pair):
    original, save = pair
    out = []
    try:
        _, want = counts(original, True)
        d, got = counts(save, False)
        a = d.audit()
        for err in a.errors:
            out.append('%s: audit: %s' % (save, err.message))
        if want != got:
            keys = sorted(set(want) | set(got))
            diff = ', '.join('%s %d->%d' % (k, want[k], got[k]) for k in keys if want[k] != got[k])
            out.append('%s: entities differ: %s' % (save, diff))
    except Exception as ex:
        out.append('%s: %s: %s' % (save, type(ex).__name__, ex))
    return out

pairs = [l.rstrip('\n').split('\t') for l in open(sys.argv[1]) if l.strip()]
with ProcessPoolExecutor(max_workers=4) as pool:
    for lines in pool.map(check, pairs):
        for l in lines:
            print(l)
print('DONE')
)PY";

TEST(CorpusRoundTrip, EverySaveAuditsCleanAndKeepsItsEntities) {
  const auto dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed to check the saves (tools/setup installs it)";
  const auto out = std::filesystem::temp_directory_path() / fmt::format("kavrel_corpus_rt_{}", ::getpid());
  std::filesystem::create_directories(out);
  struct Form {
    dxf::Version version;
    bool binary;
    const char* tag;
  };
  const Form forms[] = {{dxf::Version::R2000, false, "2000a"},
                        {dxf::Version::R2013, true, "2013b"},
                        {dxf::Version::R2018, false, "2018a"}};
  std::string list;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string name = entry.path().filename().string();
    auto d = read(test::file_bytes(entry.path()), name);
    if (!d) continue;  // the refused R12 binary layout; EveryFileOpens says which
    ++files;
    for (const Form& f : forms) {
      const auto saved = out / fmt::format("{}.{}.dxf", entry.path().stem().string(), f.tag);
      std::ofstream(saved, std::ios::binary) << dxf_write::bytes(*d, f.version, f.binary);
      list += entry.path().string() + "\t" + saved.string() + "\n";
    }
  }
  EXPECT_GT(files, 40);
  const auto list_path = out / "list.txt";
  std::ofstream(list_path) << list;
  const kavrel::test::ProgramRun run = kavrel::test::run_python(kCheck, {list_path.string()});
  std::string report = run.result;
  std::filesystem::remove_all(out);
  ASSERT_TRUE(report.ends_with("DONE\n")) << kavrel::test::describe(run);
  report.resize(report.size() - 5);
  EXPECT_EQ(report, "");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
