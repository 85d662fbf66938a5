// The draw order commands: reorder, the JSON forms and the DRAWORDER and
// TEXTTOFRONT machines.
#include "commands/draworder/draworder.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/rows.hpp"
#include "commands/select_feed.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::draworder {

namespace {

using RunResult = std::expected<JsonValue, EngineError>;
// Echoed by both machines when a typed option is not recognised; they then keep asking instead of
// failing.
constexpr std::string_view kInvalidKeyword = "Invalid option keyword.";

// The casts are needed because std::isspace is undefined for negative values, which a plain char
// can hold for bytes outside ASCII. The view is narrowed first, so the lowercase copy holds just
// the remaining characters.
std::string trimmed_lower(std::string_view v) {
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  return ascii_lowercase(v);
}

// All is the union of the three other classes, so a kind added to one of them is covered by All as
// well. The return after the switch handles a value outside the enumeration.
bool in_class(doc::KindId k, Annotations which) {
  const bool text = k == doc::KindId::Text || k == doc::KindId::MText;
  const bool dims = k == doc::KindId::Dimension;
  const bool leaders = k == doc::KindId::Leader || k == doc::KindId::MLeader;
  switch (which) {
    case Annotations::Text:
      return text;
    case Annotations::Dimensions:
      return dims;
    case Annotations::Leaders:
      return leaders;
    case Annotations::All:
      return text || dims || leaders;
  }
  return false;
}

// Reads `reference` through the same targets call as the main handles, by wrapping it in an object
// under the name `handles`. The missing and null cases are refused first, so they do not reach
// targets as an empty request. The id serves only to name the command in that error.
std::expected<std::vector<doc::Handle>, EngineError> reference(const Session& s, std::string_view id,
                                                               const JsonValue& params) {
  const JsonValue* r = params.find("reference");
  if (r == nullptr || r->is_null()) return std::unexpected(bad(id, "`reference` (object handles) is required"));
  return targets(s, JsonValue(JsonObject{{"handles", *r}}));
}

JsonValue moved(std::size_t n) { return JsonValue(JsonObject{{"moved", n}}); }

// The general form, with the order chosen at run time. A missing or null `order` means back. A
// value that is not a string becomes an empty word, matches nothing and ends in the error that
// quotes it.
RunResult run_draworder(Session& s, const JsonValue& params) {
  Order order = Order::Back;
  if (const JsonValue* o = params.find("order"); o && !o->is_null()) {
    const auto text = o->as_string();
    const std::string w = text ? trimmed_lower(*text) : std::string();
    if (w == "front") {
      order = Order::Front;
    } else if (w == "back") {
      order = Order::Back;
    } else if (w == "above") {
      order = Order::Above;
    } else if (w == "under") {
      order = Order::Under;
    } else {
      return std::unexpected(
          bad("draworder", "`order` must be \"front\", \"back\", \"above\" or \"under\", got " + to_json(*o)));
    }
  }
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  std::vector<doc::Handle> refs;
  // References are read only for the two relative orders; for front and back a `reference`
  // parameter is ignored.
  if (order == Order::Above || order == Order::Under) {
    auto r = reference(s, "draworder", params);
    if (!r) return std::unexpected(r.error());
    refs = std::move(*r);
  }
  auto n = reorder(s, *handles, order, refs);
  if (!n) return std::unexpected(n.error());
  return moved(*n);
}

// One function per fixed order, so that rows can register each as a plain handler. Above and under
// require references and report the moved count; front and back answer with a JSON null instead of
// the count.
template <Order O>
RunResult run_fixed(Session& s, const JsonValue& params) {
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  std::vector<doc::Handle> refs;
  if constexpr (O == Order::Above || O == Order::Under) {
    auto r = reference(s, O == Order::Above ? "draworder.above" : "draworder.under", params);
    if (!r) return std::unexpected(r.error());
    refs = std::move(*r);
  }
  auto n = reorder(s, *handles, O, refs);
  if (!n) return std::unexpected(n.error());
  if constexpr (O == Order::Front || O == Order::Back) return JsonValue(nullptr);
  return moved(*n);
}

// Follows the same pattern as run_draworder: a missing or null `objects` means all classes, and an
// unknown word is quoted back in the error.
RunResult run_texttofront(Session& s, const JsonValue& params) {
  Annotations which = Annotations::All;
  if (const JsonValue* o = params.find("objects"); o && !o->is_null()) {
    const auto text = o->as_string();
    const std::string w = text ? trimmed_lower(*text) : std::string();
    if (w == "text") {
      which = Annotations::Text;
    } else if (w == "dimensions") {
      which = Annotations::Dimensions;
    } else if (w == "leaders") {
      which = Annotations::Leaders;
    } else if (w == "all") {
      which = Annotations::All;
    } else {
      return std::unexpected(bad(
          "texttofront", "`objects` must be \"text\", \"dimensions\", \"leaders\" or \"all\", got " + to_json(*o)));
    }
  }
  return annotations_to_front(s, which);
}

// Binds the annotation class at compile time for the rows that offer one class each; the
// parameters are not read.
template <Annotations A>
RunResult run_class(Session& s, const JsonValue&) {
  return annotations_to_front(s, A);
}

RunResult run_hatchtoback(Session& s, const JsonValue&) {
  // Gathers the hatches of the current space. reorder keeps their order among themselves, so
  // overlapping hatches still cover each other as before.
  auto hatches = of_kind(s, [](doc::KindId k) { return k == doc::KindId::Hatch; });
  if (!hatches) return std::unexpected(hatches.error());
  auto n = reorder(s, *hatches, Order::Back, {});
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"moved", *n}, {"message", std::to_string(*n) + " hatch object(s) sent to back."}});
}

// Asks for objects, then the order, then references if the order is above or under. A preset skips
// the order question and goes straight to references, so it has to be Above or Under; front and
// back do not use this class with a preset. The two selections share phase_, one after the other.
class DrawOrderM final : public Interactive {
 public:
  enum class Stage : std::uint8_t { Objects, Option, References };
  explicit DrawOrderM(std::optional<Order> preset) : order_(preset.value_or(Order::Back)), preset_(preset) {}

  std::string name() const override { return "DRAWORDER"; }
  Prompt prompt(const Session&) const override {
    switch (stage_) {
      case Stage::Objects:
        return phase_.prompt();
      case Stage::Option: {
        Accept a;
        a.text = true;
        a.enter = true;
        return Prompt::ask("Enter object ordering option", a)
            .kw({"Above objects", "Under objects", "Front", "Back"})
            .with_default("Back");
      }
      case Stage::References: {
        Prompt p = phase_.prompt();
        // The shared selection prompt gets a text of its own here, except in remove mode, where
        // the phase's wording is kept.
        if (!phase_.remove) p.text = "Select reference objects";
        return p;
      }
    }
    return phase_.prompt();
  }
  std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<doc::Handle> chosen = s.selection();
    // With pickfirst on, objects selected before the command stand in for the first selection and
    // the Objects stage is skipped.
    if (s.settings.pickfirst && !chosen.empty()) {
      s.remember_selection(chosen);
      objects_ = chosen;
      return after_objects(s);
    }
    return Step::Continue;
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    switch (stage_) {
      case Stage::Objects: {
        Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
        // An answer means the selection is not ready to use: it is still running, ended empty or
        // failed, and the step is passed on. Only without an answer do the handles count as the
        // finished selection.
        if (picked.answer) return *picked.answer;
        s.set_selection({});
        objects_ = std::move(picked.handles);
        return after_objects(s);
      }
      case Stage::Option: {
        std::optional<std::string> word;
        if (const auto* k = in.as<Input::Keyword>()) word = k->word;
        if (const auto* t = in.as<Input::Text>()) word = t->text;
        // Enter takes the default shown in the prompt, Back.
        if (in.is<Input::Enter>()) return finish(s, Order::Back);
        if (!word) return Step::Continue;
        const std::string w = trimmed_lower(*word);
        // Single letters, short words and the full keywords are accepted alike: "A", "above" and
        // "Above objects" all lead to the reference question. Front and back need no references
        // and finish at once.
        if (w == "f" || w == "front") return finish(s, Order::Front);
        if (w == "b" || w == "back") return finish(s, Order::Back);
        if (w == "a" || w == "above" || w == "above objects") return to_references(Order::Above);
        if (w == "u" || w == "under" || w == "under objects") return to_references(Order::Under);
        s.echo(std::string(kInvalidKeyword));
        return Step::Continue;
      }
      case Stage::References: {
        auto fed = phase_.feed(s, in);
        if (!fed) return std::unexpected(fed.error());
        if (fed->kind == SelectPhase::Fed::Kind::Continue) return Step::Continue;
        // Ending the reference selection with nothing picked finishes the command without moving
        // anything.
        if (fed->kind == SelectPhase::Fed::Kind::Nothing) {
          s.set_selection({});
          return Step::Done;
        }
        references_ = fed->handles;
        return finish(s, order_);
      }
    }
    return Step::Done;
  }

 private:
  std::expected<Step, EngineError> after_objects(Session& s) {
    // Without a preset the order is still open, so the option question comes next.
    if (!preset_) {
      stage_ = Stage::Option;
      return Step::Continue;
    }
    (void)s;
    return to_references(*preset_);
  }
  std::expected<Step, EngineError> to_references(Order o) {
    order_ = o;
    // Starts a fresh selection. The old phase holds the state of the object pick, such as its
    // remove mode, which must not carry over into picking references.
    phase_ = SelectPhase{};
    stage_ = Stage::References;
    return Step::Continue;
  }
  // Ends the command whether or not the move worked: an error is echoed to the user instead of
  // being returned, and the selection is cleared in both cases. For front and back references_ is
  // still empty, which reorder accepts for these orders.
  std::expected<Step, EngineError> finish(Session& s, Order o) {
    auto n = reorder(s, objects_, o, references_);
    if (!n) s.echo(n.error().display());
    s.set_selection({});
    return Step::Done;
  }

  SelectPhase phase_;
  std::vector<doc::Handle> objects_;
  std::vector<doc::Handle> references_;
  Stage stage_ = Stage::Objects;
  // The order to apply once references are picked; set by to_references before the References
  // stage starts.
  Order order_ = Order::Back;
  std::optional<Order> preset_;
};

// A single question. Enter means All, as the prompt's default says, and an unknown word is
// reported and asked again.
class TextToFrontM final : public Interactive {
 public:
  std::string name() const override { return "TEXTTOFRONT"; }
  Prompt prompt(const Session&) const override {
    Accept a;
    a.text = true;
    a.enter = true;
    return Prompt::ask("Bring to front", a).kw({"Text", "Dimensions", "Leaders", "All"}).with_default("All");
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    std::optional<Annotations> which;
    if (in.is<Input::Enter>()) {
      which = Annotations::All;
    } else {
      std::optional<std::string> word;
      if (const auto* k = in.as<Input::Keyword>()) word = k->word;
      if (const auto* t = in.as<Input::Text>()) word = t->text;
      if (!word) return Step::Continue;
      const std::string w = trimmed_lower(*word);
      if (w == "t" || w == "text") which = Annotations::Text;
      if (w == "d" || w == "dimensions") which = Annotations::Dimensions;
      if (w == "l" || w == "leaders") which = Annotations::Leaders;
      if (w == "a" || w == "all") which = Annotations::All;
      // None of the words matched, so which is still unset; returning here is what makes the
      // dereference below valid.
      if (!which) {
        s.echo(std::string(kInvalidKeyword));
        return Step::Continue;
      }
    }
    auto r = annotations_to_front(s, *which);
    if (!r) return std::unexpected(r.error());
    // annotations_to_front puts "message" into each successful result, which is why find is
    // dereferenced without a test. Removing that entry there would break this line.
    if (const auto m = r->find("message")->as_string()) s.echo(std::string(*m));
    return Step::Done;
  }
};

using MachineResult = std::expected<std::unique_ptr<Interactive>, EngineError>;
MachineResult make_draworder(const Session&) { return std::make_unique<DrawOrderM>(std::nullopt); }
// Front and back need no reference objects, so they run through SelectRun with the id of their own
// row instead of DrawOrderM.
MachineResult make_front(const Session&) { return std::make_unique<SelectRun>("draworder.front", "DRAWORDER"); }
MachineResult make_back(const Session&) { return std::make_unique<SelectRun>("draworder.back", "DRAWORDER"); }
// Above and under pass their order as a preset, which leaves DrawOrderM with just the two
// selections to ask for.
MachineResult make_above(const Session&) { return std::make_unique<DrawOrderM>(Order::Above); }
MachineResult make_under(const Session&) { return std::make_unique<DrawOrderM>(Order::Under); }
MachineResult make_texttofront(const Session&) { return std::make_unique<TextToFrontM>(); }


}  // namespace

namespace {

// The order the space would have after the move, as the store's edits below
// produce it: the moving objects keep their relative order.
std::vector<doc::Handle> reordered(const std::vector<doc::Handle>& list,
                                   const std::vector<std::pair<std::size_t, doc::Handle>>& objs,
                                   const std::unordered_set<doc::Handle>& moving, Order order,
                                   const std::vector<std::pair<std::size_t, doc::Handle>>& refs) {
  std::vector<doc::Handle> moved;
  moved.reserve(objs.size());
  for (const auto& o : objs) moved.push_back(o.second);
  std::optional<doc::Handle> above;
  std::optional<doc::Handle> under;
  // Takes the reference nearest the front, since pairs compare by position first. refs must not be
  // empty for Above and Under, as max and min need an element; reorder tests this before it calls.
  if (order == Order::Above) above = std::ranges::max(refs).second;
  if (order == Order::Under) under = std::ranges::min(refs).second;
  std::vector<doc::Handle> out;
  out.reserve(list.size());
  if (order == Order::Back) out = moved;
  for (const doc::Handle h : list) {
    // Moving objects are left out of their old places. The anchor is not lost by this, because
    // reorder removes moving objects from the references.
    if (moving.contains(h)) continue;
    // An unset optional equals no handle, so for front and back neither insertion inside the loop
    // happens.
    if (h == under) out.insert(out.end(), moved.begin(), moved.end());
    out.push_back(h);
    if (h == above) out.insert(out.end(), moved.begin(), moved.end());
  }
  if (order == Order::Front) out.insert(out.end(), moved.begin(), moved.end());
  return out;
}

}  // namespace

// Moves the given objects within the current space, where position 0 is the back and the last
// position the front. Handles not found in this space are skipped. The result is the number of
// objects found, including those already in place. Above puts them just in front of the frontmost
// reference, and under just behind the rearmost one.
std::expected<std::size_t, EngineError> reorder(Session& s, const std::vector<doc::Handle>& handles, Order order,
                                                const std::vector<doc::Handle>& references) {
  const doc::Space space = s.space();
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityStore* store = d->space(space);
  // A space without a store has nothing to reorder, which counts as 0 moved and not as an error.
  if (store == nullptr) return 0;
  const std::vector<doc::Handle> list = store->handles();
  std::unordered_map<doc::Handle, std::size_t> pos;
  pos.reserve(list.size());
  // Maps each handle to its place in the list, so the lookups below do not scan the list for each
  // handle.
  for (std::size_t i = 0; i < list.size(); ++i) pos.emplace(list[i], i);
  std::vector<std::pair<std::size_t, doc::Handle>> objs;
  for (const doc::Handle h : handles) {
    if (const auto it = pos.find(h); it != pos.end()) objs.emplace_back(it->second, h);
  }
  // Sorting by position restores the drawing order whatever order the caller used, and puts
  // duplicates side by side for unique to remove. With the list 10, 11, 12, 13 and the handles 13,
  // 11, 13, this leaves (1, 11) and (3, 13).
  std::ranges::sort(objs);
  objs.erase(std::unique(objs.begin(), objs.end()), objs.end());
  std::unordered_set<doc::Handle> moving;
  for (const auto& o : objs) moving.insert(o.second);
  std::vector<std::pair<std::size_t, doc::Handle>> refs;
  for (const doc::Handle h : references) {
    // An object that is itself moving cannot be an anchor. If this removes every reference, the
    // call fails just as if none had been given.
    if (moving.contains(h)) continue;
    if (const auto it = pos.find(h); it != pos.end()) refs.emplace_back(it->second, h);
  }
  if ((order == Order::Above || order == Order::Under) && refs.empty()) {
    return std::unexpected(EngineError::message("no reference objects"));
  }
  // Comes after the reference test, so above or under without a usable reference is an error even
  // when there is nothing to move.
  if (objs.empty()) return 0;
  // Objects already where the order puts them: the drawing is not taken for
  // writing, so no empty undo step is recorded.
  if (reordered(list, objs, moving, order, refs) == list) return objs.size();
  auto target = s.doc_mut();
  if (!target) return std::unexpected(target.error());
  // From here on the edits go through the writable store; the const one above served only for
  // reading. The result of the switch must match what reordered predicts, or the test for an
  // unchanged order would judge wrongly.
  doc::EntityStore& st = *(*target)->space_mut(space);
  switch (order) {
    case Order::Front:
      // Going from back to front keeps the relative order, since each push lands on top of the
      // previous one. Moving 10 and 12 in 10, 11, 12, 13 gives 11, 12, 13, 10 and then 11, 13, 10,
      // 12.
      for (const auto& [p, h] : objs) {
        auto e = st.remove(h);
        if (e) st.push(std::move(e));
      }
      break;
    case Order::Back:
      // Runs in reverse because each push_front lands behind the previous one. Moving 11 and 13 in
      // 10, 11, 12, 13 gives 13, 10, 11, 12 and then 11, 13, 10, 12; a forward loop would swap the
      // two.
      for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
        auto e = st.remove(it->second);
        if (e) st.push_front(std::move(e));
      }
      break;
    case Order::Above: {
      doc::Handle anchor = std::ranges::max(refs).second;
      for (const auto& [p, h] : objs) {
        (void)st.move_next_to(h, anchor, doc::Place::After);
        // The object just placed becomes the next anchor. Moving 10 and 11 above 12 gives 12, 10,
        // 11; with a fixed anchor, 11 would land between 12 and 10 and the order would be
        // reversed.
        anchor = h;
      }
      break;
    }
    case Order::Under: {
      // Here the anchor stays fixed: each object goes directly before it and so after the ones
      // already placed. Moving 12 and 13 under 10 gives 12, 13, 10.
      const doc::Handle anchor = std::ranges::min(refs).second;
      for (const auto& [p, h] : objs) (void)st.move_next_to(h, anchor, doc::Place::Before);
      break;
    }
  }
  return objs.size();
}

// Collects the handles in the current space whose kind satisfies the predicate. A missing drawing
// is an error, but a missing store gives an empty list, which reorder then counts as 0 moved.
// Callers need not sort the result, as reorder does that.
std::expected<std::vector<doc::Handle>, EngineError> of_kind(const Session& s,
                                                             const std::function<bool(doc::KindId)>& pred) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Handle> out;
  const doc::EntityStore* store = d->space(s.space());
  if (store == nullptr) return out;
  for (const auto& e : store->iter()) {
    if (pred(e->kind.id())) out.push_back(e->handle);
  }
  return out;
}

// Used by the JSON handlers and by TextToFrontM. Finding no annotations is a success with a count
// of 0. Objects of different classes move as one group, so a text that was behind a dimension
// stays behind it.
std::expected<JsonValue, EngineError> annotations_to_front(Session& s, Annotations which) {
  auto found = of_kind(s, [which](doc::KindId k) { return in_class(k, which); });
  if (!found) return std::unexpected(found.error());
  auto n = reorder(s, *found, Order::Front, {});
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"moved", *n}, {"message", std::to_string(*n) + " object(s) brought to front."}});
}

// The table is built on the first call and kept for the rest of the program, so the returned span
// stays valid; a plain local vector would leave it dangling. Rows with a null machine have just
// the JSON handler, as they ask the user nothing.
std::span<const CommandSpec> rows() {
  static const std::vector<CommandSpec> specs{
      family_row("draworder", "Draw Order", {}, {"dr"},
          "{handles?, order?: \"front\"|\"back\"|\"above\"|\"under\" (default back), reference?: "
          "[hex] (above/under)} \u2192 {moved}",
          make_draworder, run_draworder),
      family_row("draworder.front", "Bring to Front", {"Tools", "Draw Order", "Bring to Front"}, {}, "{handles?}",
          make_front, run_fixed<Order::Front>),
      family_row("draworder.back", "Send to Back", {"Tools", "Draw Order", "Send to Back"}, {}, "{handles?}", make_back,
          run_fixed<Order::Back>),
      family_row("draworder.above", "Bring Above Objects", {"Tools", "Draw Order", "Bring Above Objects"}, {},
          "{handles?, reference: [hex]}", make_above, run_fixed<Order::Above>),
      family_row("draworder.under", "Send Under Objects", {"Tools", "Draw Order", "Send Under Objects"}, {},
          "{handles?, reference: [hex]}", make_under, run_fixed<Order::Under>),
      family_row("texttofront", "Bring Annotations to Front", {}, {},
          "{objects?: \"text\"|\"dimensions\"|\"leaders\"|\"all\" (default all)} \u2192 {moved}", make_texttofront,
          run_texttofront),
      family_row("texttofront.text", "Text Objects Only",
          {"Tools", "Draw Order", "Bring Annotations to Front", "Text Objects Only"}, {}, "{} \u2192 {moved}", nullptr,
          run_class<Annotations::Text>),
      family_row("texttofront.dimensions", "Dimension Objects Only",
          {"Tools", "Draw Order", "Bring Annotations to Front", "Dimension Objects Only"}, {}, "{} \u2192 {moved}",
          nullptr, run_class<Annotations::Dimensions>),
      family_row("texttofront.leaders", "Leaders Only", {"Tools", "Draw Order", "Bring Annotations to Front", "Leaders Only"},
          {}, "{} \u2192 {moved}", nullptr, run_class<Annotations::Leaders>),
      family_row("texttofront.all", "All Annotation Objects",
          {"Tools", "Draw Order", "Bring Annotations to Front", "All Annotation Objects"}, {}, "{} \u2192 {moved}",
          nullptr, run_class<Annotations::All>),
      family_row("hatchtoback", "Send Hatches to Back", {"Tools", "Draw Order", "Send Hatches to Back"}, {},
          "{} \u2192 {moved}", nullptr, run_hatchtoback),
  };
  return specs;
}

}  // namespace kavrel::commands::draworder
