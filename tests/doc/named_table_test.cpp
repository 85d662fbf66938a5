// Name indexes of the drawing's tables: the first record of a name ignoring
// case, in table order, through every kind of write and copy.
#include "doc/named_table.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "doc/drawing.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

// A value whose index note is ten times its number when that is even, and
// none when odd.
struct Numbered {
  int v = 0;
};

}  // namespace KAVREL_UNITY_ID
}  // namespace

template <>
struct IndexNote<KAVREL_UNITY_ID::Numbered> {
  using type = int;
  static std::optional<int> of(const KAVREL_UNITY_ID::Numbered& n) {
    return n.v % 2 == 0 ? std::optional<int>(n.v * 10) : std::nullopt;
  }
};

namespace {
namespace KAVREL_UNITY_ID {

struct Rec {
  std::string name;
  int v = 0;
};

std::vector<Rec> recs(std::initializer_list<std::pair<const char*, int>> list) {
  std::vector<Rec> out;
  for (const auto& [n, v] : list) out.push_back(Rec{n, v});
  return out;
}

int found(const NamedTable<Rec>& t, std::string_view name) {
  const Rec* r = t.find(name);
  return r == nullptr ? -1 : r->v;
}

TEST(NamedTable, FirstRecordOfANameInTableOrder) {
  const NamedTable<Rec> t(recs({{"Walls", 1}, {"WALLS", 2}, {"doors", 3}, {"", 4}}));
  struct Case {
    const char* name;
    int want;
  };
  for (const Case& c : {Case{"walls", 1}, Case{"WALLS", 1}, Case{"Doors", 3}, Case{"", 4}, Case{"wall", -1},
                        Case{"walls ", -1}}) {
    EXPECT_EQ(found(t, c.name), c.want) << '"' << c.name << '"';
  }
  EXPECT_EQ(t.position("DOORS"), 2u);
}

TEST(NamedTable, WritesAndCopiesKeepTheIndexInStep) {
  NamedTable<Rec> t(recs({{"A", 1}, {"B", 2}}));
  ASSERT_EQ(found(t, "b"), 2);  // the index is built now
  const NamedTable<Rec> before = t;

  t.push_back(Rec{"c", 3});
  t.push_back(Rec{"a", 4});  // a second "a" never wins
  EXPECT_EQ(found(t, "C"), 3);
  EXPECT_EQ(found(t, "a"), 1);

  t.mut()[0].name = "Z";  // a rename drops the old name
  EXPECT_EQ(found(t, "a"), 4);
  EXPECT_EQ(found(t, "z"), 1);
  t.mut().erase(t.mut().begin());
  EXPECT_EQ(found(t, "z"), -1);
  EXPECT_EQ(t.position("c"), 1u);

  // The copy taken before the writes answers from its own records.
  EXPECT_EQ(found(before, "c"), -1);
  EXPECT_EQ(found(before, "a"), 1);
  NamedTable<Rec> later = before;
  later.push_back(Rec{"D", 5});  // shares the index with `before` until now
  EXPECT_EQ(found(later, "d"), 5);
  EXPECT_EQ(found(before, "d"), -1);
}

// A reference from mut() written through after a lookup: appends are seen
// (the record count changes), a rename is found by its check.
TEST(NamedTable, WritesThroughAHeldReference) {
  NamedTable<Rec> t(recs({{"A", 1}}));
  std::vector<Rec>& held = t.mut();
  EXPECT_EQ(found(t, "a"), 1);
  held.push_back(Rec{"B", 2});
  EXPECT_EQ(found(t, "b"), 2);
  held[0].name = "Q";
  EXPECT_EQ(found(t, "a"), -1);
}

// Many names, indexed whole and one append at a time (the index grows under
// appends): each is found in another letter case, the first of a name wins
// over a later one in another case, a near miss is not found, and a copy
// that appends leaves the index of the one it was copied from intact.
TEST(NamedTable, ManyNamesWholeAndAppendedOneByOne) {
  constexpr int kCount = 3000;
  std::vector<Rec> whole;
  for (int i = 0; i < kCount; ++i) whole.push_back(Rec{"Layer" + std::to_string(i), i});
  NamedTable<Rec> appended;
  (void)appended.find("");  // the index is built now and grows with every append
  for (int i = 0; i < kCount; ++i) {
    appended.push_back(Rec{"Layer" + std::to_string(i), i});
    appended.push_back(Rec{"LAYER" + std::to_string(i), -1});  // never wins
  }
  const NamedTable<Rec> built(std::move(whole));
  for (const NamedTable<Rec>* t : {&built, static_cast<const NamedTable<Rec>*>(&appended)}) {
    for (int i = 0; i < kCount; ++i) {
      const std::string n = std::to_string(i);
      ASSERT_EQ(found(*t, "layer" + n), i) << n;
      EXPECT_EQ(found(*t, "Layer" + n + "x"), -1);
      EXPECT_EQ(found(*t, "Laye" + n), -1);
    }
  }
  NamedTable<Rec> later = appended;
  later.push_back(Rec{"New", 7});
  EXPECT_EQ(found(later, "NEW"), 7);
  EXPECT_EQ(found(appended, "new"), -1);
  EXPECT_EQ(appended.position("layer2999"), 5998u);
}

TEST(NamedMap, ExactKeyFirstThenTheFirstInKeyOrder) {
  NamedMap<int> m;
  m.mut().emplace("abc", 1);
  m.mut().emplace("ABC", 2);
  m.mut().emplace("Abc", 3);
  struct Case {
    const char* name;
    int want;
  };
  for (const Case& c : {Case{"abc", 1}, Case{"Abc", 3}, Case{"aBC", 2}, Case{"ab", -1}}) {
    const int* v = m.find(c.name);
    EXPECT_EQ(v == nullptr ? -1 : *v, c.want) << c.name;
  }
  m.mut().erase("ABC");
  ASSERT_NE(m.find("aBC"), nullptr);
  EXPECT_EQ(*m.find("aBC"), 3);
}

// A finder made once answers as `find` did when it was made, for as long as
// it lives, and tells whether a map still stands as it found in: a copy
// that shares the map does, a map written since does not.
TEST(NamedMap, AFinderFindsInTheMapAsItWasAndKnowsAWrite) {
  NamedMap<int> m;
  m.mut().emplace("abc", 1);
  m.mut().emplace("ABC", 2);
  m.mut().emplace("Door", 3);
  const NamedMap<int>::Finder finder(m);
  const auto found = [&](std::string_view name) {
    const int* v = finder.find(name);
    return v == nullptr ? -1 : *v;
  };
  const NamedMap<int> copy = m;
  EXPECT_TRUE(finder.serves(m));
  EXPECT_TRUE(finder.serves(copy));
  const struct {
    const char* what;
    std::function<void(NamedMap<int>&)> write;
  } writes[] = {
      {"insert_or_assign", [](NamedMap<int>& w) { w.insert_or_assign("Window", 4); }},
      {"mut", [](NamedMap<int>& w) { w.mut()["door"] = 5; }},
  };
  for (const auto& w : writes) {
    NamedMap<int> written = copy;
    w.write(written);
    EXPECT_FALSE(finder.serves(written)) << w.what;
    EXPECT_TRUE(finder.serves(copy)) << w.what;
  }
  m.mut().erase("Door");
  EXPECT_FALSE(finder.serves(m));
  for (const auto& [name, want] : {std::pair{"abc", 1}, {"ABC", 2}, {"aBc", 2}, {"DOOR", 3}, {"window", -1}}) {
    EXPECT_EQ(found(name), want) << name;
    EXPECT_EQ(found(name), copy.find(name) ? *copy.find(name) : -1) << name;
  }
}

// Many names, so probes run into each other and wrap around the index: each
// name is found in its own and another letter case, a near miss is not, and a
// copy that writes leaves the index of the one it was copied from intact.
TEST(NamedMap, ManyNamesInEveryCaseAndCopiesThatWrite) {
  NamedMap<int> m;
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) m.mut().emplace("Block" + std::to_string(i), i);
  const NamedMap<int> before = m;  // shares the map and, once built, its index
  for (int i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    for (const std::string& name : {"Block" + n, "BLOCK" + n, "block" + n}) {
      const int* v = before.find(name);
      ASSERT_NE(v, nullptr) << name;
      EXPECT_EQ(*v, i) << name;
    }
    EXPECT_EQ(before.find("Block" + n + "x"), nullptr);
    EXPECT_EQ(before.find("Bloc" + n), nullptr);
  }
  m.mut().erase("Block7");
  m.mut().emplace("Other", -2);  // the same size again: the index was dropped, not kept
  EXPECT_EQ(m.find("block7"), nullptr);
  ASSERT_NE(m.find("OTHER"), nullptr);
  EXPECT_EQ(*m.find("OTHER"), -2);
  ASSERT_NE(before.find("BLOCK7"), nullptr);
  EXPECT_EQ(*before.find("BLOCK7"), 7);
  EXPECT_EQ(before.find("other"), nullptr);
  EXPECT_EQ(NamedMap<int>().find(""), nullptr);
}

// Reading ahead of lookups: a name's folded hash points at the slot its probe
// starts from and guesses the entry the lookup then finds, in any letter case
// and wherever probes ran into each other; a name not stored guesses none.
TEST(NamedMap, AFinderGuessesTheEntryALookupFinds) {
  NamedMap<int> m;
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) m.insert_or_assign("Block" + std::to_string(i), i);
  const NamedMap<int>::Finder finder(m);
  for (int i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    for (const std::string& name : {"Block" + n, "BLOCK" + n, "block" + n}) {
      const std::size_t hash = ascii_ihash(name);
      EXPECT_NE(finder.home(hash), nullptr) << name;
      const auto* entry = finder.guess(hash);
      ASSERT_NE(entry, nullptr) << name;
      EXPECT_EQ(&entry->second, finder.find(name)) << name;
    }
    EXPECT_EQ(finder.guess(ascii_ihash("Block" + n + "x")), nullptr);
  }
}

// Entries stored through the map's own write keep the index current in any
// name order: the first in name order of names folding alike still wins,
// the index grows past its first size, and a write into a copy that shares
// the map indexes the copy's own entries.
TEST(NamedMap, StoredEntriesKeepTheIndexInAnyOrder) {
  struct Case {
    std::vector<std::pair<std::string, int>> stored;  // in this order, each after a lookup
    const char* name;
    int want;
  };
  const Case cases[] = {
      {{{"abc", 1}, {"Abc", 3}, {"ABC", 2}}, "aBC", 2},
      {{{"ABC", 2}, {"abc", 1}, {"Abc", 3}}, "aBC", 2},
      {{{"abc", 1}, {"Abc", 3}}, "ABC", 3},
      {{{"abc", 1}, {"Abc", 3}, {"ABC", 2}}, "abc", 1},
      {{{"abc", 1}, {"abc", 4}}, "ABC", 4},
      {{{"abc", 1}}, "ab", -1},
  };
  for (const Case& c : cases) {
    NamedMap<int> m;
    m.mut().emplace("Other", 0);
    for (const auto& [name, value] : c.stored) {
      (void)m.find("x");  // the index is built before the write
      m.insert_or_assign(name, value);
    }
    const int* v = m.find(c.name);
    EXPECT_EQ(v == nullptr ? -1 : *v, c.want) << c.name;
  }

  NamedMap<int> grown;
  constexpr int kCount = 2000;
  for (int i = kCount - 1; i >= 0; --i) {
    grown.insert_or_assign("Block" + std::to_string(i), i);
    if (i % 500 == 0) {
      ASSERT_NE(grown.find("BLOCK" + std::to_string(i)), nullptr);
    }
  }
  for (int i = 0; i < kCount; ++i) {
    const int* v = grown.find("bLOCK" + std::to_string(i));
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(*v, i);
  }
  EXPECT_EQ(grown.find("Block2000"), nullptr);

  NamedMap<int> copy = grown;  // shares the map and its index
  copy.insert_or_assign("New", -1);
  for (const char* name : {"block7", "NEW"}) {
    const int* v = copy.find(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v, &copy.get().find(std::string_view(name) == "NEW" ? "New" : "Block7")->second)
        << name << ": an entry of the copy's own map";
  }
  EXPECT_EQ(grown.find("new"), nullptr);
  EXPECT_EQ(grown.find("BLOCK7"), &grown.get().find("Block7")->second);
}

// A note found for a name is always the note of the value `find` gives for
// it, whatever was written and copied since: names stored by the map's own
// write under a short name have one, found in any letter case; names
// folding alike, long names, values without a note and names not stored
// have none; a write through `mut` drops them all, and a copy that writes
// keeps its own without touching those of the map it was copied from.
TEST(NamedMap, NotesFollowTheValuesTheyWereKeptFor) {
  using Map = NamedMap<Numbered>;
  const std::vector<std::string> names = {"Door",  "DOOR", "door", "Window", "abc",          "ABC",
                                          "Abc",   "ab",   "Gone", "Missing", "SixteenLetters16", "SIXTEENLETTERS16"};
  // Every note found is the note of the value found; returns how many were.
  const auto check = [&](const Map& m) {
    const Map::Finder finder(m);
    int noted = 0;
    for (const std::string& name : names) {
      const int* note = finder.note(name, ascii_ihash(name));
      if (note == nullptr) continue;
      ++noted;
      const Numbered* v = finder.find(name);
      EXPECT_NE(v, nullptr) << name;
      if (v != nullptr) {
        EXPECT_EQ(*note, v->v * 10) << name;
      }
    }
    return noted;
  };
  const auto noted = [](const Map& m, std::string_view name) {
    return Map::Finder(m).note(name, ascii_ihash(name)) != nullptr;
  };

  Map m;
  m.insert_or_assign("Door", Numbered{2});
  m.insert_or_assign("Window", Numbered{3});
  m.insert_or_assign("abc", Numbered{4});
  m.insert_or_assign("Gone", Numbered{6});
  m.insert_or_assign("SixteenLetters16", Numbered{8});
  EXPECT_EQ(check(m), 7);  // Door and abc in three letter cases each, Gone
  EXPECT_TRUE(noted(m, "dOOR"));
  EXPECT_FALSE(noted(m, "Window"));           // its value has no note
  EXPECT_FALSE(noted(m, "SIXTEENLETTERS16"));  // its name is too long to keep
  EXPECT_FALSE(noted(m, "Missing"));

  m.insert_or_assign("ABC", Numbered{10});  // folds like abc, and comes first
  EXPECT_FALSE(noted(m, "abc"));
  EXPECT_FALSE(noted(m, "Abc"));
  m.insert_or_assign("Door", Numbered{5});  // replaced by a value with no note
  EXPECT_FALSE(noted(m, "door"));
  m.insert_or_assign("door", Numbered{12});  // another name folding alike
  EXPECT_FALSE(noted(m, "DOOR"));
  EXPECT_EQ(check(m), 1);  // Gone

  const Map shared = m;
  Map copy = m;
  copy.insert_or_assign("Gone", Numbered{14});
  copy.insert_or_assign("Window", Numbered{16});
  EXPECT_EQ(*Map::Finder(copy).note("WINDOW", ascii_ihash("WINDOW")), 160);
  EXPECT_EQ(*Map::Finder(copy).note("gone", ascii_ihash("gone")), 140);
  EXPECT_EQ(*Map::Finder(shared).note("gone", ascii_ihash("gone")), 60);
  EXPECT_FALSE(noted(shared, "window"));
  EXPECT_EQ(check(copy), 2);
  EXPECT_EQ(check(shared), 1);

  copy.mut()["Gone"] = Numbered{18};  // the index goes, and its notes with it
  EXPECT_EQ(check(copy), 0);
  ASSERT_NE(copy.find("GONE"), nullptr);
  EXPECT_EQ(copy.find("GONE")->v, 18);

  // Many names, so probes run into each other and the index grows.
  Map many;
  constexpr int kCount = 3000;
  for (int i = kCount - 1; i >= 0; --i) many.insert_or_assign("Block" + std::to_string(i), Numbered{i});
  const Map::Finder finder(many);
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "bLOCK" + std::to_string(i);
    const int* note = finder.note(name, ascii_ihash(name));
    if (i % 2 == 1) {
      EXPECT_EQ(note, nullptr) << name;
      continue;
    }
    ASSERT_NE(note, nullptr) << name;
    EXPECT_EQ(*note, i * 10) << name;
    EXPECT_EQ(finder.guess_note(ascii_ihash(name)), static_cast<const void*>(note)) << name;
  }
  EXPECT_EQ(finder.note("Block3000", ascii_ihash("Block3000")), nullptr);
}

TEST(NamedTable, DrawingLookupsFollowTheTables) {
  Drawing d = Drawing::bare();
  EXPECT_TRUE(d.ensure_layer("Walls"));
  EXPECT_FALSE(d.ensure_layer("WALLS"));
  EXPECT_EQ(d.layer("walls")->name, "Walls");
  d.layer_mut("walls")->name = "Gone";
  EXPECT_EQ(d.layer("walls"), nullptr);
  EXPECT_TRUE(d.ensure_layer("walls"));
  EXPECT_EQ(d.layer("WALLS")->name, "walls");
  const LayerLookup lookup(d.layers);
  d.layers.mut().clear();  // the lookup holds what it was made from
  ASSERT_NE(lookup.find("gone"), nullptr);
  EXPECT_EQ(lookup.find("gone")->name, "Gone");
  EXPECT_EQ(d.layer("gone"), nullptr);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
