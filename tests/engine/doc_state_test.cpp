// Documents and undo history: recording under each control mode, marks,
// groups, the step cap, undo and redo, layouts following, current properties.
#include "engine/doc_state.hpp"

#include <gtest/gtest.h>

#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// Drives the undo history of a document by hand, then the same history through a Session. A
// snapshot holds the drawing from before the step it names, so undo puts that drawing back and
// moves the present one to redo. Marks and the open group are depths in the undo stack, so
// dropping steps from either end has to adjust them. Drawings are shared by pointer, and several
// checks compare pointers to tell the same drawing from an equal copy. Each helper step gets a
// drawing of its own.
Snapshot step(std::string label) {
  return Snapshot{std::move(label), {}, std::make_shared<doc::Drawing>(doc::Drawing::bare())};
}

DocState fresh() { return DocState(doc::Drawing::bare(), "D", std::nullopt); }

TEST(DocState, NewDocumentDefaults) {
  DocState a = fresh();
  DocState b = fresh();
  EXPECT_LT(a.uid, b.uid);
  EXPECT_EQ(a.revision, 1u);
  EXPECT_FALSE(a.modified());
  EXPECT_EQ(a.undo_ctl.bits(), 53);
  EXPECT_FALSE(a.layout);
}

TEST(DocState, UndoctlBits) {
  DocState d = fresh();
  // From the default 53, None clears bit 1 and gives 52; One sets bits 1 and 2 and gives 55; an
  // open group adds 8 to All and gives 61.
  d.set_undo_control(UndoControl::None);
  EXPECT_EQ(d.undo_ctl.bits(), 52);
  d.set_undo_control(UndoControl::One);
  EXPECT_EQ(d.undo_ctl.bits(), 55);
  d.set_undo_control(UndoControl::All);
  // Zero is a real depth: a group begun on an empty history is open, and only an empty optional
  // means that there is none.
  d.undo_ctl.group = 0;
  EXPECT_EQ(d.undo_ctl.bits(), 61);
}

TEST(DocState, TheStepAfterTheCapDropsTheOldestAndShiftsMarksAndGroup) {
  DocState d = fresh();
  d.undo_mark();  // at 0
  d.push_undo(step("s0"));
  d.undo_mark();  // at 1
  for (int i = 1; i < 5; ++i) d.push_undo(step("s" + std::to_string(i)));
  d.undo_mark();  // at 5
  for (int i = 5; i < 10; ++i) d.push_undo(step("s" + std::to_string(i)));
  d.undo_ctl.group = 10;
  for (int i = 10; i < 2000; ++i) d.push_undo(step("s" + std::to_string(i)));
  ASSERT_EQ(d.undo.size(), 2000u);
  // This is step 2001, one over the cap of 2000, so s0 falls off the bottom and the depths above
  // it move down by one.
  d.push_undo(step("s2000"));
  ASSERT_EQ(d.undo.size(), 2000u);
  EXPECT_EQ(d.undo.front().label, "s1");
  EXPECT_EQ(d.undo.back().label, "s2000");
  // Marks at 0, 1 and 5 become 0, 0 and 4: a mark already at the bottom stays at 0 and does not
  // wrap below it.
  EXPECT_EQ(d.undo_ctl.marks, (std::vector<std::uint32_t>{0, 0, 4}));
  EXPECT_EQ(d.undo_ctl.group, 9u);
}

TEST(DocState, RecordingAfterUndoEmptiesRedoAndDropsMarksAbove) {
  DocState d = fresh();
  for (int i = 0; i < 4; ++i) d.push_undo(step("s"));
  d.undo_mark();  // at 4
  // Popping by hand leaves depth 2 with the mark still at 4. The next push must drop that mark,
  // since the steps it counted are gone and new ones would take their place.
  d.undo.pop_back();
  d.undo.pop_back();
  d.redo.push_back(step("r"));
  d.push_undo(step("new"));
  EXPECT_TRUE(d.redo.empty());
  EXPECT_TRUE(d.undo_ctl.marks.empty());
  EXPECT_EQ(d.undo.size(), 3u);
}

TEST(DocState, ControlModes) {
  DocState d = fresh();
  for (int i = 0; i < 3; ++i) d.push_undo(step("s" + std::to_string(i)));
  d.undo_mark();
  d.undo_ctl.group = 1;
  d.redo.push_back(step("r"));
  // Going to One keeps just the newest step and clears marks, group and redo, because the depths
  // they refer to no longer exist.
  d.set_undo_control(UndoControl::One);
  ASSERT_EQ(d.undo.size(), 1u);
  EXPECT_EQ(d.undo[0].label, "s2");
  EXPECT_TRUE(d.undo_ctl.marks.empty());
  EXPECT_FALSE(d.undo_ctl.group);
  EXPECT_TRUE(d.redo.empty());
  d.push_undo(step("s3"));
  ASSERT_EQ(d.undo.size(), 1u);
  EXPECT_EQ(d.undo[0].label, "s3");
  // Returning to All does not bring back steps that were dropped under One.
  d.set_undo_control(UndoControl::All);
  EXPECT_EQ(d.undo.size(), 1u);
  d.set_undo_control(UndoControl::None);
  EXPECT_TRUE(d.undo.empty());
  d.redo.push_back(step("r"));
  // Under None nothing is recorded, yet redo is still emptied: its states do not follow from the
  // new change.
  d.push_undo(step("s4"));
  EXPECT_TRUE(d.undo.empty());
  EXPECT_TRUE(d.redo.empty());
}

TEST(DocState, GroupBecomesOneStep) {
  DocState d = fresh();
  d.push_undo(step("before"));
  d.undo_ctl.group = d.depth();
  const SharedDrawing first = step("x").drawing;
  d.push_undo(Snapshot{"a", {}, first});
  d.push_undo(step("b"));
  d.push_undo(step("c"));
  EXPECT_TRUE(d.end_undo_group());
  ASSERT_EQ(d.undo.size(), 2u);
  EXPECT_EQ(d.undo[1].label, "Group");
  // The merged step keeps the drawing of the group's first step, which is the state before the
  // whole group, so a single undo takes back a, b and c together.
  EXPECT_EQ(d.undo[1].drawing, first);
  EXPECT_FALSE(d.end_undo_group());
  // Begin at once followed by End changes nothing.
  d.undo_ctl.group = d.depth();
  // True tells that a group was open, even though it held no steps; the call before returned false
  // because none was open.
  EXPECT_TRUE(d.end_undo_group());
  EXPECT_EQ(d.undo.size(), 2u);
}

TEST(DocState, MarkCap) {
  DocState d = fresh();
  for (int i = 0; i < 1001; ++i) {
    d.push_undo(step("s"));
    d.undo_mark();
  }
  ASSERT_EQ(d.undo_ctl.marks.size(), 1000u);
  // Marks were set at depths 1 to 1001. The cap of 1000 drops the oldest, so the first one left is
  // at 2.
  EXPECT_EQ(d.undo_ctl.marks.front(), 2u);
}

// [SECTION] Session documents

TEST(SessionDocs, NewDrawingTitlesAndViews) {
  Session s(commands::Registry{});
  s.new_drawing(false);
  s.new_drawing(true);
  // Emptying the list does not restart the title numbers: the next drawing is Drawing3, though its
  // index is 0 again.
  s.documents.clear();
  EXPECT_EQ(s.new_drawing(false), 0u);
  EXPECT_EQ(s.documents[0].title, "Drawing3");
  const View* v = s.documents[0].stored_view(doc::Space::model());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v, (View{{6, 4.5}, 10}));
  s.new_drawing(true);
  EXPECT_EQ(*s.documents[1].stored_view(doc::Space::model()), (View{{210, 148.5}, 297}));
  EXPECT_EQ(s.active, 1u);
}

TEST(SessionDocs, NoDocument) {
  Session s(commands::Registry{});
  EXPECT_EQ(s.doc_mut().error(), EngineError::no_document());
  EXPECT_EQ(s.undo().error(), EngineError::no_document());
  EXPECT_EQ(s.redo().error(), EngineError::no_document());
  EXPECT_EQ(s.add_entity(doc::Line{}).error(), EngineError::no_document());
  EXPECT_EQ(s.current_common(), doc::Common{});
  EXPECT_TRUE(s.space().is_model());
  EXPECT_FALSE(s.layout_space());
}

TEST(SessionDocs, CopyOnWriteAndUndoRedo) {
  Session s(commands::Registry{});
  s.new_drawing(false);
  DocState& d = s.documents[0];
  // This extra holder makes the edit below work on a copy, and it supplies the state for the
  // snapshot pushed later.
  const SharedDrawing original = d.drawing;
  // Having nothing to undo is a success without a label, not an error, and the revision stays as
  // it was.
  EXPECT_EQ(s.undo().value(), std::nullopt);
  EXPECT_EQ(d.revision, 1u);

  const auto h = s.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}});
  ASSERT_TRUE(h);
  EXPECT_NE(d.drawing, original);  // the saved state still held the old one
  EXPECT_TRUE(d.modified());
  // Kept as a raw pointer, because another SharedDrawing would count as a holder and force the
  // copy that is being ruled out.
  const doc::Drawing* written = d.drawing.get();
  ASSERT_TRUE(s.doc_mut());
  EXPECT_EQ(d.drawing.get(), written);  // sole holder: written in place

  d.push_undo(Snapshot{"Line", {}, original});
  d.selection = {*h};
  EXPECT_EQ(s.undo().value(), "Line");
  EXPECT_EQ(d.drawing, original);
  EXPECT_FALSE(d.modified());
  EXPECT_TRUE(d.selection.empty());
  // The revision goes up on undo and on redo alike and does not return to an earlier number, here
  // 1, 2, 3.
  EXPECT_EQ(d.revision, 2u);
  ASSERT_EQ(d.redo.size(), 1u);
  EXPECT_EQ(s.redo().value(), "Line");
  EXPECT_TRUE(d.modified());
  EXPECT_NE(d.drawing->entity(*h), nullptr);
  EXPECT_EQ(d.revision, 3u);
  EXPECT_EQ(s.redo().value(), std::nullopt);
}

TEST(SessionDocs, CurrentPropertiesFromTheHeader) {
  Session s(commands::Registry{});
  s.new_drawing(false);
  auto set = [&](std::string_view name, doc::HVal v) { (*s.doc_mut())->header.mut().set(name, std::move(v)); };
  struct ColorCase {
    std::int64_t v;
    doc::Color want;
  };
  for (const auto& c : {ColorCase{0, doc::Color::by_block()}, ColorCase{7, doc::Color::from_index(7)},
                        ColorCase{256, doc::Color::by_layer()}}) {
    set("CECOLOR", doc::HVal::from_int(c.v));
    EXPECT_EQ(s.current_common().color, c.want) << c.v;
  }
  struct WeightCase {
    std::int64_t v;
    doc::Lineweight want;
  };
  // Values from 0 up to 211 are hundredths of a millimetre, with -3 and -2 as special cases; 212
  // and -1 fall back to by layer.
  for (const auto& c : {WeightCase{-3, doc::Lineweight::default_weight()}, WeightCase{-2, doc::Lineweight::by_block()},
                        WeightCase{50, doc::Lineweight::mm100(50)}, WeightCase{211, doc::Lineweight::mm100(211)},
                        WeightCase{212, doc::Lineweight::by_layer()}, WeightCase{-1, doc::Lineweight::by_layer()}}) {
    set("CELWEIGHT", doc::HVal::from_int(c.v));
    EXPECT_EQ(s.current_common().lineweight, c.want) << c.v;
  }
  set("CELTSCALE", doc::HVal::from_str(" 2.5 "));
  EXPECT_EQ(s.current_common().ltscale, 2.5);
  set("CELTSCALE", doc::HVal::from_str("x"));
  EXPECT_EQ(s.current_common().ltscale, 1.0);
  set("CECOLOR_RGB", doc::HVal::from_int(16711680));
  // CECOLOR is still 256, by layer, from the loop above, so the true colour wins over it: 16711680
  // is 255 * 65536, pure red.
  const auto h = s.add_entity(doc::Line{});
  ASSERT_TRUE(h);
  EXPECT_EQ(s.drawing()->entity(*h)->common.color, doc::Color::from_rgb({255, 0, 0}));
}

TEST(SessionDocs, AnnotativeStyleGivesTheCurrentScale) {
  Session s(commands::Registry{});
  s.new_drawing(false);
  doc::Drawing& d = **s.doc_mut();
  for (auto& st : d.text_styles.mut()) st.annotative = true;
  doc::Text t;
  t.value = "A";
  t.height = 1;
  const auto h = s.add_entity(t);
  ASSERT_TRUE(h);
  const auto& scales = s.drawing()->entity(*h)->common.anno_scales();
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_EQ(scales[0], s.drawing()->current_anno_scale());
  // A line gets no scale although the text styles are still annotative.
  EXPECT_TRUE(s.drawing()->entity(*s.add_entity(doc::Line{}))->common.anno_scales().empty());
}

TEST(SessionDocs, OpeningFitsTheViewToTheExtents) {
  Session s(commands::Registry{});
  s.open_drawing(doc::Drawing::new_imperial(), "empty.dxf", "/tmp/empty.dxf");
  EXPECT_TRUE(s.documents[0].views.empty());
  EXPECT_EQ(s.documents[0].path, "/tmp/empty.dxf");

  auto with = [](std::initializer_list<doc::Line> lines) {
    doc::Drawing d = doc::Drawing::new_imperial();
    for (const auto& l : lines) (void)d.add(doc::Space::model(), doc::Common{}, l);
    return d;
  };
  s.open_drawing(with({doc::Line{{2, 3, 0}, {2, 3, 0}}}), "dot", std::nullopt);
  // A single point has no size, so the height is held at a small positive minimum instead of zero.
  EXPECT_EQ(*s.documents[1].stored_view(doc::Space::model()), (View{{2, 3}, 0.000001}));
  s.open_drawing(with({doc::Line{{0, 0, 0}, {120, 10, 0}}}), "wide", std::nullopt);
  const View* v = s.documents[2].stored_view(doc::Space::model());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->center, (geom::Vec2{60, 5}));
  // The width decides: at 1200 by 800, a width of 120 needs a height of 80, more than the 10
  // drawn, and a tenth is added, giving 88.
  EXPECT_DOUBLE_EQ(v->height, 120.0 * 800 / 1200 * 1.1);
  EXPECT_EQ(s.active, 2u);
}

TEST(SessionDocs, SpaceOfNewEntities) {
  Session s(commands::Registry{});
  s.new_drawing(false);
  DocState& d = s.documents[0];
  d.layout = "Layout1";
  EXPECT_EQ(s.space(), doc::Space::paper("Layout1"));
  // With a viewport active, new objects go to model space, while layout_space still names the
  // layout.
  d.active_vp = Handle(0x50);
  EXPECT_TRUE(s.space().is_model());
  EXPECT_EQ(s.layout_space(), "Layout1");
  const auto h = s.add_entity(doc::Line{});
  ASSERT_TRUE(h);
  EXPECT_TRUE(s.drawing()->space_of(*h)->is_model());
}

TEST(SessionDocs, UndoFollowsARenamedLayoutAndLeavesARemovedOne) {
  Session s(commands::Registry{});
  s.new_drawing(false);
  DocState& d = s.documents[0];
  const SharedDrawing before = d.drawing;
  (*s.doc_mut())->layouts.mut()[0].name = "Plan";
  d.push_undo(Snapshot{"Rename", {}, before});
  d.layout = "Plan";
  // The view is stored under the new name, so undo must rename its key along with the shown
  // layout.
  d.store_view(doc::Space::paper("Plan"), View{{1, 2}, 3});
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(d.layout, "Layout1");
  EXPECT_NE(d.stored_view(doc::Space::paper("Layout1")), nullptr);

  // Undoing the creation of the shown layout goes back to the Model tab.
  ASSERT_TRUE(s.redo());
  const SharedDrawing two = d.drawing;
  (*s.doc_mut())->layouts.mut().push_back(doc::Layout::named("Extra", 3));
  d.push_undo(Snapshot{"Layout", {}, two});
  d.layout = "Extra";
  // The viewport has to be cleared together with the layout, or it would stay active on the Model
  // tab.
  d.active_vp = Handle(0x60);
  ASSERT_TRUE(s.undo());
  EXPECT_FALSE(d.layout);
  EXPECT_FALSE(d.active_vp);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
