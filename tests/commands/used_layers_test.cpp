// The layers objects use, found over a drawing large enough to be read by
// several threads: a layer used only at either end of a thread's run, or by
// one object alone, must never pass for unused (it could then be purged).
// The scan looks into attributes only in chunks whose kinds hold a kind
// with them, so every way an object with attributes gets into a chunk of
// lines must leave that chunk read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/layer/layer.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

TEST(UsedLayers, EveryRunOfALargeDrawingIsRead) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // Enough objects for three runs of the scan; every 500th object has a
  // layer of its own, so a chunk of the store (about a thousand objects)
  // left out of every run, or a run's first or last object, shows.
  constexpr std::size_t kLines = 800'000;
  constexpr std::size_t kEvery = 500;
  for (std::size_t i = 0; i < kLines; ++i) {
    doc::Common c;
    if (i % kEvery == 0 || i + 1 == kLines) c.layer = "L" + std::to_string(i);
    const double x = static_cast<double>(i % 1000);
    ASSERT_TRUE(d.add(doc::Space::model(), c, doc::Line{{x, 0, 0}, {x + 1, 1, 0}}));
  }
  const auto used = commands::layer::used_layers(d);
  for (std::size_t i = 0; i < kLines; i += kEvery) EXPECT_TRUE(used.contains("l" + std::to_string(i))) << i;
  EXPECT_TRUE(used.contains("l" + std::to_string(kLines - 1)));
  EXPECT_TRUE(used.contains("0"));
  EXPECT_EQ(used.size(), kLines / kEvery + 2);
}

doc::Insert reference_naming(std::string_view layer) {
  doc::Attrib own;
  own.tag = "T";
  own.props.layer = std::string(layer);
  doc::Insert ref;
  ref.block = "Part";
  ref.attribs.push_back(std::move(own));
  return ref;
}

doc::Attrib definition_naming(std::string_view layer) {
  doc::Attrib def;
  def.tag = "T";
  def.props.layer = std::string(layer);
  return def;
}

struct AttributeCase {
  const char* what;
  // Puts an object whose attribute names `layer` among the lines.
  std::function<void(doc::EntityStore&, const std::vector<doc::Handle>&, std::string_view layer)> put;
};

TEST(UsedLayers, AttributesAreReadWhereverTheirObjectCameIn) {
  constexpr std::size_t kLines = 5'000;  // a few chunks of lines alone
  const doc::Handle extra(0x100000);
  const std::vector<AttributeCase> cases = {
      {"appended",
       [&](doc::EntityStore& s, const auto&, std::string_view layer) {
         s.push(doc::Entity{reference_naming(layer), doc::Common{}, extra});
       }},
      {"a line made a reference",
       [](doc::EntityStore& s, const auto& lines, std::string_view layer) {
         ASSERT_TRUE(s.modify(lines[2'500], [&](doc::Entity& e) { e.kind = reference_naming(layer); }));
       }},
      {"a line made a definition by a bulk edit",
       [](doc::EntityStore& s, const auto& lines, std::string_view layer) {
         ASSERT_EQ(s.modify_if([&](const doc::Entity& e) { return e.handle == lines[1'500]; },
                               [&](doc::Entity& e) {
                                 e.kind = definition_naming(layer);
                                 return true;
                               }),
                   1u);
       }},
      {"a line replaced",
       [](doc::EntityStore& s, const auto& lines, std::string_view layer) {
         ASSERT_TRUE(s.replace(doc::Entity{reference_naming(layer), doc::Common{}, lines[3'000]}));
       }},
      {"moved among the first lines",
       [&](doc::EntityStore& s, const auto& lines, std::string_view layer) {
         s.push(doc::Entity{definition_naming(layer), doc::Common{}, extra});
         ASSERT_TRUE(s.move_next_to(extra, lines[10], doc::Place::After));
       }},
      {"sent to the back",
       [&](doc::EntityStore& s, const auto&, std::string_view layer) {
         s.push(doc::Entity{reference_naming(layer), doc::Common{}, extra});
         ASSERT_TRUE(s.send_to_back(extra));
       }},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.what);
    doc::Drawing d = doc::Drawing::new_imperial();
    std::vector<doc::Handle> lines;
    for (std::size_t i = 0; i < kLines; ++i) {
      const double x = static_cast<double>(i);
      lines.push_back(*d.add(doc::Space::model(), doc::Common{}, doc::Line{{x, 0, 0}, {x + 1, 0, 0}}));
    }
    ASSERT_EQ(commands::layer::used_layers(d), (std::unordered_set<std::string>{"0"}));
    // Spelt as no object spells it, so only the attribute can name it.
    c.put(d.model.mut(), lines, "AttOnly");
    EXPECT_EQ(commands::layer::used_layers(d), (std::unordered_set<std::string>{"0", "attonly"}));
  }
}

// Objects gather by the shared text of their layer's name: spellings that
// differ in letter case are one layer, and one that only a line left holds
// is no longer used.
TEST(UsedLayers, SpellingsFoldAndALayerLeftIsGone) {
  doc::Drawing d = doc::Drawing::new_imperial();
  std::vector<doc::Handle> lines;
  for (const char* layer : {"Walls", "WALLS", "walls", "Doors", "Doors", "Glass"}) {
    doc::Common c;
    c.layer = layer;
    lines.push_back(*d.add(doc::Space::model(), std::move(c), doc::Line{{0, 0, 0}, {1, 0, 0}}));
  }
  EXPECT_EQ(commands::layer::used_layers(d), (std::unordered_set<std::string>{"walls", "doors", "glass"}));
  ASSERT_TRUE(d.model.mut().modify(lines[5], [](doc::Entity& e) { e.common.layer = "Doors"; }));
  EXPECT_EQ(commands::layer::used_layers(d), (std::unordered_set<std::string>{"walls", "doors"}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
