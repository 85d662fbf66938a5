// Random action sequences over random layouts: every action either applies
// and leaves a valid layout, or is refused and leaves the layout exactly as
// it was; a closed panel restored at its recorded location gives back an
// equal layout.
#include "velko/docking/model.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace velko::testing {
namespace {
namespace KAVREL_UNITY_ID {

using PL = Placement<Panel>;

// Every draw comes from one engine, so adding, dropping or reordering a draw changes all later
// layouts and actions for the same seed.
class Gen {
 public:
  explicit Gen(unsigned seed) : rng_(seed) {}

  // Needs n of at least 1, because the bounds are inclusive: below(5) gives 0 to 4.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < percent; }

  // Draws from all names, not just those in the layout, so actions also name absent panels, or the
  // same panel twice.
  Panel panel() { return "p" + std::to_string(below(kUniverse)); }

  float ratio() {
    if (chance(5)) return chance(50) ? 1.5f : std::numeric_limits<float>::quiet_NaN();
    // below(101) includes 100, so both 0.0 and 1.0 can come up.
    return static_cast<float>(below(101)) / 100.0f;
  }
  SplitSize size() {
    switch (below(3)) {
      case 0: return SplitSize::ratio(ratio());
      case 1: return SplitSize::fixed_first(static_cast<float>(below(500)));
      default: return SplitSize::fixed_second(chance(5) ? -1.0f : static_cast<float>(below(500)));
    }
  }
  Rect rect() {
    if (chance(5)) return {0, 0, 0, 10};
    return {static_cast<float>(below(800)), static_cast<float>(below(600)), static_cast<float>(1 + below(400)),
            static_cast<float>(1 + below(300))};
  }
  std::optional<float> height() {
    // The later chances apply only to what is left: -2 comes up in 5% of the remaining 60%, so
    // about 3% of calls.
    if (chance(40)) return std::nullopt;
    if (chance(5)) return -2.0f;
    return static_cast<float>(below(400));
  }
  PL placement() {
    // Relies on the Zone values running from 0 to 4.
    if (chance(50)) return PL::split(static_cast<Zone>(below(5)));
    return chance(50) ? PL::tab() : PL::tab(panel());
  }

  // A valid layout without empty groups over a random subset of the panels.
  L layout() {
    // Names in the pool are distinct and next only moves forward, so no panel lands in two places.
    std::vector<Panel> pool;
    for (int i = 0; i < kUniverse; ++i)
      if (chance(70)) pool.push_back("p" + std::to_string(i));
    std::shuffle(pool.begin(), pool.end(), rng_);
    L l;
    std::size_t next = 0;
    while (next < pool.size() && chance(30)) {
      std::size_t n = 1 + static_cast<std::size_t>(below(3));
      std::vector<Panel> group;
      while (group.size() < n && next < pool.size()) group.push_back(pool[next++]);
      // Drawn before the group is moved from, while its size can still be read.
      const auto active = static_cast<std::uint64_t>(below(static_cast<int>(group.size())));
      l.floating.push_back(Floating<Panel>{std::move(group), active, {10, 10, 200, 100}});
    }
    // When the floating groups have used up the pool, the root stays unset.
    if (next < pool.size()) l.root = tree(pool, next, 0);
    return l;
  }

  A action() {
    switch (below(10)) {
      case 0: return A{A::Move{panel(), panel(), placement()}};
      case 1: return A{A::Float{panel(), rect()}};
      case 2: return A{A::Close{panel()}};
      case 3: return A{A::Activate{panel()}};
      case 4: return A{A::Open{panel(), chance(70) ? std::optional<Panel>(panel()) : std::nullopt}};
      case 5: return A{A::OpenAt{panel(), panel(), placement()}};
      case 6: return A{A::MoveFloating{panel(), rect()}};
      case 7: {
        // Paths mostly have 0 to 3 steps; the rare 64 goes far deeper than the four split levels
        // tree() can build.
        std::vector<bool> path(static_cast<std::size_t>(chance(3) ? 64 : below(4)));
        for (std::size_t i = 0; i < path.size(); ++i) path[i] = chance(50);
        return A{A::ResizeSplit{std::move(path), size()}};
      }
      case 8: return A{A::SetStackOpen{panel(), chance(50)}};
      default: return A{A::ResizeStack{panel(), height()}};
    }
  }

  Permissions permissions() { return Permissions{!chance(10), !chance(10), !chance(10), !chance(10)}; }

  static constexpr int kUniverse = 10;

 private:
  std::mt19937 rng_;

  // Expects at least one panel left. The shared next tells each call where the previous subtree
  // stopped.
  N tree(const std::vector<Panel>& pool, std::size_t& next, int depth) {
    const std::size_t left = pool.size() - next;
    if (left >= 2 && depth < 4 && chance(50)) {
      N first = tree(pool, next, depth + 1);
      // The first subtree may take everything: with two panels left, a first group of two leaves
      // none for a second child, so it is returned without a split.
      if (next < pool.size()) {
        N second = tree(pool, next, depth + 1);
        return split(chance(50) ? SplitAxis::Horizontal : SplitAxis::Vertical, SplitSize::ratio(0.5f),
                     std::move(first), std::move(second));
      }
      return first;
    }
    // Capped by what is left, so the pool reads below stay in range.
    std::size_t n = 1 + static_cast<std::size_t>(below(static_cast<int>(std::min<std::size_t>(left, 3))));
    if (chance(30)) {
      std::vector<Entry> entries;
      for (std::size_t i = 0; i < n; ++i) entries.push_back(Entry{pool[next++], chance(50), height().value_or(50.0f)});
      // height() can return -2, which is cleared here to keep the starting layout valid.
      for (auto& e : entries)
        if (e.height && *e.height < 0) e.height.reset();
      return stack(std::move(entries));
    }
    std::vector<Panel> group;
    for (std::size_t i = 0; i < n; ++i) group.push_back(pool[next++]);
    const auto active = static_cast<std::uint64_t>(below(static_cast<int>(group.size())));
    return tabs(std::move(group), active);
  }
};

// The floating group holding only the panel, when it is not the last group.
bool floats_alone_not_last(const L& l, const Panel& p) {
  // Writing i + 1 < size avoids unsigned wraparound when there are no floating groups.
  for (std::size_t i = 0; i + 1 < l.floating.size(); ++i)
    if (l.floating[i].panels.size() == 1 && l.floating[i].panels[0] == p) return true;
  return false;
}

// Works on its own copy, so the caller's sequence goes on unaffected. The location must be read
// before Close, and the comparison is with the layout after Activate.
void check_close_and_restore(L l, const Panel& p) {
  ASSERT_TRUE(l.apply_with_permissions(A{A::Activate{p}}, allow_all));
  const L shown = l;
  auto loc = l.location(p);
  ASSERT_TRUE(loc);
  ASSERT_TRUE(l.apply_with_permissions(A{A::Close{p}}, allow_all));
  auto r = l.restore(p, *loc);
  ASSERT_TRUE(r) << message(r.error());
  ASSERT_TRUE(l.validate());
  if (floats_alone_not_last(shown, p)) {
    // A panel that floated alone comes back in a new group at the end.
    ASSERT_FALSE(l.floating.empty());
    EXPECT_EQ(l.floating.back(), (Floating<Panel>{{p}, 0, *loc->floating}));
    return;
  }
  EXPECT_EQ(l, shown);
}

TEST(RandomActions, AllOrNothingAndRestorable) {
  Gen g(20240611);
  int applied = 0;
  int refused = 0;
  int restored = 0;
  for (int seq = 0; seq < 2000; ++seq) {
    L l = g.layout();
    ASSERT_TRUE(l.validate()) << "sequence " << seq;
    std::vector<Permissions> perms;
    for (int i = 0; i < Gen::kUniverse; ++i) perms.push_back(g.permissions());
    // The digits after the "p" index the table: "p7" reads perms[7]. A panel keeps its permissions
    // for the whole sequence.
    auto permissions = [&](const Panel& p) { return perms[static_cast<std::size_t>(std::stoi(p.substr(1)))]; };
    for (int step = 0; step < 30; ++step) {
      // Copied before the action so that a refusal can be checked for having changed nothing.
      const L before = l;
      const A action = g.action();
      auto r = l.apply_with_permissions(action, permissions);
      if (r) {
        ++applied;
        ASSERT_TRUE(l.validate()) << "sequence " << seq << " step " << step;
      } else {
        ++refused;
        ASSERT_EQ(l, before) << "sequence " << seq << " step " << step << ": " << message(r.error());
      }
      // Runs after refused actions as well as applied ones.
      if (g.chance(20)) {
        auto present = l.panels();
        if (present.empty()) continue;
        // Copies the name out, since panels() yields pointers.
        const Panel p = *present[static_cast<std::size_t>(g.below(static_cast<int>(present.size())))];
        ASSERT_NO_FATAL_FAILURE(check_close_and_restore(l, p)) << "sequence " << seq << " step " << step;
        ++restored;
      }
    }
  }
  // The mix exercises both outcomes in earnest.
  EXPECT_GT(applied, 10000);
  // The 2000 sequences of 30 steps give 60000 actions in total, each counted as either applied or
  // refused.
  EXPECT_GT(refused, 10000);
  // About a fifth of the steps, near 12000, try a restore, less those where the layout is empty.
  EXPECT_GT(restored, 5000);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace velko::testing
