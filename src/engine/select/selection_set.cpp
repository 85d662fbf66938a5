// The session's side of selection: the previous selection, the pick
// tolerance, group expansion, clicks and implied windows with no command
// running, and the words and points that answer a selection prompt.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "engine/command_hooks.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {

namespace {

// Works on its own copy, so the handles that stay keep their order. Handles in `drop` that are not
// in the list are ignored.
std::vector<doc::Handle> without(std::vector<doc::Handle> from, const std::vector<doc::Handle>& drop) {
  const std::unordered_set<doc::Handle> gone(drop.begin(), drop.end());
  std::erase_if(from, [&](doc::Handle h) { return gone.contains(h); });
  return from;
}

// Duplicates are kept: a handle in both lists ends up in `to` twice.
void append(std::vector<doc::Handle>& to, const std::vector<doc::Handle>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

bool contains(const std::vector<doc::Handle>& list, doc::Handle h) { return std::ranges::find(list, h) != list.end(); }

// Whether a prompt lets a canvas click pick objects.
bool picks_at(const Prompt& p) {
  // The prefix test is case-sensitive, so a point prompt reading "Select a corner" qualifies and
  // "Pick a corner" does not.
  return p.accept.select || (p.accept.point && p.text.size() > 5 && p.text.starts_with("Select"));
}

}  // namespace

// Replaces the active document's list rather than adding to it; the "previous" answer in
// preprocess_selection reads it back.
void Session::remember_selection(std::vector<doc::Handle> handles) {
  if (has_document()) documents[active].previous_selection = std::move(handles);
}

double Session::pick_tolerance() const {
  // A pickbox below 1 counts as 1, so the reach never falls under one and a half pixels. With a
  // pixel size of 0.5 and a pickbox of 3 it is 0.5 * 3 * 1.5 = 2.25.
  return pixel_size() * std::max(settings.pickbox, 1.0) * 1.5;
}

std::vector<doc::Handle> Session::expand_groups(std::vector<doc::Handle> handles) const {
  // With no hook set the handles come back as they are, and a pick takes just the object itself.
  if (const auto expand = command_hooks().expand_groups) return expand(*this, std::move(handles));
  return handles;
}

bool Session::picking_objects() const {
  if (!running) return settings.pickfirst;
  const auto p = current_prompt();
  if (!p) return settings.pickfirst;
  return picks_at(*p);
}

bool Session::begin_window(geom::Vec2 p) {
  if (!p.is_finite()) return false;
  if (running) {
    // Stricter than picks_at: a point prompt worded "Select..." does not let a window begin here.
    const auto prompt = current_prompt();
    if (!prompt || !prompt->accept.select) return false;
  }
  implied_window = select::ImpliedWindow{p, running.has_value()};
  return true;
}

namespace {

// The objects of the implied window from `corner` to `p`: a crossing when
// dragged right to left.
std::vector<doc::Handle> implied(const Session& s, geom::Vec2 corner, geom::Vec2 p) {
  // Sorting the corners gives a proper box whichever way the drag went. From (10, 2) to (4, 8) the
  // box is (4, 2) to (10, 8), and 4 < 10 makes it a crossing; equal x values give a plain window.
  const geom::Bounds2 box{{std::fmin(corner.x, p.x), std::fmin(corner.y, p.y)},
                          {std::fmax(corner.x, p.x), std::fmax(corner.y, p.y)}};
  // drawing() is dereferenced unchecked, so callers must have made sure of a document first.
  return s.expand_groups(select::select_window(*s.drawing(), s.space(), box, /*crossing=*/p.x < corner.x));
}

}  // namespace

Result Session::idle_click(bool shift, double x, double y) {
  // Taken out before anything else, so this click uses up the waiting corner on every path, even
  // the one that fails for lack of a document.
  const std::optional<select::ImpliedWindow> pending = std::exchange(implied_window, std::nullopt);
  if (!has_document()) return std::unexpected(EngineError::no_document());
  const bool add = settings.pickadd;
  const std::vector<doc::Handle> current = selection();
  if (pending) {
    const std::vector<doc::Handle> found = implied(*this, pending->corner, {x, y});
    // With pickadd on, a plain window adds and shift removes; with it off, a plain window replaces
    // the selection (an empty one clears it) and shift adds.
    if (add && shift) {
      set_selection(without(current, found));
    } else if (!add && !shift) {
      set_selection(found);
    } else {
      std::vector<doc::Handle> next = current;
      append(next, found);
      set_selection(std::move(next));
    }
    return {};
  }
  const auto hit = select::pick(*drawing(), space(), x, y, pick_tolerance());
  if (!hit) {
    // A miss leaves the selection alone, even with pickadd off; what happens to it is decided by
    // the click that closes the window.
    if (std::isfinite(x) && std::isfinite(y)) implied_window = select::ImpliedWindow{{x, y}, false};
    return {};
  }
  const std::vector<doc::Handle> group = expand_groups({*hit});
  // Starting from an empty list is what makes a plain click replace the selection when pickadd is
  // off.
  std::vector<doc::Handle> list = (!add && !shift) ? std::vector<doc::Handle>{} : current;
  // Only the object hit is tested, not its whole group. If it is already in the list, a plain
  // click changes nothing and shift takes the group out.
  if (contains(list, *hit)) {
    if (shift) list = without(std::move(list), group);
  } else if (add && shift) {
    // The object hit is not selected here, but other members of its group may be, and shift
    // removes those.
    list = without(std::move(list), group);
  } else {
    append(list, group);
  }
  set_selection(std::move(list));
  return {};
}

// [SECTION] Answers to a selection prompt

std::expected<std::optional<Input>, EngineError> Session::preprocess_selection(Input in) {
  using Kind = select::SelectMode::Kind;
  // Returning an input passes it on to the caller; returning nullopt means the answer was used up
  // here.
  if (!running) return in;
  const Prompt machine_prompt = running->machine->prompt(*this);
  if (!machine_prompt.accept.select) return in;

  if (select_mode) {
    select::SelectMode mode = std::move(*select_mode);
    // Cleared up front so that every return below ends the mode, except those that first move
    // `mode` back.
    select_mode.reset();
    if (mode.kind == Kind::Group) {
      const std::string* word = nullptr;
      if (const auto* k = in.as<Input::Keyword>()) word = &k->word;
      if (const auto* t = in.as<Input::Text>()) word = &t->text;
      if (word != nullptr) {
        const doc::Drawing* d = drawing();
        if (d == nullptr) return std::unexpected(EngineError::no_document());
        if (auto found = select::select_group(*d, space(), *word)) return Input::selection(std::move(*found));
        // An unknown name ends the group mode, while an answer that is no name at all, such as a
        // point, keeps it waiting.
        echo("No group named \"" + std::string(trim_white_space(*word)) + "\".");
        return std::nullopt;
      }
      if (in.is<Input::Enter>()) return std::nullopt;
      if (in.is<Input::Cancel>()) return in;
      echo("Invalid group name.");
      select_mode = std::move(mode);
      return std::nullopt;
    }
    if (const auto* pt = in.as<Input::Point>()) {
      if (!pt->p.is_finite()) {
        echo("Invalid point.");
      } else if (mode.points.size() < select::kMaxShapePoints) {
        mode.points.push_back(pt->p);
      }
      if (mode.two_corner() && mode.points.size() >= 2) {
        const doc::Drawing* d = drawing();
        if (d == nullptr) return std::unexpected(EngineError::no_document());
        // A shape that yields nothing still answers with an empty selection.
        return Input::selection(mode.select(*d, space()).value_or(std::vector<doc::Handle>{}));
      }
      select_mode = std::move(mode);
      return std::nullopt;
    }
    if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "Undo") {
      if (!mode.points.empty()) mode.points.pop_back();
      select_mode = std::move(mode);
      return std::nullopt;
    }
    if (in.is<Input::Enter>()) {
      const doc::Drawing* d = drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      auto found = mode.select(*d, space());
      if (!found) return std::nullopt;  // too few points: the mode just ends
      return Input::selection(std::move(*found));
    }
    if (in.is<Input::Selection>() || in.is<Input::Cancel>()) return in;
    echo("Invalid point.");
    select_mode = std::move(mode);
    return std::nullopt;
  }

  const std::string* word = nullptr;
  if (const auto* k = in.as<Input::Keyword>()) word = &k->word;
  if (const auto* t = in.as<Input::Text>()) word = &t->text;
  if (word != nullptr) {
    // Shape words are tried before the prompt's own keywords, so they win when both match.
    if (auto mode = select::SelectMode::from_keyword(*word)) {
      // Otherwise the old corner would still be waiting once the mode ends, and the next click
      // would close a window from it.
      implied_window.reset();
      select_mode = std::move(*mode);
      return std::nullopt;
    }
    const std::string w = ascii_lowercase(trim_white_space(*word));
    const bool prompt_keyword = std::ranges::any_of(machine_prompt.keywords, [&](const std::string& k) {
      return ascii_iequals(trim_white_space(k), trim_white_space(*word));
    });
    // The command's own keywords outrank these words, but not "all", "last" and "previous", which
    // are tested below in any case.
    if (!prompt_keyword) {
      if (w == "m" || w == "multiple" || w == "au" || w == "auto") return std::nullopt;
      if (w == "si" || w == "single") {
        single_select = true;
        return std::nullopt;
      }
    }
    const bool all = w == "all";
    const bool last = w == "l" || w == "last";
    const bool previous = w == "p" || w == "previous";
    if (!all && !last && !previous) return in;
    const doc::Drawing* d = drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    if (previous) return Input::selection(expand_groups(state()->previous_selection));
    const doc::EntityStore* store = d->space(space());
    if (store == nullptr) return in;
    if (last) {
      // Must come before the back() calls, which are undefined on an empty list. The word then
      // goes on to the command unchanged.
      if (store->empty()) return in;
      const auto& chunks = store->chunks();
      return Input::selection(expand_groups({chunks.back()->entities().back()->handle}));
    }
    std::vector<doc::Handle> every;
    const doc::LayerLookup layers(d->layers);
    for (const doc::EntityRef& e : store->iter()) {
      if (d->is_visible(*e, layers)) every.push_back(e->handle);
    }
    return Input::selection(expand_groups(std::move(every)));
  }

  if (const auto* pt = in.as<Input::Point>()) {
    if (!has_document()) return std::unexpected(EngineError::no_document());
    // Checked before picking, so an object under the second corner does not turn the window into a
    // single pick.
    if (implied_window) {
      const geom::Vec2 corner = implied_window->corner;
      implied_window.reset();
      return Input::selection(implied(*this, corner, pt->p));
    }
    if (const auto hit = select::pick(*drawing(), space(), pt->p.x, pt->p.y, pick_tolerance())) {
      return Input::selection(expand_groups({*hit}));
    }
    if (pt->p.is_finite()) implied_window = select::ImpliedWindow{pt->p, true};
    return std::nullopt;
  }
  // The cancel itself is still passed on; dropping the corner keeps a later click from closing
  // this window.
  if (in.is<Input::Cancel>()) implied_window.reset();
  return in;
}

}  // namespace kavrel::engine
