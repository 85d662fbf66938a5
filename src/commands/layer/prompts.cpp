// The typed -LAYER command: one looping option prompt whose answers become
// calls of the scripted layer commands, so every check and message of those
// commands applies unchanged. Changes made during one -LAYER run form one
// undo step (the command's own).
//
// Call flow:
//   begin (echo current layer) ─► option ─► keyword ─► stage ─► sub
//   sub ─► value stages (color, ltype, …) ─► change (name list) ─► apply
//        └► make / set / new / rename ─► call ─► option
//   Enter at the option prompt ends the command.
#include "commands/layer/prompts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/comma_pieces.hpp"
#include "commands/layer/layer.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layer {

namespace {

// Turns typed answers into calls of registered commands, looked up by id and given JSON
// parameters, and echoes what those calls refuse. LayerM::input goes back to Stage::Option before
// it hands an answer to sub(), so a branch that wants to ask again or move on must set stage_
// itself. Options that set one property on a list of layers first build change_, then take a name
// list, which matching() turns into stored layer names for apply(). Turning off the current layer
// takes one more stage, with the names held in confirm_ meanwhile.
constexpr std::size_t kMaxPieces = 1000;
// Widths in hundredths of a millimetre, in rising order. The last, 211, is the 2.11 mm limit
// tested in the Lweight stage; snap_lineweight relies on the order when two widths are equally
// near.
constexpr std::array<int, 24> kStandardWidths = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                                 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

std::string quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string cannot_find(std::string_view name) { return "Cannot find layer " + quote(name) + "."; }

// From this many pattern and name pairs a name list is matched through an
// index of the names (a thousand patterns over ten thousand layers would
// otherwise be ten million matches).
constexpr std::size_t kNameIndexFrom = std::size_t{1} << 16;

bool name_is_ascii(std::string_view s) {
  // Plain char may be signed, so without the cast a byte from 0x80 up could compare as negative
  // and pass for ASCII.
  return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The lower-cased characters of an ASCII pattern before its first wildcard
// ("*", "?", "#"), at most 64 (the matcher reads far more): a name the
// pattern matches begins with them, compared byte for byte when the name is
// ASCII. Empty for a pattern that is not ASCII.
std::string literal_prefix(std::string_view pattern) {
  if (!name_is_ascii(pattern)) return {};
  // Without a wildcard the search gives npos and the minimum falls back to 64. `Wall-*` yields
  // `wall-`, while `*` yields an empty text, which matching() treats as a reason to try the whole
  // table.
  const std::string_view head = pattern.substr(0, std::min(pattern.find_first_of("*?#"), std::size_t{64}));
  return ascii_lowercase(head);
}

// The table's ASCII names lower-cased and sorted, each with its place in the
// table. Names that are not ASCII (matched by code points, not bytes) are
// kept apart and tried by every pattern; a table holds few of them.
class LayerNameIndex {
 public:
  // Stores places, not pointers or names to return, so the index is good only while the table
  // stays unchanged. matching() builds it and drops it within one call.
  explicit LayerNameIndex(std::span<const doc::Layer> layers) {
    sorted_.reserve(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
      if (name_is_ascii(layers[i].name)) {
        sorted_.emplace_back(ascii_lowercase(layers[i].name), i);
      } else {
        other_.push_back(i);
      }
    }
    // candidates() needs this order for its binary search.
    std::ranges::sort(sorted_);
  }
  // The places in the table of the names that may begin with the prefix,
  // in table order.
  std::vector<std::size_t> candidates(std::string_view prefix) const {
    std::vector<std::size_t> out = other_;
    // In sorted order the names sharing a prefix lie side by side, starting at the first name not
    // less than the prefix, so the walk can stop at the first one that differs. With door, wall-a,
    // wall-b and window, the prefix `wall-` gives the middle two.
    const auto first = std::ranges::lower_bound(sorted_, prefix, std::less<>(),
                                                [](const auto& entry) { return std::string_view(entry.first); });
    for (auto it = first; it != sorted_.end() && it->first.starts_with(prefix); ++it) out.push_back(it->second);
    // Puts the ASCII hits and the names kept apart back into table order, so the result comes out
    // in the same order as a plain scan would give.
    std::ranges::sort(out);
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::size_t>> sorted_;
  std::vector<std::size_t> other_;
};

// In sub() the caller must put stage_ back first, as input() has already reset it to Option;
// otherwise the message would be followed by the option prompt.
std::unexpected<EngineError> retry(std::string_view text) {
  return std::unexpected(EngineError::message(std::string(text)));
}

// Pads by characters, not bytes.
std::string padded(std::string_view s, std::size_t width) {
  std::string out(s);
  // A text as wide as the column or wider is kept whole, so a long layer name pushes the later
  // columns right instead of being cut.
  for (std::size_t n = utf8_length(s); n < width; ++n) out.push_back(' ');
  return out;
}

// The heading and the rows both go through here, which keeps their columns in line. The last
// column is not padded, so it adds no trailing blanks.
std::string listing_line(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                         std::string_view e) {
  return padded(a, 24) + " " + padded(b, 26) + " " + padded(c, 10) + " " + padded(d, 14) + " " + std::string(e);
}

// Plotting is mentioned only when it is off: a visible, locked layer that does not plot reads `On
// Thawed Locked No plot`.
std::string state_text(const doc::Layer& l) {
  std::string s = l.on ? "On" : "Off";
  s += l.frozen ? " Frozen" : " Thawed";
  s += l.locked ? " Locked" : " Unlocked";
  if (!l.plot) s += " No plot";
  return s;
}

}  // namespace

// [SECTION] Shared helpers

std::string current_layer(const Session& session) {
  const doc::Drawing* d = session.drawing();
  return d != nullptr ? current_name(*d) : std::string("0");
}

// A row may be registered without a run function, so both are tested. Refusals come back to the
// caller, which decides how to show them.
std::expected<JsonValue, EngineError> call(Session& session, std::string_view id, const JsonValue& params) {
  const CommandSpec* row = session.registry.find(id);
  if (row == nullptr || row->run == nullptr) return std::unexpected(EngineError::unknown_command(std::string(id)));
  return row->run(session, params);
}

std::string message(const EngineError& error) {
  if (const auto* bad = error.as<EngineError::InvalidParams>()) return bad->message;
  return error.display();
}

// The order is that of the pieces, then of the table within a piece, and a layer matched twice
// keeps its first place. With layers A1, A2 and B1, `B*,A*,A1` gives B1, A1, A2. The names are
// copies, so they stay valid while apply() changes the table.
std::vector<std::string> matching(Session& session, std::string_view text) {
  std::vector<std::string> out;
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return out;
  const std::vector<doc::Layer>& layers = *d->layers;
  const std::vector<std::string> list = comma_pieces(text, kMaxPieces);
  std::optional<LayerNameIndex> index;
  // The limit is 65,536 pairs: seven patterns over 10,000 layers build the index, one pattern over
  // the same table does not repay the sorting.
  if (list.size() * layers.size() >= kNameIndexFrom) index.emplace(layers);
  std::unordered_set<std::string, AsciiIHash, AsciiIEqual> taken;
  std::vector<std::string> missed;
  for (const std::string& piece : list) {
    bool hit = false;
    const auto visit = [&](const doc::Layer& l) {
      if (!wildcard(piece, l.name)) return;
      // Noted before the test for repeats, so a piece whose layers were all taken by earlier
      // pieces is not reported as missing.
      hit = true;
      if (taken.insert(l.name).second) out.push_back(l.name);
    };
    const std::string prefix = index ? literal_prefix(piece) : std::string();
    // No prefix means no index, a pattern that opens with a wildcard, or one that is not ASCII.
    // The index only narrows the choice; wildcard() still decides on each candidate.
    if (prefix.empty()) {
      for (const doc::Layer& l : layers) visit(l);
    } else {
      for (const std::size_t at : index->candidates(prefix)) visit(layers[at]);
    }
    if (!hit) missed.push_back(piece);
  }
  for (const std::string& m : missed) session.echo(cannot_find(m));
  return out;
}

// Works in hundredths and takes the nearest standard width: 0.22 becomes 22, which is 2 from 20
// and 3 from 25, so the result is 0.20.
double snap_lineweight(double mm) {
  const double v = mm * 100;
  int best = kStandardWidths[0];
  for (const int w : kStandardWidths) {
    // The strict comparison keeps the earlier, thinner width on a tie: 0.45 lies 5 from both 40
    // and 50 and gives 0.40.
    if (std::abs(v - w) < std::abs(v - best)) best = w;
  }
  // Dividing by 100 as an integer would turn the widths below 1 mm into 0.
  return best / 100.0;
}

// The flag tells whether the current layer is offered as the default. sub() reads the same flag on
// Enter, so the kinds with false change nothing on a bare Enter.
std::pair<std::string, bool> Change::prompt() const {
  switch (kind) {
    case Kind::On:
      return {"Enter name list of layer(s) to turn on", false};
    case Kind::Off:
      return {"Enter name list of layer(s) to turn off", false};
    case Kind::Freeze:
      return {"Enter name list of layer(s) to freeze", false};
    case Kind::Thaw:
      return {"Enter name list of layer(s) to thaw", false};
    case Kind::Lock:
      return {"Enter name list of layer(s) to lock", false};
    case Kind::Unlock:
      return {"Enter name list of layer(s) to unlock", false};
    case Kind::Color:
      return {"Enter name list of layer(s) for color " + text, true};
    case Kind::Ltype:
      return {"Enter name list of layer(s) for linetype " + quote(text), true};
    case Kind::Lweight:
      return {"Enter name list of layer(s) for lineweight " + fmt_fixed(mm, 2) + "mm", true};
    case Kind::Transparency:
      return {"Enter name list of layer(s) for transparency " + std::to_string(percent) + "%", true};
    case Kind::Plot:
      return {"Enter layer name(s) for this plot preference", true};
    case Kind::Description:
      return {"Enter name list of layer(s) to apply description", true};
  }
  std::unreachable();
}

// Must stay in step with member(): opposite kinds share one member and differ only here, so Freeze
// gives frozen true and Thaw gives frozen false.
JsonValue Change::member_value() const {
  switch (kind) {
    case Kind::On:
    case Kind::Lock:
      return true;
    case Kind::Off:
    case Kind::Unlock:
      return false;
    case Kind::Freeze:
      return true;
    case Kind::Thaw:
      return false;
    case Kind::Color:
    case Kind::Ltype:
    case Kind::Description:
      // A color travels as text too, either an index such as `5` or three parts such as
      // `255,128,0`, as the Color and Truecolor stages build it.
      return text;
    case Kind::Lweight:
      return mm;
    case Kind::Transparency:
      return static_cast<std::uint64_t>(percent);
    case Kind::Plot:
      return flag;
  }
  std::unreachable();
}

std::string_view Change::member() const {
  switch (kind) {
    case Kind::On:
    case Kind::Off:
      return "on";
    case Kind::Freeze:
    case Kind::Thaw:
      return "frozen";
    case Kind::Lock:
    case Kind::Unlock:
      return "locked";
    case Kind::Color:
      return "color";
    case Kind::Ltype:
      return "linetype";
    case Kind::Lweight:
      return "lineweight";
    case Kind::Transparency:
      return "transparency";
    case Kind::Plot:
      return "plot";
    case Kind::Description:
      return "description";
  }
  std::unreachable();
}

// [SECTION] The machine

std::expected<Step, EngineError> LayerM::begin(Session& session) {
  session.echo("Current layer:  " + quote(current_layer(session)));
  return Step::Continue;
}

Prompt LayerM::prompt(const Session& session) const {
  Accept a;
  a.enter = true;
  a.number = true;
  a.text = true;
  switch (stage_) {
    case Stage::Option: {
      Accept only_enter;
      only_enter.enter = true;
      // Some of these keywords have no stage yet; input() answers them with a line saying so and
      // offers the options again.
      return Prompt::ask("Enter an option", only_enter)
          .kw({"?", "Make", "Set", "New", "Rename", "ON", "OFF", "Color", "Ltype", "LWeight", "TRansparency",
               "MATerial", "Plot", "Freeze", "Thaw", "LOck", "Unlock", "stAte", "Description", "rEconcile"});
    }
    case Stage::List:
      return Prompt::ask("Enter layer name(s) to list", a).with_default("*");
    case Stage::Make:
      return Prompt::ask("Enter name for new layer (becomes the current layer)", a)
          .with_default(current_layer(session));
    case Stage::Set:
      return Prompt::ask("Enter layer name to make current", a);
    case Stage::New:
      return Prompt::ask("Enter name list for new layer(s)", a);
    case Stage::Rename:
      return Prompt::ask("Enter old layer name", a);
    case Stage::RenameTo:
      return Prompt::ask("Enter new layer name", a);
    case Stage::Color:
      return Prompt::ask("Enter color name or number (1-255)", a).kw({"Truecolor", "COlorbook"});
    case Stage::Truecolor:
      return Prompt::ask("Red, Green, Blue", a);
    case Stage::Ltype:
      return Prompt::ask("Enter a loaded linetype name", a).kw({"?"}).with_default("Continuous");
    case Stage::Lweight:
      return Prompt::ask("Enter lineweight (0.0mm - 2.11mm)", a);
    case Stage::Transparency:
      return Prompt::ask("Enter transparency value (0-90)", a).with_default("0");
    case Stage::Plot:
      return Prompt::ask("Enter a plotting preference", a).kw({"Plot", "No"}).with_default("Plot");
    case Stage::Description: {
      // Unlike the other value stages this accepts only text and Enter, since a description may
      // hold blanks and digits.
      Accept text_only;
      text_only.enter = true;
      text_only.text = true;
      return Prompt::ask("Enter layer description", text_only);
    }
    case Stage::Change: {
      // change_ must already hold the chosen kind and its value, as the question is worded from
      // them.
      const auto [text, offers_current] = change_.prompt();
      Prompt p = Prompt::ask(text, a);
      if (offers_current) p = std::move(p).with_default(current_layer(session));
      return p;
    }
    case Stage::ConfirmOff: {
      Accept only_enter;
      only_enter.enter = true;
      // The default is only for show: sub() looks for the keyword Yes and takes Enter or other
      // input as a no.
      return Prompt::ask("Really want layer " + quote(current_layer(session)) + " (the CURRENT layer) off?",
                         only_enter)
          .kw({"Yes", "No"})
          .with_default("N");
    }
  }
  std::unreachable();
}

std::expected<Step, EngineError> LayerM::input(Session& session, Input in) {
  if (in.is<Input::Cancel>()) return Step::Cancelled;
  if (stage_ != Stage::Option) {
    const Stage pending = stage_;
    // Reset first, so a branch of sub() that simply returns leads back to the options. `pending`
    // carries the stage being answered, since stage_ no longer tells it.
    stage_ = Stage::Option;
    return sub(pending, session, in);
  }
  if (in.is<Input::Enter>()) return Step::Done;
  const auto* k = in.as<Input::Keyword>();
  if (k == nullptr) return retry("Invalid option keyword.");
  const std::string& w = k->word;
  // For the options that need no value, such as ON and Freeze: the kind alone settles the change,
  // so the name list is asked for at once.
  const auto change = [&](Change::Kind kind) {
    change_ = Change{kind};
    stage_ = Stage::Change;
    return Step::Continue;
  };
  if (w == "?") stage_ = Stage::List;
  else if (w == "Make") stage_ = Stage::Make;
  else if (w == "Set") stage_ = Stage::Set;
  else if (w == "New") stage_ = Stage::New;
  else if (w == "Rename") stage_ = Stage::Rename;
  else if (w == "Color") stage_ = Stage::Color;
  else if (w == "Ltype") stage_ = Stage::Ltype;
  else if (w == "LWeight") stage_ = Stage::Lweight;
  else if (w == "TRansparency") stage_ = Stage::Transparency;
  else if (w == "Plot") stage_ = Stage::Plot;
  else if (w == "Description") stage_ = Stage::Description;
  else if (w == "ON") return change(Change::Kind::On);
  else if (w == "OFF") return change(Change::Kind::Off);
  else if (w == "Freeze") return change(Change::Kind::Freeze);
  else if (w == "Thaw") return change(Change::Kind::Thaw);
  else if (w == "LOck") return change(Change::Kind::Lock);
  else if (w == "Unlock") return change(Change::Kind::Unlock);
  else session.echo("-LAYER " + w + " is not available yet.");
  return Step::Continue;
}

namespace {

// A typed or keyword answer, trimmed; nothing for Enter, points, selections
// and blank text.
std::optional<std::string> answer_of(const Input& in) {
  // A view into the input's own text; the copy made on return lets the answer outlive it.
  std::string_view t;
  if (const auto* k = in.as<Input::Keyword>()) t = k->word;
  else if (const auto* x = in.as<Input::Text>()) t = x->text;
  else return std::nullopt;
  t = trim_white_space(t);
  // A line of blanks thus counts as Enter, and takes the default where the stage has one.
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool has_name(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::any_of(names, [&](const std::string& n) { return ascii_iequals(n, name); });
}

JsonValue named(std::string_view name) { return JsonValue(JsonObject{{"name", name}}); }

// Success is silent: a message in the result is not shown.
void echo_failure(Session& s, const std::expected<JsonValue, EngineError>& r) {
  if (!r) s.echo(message(r.error()));
}

}  // namespace

// Relies on input() having reset stage_ before sub() ran, so the stage set here is the one that
// stands. change_ then waits for the name list.
std::expected<Step, EngineError> LayerM::value_then_names(Change change) {
  change_ = std::move(change);
  stage_ = Stage::Change;
  return Step::Continue;
}

std::expected<Step, EngineError> LayerM::sub(Stage pending, Session& session, const Input& in) {
  const std::optional<std::string> answer = answer_of(in);
  // May be null. Cases that look up a layer or linetype themselves test it first; List and Change
  // go through matching(), which then finds no names.
  const doc::Drawing* d = session.drawing();
  switch (pending) {
    case Stage::Option:
      return Step::Continue;
    case Stage::List:
      list(session, answer.value_or("*"));
      return Step::Continue;
    case Stage::Make:
      // Enter keeps the current layer, which is the default the prompt shows.
      if (!answer) return Step::Continue;
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      // Make on a name already in the table only makes that layer current, instead of asking for a
      // second one of the same name.
      if (d->layer(*answer) != nullptr) {
        echo_failure(session, call(session, "layer.current", named(*answer)));
      } else {
        echo_failure(session,
                     call(session, "layer.new", JsonValue(JsonObject{{"current", true}, {"name", *answer}})));
      }
      return Step::Continue;
    case Stage::Set:
      if (!answer) return Step::Continue;
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      if (d->layer(*answer) != nullptr) {
        echo_failure(session, call(session, "layer.current", named(*answer)));
      } else {
        session.echo(cannot_find(*answer));
      }
      return Step::Continue;
    case Stage::New:
      // Each piece is a call of its own, so a refused name is echoed and the ones after it are
      // still created.
      for (const std::string& piece : comma_pieces(answer.value_or(""), kMaxPieces)) {
        echo_failure(session, call(session, "layer.new", named(piece)));
      }
      return Step::Continue;
    case Stage::Rename:
      if (!answer) return Step::Continue;
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      if (const doc::Layer* l = d->layer(*answer)) {
        // The stored spelling is kept for the second question; the new name arrives with the next
        // answer.
        old_name_ = l->name;
        stage_ = Stage::RenameTo;
      } else {
        session.echo(cannot_find(*answer));
      }
      return Step::Continue;
    case Stage::RenameTo:
      if (!answer) return Step::Continue;
      // Renaming is an ordinary layer.set: Walls to Walls2 is sent as {name: Walls, newName:
      // Walls2}.
      echo_failure(session,
                   call(session, "layer.set", JsonValue(JsonObject{{"name", old_name_}, {"newName", *answer}})));
      return Step::Continue;
    case Stage::Color: {
      // Tested before parsing, because answer_of also returns a keyword's word and Truecolor would
      // then be read as a color name.
      if (const auto* k = in.as<Input::Keyword>()) {
        if (k->word == "Truecolor") {
          stage_ = Stage::Truecolor;
          return Step::Continue;
        }
        if (k->word == "COlorbook") {
          session.echo("Color books are not available yet.");
          return Step::Continue;
        }
      }
      if (!answer) return Step::Continue;
      const auto c = doc::Color::parse(*answer);
      if (c && c->kind() == doc::Color::Kind::Index) {
        return value_then_names(Change{Change::Kind::Color, std::to_string(c->index())});
      }
      if (c && c->kind() == doc::Color::Kind::True) {
        const color::Rgb rgb = c->rgb();
        return value_then_names(Change{Change::Kind::Color, std::to_string(rgb.r) + "," + std::to_string(rgb.g) +
                                                                "," + std::to_string(rgb.b)});
      }
      // Reached by text that does not parse and by a color of another kind than index or true
      // color. The stage is set back so the same question is asked again.
      stage_ = Stage::Color;
      return retry("Enter a color name or a number from 1 to 255.");
    }
    case Stage::Truecolor: {
      if (!answer) return Step::Continue;
      const auto c = doc::Color::parse(*answer);
      // Stricter than the Color stage: a single index is refused here, as three parts were asked
      // for.
      if (c && c->kind() == doc::Color::Kind::True) {
        const color::Rgb rgb = c->rgb();
        return value_then_names(Change{Change::Kind::Color, std::to_string(rgb.r) + "," + std::to_string(rgb.g) +
                                                                "," + std::to_string(rgb.b)});
      }
      stage_ = Stage::Truecolor;
      return retry("Enter three values from 0 to 255, separated by commas.");
    }
    case Stage::Ltype: {
      // Must precede the lookup, or `?` would be searched for as a linetype name. Setting the
      // stage again afterwards lets the user choose from the list just shown.
      if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "?") {
        if (d == nullptr) return std::unexpected(EngineError::no_document());
        std::string names;
        for (const doc::Linetype& lt : *d->linetypes) {
          if (!names.empty()) names += ", ";
          names += lt.name;
        }
        session.echo("Loaded linetypes: " + names);
        stage_ = Stage::Ltype;
        return Step::Continue;
      }
      if (!answer) return value_then_names(Change{Change::Kind::Ltype, "Continuous"});
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      const doc::Linetype* lt = d->linetype(*answer);
      // ByLayer and ByBlock tell an object to take its linetype from elsewhere, so they cannot be
      // a layer's own. They are answered like an unknown name, and this goes back to the options,
      // not to the question.
      if (lt == nullptr || ascii_iequals(lt->name, "ByLayer") || ascii_iequals(lt->name, "ByBlock")) {
        session.echo("Linetype " + quote(*answer) + " is not loaded. Load it with the LINETYPE command.");
        return Step::Continue;
      }
      // Carries the stored spelling, so `dashed` typed for DASHED is shown and sent as DASHED.
      return value_then_names(Change{Change::Kind::Ltype, lt->name});
    }
    case Stage::Lweight: {
      if (!answer) return Step::Continue;
      std::string_view t = *answer;
      while (t.ends_with("mm")) t.remove_suffix(2);
      // Trimmed once more because `0.25 mm` leaves a blank behind when its unit is cut off.
      const auto mm = parse_real(trim_white_space(t));
      // The finite test is needed beside the limits: a NaN compares false with both 0 and 2.11 and
      // would slip through.
      if (!mm || !std::isfinite(*mm) || *mm < 0 || *mm > 2.11) {
        stage_ = Stage::Lweight;
        return retry("Enter a lineweight from 0.0mm to 2.11mm.");
      }
      Change c{Change::Kind::Lweight};
      // Snapped before the names are asked for, so the next prompt shows the width that will be
      // set, not the one typed.
      c.mm = snap_lineweight(*mm);
      return value_then_names(std::move(c));
    }
    case Stage::Transparency: {
      Change c{Change::Kind::Transparency};
      if (answer) {
        const auto n = parse_int<std::uint64_t>(*answer);
        // Checked at 64 bits before the narrowing below: 4294967296 is refused here, while cut to
        // 32 bits first it would pass as 0.
        if (!n || *n > 90) {
          stage_ = Stage::Transparency;
          return retry("Enter a transparency value from 0 to 90.");
        }
        c.percent = static_cast<std::uint32_t>(*n);
      }
      return value_then_names(std::move(c));
    }
    case Stage::Plot: {
      Change c{Change::Kind::Plot};
      if (const auto* k = in.as<Input::Keyword>()) {
        c.flag = k->word != "No";
      } else if (answer) {
        // Only text that is not a keyword gets here; Enter goes on to the name list.
        stage_ = Stage::Plot;
        return retry("Enter Plot or No.");
      }
      return value_then_names(std::move(c));
    }
    case Stage::Description:
      // Enter is not a way out of this stage: it carries an empty description on to the name list.
      return value_then_names(Change{Change::Kind::Description, answer.value_or("")});
    case Stage::Change: {
      std::vector<std::string> names;
      if (answer) {
        names = matching(session, *answer);
      } else if (change_.prompt().second) {
        names.push_back(current_layer(session));
      }
      const std::string current = current_layer(session);
      // The whole list waits, not just the current layer, so nothing is turned off before the
      // answer.
      if (change_.kind == Change::Kind::Off && has_name(names, current)) {
        confirm_ = std::move(names);
        stage_ = Stage::ConfirmOff;
        return Step::Continue;
      }
      if (change_.kind == Change::Kind::Freeze && has_name(names, current)) {
        session.echo("Cannot freeze layer " + quote(current) + ". It is the CURRENT layer.");
        // Only the current layer is taken out. With A current, the list `A,B` refuses A and still
        // freezes B.
        std::erase_if(names, [&](const std::string& n) { return ascii_iequals(n, current); });
      }
      apply(session, change_, names);
      return Step::Continue;
    }
    case Stage::ConfirmOff: {
      std::vector<std::string> names = std::move(confirm_);
      confirm_.clear();
      const auto* k = in.as<Input::Keyword>();
      if (k == nullptr || k->word != "Yes") {
        const std::string current = current_layer(session);
        // Anything but Yes spares the current layer alone: with A current and the list A, B, a No
        // still turns B off.
        std::erase_if(names, [&](const std::string& n) { return ascii_iequals(n, current); });
      }
      apply(session, Change{Change::Kind::Off}, names);
      return Step::Continue;
    }
  }
  std::unreachable();
}

// Sends one layer.set per name, for example {name: Walls, frozen: true}. A refusal is echoed with
// the layer's name and the rest still follow, so a list may be applied in part.
void LayerM::apply(Session& session, const Change& change, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    JsonValue params(JsonObject{{"name", name}});
    // The pointer cannot be null, as params was built from an object just above.
    params.if_object()->set(std::string(change.member()), change.member_value());
    const auto r = call(session, "layer.set", params);
    if (!r) session.echo("Layer " + quote(name) + ": " + message(r.error()));
  }
}

void LayerM::list(Session& session, std::string_view patterns) {
  // Runs before the heading is echoed, so lines about patterns that match nothing come above the
  // table.
  const std::vector<std::string> names = matching(session, patterns);
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return;
  session.echo(listing_line("Layer name", "State", "Color", "Linetype", "Lineweight"));
  for (const std::string& n : names) {
    const doc::Layer* l = d->layer(n);
    if (l == nullptr) continue;
    session.echo(listing_line(l->name, state_text(*l), l->color.name(), l->linetype, l->lineweight.name()));
  }
  session.echo("Current layer:  " + quote(current_layer(session)));
}

}  // namespace kavrel::commands::layer
