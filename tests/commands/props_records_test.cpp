// The property record of every entity kind, one golden file per kind: the
// common keys, the annotative keys of the six annotative kinds, the kind's
// JSON form, the bounds and the measured values.
#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "commands/props/props.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "props_support.hpp"
#include "support/golden.hpp"
#include "support/paths.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::PropsSession;

template <std::size_t I>
doc::EntityKind default_kind() {
  doc::EntityKind k;
  k.variant().emplace<I>();
  return k;
}

template <std::size_t... I>
std::vector<doc::EntityKind> every_kind(std::index_sequence<I...> /*kinds*/) {
  return {default_kind<I>()...};
}

// A small but complete value for the kinds whose measurements the record
// reports; the others keep their defaults.
void shape(doc::EntityKind& k) {
  if (auto* l = k.get_if<doc::Line>()) l->b = {3, 4, 0};
  if (auto* c = k.get_if<doc::Circle>()) c->radius = 2;
  if (auto* a = k.get_if<doc::Arc>()) a->radius = 2, a->start = 0, a->end = std::numbers::pi / 2;
  if (auto* p = k.get_if<doc::LwPolyline>()) p->vertices = {{{0, 0}}, {{2, 0}, 1}, {{2, 2}}}, p->closed = true;
  if (auto* t = k.get_if<doc::Text>()) t->value = "Note", t->height = 1;
}

TEST(PropsRecords, EveryKindGolden) {
  PropsSession f;
  std::vector<doc::EntityKind> kinds = every_kind(std::make_index_sequence<doc::kKindCount>{});
  doc::Common common;
  common.color = doc::Color::from_index(1);
  common.transparency = doc::Transparency::percent(40);
  common.lineweight = doc::Lineweight::mm100(25);
  for (doc::EntityKind& k : kinds) {
    shape(k);
    const doc::Handle h = f.add(k, common);
    auto r = f.run("properties", "{\"handle\": \"" + h.hex() + "\"}");
    ASSERT_TRUE(r) << k.type_name();
    const JsonValue& record = (*r->find("objects")->if_array())[0];
    std::string dir(k.type_name());
    for (char& c : dir) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(kavrel::test::matches_golden(std::filesystem::path(KAVREL_TEST_DATA_DIR) / "engine" / "props" / "records" / dir,
                                     to_json_pretty(record) + "\n", ".json"))
        << k.type_name();
  }
}

// The records of one call are built with one back-end kept from record to
// record: listed together, every object's record is what it is alone.
TEST(PropsRecords, ManyAtOnceAreEachWhatItIsAlone) {
  PropsSession f;
  std::vector<doc::EntityKind> kinds = every_kind(std::make_index_sequence<doc::kKindCount>{});
  for (doc::EntityKind& k : kinds) shape(k);
  doc::Hatch hatch;
  hatch.pattern = "ANSI31";
  hatch.loops.push_back(doc::HatchLoop{{{{0, 0}, 0, 0, 0}, {{4, 0}, 0.5, 0, 0}, {{4, 4}, 0, 0, 0}}, true, {}});
  hatch.loops.push_back(doc::HatchLoop{{{{1, 1}, 0, 0, 0}, {{2, 1}, 0, 0, 0}, {{2, 2}, 0, 0, 0}}, true, {}});
  kinds.emplace_back(hatch);
  std::string handles;
  std::vector<doc::Handle> added;
  for (std::size_t round = 0; round < 2; ++round) {  // each kind after every other kind
    for (const doc::EntityKind& k : kinds) {
      added.push_back(f.add(k, doc::Common{}));
      handles += (handles.empty() ? "\"" : ", \"") + added.back().hex() + "\"";
    }
  }
  auto all = f.run("properties", "{\"handles\": [" + handles + "]}");
  ASSERT_TRUE(all);
  const JsonArray& records = *all->find("objects")->if_array();
  ASSERT_EQ(records.size(), added.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    auto alone = f.run("properties", "{\"handle\": \"" + added[i].hex() + "\"}");
    ASSERT_TRUE(alone);
    EXPECT_EQ(to_json(records[i]), to_json((*alone->find("objects")->if_array())[0])) << i;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
