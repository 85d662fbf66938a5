// `drawing.inspect` and `entities`: the inspection object of a new and a
// changed drawing, stale layouts, entity lists and their limits, and the
// entity query's filters, paging and refusals (including the reply cap).
#include "commands/inquiry/inquiry.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "doc/layout.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "inquiry_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::InquirySession;

// Returns the keys in the order in which the object holds them, so a comparison checks order as
// well as content. The value must be an object, as the pointer is dereferenced unchecked.
std::vector<std::string> keys(const JsonValue& v) {
  std::vector<std::string> out;
  for (const auto& m : *v.if_object()) out.push_back(m.key);
  return out;
}

std::size_t list_size(const JsonValue& v, std::string_view key) {
  const JsonValue* a = v.find(key);
  // A missing key or a value that is no array gives 999999, a size no test expects, so it cannot
  // be mistaken for an empty list's 0.
  return a != nullptr && a->is_array() ? a->if_array()->size() : 999999;
}

TEST(InquiryInspect, NewDrawingThenOneChange) {
  InquirySession t;
  JsonValue v = t.ok("drawing.inspect", "{}");
  // The key set is compared exactly and in alphabetical order, so adding or renaming a field of
  // the reply means changing this list.
  EXPECT_EQ(keys(v), (std::vector<std::string>{"blocks", "counts", "currentLayer", "dimStyles", "dirty", "entities",
                                               "entityCount", "extents", "layers", "layouts", "linetypes", "path",
                                               "selection", "space", "textStyles", "title", "undo", "view"}));
  EXPECT_TRUE(v.find("path")->is_null());
  EXPECT_EQ(v.find("dirty")->as_bool(), false);
  EXPECT_EQ(to_json(*v.find("undo")), "[]");
  EXPECT_EQ(to_json(*v.find("counts")), "{}");
  // With no entities there is no box to report, so extents is null and not a pair of zero points.
  EXPECT_TRUE(v.find("extents")->is_null());
  EXPECT_EQ(*v.find("space")->if_string(), "Model");
  ASSERT_TRUE(t.call("line", R"({"points": [[1, 2], [3, 5]]})"));
  v = t.ok("drawing.inspect", "{}");
  EXPECT_EQ(v.find("dirty")->as_bool(), true);
  EXPECT_EQ(to_json(*v.find("undo")), R"(["Line"])");
  EXPECT_EQ(to_json(*v.find("counts")), R"({"Line":1})");
  // The extents are the lower corner followed by the upper corner.
  EXPECT_EQ(to_json(*v.find("extents")), "[[1.0,2.0],[3.0,5.0]]");
  EXPECT_EQ(v.find("entityCount")->as_u64(), 1u);
  EXPECT_EQ(list_size(v, "entities"), 1u);
}

TEST(InquiryInspect, TablesSelectionAndLimits) {
  InquirySession t;
  doc::Drawing* d = *t.s.doc_mut();
  doc::Layer red;
  red.name = "Red";
  red.color = doc::Color::from_rgb({10, 20, 30});
  d->layers.push_back(red);
  // A block whose name starts with an asterisk is left out of the list; of the two added here,
  // only Door is reported.
  t.block("*U1", {});
  t.block("Door", {});
  std::vector<doc::Handle> hs;
  // 250 lines exceed the default limit of 200, so a cut list can be told from a complete one.
  for (int i = 0; i < 250; ++i) hs.push_back(t.line(i, 0, i, 1));
  t.s.set_selection({hs[46]});
  const JsonValue v = t.ok("drawing.inspect", "{}");
  EXPECT_EQ(to_json(*v.find("blocks")), R"(["Door"])");
  EXPECT_EQ(to_json(*v.find("selection")), "[\"" + hs[46].hex() + "\"]");
  // A true colour is written as its three components joined by commas, unlike an indexed colour,
  // which has a name or a number.
  EXPECT_NE(to_json(*v.find("layers")).find(R"({"color":"10,20,30","frozen":false,"linetype":"Continuous",)"),
            std::string::npos);
  EXPECT_EQ(list_size(v, "entities"), 200u);
  // Inspect ignores a limit it cannot use and falls back to 200: negative, fractional, a string,
  // or 5.0, which is written as a real. Zero is a usable limit and gives an empty list. In the
  // last row `entities` is 0, which does not switch the list off; that takes a real false.
  const std::pair<const char*, std::size_t> limits[] = {
      {R"({"limit": 0})", 0}, {R"({"limit": 3})", 3},    {R"({"limit": -5})", 200},
      {R"({"limit": 2.5})", 200}, {R"({"limit": "10"})", 200}, {R"({"limit": 5.0})", 200},
      {R"({"entities": 0, "limit": 1})", 1},
  };
  for (const auto& [params, n] : limits) EXPECT_EQ(list_size(t.ok("drawing.inspect", params), "entities"), n) << params;
  // With false the key is absent altogether, not present with an empty list.
  EXPECT_EQ(t.ok("drawing.inspect", R"({"entities": false})").find("entities"), nullptr);
  // One reply carries at most 100,000 entities.
  EXPECT_EQ(t.refusal("drawing.inspect", R"({"limit": 100001})"),
            "invalid parameters for `drawing.inspect`: `limit` must be at most 100000");
  // The cap itself is still accepted, and the reply then holds all 250 entities.
  EXPECT_EQ(list_size(t.ok("drawing.inspect", R"({"limit": 100000})"), "entities"), 250u);
}

TEST(InquiryInspect, UndoLabelsNewestFirstAtMostTwenty) {
  InquirySession t;
  // Odd passes draw a circle and even ones a line. The last pass is 21, so the newest label is
  // Circle, and two of the 22 edits drop off the list.
  for (int i = 0; i < 22; ++i) ASSERT_TRUE(t.call(i % 2 ? "circle" : "line",
                                                 i % 2 ? R"({"center": [0, 0], "radius": 1})" : R"({"points": [[0, 0], [1, 1]]})"));
  const JsonValue v = t.ok("drawing.inspect", R"({"entities": false})");
  ASSERT_EQ(list_size(v, "undo"), 20u);
  EXPECT_EQ(*v.find("undo")->if_array()->front().if_string(), "Circle");
}

TEST(InquiryInspect, StaleLayoutHasNoCountsOrEntities) {
  InquirySession t;
  t.line(0, 0, 1, 1);
  // The current layout now names one that does not exist. The reply still echoes the name as its
  // space, but has no entities to count, measure or list.
  t.doc().layout = "Gone";
  const JsonValue v = t.ok("drawing.inspect", "{}");
  EXPECT_EQ(*v.find("space")->if_string(), "Gone");
  EXPECT_EQ(to_json(*v.find("counts")), "{}");
  EXPECT_TRUE(v.find("extents")->is_null());
  EXPECT_EQ(v.find("entities"), nullptr);
  // The total does not depend on the current layout, so the line in model space is still counted.
  EXPECT_EQ(v.find("entityCount")->as_u64(), 1u);
  // The entity query treats the stale layout as empty instead of failing. No `offset` was given,
  // and the reply carries none.
  EXPECT_EQ(to_json(t.ok("entities", "{}")), R"({"count":0,"entities":[],"returned":0})");
}

TEST(InquiryEntities, FiltersAndPaging) {
  InquirySession t;
  doc::LwPolyline lw;
  lw.vertices = {geom::PolyVertex{{0, 0}}, geom::PolyVertex{{1, 0}}};
  doc::Polyline3d p3;
  // This polyline reaches (2,2) while `lw` ends at (1,0), which lets a window up to 1.5 tell
  // inside from crossing.
  p3.points = {{0, 0, 0}, {2, 2, 0}};
  const doc::Handle a = t.add(lw);
  const doc::Handle b = t.add(p3);
  const doc::Handle c = t.line(20, 20, 30, 30);
  (void)(*t.s.doc_mut())->modify_entity(c, [](doc::Entity& e) { e.common.layer = "walls"; });
  doc::Unknown u;
  u.dxf_type = "ACME_THING";
  const doc::Handle d = t.add(doc::EntityKind(u));
  auto handles = [&t](std::string_view params) {
    std::vector<std::string> out;
    const JsonValue v = t.ok("entities", params);
    for (const JsonValue& e : *v.find("entities")->if_array()) out.push_back(*e.find("handle")->if_string());
    return out;
  };
  using S = std::vector<std::string>;
  // The general name matches both polyline kinds; the two queries after it name one kind each.
  // Case is ignored for types, and for layers below.
  EXPECT_EQ(handles(R"({"type": "POLYLINE"})"), (S{a.hex(), b.hex()}));
  EXPECT_EQ(handles(R"({"type": "lwpolyline"})"), (S{a.hex()}));
  EXPECT_EQ(handles(R"({"type": "3d polyline"})"), (S{b.hex()}));
  // An unknown entity can be found by the word proxy or by its own DXF type name.
  EXPECT_EQ(handles(R"({"type": "proxy"})"), (S{d.hex()}));
  EXPECT_EQ(handles(R"({"type": "acme_thing"})"), (S{d.hex()}));
  EXPECT_EQ(handles(R"({"layer": "WALLS"})"), (S{c.hex()}));
  // The corners may come in either order, and a null `crossing` counts as not given.
  EXPECT_EQ(handles(R"({"window": [[10, 10], [-1, -1]], "crossing": null})"), (S{a.hex(), b.hex()}));
  // Crossing is the default, so `b` matches although it runs past 1.5 to (2,2). With crossing
  // false, as below, an entity must lie wholly inside, and `a` alone does.
  EXPECT_EQ(handles(R"({"window": [[0, 0], [1.5, 1.5]]})"), (S{a.hex(), b.hex()}));
  EXPECT_EQ(handles(R"({"window": [[-1, -1], [1.5, 1.5]], "crossing": false})"), (S{a.hex()}));
  const JsonValue page = t.ok("entities", R"({"limit": 1, "offset": 1})");
  // `count` is the number of matches before paging, while `returned` is the size of this page. A
  // limit of 0 therefore asks for the count alone.
  EXPECT_EQ(page.find("count")->as_u64(), 4u);
  EXPECT_EQ(page.find("returned")->as_u64(), 1u);
  EXPECT_EQ(page.find("offset")->as_u64(), 1u);
  EXPECT_EQ(handles(R"({"offset": 9})"), S{});
  EXPECT_EQ(t.ok("entities", R"({"limit": 0})").find("count")->as_u64(), 4u);
}

TEST(InquiryEntities, DefaultPageAndRefusals) {
  InquirySession t;
  // 1200 entities exceed the default page of 500, so the full count and the page size differ.
  for (int i = 0; i < 1200; ++i) t.line(i, 0, i, 1);
  const JsonValue v = t.ok("entities", "{}");
  EXPECT_EQ(v.find("count")->as_u64(), 1200u);
  EXPECT_EQ(v.find("returned")->as_u64(), 500u);
  // Unlike inspect, this query refuses an unusable limit instead of falling back to the default.
  // The check looks at how the number is written: 5.0 is a real and is refused although its value
  // is whole.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"type": 1})", "`type` must be a string"},
      {R"({"layer": []})", "`layer` must be a string"},
      {R"({"window": [[0, 0], [1, 1], [2, 2]]})", "`window` must be two corner points [[x0, y0], [x1, y1]]"},
      {R"({"window": [[0, 0], {"x": 1}]})", "`window` must be two corner points [[x0, y0], [x1, y1]]"},
      {R"({"crossing": "yes"})", "`crossing` must be true or false"},
      {R"({"limit": -1})", "`limit` must be a whole number, 0 or more"},
      {R"({"limit": 1.5})", "`limit` must be a whole number, 0 or more"},
      {R"({"offset": 5.0})", "`offset` must be a whole number, 0 or more"},
      {R"({"limit": 100001})", "`limit` must be at most 100000"},
  };
  for (const auto& [params, want] : bad) {
    EXPECT_EQ(t.refusal("entities", params), std::string("invalid parameters for `entities`: ") + want) << params;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
