// The selection summary and its cache.
#include "ui/palettes/summary.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/json.hpp"
#include "base/memory.hpp"
#include "base/parallel.hpp"
#include "doc/drawing.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/temp.hpp"
#include "ui/palettes/widgets.hpp"

namespace kavrel::ui::palettes {

namespace {

constexpr std::string_view kSummaryKey = "palettes/selection_summary";

// The selection's hash is taken handle by handle, so a walk over the
// selection in order can take it on the way.
constexpr std::uint64_t kHashStart = 1469598103934665603ull;
constexpr std::uint64_t hash_step(std::uint64_t h, doc::Handle handle) noexcept {
  h = (h ^ handle.value) * 0x100000001B3ull;
  return h ^ (h >> 29);
}

std::uint64_t hash_selection(std::span<const doc::Handle> selection) {
  std::uint64_t h = kHashStart;
  for (const doc::Handle& handle : selection) h = hash_step(h, handle);
  return h ^ selection.size();
}

// Linetype scales count as equal when they agree to four decimals.
bool same_ltscale(double a, double b) { return a == b || fmt4(a) == fmt4(b); }

// The summary keeps its own copy of the selection. A large one is fresh
// memory the size of the selection, which the process's first summary
// meets untouched: on huge pages it faults in 512 times less often, where
// each fault of a fresh page costs more than the copy itself.
void reserve_selection(std::vector<doc::Handle>& copy, std::size_t n) {
  copy.reserve(n);
  advise_huge_pages(copy.data(), n * sizeof(doc::Handle));
}

bool same_key(const SelectionSummary& s, const engine::DocState& state) {
  return s.uid == state.uid && s.drawing == state.drawing && s.generation == state.generation &&
         s.selection == state.selection;
}

}  // namespace

namespace {

// What a walk over the selection gathers, object by object in selection order.
struct SummaryWalk {
  SelectionSummary& s;
  std::array<int, doc::kKindCount> slot;
  const doc::Entity* base = nullptr;
  bool color_same = true, layer_same = true, linetype_same = true, lts_same = true, lw_same = true, tr_same = true;

  explicit SummaryWalk(SelectionSummary& summary) : s(summary) { slot.fill(-1); }

  void add(std::size_t i, const doc::EntityRef& e) {
    if (i == 0) s.first = e;
    if (!e) return;
    ++s.found;
    const auto kind = static_cast<std::size_t>(e->kind.id());
    if (slot[kind] < 0) {
      slot[kind] = static_cast<int>(s.groups.size());
      s.groups.push_back(KindGroup{e->kind.id(), 0});
    }
    ++s.groups[static_cast<std::size_t>(slot[kind])].count;
    if (!base) {
      base = e.get();
      s.single = e;
      return;
    }
    const doc::Common& a = base->common;
    const doc::Common& b = e->common;
    color_same = color_same && a.color == b.color;
    layer_same = layer_same && a.layer == b.layer;
    linetype_same = linetype_same && a.linetype == b.linetype;
    lts_same = lts_same && same_ltscale(a.ltscale, b.ltscale);
    lw_same = lw_same && a.lineweight == b.lineweight;
    tr_same = tr_same && a.transparency == b.transparency;
  }

  // Takes in the walk of the objects right after this one's, as if this
  // walk had gone on over them.
  void merge(const SummaryWalk& o) {
    if (!o.base) return;
    for (const KindGroup& g : o.s.groups) {
      const auto kind = static_cast<std::size_t>(g.kind);
      if (slot[kind] < 0) {
        slot[kind] = static_cast<int>(s.groups.size());
        s.groups.push_back(KindGroup{g.kind, 0});
      }
      s.groups[static_cast<std::size_t>(slot[kind])].count += g.count;
    }
    s.found += o.s.found;
    if (!base) {
      base = o.base;
      s.single = o.s.single;
      color_same = o.color_same, layer_same = o.layer_same, linetype_same = o.linetype_same;
      lts_same = o.lts_same, lw_same = o.lw_same, tr_same = o.tr_same;
      return;
    }
    const doc::Common& a = base->common;
    const doc::Common& b = o.base->common;
    color_same = color_same && o.color_same && a.color == b.color;
    layer_same = layer_same && o.layer_same && a.layer == b.layer;
    linetype_same = linetype_same && o.linetype_same && a.linetype == b.linetype;
    lts_same = lts_same && o.lts_same && same_ltscale(a.ltscale, b.ltscale);
    lw_same = lw_same && o.lw_same && a.lineweight == b.lineweight;
    tr_same = tr_same && o.tr_same && a.transparency == b.transparency;
  }

  void finish() {
    if (s.found != 1) s.single = nullptr;
    if (!base) return;
    const doc::Common& c = base->common;
    if (color_same) {
      s.color = c.color.name();
      s.common_color = c.color;
    }
    if (layer_same) s.layer = c.layer;
    if (linetype_same) s.linetype = c.linetype;
    if (lts_same) s.ltscale = fmt4(c.ltscale);
    if (lw_same) s.lineweight = c.lineweight.name();
    if (tr_same) s.transparency = c.transparency.name();
  }
};

// Large selections are mostly made in draw order (select all, windows):
// one pass over model space finds them without a look-up per handle. False
// when the selection is not a subsequence of model space's draw order.
// The handles are matched in the chunk's own list of them, so an object not
// selected is never read; the record of the object some slots on is asked
// for while this one is added, as each record is a fetch from memory no cache
// holds and the walk would otherwise wait for them one at a time.
constexpr std::size_t kRecordAhead = 16;

// Only the lines the walk reads: from the kind's tag, which ends right
// before the common properties, to the linetype scale. A large store's
// records keep them on one line; asking for a line past them would fetch
// the next record's.
void prefetch_summary_record(const doc::Entity* e) noexcept {
  const auto* tag = reinterpret_cast<const unsigned char*>(&e->common) - 1;
  const auto* last = reinterpret_cast<const unsigned char*>(&e->common.ltscale + 1) - 1;
  prefetch_line(tag);
  if (reinterpret_cast<std::uintptr_t>(tag) / 64 != reinterpret_cast<std::uintptr_t>(last) / 64) prefetch_line(last);
}

// The selection's copy and hash are made on the way (whole only when
// true), where they cost nothing while the walk waits for memory.
bool walk_in_draw_order(const doc::Drawing& drawing, std::span<const doc::Handle> selection, SummaryWalk& walk,
                        std::vector<doc::Handle>& copy, std::uint64_t& selection_hash) {
  reserve_selection(copy, selection.size());
  std::size_t i = 0;
  std::uint64_t h = kHashStart;
  for (const auto& chunk : drawing.model->chunks()) {
    const doc::Chunk::RefList& refs = chunk->entities();
    const doc::Chunk::HandleList& handles = chunk->handles();
    for (std::size_t k = 0; k < refs.size() && i < selection.size(); ++k) {
      if (handles[k] != selection[i].value) continue;
      if (k + kRecordAhead < refs.size()) prefetch_summary_record(refs[k + kRecordAhead].get());
      h = hash_step(h, selection[i]);
      copy.push_back(selection[i]);
      walk.add(i, refs[k]);
      ++i;
    }
    if (i == selection.size()) break;
  }
  if (i != selection.size()) return false;
  selection_hash = h ^ selection.size();
  return true;
}

// A selection of the whole of model space in draw order (select all) is
// walked on several threads, chunk by chunk, each part with a walk of its
// own, then put together in order. False (`walk` untouched) when the
// selection is not exactly that.
constexpr std::size_t kPartsFrom = std::size_t{1} << 18;

bool walk_whole_model(const doc::Drawing& drawing, std::span<const doc::Handle> selection, SummaryWalk& walk) {
  const auto& chunks = drawing.model->chunks();
  const std::size_t threads = usable_cpus();
  if (selection.size() < kPartsFrom || selection.size() != drawing.model->size() || threads < 2) return false;
  const std::size_t parts = std::min(chunks.size(), threads * 4);
  if (parts < 2) return false;
  // Part k: chunks [first[k], first[k + 1]), its objects from index at[k].
  std::vector<std::size_t> first(parts + 1), at(parts + 1);
  std::size_t index = 0;
  for (std::size_t k = 0, c = 0; k <= parts; ++k) {
    const std::size_t until = chunks.size() * k / parts;
    for (; c < until; ++c) index += chunks[c]->size();
    first[k] = until;
    at[k] = index;
  }
  if (at[parts] != selection.size()) return false;
  std::vector<SelectionSummary> sums(parts);
  std::vector<std::optional<SummaryWalk>> walks(parts);
  std::atomic<bool> differs{false};
  run_parts(parts, [&](std::size_t k) {
    SummaryWalk& w = walks[k].emplace(sums[k]);
    std::size_t i = at[k];
    for (std::size_t c = first[k]; c < first[k + 1] && !differs.load(std::memory_order_relaxed); ++c) {
      for (const doc::EntityRef& e : chunks[c]->entities()) {
        if (e->handle != selection[i]) {
          differs = true;
          return;
        }
        w.add(i, e);
        ++i;
      }
    }
  }, threads);
  if (differs) return false;
  for (std::size_t k = 0; k < parts; ++k) {
    if (k == 0) walk.s.first = sums[0].first;
    walk.merge(*walks[k]);
  }
  return true;
}

constexpr std::size_t kWalkFrom = 4096;
}  // namespace

std::shared_ptr<const SelectionSummary> build_summary(std::uint64_t uid, const engine::SharedDrawing& drawing,
                                                      std::uint64_t generation,
                                                      std::span<const doc::Handle> selection) {
  auto fresh = [&] {
    auto s = std::make_shared<SelectionSummary>();
    s->uid = uid;
    s->drawing = drawing;
    s->generation = generation;
    s->color = s->layer = s->linetype = s->ltscale = s->lineweight = s->transparency = std::string(kVaries);
    return s;
  };
  // The kept selection and its hash; the walk in draw order makes them on
  // its way instead.
  const auto with_selection = [&](std::shared_ptr<SelectionSummary> s) {
    reserve_selection(s->selection, selection.size());
    s->selection.assign(selection.begin(), selection.end());
    s->selection_hash = hash_selection(selection);
    return s;
  };
  auto s = fresh();
  if (!drawing) return with_selection(std::move(s));
  if (selection.size() >= kPartsFrom) {
    SummaryWalk walk(*s);
    if (walk_whole_model(*drawing, selection, walk)) {
      walk.finish();
      return with_selection(std::move(s));
    }
  }
  if (selection.size() >= kWalkFrom) {
    SummaryWalk walk(*s);
    if (walk_in_draw_order(*drawing, selection, walk, s->selection, s->selection_hash)) {
      walk.finish();
      return s;
    }
    s = fresh();
  }
  SummaryWalk walk(*s);
  for (std::size_t i = 0; i < selection.size(); ++i) walk.add(i, drawing->entity(selection[i]));
  walk.finish();
  return with_selection(std::move(s));
}

std::shared_ptr<const SelectionSummary> summary(managers::TempStore& store, const engine::DocState* state) {
  if (!state) return nullptr;
  using Ptr = std::shared_ptr<const SelectionSummary>;
  if (std::optional<Ptr> kept = store.get<Ptr>(kSummaryKey); kept && *kept && same_key(**kept, *state)) return *kept;
  Ptr fresh = build_summary(state->uid, state->drawing, state->generation, state->selection);
  store.set(kSummaryKey, fresh);
  return fresh;
}

void drop_summary(managers::TempStore& store) { store.remove(kSummaryKey); }

std::vector<doc::Handle> group_handles(const SelectionSummary& s, doc::KindId kind) {
  std::vector<doc::Handle> out;
  if (!s.drawing) return out;
  for (const doc::Handle& h : s.selection) {
    const doc::EntityRef e = s.drawing->entity(h);
    if (e && e->kind.id() == kind) out.push_back(h);
  }
  return out;
}

JsonArray handle_texts(std::span<const doc::Handle> selection) {
  JsonArray out;
  out.reserve(selection.size());
  for (const doc::Handle& h : selection) out.emplace_back(h.hex());
  return out;
}

std::string summary_text(const SelectionSummary& s) {
  if (s.found == 0) return std::string(i18n::t("No selection"));
  const std::string_view kind =
      s.groups.size() == 1 ? i18n::t(doc::EntityKind::type_name(s.groups.front().kind)) : i18n::t("All");
  if (s.found == 1) return std::string(kind);
  return std::string(kind) + " (" + std::to_string(s.found) + ")";
}

std::string field_id(std::string_view key, const SelectionSummary& s) {
  return std::string(key) + "/" + std::to_string(s.selection_hash) + "/" + std::to_string(s.selection.size());
}

}  // namespace kavrel::ui::palettes
