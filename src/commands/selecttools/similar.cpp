// SELECTSIMILAR: the similarity scan over the current space, the scripted
// form and the machine (select references, or change SELECTSIMILARMODE with
// SEttings).
#include <cmath>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/qselect/qselect.hpp"
#include "commands/select_feed.hpp"
#include "commands/selecttools/selecttools.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"
#include "engine/sysvar.hpp"

namespace kavrel::commands::selecttools {

namespace {

constexpr std::string_view kSimilarId = "selectsimilar";

// One bit per property, so a mode is their sum: 3 compares colour and layer, and all eight add up
// to 255, the highest mode run_selectsimilar accepts. With 0 only the object type has to match.
enum Bit : std::uint32_t {
  kColour = 1,
  kLayer = 2,
  kLinetype = 4,
  kLtscale = 8,
  kLineweight = 16,
  kPlotStyle = 32,
  kObjectStyle = 64,
  kName = 128,
};

// The style name of a kind, or none for kinds without one; a hatch answers with its pattern. The
// result is a view, so the kind must outlive it.
std::optional<std::string_view> object_style(const doc::EntityKind& k) {
  if (const auto* t = k.get_if<doc::Text>()) return t->style;
  if (const auto* m = k.get_if<doc::MText>()) return m->style;
  if (k.id() == doc::KindId::AttDef) return k.get_if<doc::Attrib>()->text.style;
  if (const auto* d = k.get_if<doc::Dimension>()) return d->style;
  if (const auto* l = k.get_if<doc::Leader>()) return l->style;
  if (const auto* ml = k.get_if<doc::MLeader>()) return ml->style;
  if (const auto* h = k.get_if<doc::Hatch>()) return h->pattern;
  if (const auto* t = k.get_if<doc::Table>()) return t->style;
  return std::nullopt;
}

std::optional<std::string_view> object_name(const doc::EntityKind& k) {
  if (const auto* i = k.get_if<doc::Insert>()) return i->block;
  // An image without a name is compared by its path.
  if (const auto* im = k.get_if<doc::Image>()) return im->name.empty() ? im->path : im->name;
  return std::nullopt;
}

// Two absent values agree, so lines are not told apart by a style they don't have; an absent and a
// present one differ. Present values are compared without regard to ASCII case.
bool same_text(std::optional<std::string_view> a, std::optional<std::string_view> b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return ascii_iequals(*a, *b);
}

// Tests only the properties whose bit is set in mode and stops at the first difference. The object
// type is not tested here; similar_objects does that first.
bool agrees(const doc::Entity& e, const doc::Entity& r, std::uint32_t mode) {
  const doc::Common& a = e.common;
  const doc::Common& b = r.common;
  if ((mode & kColour) && !(a.color == b.color)) return false;
  if ((mode & kLayer) && !ascii_iequals(a.layer, b.layer)) return false;
  if ((mode & kLinetype) && !ascii_iequals(a.linetype, b.linetype)) return false;
  // The tolerance is relative, with a floor of 1e-9: scales near 1000 may differ by about 1e-6,
  // scales below 1 by 1e-9. Written as a negated "<=", the test makes a NaN scale disagree with
  // everything.
  if ((mode & kLtscale) &&
      !(std::abs(a.ltscale - b.ltscale) <= 1e-9 * std::max({1.0, std::abs(a.ltscale), std::abs(b.ltscale)}))) {
    return false;
  }
  if ((mode & kLineweight) && !(a.lineweight == b.lineweight)) return false;
  if ((mode & kPlotStyle) && !ascii_iequals(a.plot_style(), b.plot_style())) return false;
  if ((mode & kObjectStyle) && !same_text(object_style(e.kind), object_style(r.kind))) return false;
  if ((mode & kName) && !same_text(object_name(e.kind), object_name(r.kind))) return false;
  return true;
}

// Collects references through the embedded select phase, or from the existing selection in
// begin(), and passes them to finish(). While settings_ is on, input goes to the SELECTSIMILARMODE
// question and the phase sees none of it.
class SelectSimilarM : public Interactive {
 public:
  std::string name() const override { return "SELECTSIMILAR"; }

  Prompt prompt(const Session& s) const override {
    if (settings_) {
      return Prompt::ask("Enter properties to match (SELECTSIMILARMODE bit code)", Accept{.text = true, .enter = true})
          .with_default(std::to_string(s.settings.selectsimilarmode));
    }
    return phase_.prompt().kw({"SEttings"});
  }

  std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<doc::Handle> chosen = s.selection();
    // With pickfirst on, objects already selected serve as the references and the command ends
    // without asking.
    if (s.settings.pickfirst && !chosen.empty()) {
      s.remember_selection(chosen);
      return finish(s, chosen);
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    std::optional<std::string_view> word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    if (const auto* t = in.as<Input::Text>()) word = t->text;
    if (settings_) {
      if (in.is<Input::Enter>()) {
        settings_ = false;
        return Step::Continue;
      }
      if (!word) return Step::Continue;
      // A refused value returns before settings_ is cleared, so the question stays open; Enter
      // leaves the mode as it was.
      auto ok = sysvars::set(s, "SELECTSIMILARMODE", JsonValue(std::string(trim_white_space(*word))));
      if (!ok) return std::unexpected(ok.error());
      settings_ = false;
      return Step::Continue;
    }
    // Caught before the phase is fed, which would otherwise receive the word as selection input.
    // It may arrive as a keyword or as typed text, in any case.
    if (word && ascii_iequals(trim_white_space(*word), "settings")) {
      settings_ = true;
      return Step::Continue;
    }
    Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
    if (picked.answer) return *picked.answer;
    return finish(s, picked.handles);
  }

 private:
  // Runs the scripted form with the handles as hex strings, so both ways share one set of checks
  // and one result. No "mode" is passed, so the SELECTSIMILARMODE setting applies, including a
  // change just made under SEttings.
  static std::expected<Step, EngineError> finish(Session& s, const std::vector<doc::Handle>& handles) {
    JsonArray list;
    for (const doc::Handle h : handles) list.emplace_back(h.hex());
    auto r = run_selectsimilar(s, JsonValue(JsonObject{{"handles", std::move(list)}}));
    if (!r) return std::unexpected(r.error());
    if (const auto m = r->find("message"); m != nullptr && m->is_string()) s.echo(*m->if_string());
    return Step::Done;
  }

  SelectPhase phase_;
  bool settings_ = false;
};

}  // namespace

// An object has to agree with one reference in all the properties asked for, not with a mix of
// them: with mode 3 and references red on layer A and blue on layer B, a red object on B is not
// taken.
std::vector<doc::Handle> similar_objects(const doc::Drawing& d, std::span<const doc::Entity* const> refs,
                                         std::uint32_t mode, const doc::EntityStore& store) {
  std::vector<doc::Handle> out;
  std::vector<std::string_view> ref_types;
  ref_types.reserve(refs.size());
  // Kept in step with refs, so ref_types[i] belongs to refs[i], and each name is worked out once
  // rather than for every object scanned.
  for (const doc::Entity* r : refs) ref_types.push_back(qselect::record_name(r->kind));
  const doc::LayerLookup layers(d.layers);
  std::size_t n = 0;
  for (const doc::EntityRef& e : store.iter()) {
    // Hidden objects count towards the limit too, since the counter moves before the visibility
    // test.
    if (n++ == qselect::kMaxScan) break;
    if (!d.is_visible(*e, layers)) continue;
    const std::string_view type = qselect::record_name(e->kind);
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (ascii_iequals(type, ref_types[i]) && agrees(*e, *refs[i], mode)) {
        out.push_back(e->handle);
        // One match is enough; going on would list an object once for each reference it resembles.
        break;
      }
    }
  }
  return out;
}

Run run_selectsimilar(Session& s, const JsonValue& params) {
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  std::uint32_t mode = s.settings.selectsimilarmode;
  // An absent or null "mode" falls back to the setting; a given one applies to this call only and
  // doesn't change the setting.
  if (const JsonValue* m = params.is_object() ? params.find("mode") : nullptr; m != nullptr && !m->is_null()) {
    const JsonNumber* num = m->if_number();
    const auto v = num != nullptr && num->is_integer() ? num->as_u64() : std::nullopt;
    if (!v || *v > 255) return std::unexpected(bad(kSimilarId, "`mode` must be a SELECTSIMILARMODE bit code from 0 to 255"));
    mode = static_cast<std::uint32_t>(*v);
  }
  if (handles->empty()) return std::unexpected(bad(kSimilarId, "select objects to match"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Holds the entity references that the raw pointers in refs are taken from, so it has to live
  // until the scan is over.
  std::vector<doc::EntityRef> keep;
  std::vector<const doc::Entity*> refs;
  for (const doc::Handle h : *handles) {
    // Handles that match no entity are skipped; the call fails only if nothing is found in the
    // end.
    if (doc::EntityRef e = d->entity(h)) {
      refs.push_back(e.get());
      keep.push_back(std::move(e));
    }
  }
  std::vector<doc::Handle> found;
  if (!refs.empty()) {
    // The references may lie in another space, but only the current space is scanned.
    if (const doc::EntityStore* store = d->space(s.space())) found = similar_objects(*d, refs, mode, *store);
  }
  if (found.empty()) return std::unexpected(bad(kSimilarId, "none of the given objects exist in the current space"));
  s.set_selection(std::move(found));
  // Read back from the session, so the handles and the count report the selection as it now
  // stands.
  const std::vector<doc::Handle> sel = s.selection();
  JsonArray list;
  for (const doc::Handle h : sel) list.emplace_back(h.hex());
  JsonObject out;
  out.set("handles", JsonValue(std::move(list)));
  out.set("message", JsonValue(std::to_string(sel.size()) + " found"));
  out.set("selected", JsonValue(sel.size()));
  return JsonValue(std::move(out));
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_selectsimilar(const Session& /*s*/) {
  return std::make_unique<SelectSimilarM>();
}

}  // namespace kavrel::commands::selecttools
