// The document commands with the program's own drawing-file code behind the
// hooks: the real files of the shared corpus open with their entities and
// binary flag, and the sample drawing and corpus files survive save and open
// (checked by the independent DXF reader too) once the writer is present.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "commands/file/file.hpp"
#include "commands/file/sample.hpp"
#include "doc/text.hpp"
#include "dxf/version.hpp"
#include "file_support.hpp"
#include "io/dxf_write/entity.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"
#include "support/paths.hpp"
#include "support/file_bytes.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::FileSession;
using test::obj;

std::expected<doc::Drawing, std::string> real_read(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}
std::expected<Bytes, std::string> real_write(const doc::Drawing& d, std::string_view name) {
  auto t = io::write_with(d, name, io::SaveAs{});
  if (!t) return std::unexpected(t.error().display());
  return Bytes(t->begin(), t->end());
}
std::expected<Bytes, std::string> real_write_as(const doc::Drawing& d, std::string_view name, SaveAs o) {
  std::optional<dxf::Version> v;
  if (!o.version.empty()) v = dxf::version::parse(o.version);
  auto t = io::write_with(d, name, io::SaveAs{.binary = o.binary, .version = v});
  if (!t) return std::unexpected(t.error().display());
  return Bytes(t->begin(), t->end());
}

std::filesystem::path corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

// Per space, the entity kinds in draw order.
// The kinds of each space in order, counting only the kinds the DXF writer
// writes so far (records kept unread are left out too), so a round trip is
// compared on what a save can carry.
std::map<std::string, std::vector<int>> kinds(const doc::Drawing& d) {
  std::map<std::string, std::vector<int>> out;
  const auto add = [&out](const std::string& space, const doc::Entity& e) {
    doc::KindId id = e.kind.id();
    // A kind the reader keeps as a raw record still counts as its kind.
    if (const auto* u = e.kind.get_if<doc::Unknown>()) {
      for (std::size_t k = 0; k < doc::kKindCount; ++k) {
        const auto kid = static_cast<doc::KindId>(k);
        if (ascii_uppercase(doc::EntityKind::type_name(kid)) == u->dxf_type) id = kid;
      }
      if (u->dxf_type == "INSERT") id = doc::KindId::Insert;
      if (u->dxf_type == "ATTDEF") id = doc::KindId::AttDef;
    }
    if (!io::dxf_write::writes_kind(id) || id == doc::KindId::Unknown) return;
    out[space].push_back(static_cast<int>(id));
  };
  for (const auto& e : d.model->iter()) add("*model", *e);
  for (const auto& l : *d.layouts) {
    for (const auto& e : l.entities.iter()) add(l.name, *e);
  }
  return out;
}

class FileRealHooks : public ::testing::Test, public FileSession {
 protected:
  FileRealHooks() {
    use_hooks({.read = real_read, .write = real_write, .plot = nullptr}, real_write_as);
  }
  // Saves the active document as DXF and opens the file again; false (the
  // test skipped) while the DXF writer cannot carry every object of it.
  bool save_and_reopen(const std::string& p) {
    auto r = call("saveas", obj({{"path", p}}));
    if (!r && r.error().display().find("cannot save yet") != std::string::npos) {
      EXPECT_FALSE(std::filesystem::exists(p));
      return false;
    }
    EXPECT_TRUE(r) << r.error().display();
    if (!r) return false;
    EXPECT_FALSE(doc().modified());
    auto o = call("open", obj({{"path", p}}));
    EXPECT_TRUE(o) << o.error().display();
    return o.has_value();
  }
  // The independent reader's audit of a written file.
  static void audit(const std::string& p) {
    const std::string cmd = "/usr/bin/python3 -c \"import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); "
                            "a = d.audit(); sys.exit(1 if a.has_errors else 0)\" '" + p + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
        << "python3-ezdxf is needed to check written DXF files";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << p;
  }
};

TEST_F(FileRealHooks, CorpusFilesOpen) {
  const auto dir = corpus_dir();
  // CI always has the corpus: a missing one is a broken setup, not a skip.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  for (const char* ver : {"AC1015", "AC1018", "AC1024", "AC1032"}) {
    for (const char* form : {"ascii", "binary"}) {
      const std::string name = std::string("a-sample_") + ver + "_" + form + ".dxf";
      SCOPED_TRACE(name);
      const std::string p = (dir / name).string();
      auto r = call("open", obj({{"path", p}}));
      ASSERT_TRUE(r) << r.error().display();
      const doc::Drawing& d = *s.drawing();
      std::uint64_t count = d.model->size();
      for (const auto& l : *d.layouts) count += l.entities.size();
      EXPECT_EQ(*r->find("entities"), JsonValue(count));
      EXPECT_GT(count, 10u);
      EXPECT_EQ(doc().title, name);
      EXPECT_EQ(doc().binary, std::string_view(form) == "binary");
      EXPECT_FALSE(doc().modified());
    }
  }
}

TEST_F(FileRealHooks, OpenReportsWhatTheReaderRepaired) {
  const auto line = [](int handle, int y) {
    return "0\nLINE\n5\n" + std::to_string(handle) + "\n8\n0\n10\n0\n20\n" + std::to_string(y) +
           "\n11\n1\n21\n" + std::to_string(y) + "\n";
  };
  const auto section = [](const std::string& body) { return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n"; };
  const std::string text = section(line(0xA1, 1)) + section(line(0xA2, 2)) + "0\nEOF\n";
  const std::string p = path("two_sections.dxf");
  ASSERT_TRUE(write_file_atomic(p, text));
  const JsonValue expected(JsonArray{JsonValue("2 ENTITIES sections merged into one (2 entities kept in file order)")});
  auto r = call("open", obj({{"path", p}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("warnings"), expected);
  r = call("open", obj({{"data", commands::file::base64_encode(Bytes(text.begin(), text.end()))}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("warnings"), expected);

  // A clean file says so with an empty list.
  const std::string clean = path("one_section.dxf");
  ASSERT_TRUE(write_file_atomic(clean, section(line(0xA1, 1)) + "0\nEOF\n"));
  r = call("open", obj({{"path", clean}}));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("warnings"), JsonValue(JsonArray{}));
}

TEST_F(FileRealHooks, SampleRoundTrip) {
  const std::size_t index = commands::file::sample::open(s);
  const auto before = kinds(*s.documents[index].drawing);
  const std::string p = path("bracket.dxf");
  if (!save_and_reopen(p)) GTEST_SKIP() << "the DXF writer cannot carry this drawing yet";
  EXPECT_EQ(kinds(*s.drawing()), before);
  EXPECT_EQ(s.drawing()->layers->size(), s.documents[index].drawing->layers->size());
  audit(p);
}

TEST_F(FileRealHooks, CorpusRoundTrip) {
  const auto dir = corpus_dir();
  // CI always has the corpus: a missing one is a broken setup, not a skip.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  // The sample drawings hold every kind, among them solid-modeller and
  // underlay records kept as read, which the writer cannot carry yet; the
  // table and image files hold nothing else than written kinds and must save.
  struct File {
    const char* name;
    bool must_save;
  };
  int saved = 0;
  for (const File f : {File{"a-sample_AC1032_ascii.dxf", false}, File{"a-sample_AC1015_binary.dxf", false},
                       File{"e-uncommon.dxf", false}, File{"e-acad_table_simple.dxf", true},
                       File{"e-acad_table_with_blk_ref.dxf", true}, File{"e-image__images.dxf", true}}) {
    const std::string name = f.name;
    SCOPED_TRACE(name);
    ASSERT_TRUE(call("open", obj({{"path", (dir / name).string()}})));
    const auto before = kinds(*s.drawing());
    const std::string p = path(name);
    if (!save_and_reopen(p)) {
      EXPECT_FALSE(f.must_save) << "refused";
      continue;
    }
    ++saved;
    EXPECT_EQ(kinds(*s.drawing()), before);
    audit(p);
  }
  if (saved == 0) GTEST_SKIP() << "the DXF writer cannot carry these drawings yet";
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

std::expected<Bytes, std::string> real_plot(const doc::Drawing& d, const doc::Space& space, const JsonValue& o) {
  auto b = io::plotter::plot(d, space, o);
  if (!b) return std::unexpected(b.error().display());
  return Bytes(b->begin(), b->end());
}

std::expected<std::uint64_t, std::string> real_plot_to(const doc::Drawing& d, const doc::Space& space,
                                                       const JsonValue& o, const ByteSink& sink) {
  auto n = io::plotter::plot(d, space, o, sink);
  if (!n) return std::unexpected(n.error().display());
  return *n;
}
std::expected<std::uint64_t, std::string> real_write_to(const doc::Drawing& d, std::string_view name,
                                                        const ByteSink& sink) {
  auto n = io::write_framed(d, name, std::nullopt, sink);
  if (!n) return std::unexpected(n.error().display());
  return *n;
}

// Calls of the whole-bytes writer: a picture saved to a path goes through
// the streaming one instead.
std::uint64_t whole_writes = 0;
std::expected<Bytes, std::string> counted_write(const doc::Drawing& d, std::string_view name) {
  ++whole_writes;
  return real_write(d, name);
}

class FileRealPlot : public ::testing::Test, public test::FileSession {
 protected:
  FileRealPlot() {
    use_hooks({.read = real_read,
               .write = counted_write,
               .plot = real_plot,
               .write_to = real_write_to,
               .plot_to = real_plot_to});
  }
};

// A plot or an export given a path is written to its file as it is made:
// the file holds the very bytes the same command answers without a path
// (a drawing whose SVG is larger than the writer's buffer), and a file that
// cannot be written is told as such and leaves nothing behind.
TEST_F(FileRealPlot, PlotsAndExportsToAPathHoldTheBytesAnsweredWithout) {
  ASSERT_TRUE(call("new", "{}"));
  add_lines(6000);
  struct Case {
    const char* command;
    const char* params;
    const char* file;
  };
  for (const Case& c : {Case{"plot", R"({"device": "Kavrel SVG"})", "plot.svg"},
                        Case{"plot", R"({"device": "Kavrel PDF"})", "plot.pdf"},
                        Case{"export", R"({"format": "svg"})", "export.svg"},
                        Case{"export", R"({"format": "dxf"})", "export.dxf"}}) {
    SCOPED_TRACE(c.file);
    const auto answered = call(c.command, c.params);
    ASSERT_TRUE(answered) << answered.error().display();
    const auto data = commands::file::base64_decode(*answered->find("data")->if_string());
    ASSERT_TRUE(data);
    JsonValue with_path = *parse_json(c.params);
    with_path.if_object()->set("path", JsonValue(path(c.file)));
    const auto written = call(c.command, with_path);
    ASSERT_TRUE(written) << written.error().display();
    EXPECT_EQ(written->find("bytes")->as_u64(), data->size());
    const std::vector<std::uint8_t> file = kavrel::test::file_octets(path(c.file));
    EXPECT_EQ(file.size(), data->size());
    EXPECT_TRUE(file == *data);
    if (std::string_view(c.file).ends_with(".svg")) {
      EXPECT_GT(file.size(), std::size_t{1} << 19);
      EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()).ends_with("</svg>"));
    }

    with_path.if_object()->set("path", JsonValue(path("missing/" + std::string(c.file))));
    const auto refused = call(c.command, with_path);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find("No such file or directory"), std::string::npos)
        << refused.error().display();
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
  }
}

// SAVEAS to a picture path writes the very bytes EXPORT answers, to the
// file as they are made (the whole-bytes writer is not asked); a write that
// fails is told with the path and leaves the old file and no temporary.
TEST_F(FileRealPlot, SaveAsPictureStreamsTheBytesExportAnswers) {
  ASSERT_TRUE(call("new", "{}"));
  add_lines(6000);
  const auto read = [](const std::string& p) { return kavrel::test::file_octets(p); };
  for (const char* format : {"svg", "pdf", "png"}) {
    SCOPED_TRACE(format);
    const auto answered = call("export", obj({{"format", format}}));
    ASSERT_TRUE(answered) << answered.error().display();
    const auto data = commands::file::base64_decode(*answered->find("data")->if_string());
    ASSERT_TRUE(data);
    const std::string p = path(std::string("plan.") + format);
    const std::uint64_t whole = whole_writes;
    const auto saved = call("saveas", obj({{"path", p}}));
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(whole_writes, whole);
    EXPECT_EQ(saved->find("bytes")->as_u64(), data->size());
    EXPECT_TRUE(read(p) == *data);

    const auto before = set_write_fault_for_tests({WriteStep::Write, ENOSPC});
    const std::string message = refusal("saveas", obj({{"path", p}}));
    set_write_fault_for_tests(before);
    EXPECT_EQ(message, "invalid parameters for `save`: " + p + ": " + std::strerror(ENOSPC));
    EXPECT_TRUE(read(p) == *data);
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 3u);
  EXPECT_TRUE(doc().modified());
  EXPECT_EQ(doc().path, std::nullopt);
}

// The plotter's own picture comes back at the asked width (its resolution
// is whole pixels, so at most a pixel or two wider), and every sheet
// publishes as a PDF.
TEST_F(FileRealPlot, PreviewAndPublish) {
  ASSERT_TRUE(call("new", "{}"));
  add_lines(5);
  auto r = call("preview", R"({"width": 800})");
  ASSERT_TRUE(r) << r.error().display();
  const auto w = *r->find("width")->as_u64();
  EXPECT_GE(w, 800u);
  EXPECT_LE(w, 802u);
  const auto png = commands::file::base64_decode(*r->find("data")->if_string());
  ASSERT_TRUE(png);
  if (const char* out = std::getenv("KAVREL_PREVIEW_OUT"); out != nullptr) {
    ASSERT_TRUE(write_file_atomic(out, *png));
  }
  r = call("publish", "{}");
  ASSERT_TRUE(r) << r.error().display();
  const auto& sheets = *r->find("sheets")->if_array();
  ASSERT_EQ(sheets.size(), 3u);  // Model, Layout1, Layout2
  for (const auto& sheet : sheets) {
    const auto pdf = commands::file::base64_decode(*sheet.find("data")->if_string());
    ASSERT_TRUE(pdf && pdf->size() > 5);
    EXPECT_EQ(std::string(pdf->begin(), pdf->begin() + 5), "%PDF-");
  }
}

// A reference written by the DXF writer loads from its file on open.
TEST_F(FileRealPlot, ExternalReferenceThroughDxf) {
  doc::Drawing site = doc::Drawing::new_imperial();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(site.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {10, double(i), 0}}));
  }
  auto bytes = real_write(site, "site.dxf");
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_TRUE(write_file_atomic(path("site.dxf"), *bytes));

  doc::Drawing host = doc::Drawing::new_imperial();
  doc::Block b = doc::Block::named("SITE");
  b.xref_path = "site.dxf";
  host.blocks.mut().insert_or_assign("SITE", make_cow<doc::Block>(std::move(b)));
  doc::Insert ins;
  ins.block = "SITE";
  ASSERT_TRUE(host.add(doc::Space::model(), doc::Common{}, ins));
  bytes = real_write(host, "host.dxf");
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_TRUE(write_file_atomic(path("host.dxf"), *bytes));

  auto r = call("open", obj({{"path", path("host.dxf")}}));
  ASSERT_TRUE(r) << r.error().display();
  const auto& site_block = s.drawing()->block("SITE");
  ASSERT_TRUE(site_block);
  EXPECT_EQ(site_block->xref_status, doc::XrefStatus::Loaded);
  EXPECT_EQ(site_block->entities.size(), 3u);
  EXPECT_FALSE(doc().modified());
  EXPECT_EQ(s.history.back(), "\"SITE\" loaded from " + path("site.dxf") + ".");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
