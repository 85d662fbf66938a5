// The OVERKILL command: its scripted form and the OverkillM machine that
// selects objects and changes the options before one run.
#include <cmath>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "commands/overkill/overkill.hpp"
#include "commands/select_feed.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::overkill {

namespace {

// Reaches the same overkill call from two front ends. The scripted path checks a parameter object
// field by field and hands the counts back as JSON. The interactive path first settles a set of
// objects, then loops through an option menu until Enter or Done starts the run and echoes its
// report. Both start from a default Opts and put a tolerance through the same range check, and the
// command table at the end registers the two entry points.
constexpr std::string_view kOverkillId = "overkill";
constexpr std::string_view kInvalidKeyword = "Invalid option keyword.";

// Built from kMaxTolerance so that the text follows the limit in_range applies; both the prompt
// and the scripted form show it.
std::string range_message() { return "tolerance must be a number from 0 to " + fmt_real(kMaxTolerance); }

// Zero is allowed and means exact comparison in the duplicate pass. The isfinite test turns away
// NaN and infinities before they can reach the geometry.
bool in_range(double v) { return std::isfinite(v) && v >= 0 && v <= kMaxTolerance; }

// "deleted" counts whole objects, so polyline segments stay out of it: 2 duplicates, 1 overlapping
// and 4 segments give deleted 3, with the 4 reported under "segments".
JsonValue result(const Counts& c) {
  return JsonValue(JsonObject{{"deleted", c.duplicates + c.overlapping},
                              {"duplicates", c.duplicates},
                              {"overlapping", c.overlapping},
                              {"segments", c.segments},
                              {"message", report_message(c)}});
}

// The flag a display name or property key names (ASCII case ignored).
std::optional<std::size_t> flag_of(std::string_view word) {
  // The position found is also the index into Opts::ignore, so the order of kIgnoreNames must
  // match the flags that overkill reads by number.
  for (std::size_t i = 0; i < kIgnoreNames.size(); ++i) {
    if (ascii_iequals(word, kIgnoreNames[i].keyword) || ascii_iequals(word, kIgnoreNames[i].key)) return i;
  }
  return std::nullopt;
}

// A small state machine: state 0 gathers objects, 1 is the option menu, 2 toggles ignored
// properties, 3 takes the tolerance and 4 to 7 are yes/no questions. States 2 to 7 lead back to 1,
// and the run starts from 1. The prompt and input switches must agree on these numbers.
class OverkillM final : public Interactive {
 public:
  std::string name() const override { return "OVERKILL"; }

  Prompt prompt(const Session&) const override {
    Accept words;
    words.text = true;
    words.enter = true;
    // The default shown is the current setting, which fits input, where Enter leaves the flag as
    // it is.
    const auto yes_no = [&](std::string text, bool value) {
      return Prompt::ask(std::move(text), words).kw({"Yes", "No"}).with_default(value ? "Yes" : "No");
    };
    switch (state_) {
      case 0:
        return phase_.prompt();
      case 1:
        return Prompt::ask("Enter an option to change", words)
            .kw({"Done", "Ignore", "tOlerance", "Plines", "parTial overlap", "Endtoend", "Associativity"})
            .with_default("Done");
      case 2: {
        // Rebuilt on each prompt so the list shows the toggles made so far; with none set it reads
        // "None".
        const std::vector<std::string> names = opts_.ignored_names();
        std::string list;
        for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
        std::vector<std::string> kws{"None", "All"};
        for (const IgnoreName& n : kIgnoreNames) kws.emplace_back(n.keyword);
        return Prompt::ask("Property to ignore or compare again (ignored: " + (list.empty() ? "None" : list) + ")",
                           words)
            .kw(kws)
            .with_default("Done");
      }
      case 3: {
        Accept number;
        number.number = true;
        number.enter = true;
        return Prompt::ask("Specify tolerance", number).with_default(fmt_real(opts_.tolerance));
      }
      case 4:
        return yes_no("Optimize segments within polylines", opts_.plines);
      case 5:
        return yes_no("Combine collinear objects that partially overlap", opts_.partial_overlap);
      case 6:
        return yes_no("Combine collinear objects that meet end to end", opts_.end_to_end);
      default:
        return yes_no("Keep associative objects", opts_.associativity);
    }
  }

  // With pickfirst on and something already selected, the selection phase is marked finished and
  // the menu comes up at once. Otherwise state_ stays 0 and the first inputs go to the selection
  // phase.
  std::expected<Step, EngineError> begin(Session& s) override {
    phase_ = SelectPhase{};
    const std::vector<doc::Handle> chosen = s.selection();
    if (s.settings.pickfirst && !chosen.empty()) {
      s.remember_selection(chosen);
      phase_.handles = chosen;
      phase_.done = true;
      chosen_ = chosen;
      state_ = 1;
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (state_ == 0) {
      // Until the phase yields a set of handles it supplies the answer itself, which is passed
      // straight on; only then does the menu open.
      Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
      if (picked.answer) return *picked.answer;
      chosen_ = std::move(picked.handles);
      state_ = 1;
      return Step::Continue;
    }
    // Keywords and typed text are folded into one lowercase word, so the states below need not
    // care which way a reply came. Other kinds of input leave word unset.
    const bool enter = in.is<Input::Enter>();
    std::optional<std::string> word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    if (const auto* t = in.as<Input::Text>()) word = t->text;
    std::string lower;
    if (word) {
      // Only the ends are trimmed, so the inner space of "partial overlap" survives. The casts to
      // unsigned char matter because isspace is undefined for negative char values.
      std::string_view v = *word;
      while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
      while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
      lower = ascii_lowercase(v);
    }
    switch (state_) {
      case 1: {
        if (enter || (word && lower == "done")) return run(s);
        if (!word) return Step::Continue;
        // Pairs each option with the state that asks for it. The whole lowercase word must match,
        // so typed text such as "tol" is echoed as invalid and the menu stays open.
        const std::pair<std::string_view, std::uint8_t> options[] = {
            {"ignore", 2}, {"tolerance", 3}, {"plines", 4}, {"partial overlap", 5}, {"endtoend", 6},
            {"associativity", 7}};
        for (const auto& [name, next] : options) {
          if (lower == name) {
            state_ = next;
            return Step::Continue;
          }
        }
        s.echo(std::string(kInvalidKeyword));
        return Step::Continue;
      }
      case 2: {
        if (enter || (word && lower == "done")) {
          state_ = 1;
          return Step::Continue;
        }
        if (!word) return Step::Continue;
        // These two set every flag at once and stay in this state, so single properties can be
        // switched afterwards: "all" then "color" ignores everything but colour.
        if (lower == "all") {
          opts_.ignore.fill(true);
        } else if (lower == "none") {
          opts_.ignore.fill(false);
        } else if (const auto f = lower.size() < 16 ? flag_of(lower) : std::nullopt) {
          // Naming a property flips it, so naming it twice restores the earlier setting.
          opts_.ignore[*f] = !opts_.ignore[*f];
        } else {
          s.echo(std::string(kInvalidKeyword));
        }
        return Step::Continue;
      }
      case 3: {
        // Enter keeps the present tolerance and goes back to the menu.
        if (enter) {
          state_ = 1;
          return Step::Continue;
        }
        if (!word) return Step::Continue;
        // A reply that cannot be parsed or lies out of range leaves both the tolerance and state_
        // alone, so the same question is asked again.
        const auto v = units::parse_distance(lower);
        if (!v) {
          s.echo("Requires a number.");
        } else if (!in_range(*v)) {
          s.echo(range_message());
        } else {
          opts_.tolerance = *v;
          state_ = 1;
        }
        return Step::Continue;
      }
      default: {
        if (enter) {
          state_ = 1;
          return Step::Continue;
        }
        // Stays unset for anything but y, yes, n or no; the question is then repeated and no flag
        // changes.
        std::optional<bool> answer;
        if (word && (lower == "y" || lower == "yes")) answer = true;
        if (word && (lower == "n" || lower == "no")) answer = false;
        if (!answer) {
          s.echo(std::string(kInvalidKeyword));
          return Step::Continue;
        }
        // The order must follow states 4 to 7, since state_ - 4 is the index: state 6 picks entry
        // 2, end_to_end. A new yes/no state needs its entry at the matching place.
        bool* target[] = {&opts_.plines, &opts_.partial_overlap, &opts_.end_to_end, &opts_.associativity};
        *target[state_ - 4] = *answer;
        state_ = 1;
        return Step::Continue;
      }
    }
  }

 private:
  // Runs on the chosen objects, then ends the command. If overkill fails, the error is returned
  // before anything is echoed and the selection is left as it was.
  std::expected<Step, EngineError> run(Session& s) {
    auto counts = overkill(s, chosen_, opts_);
    if (!counts) return std::unexpected(counts.error());
    const std::string text = report_message(*counts);
    std::size_t at = 0;
    // Echoes the report line by line. The last line has no newline after it, so the npos test ends
    // the loop; the two-line report gives two echoes.
    while (at <= text.size()) {
      const auto nl = text.find('\n', at);
      std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      s.echo(std::move(line));
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    // Some of the chosen objects may have been deleted, so the selection must not go on naming
    // them.
    s.set_selection({});
    return Step::Done;
  }

  SelectPhase phase_;
  // Settled when state 0 ends, or in begin, and not altered by the option states.
  std::vector<doc::Handle> chosen_;
  Opts opts_;
  std::uint8_t state_ = 0;
};

}  // namespace

// A missing or null field keeps the default in Opts, and parameters that are not an object mean
// defaults throughout. Every check comes before overkill is called, so a bad parameter changes
// nothing in the drawing.
std::expected<JsonValue, EngineError> run_overkill(Session& s, const JsonValue& params) {
  Opts opts;
  // Left unset, it makes overkill take the whole current space; the interactive form passes its
  // chosen handles instead.
  std::optional<std::vector<doc::Handle>> targets;
  if (params.is_object()) {
    if (const JsonValue* v = params.find("tolerance"); v && !v->is_null()) {
      const auto n = v->as_f64();
      if (!n) return std::unexpected(bad(kOverkillId, "`tolerance` must be a number"));
      if (!in_range(*n)) return std::unexpected(bad(kOverkillId, range_message()));
      opts.tolerance = *n;
    }
    if (const JsonValue* v = params.find("ignore"); v && !v->is_null()) {
      const JsonArray* list = v->if_array();
      if (list == nullptr) return std::unexpected(bad(kOverkillId, "`ignore` must be a list of property names, got " + to_json(*v)));
      for (const JsonValue& el : *list) {
        const auto name = el.as_string();
        // flag_of also matches display names, so a hit alone is not enough and the key is compared
        // again below.
        const auto f = name && name->size() <= 15 ? flag_of(*name) : std::nullopt;
        // Only the property keys are accepted here ("plotstyle" in any case).
        if (!f || !ascii_iequals(*name, kIgnoreNames[*f].key)) {
          return std::unexpected(bad(kOverkillId, "`ignore`: unknown property " + to_json(el)));
        }
        // Sets rather than toggles, so a property listed twice is still ignored, unlike in the
        // interactive form.
        opts.ignore[*f] = true;
      }
    }
    const std::pair<std::string_view, bool*> flags[] = {{"plines", &opts.plines},
                                                        {"partialOverlap", &opts.partial_overlap},
                                                        {"endToEnd", &opts.end_to_end},
                                                        {"associativity", &opts.associativity}};
    for (const auto& [key, field] : flags) {
      // Strictly boolean: a number or a string is refused rather than converted.
      const JsonValue* v = params.find(key);
      if (v == nullptr || v->is_null()) continue;
      if (!v->is_bool()) return std::unexpected(bad(kOverkillId, "`" + std::string(key) + "` must be true or false"));
      *field = *v->if_bool();
    }
    if (const JsonValue* v = params.find("handles"); v && !v->is_null()) {
      auto t = commands::targets(s, params);
      if (!t) return std::unexpected(t.error());
      targets = std::move(*t);
    }
  }
  auto counts = overkill(s, targets, opts);
  if (!counts) return std::unexpected(counts.error());
  return result(*counts);
}

// Each start builds a new machine, so options changed in one run do not carry over to the next.
std::expected<std::unique_ptr<Interactive>, EngineError> make_overkill(const Session&) {
  return std::make_unique<OverkillM>();
}

std::span<const CommandSpec> specs() {
  // Static because the returned span only points at the rows, which must outlive the call.
  static const std::vector<CommandSpec> rows{CommandSpec{
      .shortcut = std::nullopt,
      .id = "overkill",
      .label = "Delete Duplicate Objects",
      .menu = {"Modify", "Delete Duplicate Objects"},
      .aliases = {"-overkill"},
      .params = "{handles? (default: the whole current space), tolerance? (0..1e6, default 1e-6), ignore?: "
                "[color|layer|linetype|ltscale|lineweight|thickness|transparency|plotStyle], plines?: bool "
                "(default true), partialOverlap?: bool (default true), endToEnd?: bool (default false), "
                "associativity?: bool (keep associated objects, default true)} \u2192 {deleted, "
                "duplicates, overlapping, segments}",
      .factory = make_overkill,
      .available = has_doc,
      .run = run_overkill,
      .modifies = true,
      .transparent = false,
  }};
  return rows;
}

}  // namespace kavrel::commands::overkill
