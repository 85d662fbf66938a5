// The drawing's annotation scale list: parsing ratios, adding, deleting and
// resetting scales with their checks, the scales in use, SCALELISTEDIT in
// its scripted and typed forms, the current scale and the visibility switch.
//
// Call flow of ScaleListM:
//   options ─► ? (list) | Add ─► name ─► ratio | Delete ─► name | Reset ─► yes/no
//          └► Enter / Exit ─► Done
#include <cmath>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/annoscale/annoscale.hpp"
#include "doc/anno.hpp"
#include "doc/layout.hpp"
#include "doc/store.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"
#include "engine/sysvar.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::annoscale {

namespace {

// Edits the drawing's scale list and reports on it, for scripted calls and for a typed dialogue
// that share the same operations. Edits that can be refused run on a copy of the drawing, and
// commit_list writes the list back only if the copy stopped sharing it. Deleting and resetting
// need to know which scales objects carry, so both consult an InUseCache, which walks the entities
// again only when the model or the layouts have been replaced. The current scale and the
// visibility switch go another way, through a system variable and a header value.
constexpr std::string_view kListId = "scalelistedit";

// NaN and infinity fail the isfinite test, so a value that passes can serve as a divisor or a
// scale unit.
bool positive(double v) { return std::isfinite(v) && v > 0; }

// Rounded to 6 decimals; whole numbers without decimals.
std::string echo_number(double v) {
  // For example 0.33333333 becomes 0.333333, and 0.0000001 becomes 0.
  const double r = std::round(v * 1000000.0) / 1000000.0;
  // The comparison also holds for negative zero, which rounding a tiny negative value produces, so
  // the echo shows no stray minus sign.
  return fmt_real(r == 0 ? 0.0 : r);
}

// JSON has no spelling for NaN or infinity, so such a unit is reported as null instead of breaking
// the answer.
JsonValue finite_or_null(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

// Only the value 1 means metric; with the fallback of 0, a header without the variable counts as
// imperial.
bool metric_drawing(const doc::Drawing& d) { return d.header->i64("MEASUREMENT", 0) == 1; }

// The list's entry of that name (trimmed), or none.
const doc::AnnoScale* listed(const doc::Drawing& d, std::string_view name) { return d.anno_scale(name); }

// Writes the list of a worked-on copy back when it changed.
[[nodiscard]] std::expected<void, EngineError> commit_list(Session& s, const doc::Drawing& work) {
  // Compares the identity of the two lists, not their contents. The copy shares the list until
  // mut() is called, so equal pointers mean that no operation got as far as writing.
  if (work.anno_scales.ptr() == s.drawing()->anno_scales.ptr()) return {};
  // Write access is requested only after the comparison, so an unchanged list never asks for it.
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->anno_scales = work.anno_scales;
  return {};
}

}  // namespace

// [SECTION] Scales in use

void InUseCache::refresh(const doc::Drawing& d) {
  // The two pointers are the cache key. The test on model_ forces the first fill, and a working
  // copy that still shares its model and layouts with the session's drawing hits the same cache,
  // even after its scale list was edited.
  if (model_ && model_ == d.model.ptr() && layouts_ == d.layouts.ptr()) return;
  model_ = d.model.ptr();
  layouts_ = d.layouts.ptr();
  scales_.clear();
  names_.clear();
  // Gathers one store's scales. It runs over the model first and then each layout, which fixes the
  // order of scales_.
  const auto visit = [&](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) {
      const auto& list = e->common.anno_scales();
      // A scale list on a kind that cannot be annotative does not count as use, so it never blocks
      // a deletion.
      if (list.empty() || !doc::anno::is_annotative_kind(e->kind.id())) continue;
      for (const doc::AnnoScale& a : list) {
        // The first entry met under a name supplies the units; later ones are dropped even when
        // their units differ.
        if (names_.contains(std::string_view(a.name))) continue;
        names_.insert(a.name);
        scales_.push_back(a);
      }
    }
  };
  visit(*d.model);
  for (const doc::Layout& l : *d.layouts) visit(l.entities);
}

// The reference points into the cache, so a later call with a changed drawing replaces what it
// shows. Copy the vector to keep it.
const std::vector<doc::AnnoScale>& InUseCache::scales(const doc::Drawing& d) {
  refresh(d);
  return scales_;
}

const FoldedNames& InUseCache::names(const doc::Drawing& d) {
  refresh(d);
  return names_;
}

// The current scale comes first whether or not an object carries it, so the result is never empty.
// With 1:50 current and objects carrying 1:20 and 1:50, the result is 1:50, 1:20.
std::vector<doc::AnnoScale> in_use(const doc::Drawing& d, InUseCache& cache) {
  std::vector<doc::AnnoScale> out{d.current_anno_scale()};
  for (const doc::AnnoScale& a : cache.scales(d)) {
    if (!ascii_iequals(a.name, out.front().name)) out.push_back(a);
  }
  return out;
}

// [SECTION] List operations

std::optional<std::pair<double, double>> parse_ratio(std::string_view text) {
  // A colon takes precedence and the equals sign is tried only when there is none, so "1:50" and
  // "1=50" both split into paper 1 and drawing 50.
  std::size_t at = text.find(':');
  if (at == std::string_view::npos) at = text.find('=');
  if (at == std::string_view::npos) return std::nullopt;
  const auto paper = units::parse_distance(trim_white_space(text.substr(0, at)));
  const auto drawing = units::parse_distance(trim_white_space(text.substr(at + 1)));
  // Zero and negative sides are refused here as well as unreadable ones, so "1:0" gives no ratio.
  if (!paper || !drawing || !positive(*paper) || !positive(*drawing)) return std::nullopt;
  return std::pair{*paper, *drawing};
}

// All checks come before mut(), so a refused scale leaves the list shared and commit_list finds
// nothing to write.
std::expected<void, EngineError> add_to_list(doc::Drawing& d, const doc::AnnoScale& scale) {
  const std::string name(trim_white_space(scale.name));
  // The limit applies to the trimmed name and counts characters rather than bytes, so non-ASCII
  // letters do not use it up faster.
  const std::size_t chars = utf8_length(name);
  if (chars == 0 || chars > kMaxNameChars) return std::unexpected(bad(kListId, "a scale name has 1 to 255 characters"));
  // The quotient is tested too, because two valid units can still overflow or vanish when divided:
  // 1e300 over 1e-300 is infinite, and the reverse is 0.
  if (!positive(scale.paper_units) || !positive(scale.drawing_units) ||
      !positive(scale.drawing_units / scale.paper_units)) {
    return std::unexpected(bad(kListId, "paper and drawing units must be positive"));
  }
  if (listed(d, name) != nullptr) {
    return std::unexpected(bad(kListId, "a scale named `" + name + "` already exists"));
  }
  if (d.anno_scales->size() >= kMaxScales) return std::unexpected(bad(kListId, "the scale list is full"));
  // Stores the trimmed name, the one the length and duplicate checks were made on, not scale.name.
  d.anno_scales.mut().emplace_back(name, scale.paper_units, scale.drawing_units);
  return {};
}

// Refuses a name that is not listed, the current scale and a scale carried by an annotative
// object, in that order, and touches the list only after all three tests.
std::expected<void, EngineError> delete_from_list(doc::Drawing& d, std::string_view name, InUseCache& cache) {
  const doc::AnnoScale* entry = listed(d, name);
  if (entry == nullptr) return std::unexpected(bad(kListId, "`" + std::string(name) + "` is not in the scale list"));
  // Copied because entry points into the list, which mut() below may replace. It also gives the
  // messages the stored spelling instead of the typed one.
  const std::string spelled = entry->name;
  if (ascii_iequals(spelled, d.current_anno_scale().name)) {
    return std::unexpected(bad(kListId, "`" + spelled + "` is the current annotation scale"));
  }
  if (cache.names(d).contains(std::string_view(spelled))) {
    return std::unexpected(bad(kListId, "`" + spelled + "` is used by annotative objects"));
  }
  // Removes each entry whose name matches without regard to ASCII case, not just the one that was
  // looked up.
  std::erase_if(d.anno_scales.mut(), [&](const doc::AnnoScale& a) { return ascii_iequals(a.name, spelled); });
  return {};
}

// Starts from the standard scales and appends those in use that are missing, so unused custom
// scales vanish. If 1:75 is not standard but an object carries it, it survives at the end of the
// list; under a shared name the standard units win.
void reset_list(doc::Drawing& d, bool metric, InUseCache& cache) {
  std::vector<doc::AnnoScale> list = metric ? doc::anno::metric_scales() : doc::anno::imperial_scales();
  FoldedNames standard;
  for (const doc::AnnoScale& a : list) standard.insert(a.name);
  for (const doc::AnnoScale& a : in_use(d, cache)) {
    // in_use puts the current scale first, so it is the first to get a free place when the limit
    // is near.
    if (list.size() >= kMaxScales) break;
    if (!standard.contains(std::string_view(a.name))) {
      standard.insert(a.name);
      list.push_back(a);
    }
  }
  // This goes through mut() even when the entries come out the same, so commit_list treats a reset
  // as a change.
  d.anno_scales.mut() = std::move(list);
}

// Returns a copy, so the caller can keep the scale while the list is edited. The id only labels
// the error with the command that asked.
std::expected<doc::AnnoScale, EngineError> find_scale(const doc::Drawing& d, std::string_view id,
                                                      std::string_view name) {
  const doc::AnnoScale* entry = listed(d, name);
  if (entry == nullptr) return std::unexpected(bad(id, "`" + std::string(name) + "` is not in the scale list"));
  return *entry;
}

// Accepts one string or an array of strings; an absent or null value means no names and is not an
// error. Order and duplicates are kept for the caller to deal with.
std::expected<std::vector<std::string>, EngineError> names(std::string_view id, const JsonValue* value) {
  std::vector<std::string> out;
  if (value == nullptr || value->is_null()) return out;
  if (const auto* s = value->if_string()) {
    out.emplace_back(trim_white_space(*s));
    return out;
  }
  const JsonArray* a = value->if_array();
  if (a == nullptr || a->size() > kMaxScales) {
    return std::unexpected(bad(id, "expected a scale name or an array of scale names"));
  }
  for (const JsonValue& e : *a) {
    const auto* s = e.if_string();
    if (s == nullptr) return std::unexpected(bad(id, "scale names must be strings"));
    out.emplace_back(trim_white_space(*s));
  }
  return out;
}

JsonValue scale_json(const doc::AnnoScale& scale) {
  return JsonObject::ordered({{"name", JsonValue(scale.name)},
                              {"paperUnits", finite_or_null(scale.paper_units)},
                              {"drawingUnits", finite_or_null(scale.drawing_units)}});
}

JsonValue list_json(const doc::Drawing& d) {
  JsonArray scales;
  scales.reserve(d.anno_scales->size());
  for (const doc::AnnoScale& a : *d.anno_scales) scales.push_back(scale_json(a));
  return JsonObject{{"current", JsonValue(d.current_anno_scale().name)}, {"scales", JsonValue(std::move(scales))}};
}

// A scale of 1:50 prints as "1:50  (1 paper = 50 drawing)" after two spaces. Without a drawing
// nothing is echoed.
void echo_list(Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return;
  for (const doc::AnnoScale& a : *d->anno_scales) {
    s.echo("  " + a.name + "  (" + echo_number(a.paper_units) + " paper = " + echo_number(a.drawing_units) +
           " drawing)");
  }
}

// [SECTION] SCALELISTEDIT scripted

Run run_scalelistedit(Session& s, const JsonValue& params) {
  if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
  // Three states: empty leaves the list alone, true resets to the metric scales, false to the
  // imperial ones.
  std::optional<bool> reset_metric;
  std::vector<std::string> deletions;
  std::optional<doc::AnnoScale> addition;
  if (params.is_object()) {
    if (const JsonValue* r = params.find("reset"); r != nullptr && !r->is_null()) {
      const auto* b = r->if_bool();
      const auto* t = r->if_string();
      if (b != nullptr && *b) {
        // A plain true lets the drawing's own measurement setting choose the set.
        reset_metric = metric_drawing(*s.drawing());
      } else if (t != nullptr && ascii_iequals(*t, "metric")) {
        reset_metric = true;
      } else if (t != nullptr && ascii_iequals(*t, "imperial")) {
        // The last branch excludes booleans, so `reset: false` passes through as no reset, while a
        // number or an unknown string is refused.
        reset_metric = false;
      } else if (b == nullptr) {
        return std::unexpected(bad(kListId, "`reset` is true, \"metric\" or \"imperial\""));
      }
    }
    auto del = names(kListId, params.find("delete"));
    if (!del) return std::unexpected(del.error());
    deletions = std::move(*del);
    if (const JsonValue* add = params.find("add"); add != nullptr && !add->is_null()) {
      const JsonValue* name = add->is_object() ? add->find("name") : nullptr;
      if (name == nullptr || name->if_string() == nullptr) {
        return std::unexpected(bad(kListId, "`add.name` is required"));
      }
      // A string ratio wins over paperUnits and drawingUnits. A ratio of another type is ignored,
      // and both numbers are then required.
      if (const JsonValue* ratio = add->find("ratio"); ratio != nullptr && ratio->if_string() != nullptr) {
        const auto units = parse_ratio(*ratio->if_string());
        if (!units) {
          return std::unexpected(bad(kListId, "`" + *ratio->if_string() + "` is not a ratio such as 1:50"));
        }
        addition = doc::AnnoScale(*name->if_string(), units->first, units->second);
      } else {
        auto paper = f64_req(kListId, *add, "paperUnits");
        if (!paper) return std::unexpected(paper.error());
        auto drawing = f64_req(kListId, *add, "drawingUnits");
        if (!drawing) return std::unexpected(drawing.error());
        addition = doc::AnnoScale(*name->if_string(), *paper, *drawing);
      }
    }
  }
  // Worked on a copy (the copy shares everything until its list is
  // written), so a refusal before any change leaves no step behind.
  doc::Drawing work = *s.drawing();
  // Shared by the reset and the deletions, so the entities are walked at most once in this call.
  InUseCache cache;
  std::optional<EngineError> failure;
  // The order matters: deletions are checked against the list the reset produced, and the addition
  // sees the result of both.
  if (reset_metric) reset_list(work, *reset_metric, cache);
  // Stops at the first refusal. Deleting the same name twice fails the second time, since the
  // first pass already removed it.
  for (const std::string& name : deletions) {
    if (auto ok = delete_from_list(work, name, cache); !ok) {
      failure = ok.error();
      break;
    }
  }
  if (!failure && addition) {
    if (auto ok = add_to_list(work, *addition); !ok) failure = ok.error();
  }
  // Committed before the failure is returned, so deletions made ahead of a refused one stay in
  // effect although the call reports an error.
  if (auto ok = commit_list(s, work); !ok) return std::unexpected(ok.error());
  if (failure) return std::unexpected(*failure);
  return list_json(*s.drawing());
}

// [SECTION] SCALELISTEDIT typed

namespace {

enum class ListState : std::uint8_t { Options, NewName, Ratio, Delete, Reset };

// A state machine with one question per state. new_name_ carries the name from the NewName answer
// to the Ratio answer, where the scale is finally added.
class ScaleListM final : public Interactive {
 public:
  std::string name() const override { return "SCALELISTEDIT"; }

  Prompt prompt(const Session&) const override {
    Accept a;
    a.text = true;
    a.enter = true;
    switch (state_) {
      case ListState::Options:
        return Prompt::ask("Enter option", a).kw({"?", "Add", "Delete", "Reset", "Exit"}).with_default("Exit");
      case ListState::NewName:
        return Prompt::ask("Enter name for new scale", a);
      case ListState::Ratio:
        return Prompt::ask("Enter scale ratio (paper units:drawing units)", a).with_default("1:1");
      case ListState::Delete:
        return Prompt::ask("Enter name of scale to delete", a).kw({"?"});
      case ListState::Reset:
        return Prompt::ask("Reset the scale list to the defaults?", a).kw({"Yes", "No"}).with_default("No");
    }
    // Each state returns above. A new ListState without its own case would reach this point, which
    // is undefined behaviour.
    std::unreachable();
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    std::string text;
    if (const auto* k = in.as<Input::Keyword>()) {
      text = trim_white_space(k->word);
    } else if (const auto* t = in.as<Input::Text>()) {
      text = trim_white_space(t->text);
    } else if (!in.is<Input::Enter>()) {
      // Other kinds of input, such as a picked point, leave the state as it was, so the same
      // question is asked again. Enter falls through with an empty text, which each state reads as
      // its default.
      return Step::Continue;
    }
    const ListState was = state_;
    // Set before the dispatch, so a branch that returns early lands back at the options; only
    // branches that need another answer set a different state.
    state_ = ListState::Options;
    switch (was) {
      case ListState::Options:
        return option(s, ascii_lowercase(text));
      case ListState::NewName:
        if (text.empty()) return Step::Continue;
        if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
        // add_to_list makes this check too; doing it here spares the user the ratio question for a
        // name that cannot be added.
        if (listed(*s.drawing(), text) != nullptr) {
          s.echo("A scale named \"" + text + "\" already exists.");
          return Step::Continue;
        }
        new_name_ = text;
        state_ = ListState::Ratio;
        return Step::Continue;
      case ListState::Ratio: {
        const auto units = parse_ratio(text.empty() ? std::string_view("1:1") : std::string_view(text));
        if (!units) {
          s.echo("Enter a ratio such as 1:50.");
          // Asks for the ratio again while new_name_ keeps its value.
          state_ = ListState::Ratio;
          return Step::Continue;
        }
        return change(s, [&](doc::Drawing& w) {
          return add_to_list(w, doc::AnnoScale(new_name_, units->first, units->second));
        });
      }
      case ListState::Delete:
        if (text.empty()) return Step::Continue;
        if (text == "?") {
          echo_list(s);
          state_ = ListState::Delete;
          return Step::Continue;
        }
        return change(s, [&](doc::Drawing& w) { return delete_from_list(w, text, cache_); });
      case ListState::Reset: {
        const std::string answer = ascii_lowercase(text);
        // Enter, "no" and unrecognised words all leave the list unchanged.
        if (answer != "y" && answer != "yes") return Step::Continue;
        if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
        const bool metric = metric_drawing(*s.drawing());
        return change(s, [&](doc::Drawing& w) -> std::expected<void, EngineError> {
          reset_list(w, metric, cache_);
          return {};
        });
      }
    }
    std::unreachable();
  }

 private:
  std::expected<Step, EngineError> option(Session& s, const std::string& word) {
    // An empty word is a bare Enter and takes the Exit default shown in the prompt. The caller has
    // already lowercased the word, so these comparisons are exact.
    if (word.empty() || word == "e" || word == "exit") return Step::Done;
    if (word == "?") {
      echo_list(s);
    } else if (word == "a" || word == "add") {
      state_ = ListState::NewName;
    } else if (word == "d" || word == "delete") {
      state_ = ListState::Delete;
    } else if (word == "r" || word == "reset") {
      state_ = ListState::Reset;
    } else {
      s.echo("Invalid option keyword.");
    }
    return Step::Continue;
  }

  // One list operation on a copy; an error is echoed and changes nothing.
  template <class F>
  std::expected<Step, EngineError> change(Session& s, F&& op) {
    if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
    doc::Drawing work = *s.drawing();
    if (auto ok = op(work); !ok) {
      // A refusal by the operation is only shown and the dialogue goes on, whereas a failed commit
      // below is returned as an error.
      s.echo(ok.error().display());
      return Step::Continue;
    }
    if (auto ok = commit_list(s, work); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  ListState state_ = ListState::Options;
  std::string new_name_;
  // Kept across answers, so several deletions in a row need one walk; the pointer test in refresh
  // notices when the model or layouts were replaced meanwhile.
  InUseCache cache_;
};

}  // namespace

MachinePtr make_scalelistedit(const Session&) { return std::make_unique<ScaleListM>(); }

// [SECTION] Current scale and visibility

std::expected<void, EngineError> set_current(Session& s, std::string_view name) {
  // Makes no check of its own: the name goes to the system variable as given, and any error comes
  // back to the caller.
  return sysvars::set(s, "CANNOSCALE", JsonValue(name));
}

Run set_all_visible(Session& s, Visibility mode) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  std::int64_t value = 1;
  switch (mode) {
    case Visibility::CurrentOnly:
      value = 0;
      break;
    case Visibility::All:
      value = 1;
      break;
    case Visibility::Toggle: {
      const doc::HVal* v = current->header->get("ANNOALLVISIBLE");
      const auto i = v != nullptr ? v->as_i64() : std::nullopt;
      // Only a stored 0 switches to 1. A missing or non-integer value counts as visible, so the
      // first toggle turns it off.
      value = i && *i == 0 ? 1 : 0;
      break;
    }
  }
  // The new value is settled before write access is requested, because current and the header
  // value belong to the drawing as it was. The write happens even if the value stays the same.
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set("ANNOALLVISIBLE", doc::HVal::from_int(value));
  return JsonValue(JsonObject{{"annoallvisible", JsonValue(value)}});
}

}  // namespace kavrel::commands::annoscale
