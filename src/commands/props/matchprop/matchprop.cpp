// MATCHPROP: the switches, the copy onto one object, the scripted call and
// the prompt machine. Destinations are changed on a copy of the drawing that
// is committed only when something changed.
//
// MatchPropM: source pick ─► destination picks (match_onto each time)
//                                 └► Settings ─► toggle switches ─► back
#include "commands/props/matchprop/matchprop.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/props/props.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::props::matchprop {

namespace {

constexpr std::string_view kMatchId = "matchprop";

// One switch under its three names: the keyword offered at the prompt, the key used in JSON
// parameters, and the label shown in the settings line.
struct Field {
  std::string_view keyword;
  std::string_view key;
  std::string_view label;
};

// Each value is at once an index into MatchProps::on, an index into kFields and a bit position in
// the session's matchprop_off. The order must therefore stay the same in all of them.
enum Sw : std::size_t {
  kColor,
  kLayer,
  kLinetype,
  kLtscale,
  kLineweight,
  kTransparency,
  kThickness,
  kPlotStyle,
  kDimension,
  kText,
  kHatch,
  kPolyline,
  kViewport,
  kTable,
  kMultileader,
};

// Rows follow the order of Sw. A missing row would still compile and leave an empty entry at the
// end, so a new switch needs its enumerator, its row and a higher kSwitches together.
constexpr std::array<Field, kSwitches> kFields = {{
    {"Color", "color", "Color"},
    {"LAyer", "layer", "Layer"},
    {"LType", "linetype", "Ltype"},
    {"LTScale", "ltscale", "Ltscale"},
    {"LWeight", "lineweight", "Lineweight"},
    {"TRansparency", "transparency", "Transparency"},
    {"THickness", "thickness", "Thickness"},
    {"PLotstyle", "plotStyle", "PlotStyle"},
    {"DImension", "dimension", "Dim"},
    {"TExt", "text", "Text"},
    {"Hatch", "hatch", "Hatch"},
    {"POlyline", "polyline", "Polyline"},
    {"Viewport", "viewport", "Viewport"},
    {"TAble", "table", "Table"},
    {"Multileader", "multileader", "Multileader"},
}};

// Used in the error text for an unknown property. It is written by hand, so it has to be kept in
// step with the keys in kFields.
constexpr std::string_view kKnown =
    "color, layer, linetype, ltscale, lineweight, transparency, thickness, plotStyle, dimension, text, hatch, "
    "polyline, viewport, table, multileader";

std::unexpected<EngineError> match_bad(std::string message) { return refuse(kMatchId, std::move(message)); }

// Copies what belongs to one kind of object. Apart from the two text kinds, which mix freely,
// source and destination must be of the same kind, and the matching switch must be on; otherwise
// the destination keeps its values.
void copy_kind(const doc::EntityKind& src, doc::EntityKind& dst, const MatchProps& mp) {
  using doc::KindId;
  const KindId sk = src.id();
  const KindId tk = dst.id();
  if ((sk == KindId::Text || sk == KindId::MText) && (tk == KindId::Text || tk == KindId::MText) && mp.on[kText]) {
    const auto* st = src.get_if<doc::Text>();
    const auto* sm = src.get_if<doc::MText>();
    // When the source is not a Text it must be an MText, as the test above allows nothing else, so
    // `sm` is not null where it is read.
    const std::string& style = st != nullptr ? st->style : sm->style;
    const double height = st != nullptr ? st->height : sm->height;
    if (auto* t = dst.get_if<doc::Text>()) {
      t->style = style;
      t->height = height;
      // Width factor and oblique angle pass only from Text to Text; an MText source or destination
      // gets by with style and height.
      if (st != nullptr) {
        t->width_factor = st->width_factor;
        t->oblique = st->oblique;
      }
    } else if (auto* m = dst.get_if<doc::MText>()) {
      m->style = style;
      m->height = height;
    }
    return;
  }
  // From here on the kinds are equal, which is why the branches below use the destination's get_if
  // result without a null check.
  if (sk != tk) return;
  if (const auto* sd = src.get_if<doc::Dimension>(); sd != nullptr && mp.on[kDimension]) {
    auto* d = dst.get_if<doc::Dimension>();
    d->style = sd->style;
    d->overrides = sd->overrides;
    // The block the destination held goes with its old style and overrides, so it is dropped and
    // not taken from the source.
    d->block.reset();
  } else if (const auto* sl = src.get_if<doc::Leader>(); sl != nullptr && mp.on[kDimension]) {
    // Leaders have no switch of their own and follow the dimension one.
    dst.get_if<doc::Leader>()->style = sl->style;
  } else if (const auto* sml = src.get_if<doc::MLeader>(); sml != nullptr && mp.on[kMultileader]) {
    auto* m = dst.get_if<doc::MLeader>();
    m->style = sml->style;
    m->dogleg = sml->dogleg;
    m->arrow_size = sml->arrow_size;
    m->spline = sml->spline;
  } else if (const auto* sh = src.get_if<doc::Hatch>(); sh != nullptr && mp.on[kHatch]) {
    auto* h = dst.get_if<doc::Hatch>();
    h->pattern = sh->pattern;
    h->solid = sh->solid;
    h->scale = sh->scale;
    h->angle = sh->angle;
    h->gradient = sh->gradient;
    h->pattern_lines = sh->pattern_lines;
  } else if (const auto* sp = src.get_if<doc::LwPolyline>(); sp != nullptr && mp.on[kPolyline]) {
    auto* p = dst.get_if<doc::LwPolyline>();
    p->const_width = sp->const_width;
    p->plinegen = sp->plinegen;
    // A positive constant width clears the widths of the destination's own vertices, so they do
    // not compete with it. When the source has no constant width, the vertex widths stay as they
    // are.
    if (sp->const_width > 0) {
      for (geom::PolyVertex& v : p->vertices) v.start_width = v.end_width = 0;
    }
  } else if (const auto* sv = src.get_if<doc::Viewport>(); sv != nullptr && mp.on[kViewport]) {
    auto* v = dst.get_if<doc::Viewport>();
    v->locked = sv->locked;
    // The ratio of view height to viewport height is copied, not the view height itself. A source
    // showing 200 units in a height of 100 gives 2, so a destination 50 high gets a view height of
    // 100. A source without a positive height gives NAN, which the next test rejects.
    const double r = sv->height > 0 ? sv->view_height / sv->height : NAN;
    if (std::isfinite(r) && r > 0 && v->height > 0) v->view_height = v->height * r;
  } else if (const auto* stb = src.get_if<doc::Table>(); stb != nullptr && mp.on[kTable]) {
    dst.get_if<doc::Table>()->style = stb->style;
  }
}

// "Current active settings: ..." for the session's switches.
void echo_settings(Session& s) {
  const MatchProps mp = MatchProps::of_session(s);
  std::string labels;
  // Labels appear in switch order with one space between them, and "None" stands in when every
  // switch is off.
  for (std::size_t i = 0; i < kSwitches; ++i) {
    if (!mp.on[i]) continue;
    if (!labels.empty()) labels += ' ';
    labels += kFields[i].label;
  }
  s.echo("Current active settings: " + (labels.empty() ? std::string("None") : labels));
}

}  // namespace

std::string_view label(std::string_view key) {
  for (const Field& f : kFields) {
    if (f.key == key) return f.label;
  }
  return "Multileader";
}

// All keys are tried before any keyword, so a name that equals one row's key wins over another
// row's keyword.
bool MatchProps::set(std::string_view name, bool value) {
  for (std::size_t i = 0; i < kSwitches; ++i) {
    // The comma expression stores the value first and then returns true.
    if (ascii_iequals(kFields[i].key, name)) return on[i] = value, true;
  }
  for (std::size_t i = 0; i < kSwitches; ++i) {
    if (ascii_iequals(kFields[i].keyword, name)) return on[i] = value, true;
  }
  return false;
}

// The two forms start from opposite ends. A list turns everything off and then on by name, so
// ["color"] copies the color alone. An object starts with everything on, so {"color": false}
// copies all but the color. The first bad entry ends the call with an error.
std::expected<MatchProps, EngineError> MatchProps::from_json(const JsonValue& v) {
  MatchProps mp;
  const auto unknown = [](std::string_view name) {
    return match_bad("unknown property `" + std::string(name) + "` (known: " + std::string(kKnown) + ")");
  };
  if (const JsonArray* arr = v.if_array()) {
    mp.on.fill(false);
    for (const JsonValue& e : *arr) {
      const auto* name = e.if_string();
      // The message quotes the offending entry as JSON, since it is not a string that could be
      // named.
      if (name == nullptr) return match_bad("`properties` holds names, got " + to_json(e));
      if (!mp.set(*name, true)) return unknown(*name);
    }
    return mp;
  }
  if (const JsonObject* obj = v.if_object()) {
    for (const JsonMember& m : *obj) {
      if (!m.value.is_bool()) return match_bad("`properties." + m.key + "` must be true or false");
      // The member was just checked to be a bool, so reading it through the pointer is valid.
      if (!mp.set(m.key, *m.value.if_bool())) return unknown(m.key);
    }
    return mp;
  }
  return match_bad("`properties` must be a list of names or {name: bool}, got " + to_json(v));
}

// A set bit means the switch is off, so a mask of 0 stands for everything on. With color (bit 0)
// and text (bit 9) off, the mask is 1 + 512 = 513.
MatchProps MatchProps::of_session(const Session& s) {
  MatchProps mp;
  for (std::size_t i = 0; i < kSwitches; ++i) mp.on[i] = (s.matchprop_off & (1u << i)) == 0;
  return mp;
}

void MatchProps::store(Session& s) const {
  std::uint16_t off = 0;
  for (std::size_t i = 0; i < kSwitches; ++i) {
    // The shift works in a wider unsigned type, hence the cast back. Fifteen switches use bits 0
    // to 14 and fit the 16-bit mask.
    if (!on[i]) off = static_cast<std::uint16_t>(off | (1u << i));
  }
  s.matchprop_off = off;
}

// Common properties are copied for any pair of objects, whatever their kinds; copy_kind then adds
// what the kinds have in common.
void copy_props(const doc::Entity& src, doc::Entity& dst, const MatchProps& mp) {
  const doc::Common& c = src.common;
  doc::Common& t = dst.common;
  if (mp.on[kColor]) t.color = c.color;
  if (mp.on[kLayer]) t.layer = c.layer;
  if (mp.on[kLinetype]) t.linetype = c.linetype;
  if (mp.on[kLtscale]) t.ltscale = c.ltscale;
  if (mp.on[kLineweight]) t.lineweight = c.lineweight;
  if (mp.on[kTransparency]) t.transparency = c.transparency;
  // Thickness and plot style go through setters, which are called only when the values differ, so
  // an equal value causes no write.
  if (mp.on[kThickness] && t.thickness() != c.thickness()) t.set_thickness(c.thickness());
  if (mp.on[kPlotStyle] && t.plot_style() != c.plot_style()) t.set_plot_style(c.plot_style());
  copy_kind(src.kind, dst.kind, mp);
}

// Works on a copy of the drawing and commits at most once for the whole list of targets. An empty
// list or targets that already match everything give no object changes.
std::expected<std::uint64_t, EngineError> match_onto(Session& s, doc::Handle source,
                                                     const std::vector<doc::Handle>& targets, const MatchProps& mp) {
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  const doc::EntityRef src = drawing.entity(source);
  if (!src) return match_bad("no such source object");
  // The source is copied by value, so the properties applied do not depend on the drawing that is
  // being modified.
  const doc::Entity copy = *src;
  doc::Drawing next = drawing;
  // The layer must exist in the copy before objects are moved to it. The result also sets
  // `changed`, so that a layer added here is committed.
  bool changed = mp.on[kLayer] && next.ensure_layer(copy.common.layer);
  std::uint64_t count = 0;
  for (const doc::Handle h : targets) {
    if (h == source) continue;
    const doc::EntityRef e = next.entity(h);
    if (!e) continue;
    // What counts is the lock on the layer the target is on now. A locked source layer does not
    // stop objects from being moved onto it.
    if (const doc::Layer* l = next.layer(e->common.layer); l != nullptr && l->locked) continue;
    auto ok = next.modify_entity(h, [&](doc::Entity& t) {
      const doc::Entity before = t;
      copy_props(copy, t, mp);
      // Comparing the whole object before and after means that a target which already matched does
      // not cause a commit.
      if (!(t == before)) changed = true;
    });
    // One failure drops the copy, so the targets handled before it are not changed either.
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
    ++count;
  }
  if (changed) {
    if (auto ok = commit(s, std::move(next)); !ok) return std::unexpected(ok.error());
  }
  return count;
}

std::expected<JsonValue, EngineError> run_matchprop(Session& s, const JsonValue& p) {
  const JsonValue* src = p.find("source");
  if (src == nullptr || src->is_null()) return match_bad("`source` (object handle) is required");
  // The value is wrapped as a `handle` parameter so that the common target lookup can resolve and
  // check it.
  auto source = commands::targets(s, JsonValue(JsonObject{{"handle", *src}}));
  if (!source) return std::unexpected(source.error());
  if (source->empty()) return match_bad("`source` is required");
  std::vector<doc::Handle> targets;
  if (const JsonValue* t = p.find("targets"); t != nullptr && !t->is_null()) {
    auto got = commands::targets(s, JsonValue(JsonObject{{"handles", *t}}));
    if (!got) return std::unexpected(got.error());
    targets = std::move(*got);
  } else {
    // Without `targets`, the current selection is used.
    targets = s.selection();
  }
  // When `properties` is left out, all switches are on. The session's interactive switches are not
  // consulted, so the result does not depend on earlier prompts.
  MatchProps mp;
  if (const JsonValue* pr = p.find("properties"); pr != nullptr && !pr->is_null()) {
    auto read = MatchProps::from_json(*pr);
    if (!read) return std::unexpected(read.error());
    mp = *read;
  }
  auto n = match_onto(s, source->front(), targets, mp);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"changed", *n}});
}

// [SECTION] The prompt machine

namespace {

// stage_ 0 asks for the source, 1 for destinations and 2 for the switches. Both ways into stage 1
// from stage 0 set source_ first, and stage 2 is reached only from stage 1, so source_ has a value
// whenever pick_targets reads it.
class MatchPropM final : public Interactive {
 public:
  std::string name() const override { return "MATCHPROP"; }

  std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<doc::Handle> pre = s.selection();
    // A single object selected beforehand becomes the source and the first question is skipped.
    // With none or several selected, or with pickfirst off, the selection is cleared and the
    // source is asked for.
    if (s.settings.pickfirst && pre.size() == 1) {
      source_ = pre.front();
      stage_ = 1;
      s.set_selection({});
      echo_settings(s);
      return Step::Continue;
    }
    s.set_selection({});
    return Step::Continue;
  }

  Prompt prompt(const Session& /*s*/) const override {
    switch (stage_) {
      case 0:
        return Prompt::ask("Select source object", Accept{.select = true, .enter = true});
      case 1:
        return Prompt::ask("Select destination object(s)", Accept{.text = true, .select = true, .enter = true})
            .kw({"Settings"});
      default: {
        std::vector<std::string> words;
        // The words come from kFields, so a new row there appears in the prompt without further
        // work.
        for (const Field& f : kFields) words.emplace_back(f.keyword);
        words.emplace_back("ALL");
        words.emplace_back("None");
        return Prompt::ask("Enter a property to turn on or off", Accept{.text = true, .enter = true})
            .kw(words)
            .with_default("Done");
      }
    }
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    switch (stage_) {
      case 0:
        return pick_source(s, in);
      case 1:
        return pick_targets(s, in);
      default:
        return settings(s, in);
    }
  }

 private:
  std::expected<Step, EngineError> pick_source(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* sel = in.as<Input::Selection>();
    if (sel == nullptr || sel->handles.empty()) return Step::Continue;
    // If several objects are picked, the first one is the source.
    source_ = sel->handles.front();
    stage_ = 1;
    s.set_selection({});
    echo_settings(s);
    return Step::Continue;
  }

  std::expected<Step, EngineError> pick_targets(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Done;
    if (const auto* sel = in.as<Input::Selection>()) {
      // The switches are read from the session at each pick, so a change made under Settings
      // applies to the next pick but not to objects already matched.
      auto n = match_onto(s, *source_, sel->handles, MatchProps::of_session(s));
      if (!n) return std::unexpected(n.error());
      // The picked objects are released, and the question stays open for more destinations until
      // Enter.
      s.set_selection({});
      return Step::Continue;
    }
    std::optional<std::string> word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    if (const auto* t = in.as<Input::Text>()) word = t->text;
    if (!word) return Step::Continue;
    // The word may arrive as a keyword or as typed text, and both are compared in full, ignoring
    // case.
    if (ascii_iequals(trim_white_space(*word), "settings")) {
      stage_ = 2;
    } else {
      s.echo("*Invalid selection*");
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> settings(Session& s, const Input& in) {
    // Leaving the switches goes back to picking destinations, with the same source, and does not
    // end the command.
    if (in.is<Input::Enter>()) {
      stage_ = 1;
      return Step::Continue;
    }
    std::optional<std::string> word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    if (const auto* t = in.as<Input::Text>()) word = t->text;
    if (!word) return Step::Continue;
    const std::string_view w = trim_white_space(*word);
    MatchProps mp = MatchProps::of_session(s);
    // "Done" is the prompt's default but not a row of kFields, so it is handled before the lookup.
    if (ascii_iequals(w, "done")) {
      stage_ = 1;
      return Step::Continue;
    }
    if (ascii_iequals(w, "none")) {
      mp.on.fill(false);
    } else if (ascii_iequals(w, "all")) {
      mp.on.fill(true);
    } else {
      bool found = false;
      for (std::size_t i = 0; i < kSwitches && !found; ++i) {
        if (ascii_iequals(kFields[i].key, w) || ascii_iequals(kFields[i].keyword, w)) {
          // Naming a property flips it: with Color on, "color" turns it off, and the same word
          // again turns it back on.
          mp.on[i] = !mp.on[i];
          found = true;
        }
      }
      if (!found) {
        s.echo("Invalid option keyword.");
        // An unknown word returns before store(), so the session's switches stay as they were.
        return Step::Continue;
      }
    }
    // Stored after every answer, so each change is already in the session when the next question
    // is asked.
    mp.store(s);
    echo_settings(s);
    return Step::Continue;
  }

  // Empty until a source is chosen; it is not replaced after that.
  std::optional<doc::Handle> source_;
  int stage_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_matchprop(const Session& /*s*/) {
  return std::make_unique<MatchPropM>();
}

}  // namespace kavrel::commands::props::matchprop
