// Construction helpers: support texts from parameters or files, regular
// polygons and rectangles with filleted or chamfered corners; the session
// summary and the grip points of an object.
#include "engine/construct.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
using geom::PolyVertex;
using geom::Vec2;

// Checks helper functions against literal expected values, and a Session through what it reports.
// The support text cases share a fixture that owns a temporary directory: bytes are written there,
// the path is wrapped as parameters, the helper runs, and a refusal is unpacked to its message.
// Polygon corners are compared within a tolerance, rectangle vertices with ==, bulges included.
// The summary and grip cases each build their own Session, so no state passes from one test to
// another.
JsonValue js(std::string_view text) { return parse_json(text).value(); }

// Uses EXPECT because gtest's ASSERT macros need a void function. An error of another kind records
// a failure and returns its display text, so the caller's comparison prints what came instead. The
// id must be the "ltype" that the fixture's call passes in.
std::string message_of(const EngineError& e) {
  const auto* p = e.as<EngineError::InvalidParams>();
  EXPECT_NE(p, nullptr);
  if (p == nullptr) return e.display();
  EXPECT_EQ(p->id, "ltype");
  return p->message;
}

class SupportTextTest : public ::testing::Test {
 protected:
  SupportTextTest() {
    // mkdtemp writes over the six X in place, so it needs a writable buffer. gtest builds a new
    // fixture object for each test, which gives each one its own directory.
    std::string tmpl = (fs::temp_directory_path() / "kavrel-support-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  ~SupportTextTest() override {
    // With an error_code, remove_all reports a failure without a filesystem_error; an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path write(std::string_view name, std::string_view bytes) {
    const fs::path p = dir_ / name;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // The result has two layers: an error, or an optional that is empty when no text was given.
  // Tests therefore check both r and *r before reading (*r)->text.
  auto call(const JsonValue& params) { return helpers::support_text("ltype", params, "file", "text"); }
  JsonValue file_param(const fs::path& p) {
    JsonObject o;
    o.set("file", p.string());
    return JsonValue(std::move(o));
  }
  fs::path dir_;
};

TEST_F(SupportTextTest, GivenTextUpToEightMegabytes) {
  JsonObject o;
  // The limit is inclusive: exactly kSupportTextLimit bytes pass, and one byte more is refused
  // below.
  o.set("text", std::string(helpers::kSupportTextLimit, 'a'));
  o.set("file", "/nonexistent");  // the text wins
  auto r = call(JsonValue(o));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->source, "the given text");
  EXPECT_EQ((*r)->text.size(), helpers::kSupportTextLimit);

  o.set("text", std::string(helpers::kSupportTextLimit + 1, 'a'));
  r = call(JsonValue(o));
  ASSERT_FALSE(r);
  EXPECT_EQ(message_of(r.error()), "`text` is larger than 8 MB");
}

TEST_F(SupportTextTest, NothingGivenOrBadKinds) {
  struct Case {
    const char* params;
    const char* error;  // empty: no text and no error
  };
  // Null counts as absent, and parameters that are not an object give nothing. A `text` of the
  // wrong kind is passed over, while a `file` of the wrong kind is an error.
  const Case cases[] = {
      {R"({})", ""},
      {R"({"file": null})", ""},
      {R"({"file": null, "text": 5})", ""},
      {R"([1, 2])", ""},
      {R"("text")", ""},
      {R"({"file": 3})", "`file` must be a file path"},
      {R"({"file": ["a"]})", "`file` must be a file path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const auto r = call(js(c.params));
    if (*c.error == '\0') {
      ASSERT_TRUE(r);
      EXPECT_FALSE(*r);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(message_of(r.error()), c.error);
    }
  }
}

TEST_F(SupportTextTest, FileIsDecodedWithReplacementCharacters) {
  // The byte 0xFF cannot occur in UTF-8, so it is read as U+FFFD, which is EF BF BD in UTF-8. The
  // comma ends the hex escape, which would otherwise take in further hex digits.
  const fs::path p = write("bad.lin", "*DASH\xff,x\n");
  const auto r = call(file_param(p));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->text, "*DASH\xEF\xBF\xBD,x\n");
  EXPECT_EQ((*r)->source, p.string());
}

TEST_F(SupportTextTest, FileErrorsNameThePathNeverTheBytes) {
  const fs::path big = dir_ / "big.pat";
  {
    std::ofstream out(big, std::ios::binary);
    out << "SECRET-CONTENT";
  }
  // The stream above is closed by its block before the file is resized. resize_file fills the
  // added length with zero bytes, so 8 MB need not be written out.
  fs::resize_file(big, helpers::kSupportTextLimit + 1);
  const fs::path exact = dir_ / "exact.pat";
  std::ofstream(exact, std::ios::binary) << "x";
  fs::resize_file(exact, helpers::kSupportTextLimit);
  // Opening a FIFO for reading normally blocks until a writer opens it, and there is none here, so
  // the helper must refuse it without waiting.
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const std::pair<fs::path, std::string> cases[] = {
      {big, big.string() + ": larger than 8 MB"},
      {dir_ / "missing.lin", (dir_ / "missing.lin").string() + ": not found"},
      {dir_, dir_.string() + ": not a regular file"},
      {fifo, fifo.string() + ": not a regular file"},  // and no hang
  };
  for (const auto& [path, expected] : cases) {
    const auto r = call(file_param(path));
    ASSERT_FALSE(r) << path;
    const std::string m = message_of(r.error());
    EXPECT_EQ(m, expected);
    EXPECT_EQ(m.find("SECRET"), std::string::npos);
  }
  const auto ok = call(file_param(exact));
  ASSERT_TRUE(ok && *ok);
  EXPECT_EQ((*ok)->text.size(), helpers::kSupportTextLimit);
}

void expect_points(const std::vector<PolyVertex>& got, const std::vector<Vec2>& want) {
  // A failed ASSERT leaves only this function, not the calling test; here it keeps the loop from
  // indexing past a shorter result.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].p.x, want[i].x, 1e-12) << i;
    EXPECT_NEAR(got[i].p.y, want[i].y, 1e-12) << i;
    EXPECT_EQ(got[i].start_width, 0);
    EXPECT_EQ(got[i].end_width, 0);
  }
}

TEST(Polygons, AboutACentre) {
  using helpers::PolygonFit;
  // For Circumscribed the second point is the middle of an edge: (1,0) gives the edge from (1,-1)
  // to (1,1). For Inscribed it is the first corner itself, as (1,3) is below.
  expect_points(helpers::polygon_vertices(4, PolygonFit::Circumscribed, {0, 0}, {1, 0}),
                {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}});
  expect_points(helpers::polygon_vertices(4, PolygonFit::Inscribed, {1, 1}, {1, 3}),
                {{1, 3}, {-1, 1}, {1, -1}, {3, 1}});
  // The number of sides is clamped to 3 through 1024, so 2 and -7 give triangles and 5000 gives
  // 1024 corners.
  EXPECT_EQ(helpers::polygon_vertices(2, PolygonFit::Inscribed, {0, 0}, {1, 0}).size(), 3u);
  EXPECT_EQ(helpers::polygon_vertices(5000, PolygonFit::Inscribed, {0, 0}, {1, 0}).size(), 1024u);
  EXPECT_EQ(helpers::polygon_vertices(-7, PolygonFit::Inscribed, {0, 0}, {1, 0}).size(), 3u);
  // Counter-clockwise: a positive signed area.
  const auto hex = helpers::polygon_vertices(6, PolygonFit::Inscribed, {0, 0}, {0, -2});
  // The sum is twice the signed area; only its sign matters, so it is not halved. The modulo joins
  // the last corner to the first.
  double area = 0;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    const Vec2 a = hex[i].p;
    const Vec2 b = hex[(i + 1) % hex.size()].p;
    area += a.x * b.y - b.x * a.y;
  }
  EXPECT_GT(area, 0);
}

TEST(Polygons, OnAnEdge) {
  expect_points(helpers::polygon_from_edge(4, {0, 0}, {1, 0}), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const double h = std::sqrt(3.0);  // side 2
  // The polygon lies to the left of the edge. Going from (2,0) to (0,0), left is downwards, so the
  // apex is at y = -sqrt(3).
  expect_points(helpers::polygon_from_edge(3, {2, 0}, {0, 0}), {{2, 0}, {0, 0}, {1, -h}});
  EXPECT_EQ(helpers::polygon_from_edge(1, {0, 0}, {1, 0}).size(), 3u);
}

TEST(Rectangles, FilletChamferOrPlain) {
  // A bulge is the tangent of a quarter of the arc's angle: tan(90/4 degrees) = sqrt(2) - 1 for a
  // rounded right corner.
  const double b = 0.4142135623730951;
  struct Case {
    const char* name;
    Vec2 p1, p2;
    double fillet, d1, d2;
    std::vector<PolyVertex> want;
  };
  const auto v = [](double x, double y, double bulge = 0) { return PolyVertex{{x, y}, bulge, 0, 0}; };
  // Vertices start on the bottom side whichever corners are given. A fillet of 0.5 on a height of
  // 1 just fits and leaves sides of zero length, hence the repeated points; 0.6 needs 1.2 and
  // gives plain corners. Chamfers take d1 along x and d2 along y, and both must be above zero.
  const Case cases[] = {
      {"fillet",
       {2, 1},
       {0, 0},
       0.5,
       0,
       0,
       {v(0.5, 0), v(1.5, 0, b), v(2, 0.5), v(2, 0.5, b), v(1.5, 1), v(0.5, 1, b), v(0, 0.5), v(0, 0.5, b)}},
      {"fillet too large", {2, 1}, {0, 0}, 0.6, 0, 0, {v(0, 0), v(2, 0), v(2, 1), v(0, 1)}},
      {"chamfer",
       {0, 0},
       {4, 2},
       0,
       1,
       0.5,
       {v(1, 0), v(3, 0), v(4, 0.5), v(4, 1.5), v(3, 2), v(1, 2), v(0, 1.5), v(0, 0.5)}},
      {"fillet wins",
       {0, 0},
       {4, 2},
       0.25,
       1,
       0.5,
       {v(0.25, 0), v(3.75, 0, b), v(4, 0.25), v(4, 1.75, b), v(3.75, 2), v(0.25, 2, b), v(0, 1.75), v(0, 0.25, b)}},
      {"chamfer too large", {0, 0}, {4, 2}, 0, 2.5, 0.5, {v(0, 0), v(4, 0), v(4, 2), v(0, 2)}},
      {"one chamfer distance", {0, 0}, {4, 2}, 0, 1, 0, {v(0, 0), v(4, 0), v(4, 2), v(0, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(helpers::rect_with_corners(c.p1, c.p2, c.fillet, c.d1, c.d2), c.want);
  }
}

// [SECTION] Session summary and grips

TEST(Summary, OneNewDrawing) {
  Session s;
  s.new_drawing(false);
  const JsonValue sum = s.summary();
  const JsonObject& o = *sum.if_object();
  std::vector<std::string> keys;
  for (const auto& m : o) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"documents", "prompt", "running", "selection", "settings"}));
  EXPECT_EQ(to_json(*o.find("documents")),
            R"([{"active":true,"dirty":false,"entities":0,"index":0,"path":null,"revision":1,"title":"Drawing1"}])");
  EXPECT_TRUE(o.find("running")->is_null());
  EXPECT_EQ(to_json(*o.find("selection")), "[]");
  EXPECT_EQ(*o.find("settings"), s.drafting_settings().serialize());
  EXPECT_EQ(*o.find("prompt"), JsonValue(s.prompt_text()));
}

TEST(Summary, SmallDrawingWithSelectionAndTwoDocuments) {
  Session s;
  s.new_drawing(false);
  const auto a = s.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}});
  ASSERT_TRUE(a);
  // Added in paper space, so the count of 2 in the summary shows that both spaces are counted.
  ASSERT_TRUE((*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::Circle{{0, 0, 0}, 1}));
  s.documents[0].path = "/drawings/a.dxf";
  s.set_selection({*a});
  s.new_drawing(true);
  const JsonValue sum = s.summary();
  EXPECT_EQ(to_json(*sum.find("documents")),
            R"([{"active":false,"dirty":true,"entities":2,"index":0,"path":"/drawings/a.dxf","revision":1,)"
            R"("title":"Drawing1"},{"active":true,"dirty":false,"entities":0,"index":1,"path":null,"revision":1,)"
            R"("title":"Drawing2"}])");
  EXPECT_EQ(to_json(*sum.find("selection")), "[]");  // the active document's
  // The selection belongs to its document, so making the first one active again brings it back.
  s.active = 0;
  EXPECT_EQ(to_json(*s.summary().find("selection")), "[\"" + a->hex() + "\"]");
  EXPECT_EQ(a->hex(), "100");
}

TEST(Grips, OfObjectsInModelAndPaperSpace) {
  Session s;
  EXPECT_EQ(s.grips_of(doc::Handle(0x100)).error(), EngineError::no_document());
  s.new_drawing(false);
  const auto line = s.add_entity(doc::Line{{0, 0, 0}, {2, 4, 0}});
  const auto circle = (*s.doc_mut())->add(doc::Space::paper("Layout2"), doc::Common{}, doc::Point{{5, 6, 0}});
  ASSERT_TRUE(line && circle);
  // A line's grips are its start, middle and end with z dropped: (0,0), (1,2), (2,4).
  EXPECT_EQ(*s.grips_of(*line), (std::vector<Vec2>{{0, 0}, {1, 2}, {2, 4}}));
  EXPECT_EQ(*s.grips_of(*circle), (std::vector<Vec2>{{5, 6}}));
  EXPECT_EQ(s.grips_of(doc::Handle(0x999)).error(), EngineError::message("no such object"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
