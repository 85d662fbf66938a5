// Drawing audit and repair: each check with its finding and repair, the order
// of findings, and the report's text and JSON forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "engine/audit/audit.hpp"

namespace kavrel::engine::audit {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// The caller picks the handle, so expected findings can name it. Handles below the 0x1000 seed of
// sound() keep the seed check quiet, unless a case lowers the seed itself.
doc::Entity ent(doc::EntityKind kind, std::uint64_t handle, std::string layer = "0") {
  doc::Common c;
  c.layer = std::move(layer);
  return doc::Entity{std::move(kind), std::move(c), Handle(handle)};
}
// A line of length 1 on a layer that exists, so by default it adds no finding of its own and a
// case shows just the damage it makes.
doc::Entity line(std::uint64_t handle, std::string layer = "0") {
  return ent(doc::Line{{0, 0, 0}, {1, 0, 0}}, handle, std::move(layer));
}
// Sets just the block name and defines nothing. A case that needs the definition to exist has to
// call add_block as well.
doc::Entity insert(std::uint64_t handle, std::string block) {
  doc::Insert i;
  i.block = std::move(block);
  return ent(std::move(i), handle);
}
// The block is looked up again through block_mut after it is added, so what callers push through
// the returned reference lands in the drawing itself.
doc::Block& add_block(doc::Drawing& d, const std::string& name) {
  d.blocks.mut().emplace(name, make_cow<doc::Block>(doc::Block::named(name)));
  return *d.block_mut(name);
}
// The starting point for the cases. The fixed seed makes new handles predictable: the first one a
// repair gives out is 0x1000, and the seed then stands at 0x1001.
doc::Drawing sound() {
  doc::Drawing d = doc::Drawing::new_imperial();
  d.handseed = 0x1000;
  return d;
}

// Flattens each issue to "kind | location | handle | message | fix", with "-" where there is no
// handle. The order is kept, so comparing the result with a list also checks the order of
// findings.
std::vector<std::string> lines_of(const std::vector<Issue>& issues) {
  std::vector<std::string> out;
  for (const Issue& i : issues) {
    out.push_back(std::string(i.kind) + " | " + i.location + " | " + i.handle.value_or("-") + " | " + i.message +
                  " | " + i.fix);
  }
  return out;
}

TEST(Audit, ASoundDrawingHasNoFindings) {
  doc::Drawing d = sound();
  d.model.mut().push(line(0x20));
  // This copy shares its storage with d until one of them is changed through mut(). If repair
  // asked for write access without need, d would get storage of its own and the pointer
  // comparisons below would fail, even with equal contents.
  const doc::Drawing before = d;
  EXPECT_TRUE(repair(d).empty());
  EXPECT_EQ(d.model.ptr(), before.model.ptr());  // nothing was copied
  EXPECT_EQ(d.layers.ptr(), before.layers.ptr());
}

TEST(Audit, EachCheckAndItsRepair) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture anything and no case can
    // pass state to another.
    void (*damage)(doc::Drawing&);
    // The full list in order, not a subset: an empty list means that repair must report nothing
    // for this drawing.
    std::vector<std::string> found;
    bool (*repaired)(const doc::Drawing&);
  };
  const Case cases[] = {
      {"layer 0 missing",
       [](doc::Drawing& d) { d.layers.mut().erase(d.layers.mut().begin()); },
       {"missingTableEntry | tables | - | the layer \"0\" is missing | recreated with default properties"},
       [](const doc::Drawing& d) { return (*d.layers)[0].name == "0"; }},
      {"all standard linetypes missing",
       [](doc::Drawing& d) { d.linetypes.mut().clear(); },
       {"missingTableEntry | tables | - | the linetype \"ByBlock\" is missing | recreated with default properties",
        "missingTableEntry | tables | - | the linetype \"ByLayer\" is missing | recreated with default properties",
        "missingTableEntry | tables | - | the linetype \"Continuous\" is missing | recreated with default properties"},
       [](const doc::Drawing& d) {
         // The size and the position show that the three entries come back once each with
         // Continuous last. The description shows that it is restored with its text and not as a
         // bare name.
         return d.linetypes->size() == 3 && (*d.linetypes)[2].name == "Continuous" &&
                (*d.linetypes)[2].description == "Solid line";
       }},
      {"names in other cases count",
       [](doc::Drawing& d) {
         // Renaming in place leaves no entry spelled ByLayer or Standard, so the empty list of
         // findings holds only if the standard names are matched without regard to case.
         d.linetypes.mut()[1].name = "bylayer";
         d.text_styles.mut()[0].name = "STANDARD";
       },
       {}, [](const doc::Drawing&) { return true; }},
      {"layer linetype missing",
       [](doc::Drawing& d) { d.layers.mut()[0].linetype = "DASH"; },
       {"missingLinetype | tables | - | layer \"0\" uses linetype \"DASH\", which doesn't exist | set to Continuous"},
       [](const doc::Drawing& d) { return (*d.layers)[0].linetype == "Continuous"; }},
      {"dimension style text style missing",
       [](doc::Drawing& d) { d.dim_styles.mut()[0].text_style = "Gone"; },
       {"missingTextStyle | tables | - | dimension style \"Standard\" uses text style \"Gone\", which doesn't exist | "
        "set to Standard"},
       [](const doc::Drawing& d) { return (*d.dim_styles)[0].text_style == "Standard"; }},
      {"current layer an integer",
       [](doc::Drawing& d) { d.header.mut().set("CLAYER", doc::HVal::from_int(5)); },
       {"missingCurrent | header | - | the current layer (CLAYER) is a value that is not a name, which doesn't "
        "exist | set to 0"},
       [](const doc::Drawing& d) { return d.header->str("CLAYER", "") == "0"; }},
      {"current linetype in other case",
       [](doc::Drawing& d) { d.header.mut().set_str("CELTYPE", "bylayer"); }, {},
       [](const doc::Drawing& d) { return d.header->str("CELTYPE", "") == "bylayer"; }},
      {"current text style missing",
       [](doc::Drawing& d) { d.header.mut().set_str("TEXTSTYLE", "Gone"); },
       {"missingCurrent | header | - | the current text style (TEXTSTYLE) is \"Gone\", which doesn't exist | set to "
        "Standard"},
       [](const doc::Drawing& d) { return d.header->str("TEXTSTYLE", "") == "Standard"; }},
      {"handle seed below a handle",
       [](doc::Drawing& d) {
         // The seed has to be above the largest handle in use. Here 0x100 is below 0x1FF, so the
         // repair moves it to 0x1FF + 1 = 0x200. The message prints both numbers in hexadecimal
         // without a prefix.
         d.handseed = 0x100;
         d.model.mut().push(line(0x1FF));
       },
       {"handseed | header | - | the next handle (100) is not above the largest one in use (1FF) | moved past it"},
       [](const doc::Drawing& d) { return d.handseed == 0x200; }},
      {"no entities, any seed",
       [](doc::Drawing& d) { d.handseed = 1; }, {}, [](const doc::Drawing& d) { return d.handseed == 1; }},
      {"handle shared by model space and a block",
       [](doc::Drawing& d) {
         d.model.mut().push(line(0x2A));
         doc::Block& b = add_block(d, "B");
         // The same handle as the line in model space. Handles are unique across the whole
         // drawing, not per container; model space keeps 2A and the copy in the block is the one
         // reported.
         b.entities.push(line(0x2A));
         b.entities.push(line(0x30));
       },
       {"duplicateHandle | block B | 2A | Line has the same handle as another object | given a new handle"},
       [](const doc::Drawing& d) {
         // The renumbered line takes the seed, 0x1000, and comes after 0x30 in the list; the seed
         // then moves on by one.
         const auto& s = d.block("B")->entities;
         return s.handles() == std::vector<Handle>{Handle(0x30), Handle(0x1000)} && d.handseed == 0x1001;
       }},
      {"handle 0",
       [](doc::Drawing& d) { d.model.mut().push(line(0)); },
       {"duplicateHandle | Model | 0 | Line has no handle | given a new handle"},
       [](const doc::Drawing& d) { return d.model->handles() == std::vector<Handle>{Handle(0x1000)}; }},
      {"impossible geometry",
       [](doc::Drawing& d) {
         const double nan = std::numeric_limits<double>::quiet_NaN();
         // Both ends are undefined, yet this gives one finding, for the numbers, and none for zero
         // length.
         d.model.mut().push(ent(doc::Line{{nan, 0, 0}, {nan, 0, 0}}, 0x21));
         d.model.mut().push(ent(doc::Line{{1, 2, 3}, {1, 2, 3}}, 0x22));
         // A negative radius is reported in the same words as the zero radius of the arc below.
         d.model.mut().push(ent(doc::Circle{{0, 0, 0}, -1}, 0x23));
         d.model.mut().push(ent(doc::Arc{{0, 0, 0}, 0, 0, 1}, 0x24));
         d.model.mut().push(ent(doc::Ellipse{{0, 0, 0}, {1, 0, 0}, 0, 0, 1}, 0x25));
         // The control: a valid line among the bad ones, which must be the one entity left after
         // the repair.
         d.model.mut().push(line(0x26));
       },
       {"invalidGeometry | Model | 21 | Line has infinite or undefined numbers | removed",
        "invalidGeometry | Model | 22 | Line has zero length | removed",
        "invalidGeometry | Model | 23 | Circle has no radius | removed",
        "invalidGeometry | Model | 24 | Arc has no radius | removed",
        "invalidGeometry | Model | 25 | Ellipse has no size | removed"},
       [](const doc::Drawing& d) { return d.model->handles() == std::vector<Handle>{Handle(0x26)}; }},
  };
  for (const Case& c : cases) {
    doc::Drawing d = sound();
    c.damage(d);
    EXPECT_EQ(lines_of(repair(d)), c.found) << c.what;
    EXPECT_TRUE(c.repaired(d)) << c.what;
    // Repairing again proves that the fix was really stored and that it didn't cause a finding of
    // its own.
    EXPECT_TRUE(repair(d).empty()) << c.what << ": a second audit finds nothing";
  }
}

// The same kind of table for names and handles that lead to other objects. Where many objects
// share one missing name, the finding is a single line with a count and no handle; damage to one
// particular object carries a handle.
TEST(Audit, ReferenceChecksAndTheirRepairs) {
  struct Case {
    const char* what;
    void (*damage)(doc::Drawing&);
    std::vector<std::string> found;
    bool (*repaired)(const doc::Drawing&);
  };
  const Case cases[] = {
      {"missing blocks counted apart by case",
       [](doc::Drawing& d) {
         d.model.mut().push(insert(0x20, "Door"));
         d.model.mut().push(insert(0x21, "Door"));
         // Block names are compared by exact spelling, so this is a second missing block with its
         // own count and definition. It is added last but reported first, so the findings don't
         // follow the order of the entities.
         d.model.mut().push(insert(0x22, "DOOR"));
       },
       {"missingBlock | tables | - | 1 block reference to \"DOOR\", which has no definition | created an empty block "
        "definition",
        "missingBlock | tables | - | 2 block references to \"Door\", which has no definition | created an empty "
        "block definition"},
       [](const doc::Drawing& d) { return d.blocks->contains("Door") && d.blocks->contains("DOOR"); }},
      {"blank layer names",
       [](doc::Drawing& d) {
         d.model.mut().push(line(0x20, ""));
         // Blanks count as no name, so this joins the empty name above in one finding for 2
         // objects. Such objects move to layer 0, whereas a missing layer that has a name is
         // created.
         d.model.mut().push(line(0x21, "   "));
       },
       {"missingReference | Model | - | 2 objects use layer no name, which doesn't exist | put on layer 0"},
       [](const doc::Drawing& d) { return d.model->get(Handle(0x21))->common.layer == "0"; }},
      {"a missing layer in two cases",
       [](doc::Drawing& d) {
         d.model.mut().push(line(0x20, "WALLS"));
         // Layer names ignore case, so both lines share one new layer, spelled as in the first.
         // The check expects 3 layers: the 2 that sound() starts with and WALLS. A separate
         // "walls" would make it 4.
         d.model.mut().push(line(0x21, "walls"));
       },
       {"missingLayer | tables | - | layer \"WALLS\" is used by objects but doesn't exist | created with default "
        "properties"},
       [](const doc::Drawing& d) { return d.layers->back().name == "WALLS" && d.layers->size() == 3; }},
      {"linetypes",
       [](doc::Drawing& d) {
         for (std::uint64_t h : {0x20, 0x21, 0x22, 0x23, 0x24}) {
           doc::Entity e = line(h);
           // 0x20 and 0x21 use standard names in another case, which is accepted. The other three
           // use DASH, hence the count of 3.
           e.common.linetype = h == 0x20 ? "bylayer" : h == 0x21 ? "BYBLOCK" : "DASH";
           // One of the three lies in a block, to show that the count runs over all containers
           // while the finding gives Model as its location.
           if (h == 0x24) {
             add_block(d, "B").entities.push(std::move(e));
           } else {
             d.model.mut().push(std::move(e));
           }
         }
       },
       {"missingReference | Model | - | 3 objects use linetype \"DASH\", which doesn't exist | set to ByLayer"},
       [](const doc::Drawing& d) { return d.model->get(Handle(0x22))->common.linetype == "ByLayer"; }},
      {"block cycles",
       [](doc::Drawing& d) {
         add_block(d, "A").entities.push(insert(0x20, "A"));
         // P and Q contain each other, and removing either reference would break the loop. The
         // expected repair drops the one in Q that leads back to P and keeps P's reference to Q,
         // so just one finding appears.
         add_block(d, "P").entities.push(insert(0x21, "Q"));
         add_block(d, "Q").entities.push(insert(0x22, "P"));
       },
       {"blockCycle | block A | 20 | block contains a reference to itself | reference removed",
        "blockCycle | block Q | 22 | reference to block \"P\" makes the block contain itself | reference removed"},
       [](const doc::Drawing& d) {
         return d.block("A")->entities.empty() && d.block("Q")->entities.empty() && d.block("P")->entities.size() == 1;
       }},
      {"a viewport clipped by itself",
       [](doc::Drawing& d) {
         doc::Viewport v;
         v.width = v.height = v.view_height = 1;
         // This is the viewport's own handle. The object exists, but a viewport can't be its own
         // boundary, so the clip is reported as missing and cleared.
         v.clip = Handle(0x20);
         // Layer "0" exists and must stay in the list; the repair drops just the unknown name.
         v.frozen_layers = {"0", "Gone"};
         d.layouts.mut()[0].entities.push(ent(std::move(v), 0x20));
       },
       {"danglingReference | layout Layout1 | 20 | viewport lists layer settings for layers that don't exist | those "
        "entries removed",
        "danglingReference | layout Layout1 | 20 | viewport's clip boundary doesn't exist | the viewport is "
        "rectangular again"},
       [](const doc::Drawing& d) {
         const auto* v = (*d.layouts)[0].entities.get(Handle(0x20))->kind.get_if<doc::Viewport>();
         return !v->clip && v->frozen_layers == std::vector<std::string>{"0"};
       }},
      {"groups",
       [](doc::Drawing& d) {
         d.model.mut().push(line(0x20));
         d.groups.mut().push_back(doc::Group{"G", {Handle(0x20), Handle(0x99)}});
         // No member of this group exists. The group stays in the drawing with an empty list; it
         // is not deleted.
         d.groups.mut().push_back(doc::Group{"H", {Handle(0x98), Handle(0x99)}});
       },
       {"danglingReference | groups | - | group \"G\" lists 1 object that doesn't exist | removed from the group",
        "danglingReference | groups | - | group \"H\" lists 2 objects that don't exist | removed from the group"},
       [](const doc::Drawing& d) { return (*d.groups)[0].members.size() == 1 && (*d.groups)[1].members.empty(); }},
      {"constraints",
       [](doc::Drawing& d) {
         d.model.mut().push(line(0x20));
         auto& list = d.constraints.mut();
         // A constraint without references has nothing that could dangle, so it is kept.
         list.push_back(doc::Constraint{1, {}, {}, "", ""});
         // One good reference doesn't save a constraint: it is removed whole, while a group loses
         // just the missing members. The finding's handle is that of the missing object, 77, not
         // of an object in the drawing.
         list.push_back(doc::Constraint{2, {}, {{Handle(0x20), {}}, {Handle(0x77), {}}}, "", ""});
         list.push_back(doc::Constraint{3, {}, {{Handle(0x20), {}}}, "", ""});
       },
       {"danglingReference | constraints | 77 | constraint 2 refers to an object that doesn't exist | constraint "
        "removed"},
       [](const doc::Drawing& d) {
         return d.constraints->size() == 2 && (*d.constraints)[0].id == 1 && (*d.constraints)[1].id == 3;
       }},
      {"dimension style, block and association",
       [](doc::Drawing& d) {
         doc::Dimension dim;
         dim.style = "Gone";
         // Unlike a block reference, a dimension whose block is missing gets no empty definition:
         // its block name is cleared instead.
         dim.block = "*D9";
         dim.assoc.push_back(doc::DimAssoc{"defpt", Handle(0x55), {}});
         // One entity with three faults. The two that belong to this dimension come first with its
         // handle; the style is reported last, as a count per missing name.
         d.model.mut().push(ent(std::move(dim), 0x20));
       },
       {"missingBlock | Model | 20 | dimension's block \"*D9\" doesn't exist | the dimension draws itself again",
        "danglingReference | Model | 20 | dimension is associated with an object that doesn't exist | association "
        "removed",
        "missingReference | Model | - | 1 object uses dimension style \"Gone\", which doesn't exist | set to Standard"},
       [](const doc::Drawing& d) {
         const auto* dim = d.model->get(Handle(0x20))->kind.get_if<doc::Dimension>();
         return dim->style == "Standard" && !dim->block && dim->assoc.empty();
       }},
  };
  for (const Case& c : cases) {
    doc::Drawing d = sound();
    c.damage(d);
    EXPECT_EQ(lines_of(repair(d)), c.found) << c.what;
    EXPECT_TRUE(c.repaired(d)) << c.what;
    // Here the second audit also covers what the repairs added, such as the new layer and the
    // empty block definitions.
    EXPECT_TRUE(repair(d).empty()) << c.what << ": a second audit finds nothing";
  }
}

TEST(Audit, WhatReadingMergedIsReportedOnceAndClearedByTheRepair) {
  doc::Drawing d = sound();
  d.model.mut().push(line(0x20));
  d.read_notes.mut().push_back("3 ENTITIES sections merged into one (7 entities kept in file order)");
  const doc::Drawing before = d;
  // Repairing a copy shows that clearing the notes doesn't reach the storage it shares with d and
  // before, whose sizes are checked at the end.
  doc::Drawing copy = d;
  EXPECT_EQ(lines_of(repair(copy)),
            std::vector<std::string>{
                "fileRepaired | file | - | 3 ENTITIES sections merged into one (7 entities kept in file order) | "
                "kept as read"});
  EXPECT_TRUE(copy.read_notes->empty());
  EXPECT_TRUE(repair(copy).empty());
  EXPECT_EQ(before.read_notes->size(), 1u);  // the drawing audited without repair keeps its notes
  EXPECT_EQ(d.read_notes->size(), 1u);
}

TEST(Audit, ReportText) {
  std::vector<Issue> many;
  // Handles start at 1, because an entity with handle 0 counts as having none.
  for (int i = 0; i < 150; ++i) many.push_back(issue("invalidGeometry", "Model", Handle(i + 1), "Line x", "removed"));
  Report r{many, false};
  const std::string text = r.message();
  // The text lists at most 100 issues: 100 line ends for them, one after "and 50 more" and one
  // after the totals make 102. The last line has no line end.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 102);
  // Without a repair the fix text, "removed", is left out of the line, as nothing has been done
  // yet.
  EXPECT_TRUE(text.starts_with("Model: object 1: Line x\n"));
  EXPECT_TRUE(text.ends_with("\n\u2026 and 50 more\nAudit: 150 errors found, 0 fixed.\nRun AUDIT and answer Yes to fix them."));
  // The limit of 100 applies to the text alone; the JSON form holds every issue.
  EXPECT_EQ(r.to_json().find("issues")->if_array()->size(), 150u);

  // With a repair, the fix follows in brackets and the issue counts as fixed. There is no handle,
  // so the line has no "object" part.
  Report one{{Issue{"handseed", "header", std::nullopt, "m", "moved past it"}}, true};
  EXPECT_EQ(one.message(), "header: m (moved past it)\nAudit: 1 error found, 1 fixed.");
  // An absent handle leaves its key out of the JSON altogether instead of writing null.
  EXPECT_EQ(to_json(one.to_json()),
            "{\"errors\":1,\"fixed\":1,\"issues\":[{\"kind\":\"handseed\",\"location\":\"header\",\"message\":\"m\","
            "\"fix\":\"moved past it\"}],\"message\":\"header: m (moved past it)\\nAudit: 1 error found, 1 fixed.\"}");
  EXPECT_EQ((Report{{}, true}).message(), "Audit: 0 errors found, 0 fixed.");
  // With no errors the hint to run AUDIT is left out, so both modes give the same text.
  EXPECT_EQ((Report{{}, false}).message(), "Audit: 0 errors found, 0 fixed.");
}

TEST(Audit, FreshHandlesWhenTheSeedIsUsedUp) {
  doc::Drawing d = sound();
  // The largest 64-bit handle is in use, so no seed can lie above it: adding 1 would wrap round to
  // 0. New handles must come from unused numbers lower down.
  d.model.mut().push(line(std::numeric_limits<std::uint64_t>::max()));
  d.model.mut().push(line(1));
  doc::Block& b = add_block(d, "B");
  b.entities.push(line(1));
  // Takes 2, so that the lowest free handle is 3, which the repeated 1 in this block must get.
  b.entities.push(line(2));
  const auto found = repair(d);
  ASSERT_EQ(found.size(), 2u);  // the seed, and the repeated handle 1
  const auto handles = all_handles(d);
  // The four lines now have the handles 1, 2, 3 and the maximum. A clash would leave fewer than 4
  // in the set.
  EXPECT_EQ(handles.size(), 4u);  // every handle distinct
  EXPECT_TRUE(handles.contains(Handle(3)));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::audit
