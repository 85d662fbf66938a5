// The typed -ATTEDIT: attributes chosen by block, tag and value
// specifications, then edited one at a time (value, string change, own layer
// or colour) or by one find-and-replace over all of them.
//
// Call flow of DashAtteditM:
//   OneAtATime ─► [VisibleOnly] ─► BlockSpec ─► TagSpec ─► ValueSpec
//     ─► SelectAttributes (or every object of the space) ─► chosen
//     one at a time: EditChoice ─► ValueKind ─► NewValue | FindText ─► NewText
//                               ─► NewLayer | NewColor ─► TrueColor
//     global: FindText ─► NewText ─► done
#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/attedit/attedit.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::attedit {

namespace {

// Runs the dialogue as a state machine: prompt() words the question for stage_, and input() takes
// the answer, stores it and moves stage_ on. The specifications and the two yes/no answers decide
// which attribute addresses chosen() keeps in matches_. In one-at-a-time mode pos_ walks that list
// and the edit stages lead back to EditChoice until Next runs past the end. In global mode the
// whole list goes to a single replace_all. Edits reach the document as they are answered, so
// nothing is collected for the end.
enum class DashStage : std::uint8_t {
  OneAtATime,
  VisibleOnly,
  BlockSpec,
  TagSpec,
  ValueSpec,
  SelectAttributes,
  EditChoice,
  ValueKind,
  NewValue,
  NewLayer,
  NewColor,
  TrueColor,
  FindText,
  NewText,
};

// Zero takes the plural too: "0 attributes", "1 attribute", "2 attributes".
std::string plural_s(std::uint64_t n) { return n == 1 ? "" : "s"; }

// matches_ is filled in chosen() alone, so the stages before it must not rely on it. Each use of
// pos_ as an index is guarded by a check against matches_.size().
class DashAtteditM final : public Interactive {
 public:
  std::string name() const override { return "-ATTEDIT"; }

  // Depends on stage_ and, for the layer and colour defaults, on the drawing as it is now. The
  // three Accept sets build on each other: Enter, then Enter and text, then Enter, text and
  // numbers.
  Prompt prompt(const Session& s) const override {
    Accept keys;
    keys.enter = true;
    Accept text = keys;
    text.text = true;
    Accept numbers = text;
    numbers.number = true;
    switch (stage_) {
      case DashStage::OneAtATime:
        return Prompt::ask("Edit attributes one at a time?", keys).kw({"Yes", "No"}).with_default("Y");
      case DashStage::VisibleOnly:
        return Prompt::ask("Edit only attributes visible on screen?", keys).kw({"Yes", "No"}).with_default("Y");
      case DashStage::BlockSpec: return Prompt::ask("Enter block name specification", text).with_default("*");
      case DashStage::TagSpec: return Prompt::ask("Enter attribute tag specification", text).with_default("*");
      case DashStage::ValueSpec: return Prompt::ask("Enter attribute value specification", text).with_default("*");
      // Points and selections are let through here because input() passes the raw answer on to
      // phase_.
      case DashStage::SelectAttributes: {
        Accept pick = keys;
        pick.point = true;
        pick.select = true;
        return Prompt::ask("Select attributes", pick);
      }
      // The default shown here and the meaning of Enter in input() are written separately.
      // Changing one, such as "N" for Next, needs the same change in the other.
      case DashStage::EditChoice:
        return Prompt::ask("Enter an option", keys).kw({"Value", "Layer", "Color", "Next"}).with_default("N");
      case DashStage::ValueKind:
        return Prompt::ask("Enter type of value modification", keys).kw({"Change", "Replace"}).with_default("R");
      case DashStage::NewValue: return Prompt::ask("Enter new attribute value", text);
      case DashStage::NewLayer: {
        Prompt p = Prompt::ask("Enter new layer name", text);
        // The default is the attribute's present layer. When current() finds none, the prompt
        // simply has no default.
        if (const auto cur = current(s)) p.default_value = cur->first;
        return p;
      }
      case DashStage::NewColor: {
        Prompt p = Prompt::ask("Enter new color", numbers).kw({"Truecolor", "COlorbook"});
        if (const auto cur = current(s)) p.default_value = cur->second.name();
        return p;
      }
      case DashStage::TrueColor: return Prompt::ask("Red, Green, Blue", numbers);
      case DashStage::FindText: return Prompt::ask("Enter string to change", text);
      case DashStage::NewText: return Prompt::ask("Enter new string", text);
    }
    // The switch covers each DashStage value. A new stage without a case here and in input() would
    // reach this call, which is undefined behaviour.
    std::unreachable();
  }

  // An error return leaves stage_ as it was, so the same question still stands for the next
  // answer. Input of a kind that a stage has no use for mostly returns Continue, also without
  // moving on.
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto* kw = in.as<Input::Keyword>();
    const auto* text = in.as<Input::Text>();
    const bool enter = in.is<Input::Enter>();
    switch (stage_) {
      case DashStage::OneAtATime:
        if (!(kw != nullptr || enter)) return std::unexpected(invalid_keyword());
        // The check above guarantees a keyword when it is not Enter, and the short circuit keeps
        // kw from being read when it is null.
        one_at_a_time_ = enter || kw->word == "Yes";
        if (!one_at_a_time_) s.echo("Performing global editing of attribute values.");
        // Only global editing asks about visibility. One at a time leaves visible_only_ false, but
        // chosen() still leaves out invisible attributes in that mode.
        stage_ = one_at_a_time_ ? DashStage::BlockSpec : DashStage::VisibleOnly;
        return Step::Continue;
      case DashStage::VisibleOnly:
        if (!(kw != nullptr || enter)) return std::unexpected(invalid_keyword());
        visible_only_ = enter || kw->word == "Yes";
        stage_ = DashStage::BlockSpec;
        return Step::Continue;
      case DashStage::BlockSpec:
      case DashStage::TagSpec:
      case DashStage::ValueSpec: return spec_answer(s, text, enter);
      case DashStage::SelectAttributes: {
        // The phase gathers picks over several inputs. Continue means that it wants more,
        // otherwise the gathered handles go to the filter.
        auto fed = phase_.feed(s, in);
        if (!fed) return std::unexpected(fed.error());
        if (fed->kind == SelectPhase::Fed::Kind::Continue) return Step::Continue;
        return chosen(s, fed->handles);
      }
      case DashStage::EditChoice:
        if (kw != nullptr && kw->word == "Value") {
          stage_ = DashStage::ValueKind;
        } else if (kw != nullptr && kw->word == "Layer") {
          stage_ = DashStage::NewLayer;
        } else if (kw != nullptr && kw->word == "Color") {
          stage_ = DashStage::NewColor;
        } else if (kw != nullptr || enter) {
          // Next moves on first and tests afterwards: with 3 matches, Next on the last one makes
          // pos_ 3 and ends the command.
          if (++pos_ >= matches_.size()) return Step::Done;
          show_current(s);
        } else if (text != nullptr) {
          // Typed words that match no option get their own message when they name a property this
          // command does not offer.
          return std::unexpected(not_offered(text->text));
        }
        return Step::Continue;
      case DashStage::ValueKind:
        if (kw != nullptr && kw->word == "Change") stage_ = DashStage::FindText;
        else if (kw != nullptr || enter) stage_ = DashStage::NewValue;
        else return std::unexpected(invalid_keyword());
        return Step::Continue;
      case DashStage::NewValue: {
        // Enter counts as an empty string here, so it clears the value. Typed text is taken
        // untrimmed, which keeps leading and trailing spaces.
        if (text == nullptr && !enter) return Step::Continue;
        const std::string value = text != nullptr ? text->text : std::string();
        if (pos_ < matches_.size()) {
          auto w = s.doc_mut();
          if (!w) return std::unexpected(w.error());
          // The callback ignores the old value and returns the new one for this single address.
          auto r = edit(**w, matches_[pos_].first, matches_[pos_].second,
                        [&](const std::string&) { return std::optional<std::string>(value); });
          if (!r) return std::unexpected(EngineError::message(r.error().display()));
        }
        // Echoes the value as now stored, then goes back to EditChoice with pos_ unchanged, so the
        // same attribute can get further changes before Next.
        show_current(s);
        stage_ = DashStage::EditChoice;
        return Step::Continue;
      }
      case DashStage::NewLayer: return new_layer(s, text, enter);
      case DashStage::NewColor:
        if (kw != nullptr && kw->word == "Truecolor") {
          stage_ = DashStage::TrueColor;
          return Step::Continue;
        }
        // Truecolor is handled above, so the keyword left from the prompt is COlorbook.
        if (kw != nullptr) return std::unexpected(EngineError::message("Color books are not available yet."));
        return new_color(s, text, enter, /*true_only=*/false);
      case DashStage::TrueColor: return new_color(s, text, enter, /*true_only=*/true);
      case DashStage::FindText:
        if (enter) return std::unexpected(EngineError::message("Requires the string to change."));
        if (text == nullptr) return Step::Continue;
        // Kept untrimmed, since spaces may be part of the string to look for.
        find_text_ = text->text;
        stage_ = DashStage::NewText;
        return Step::Continue;
      case DashStage::NewText: return new_text(s, text, enter);
    }
    std::unreachable();
  }

 private:
  // Gives the layer name and colour of the attribute at pos_, used for the prompt defaults, or
  // nothing once pos_ is past the list.
  std::optional<std::pair<std::string, doc::Color>> current(const Session& s) const {
    if (pos_ >= matches_.size()) return std::nullopt;
    return current_props(s, matches_[pos_].first, matches_[pos_].second);
  }

  // Serves the three specification stages, with stage_ telling which field the answer fills.
  // Enter, an empty answer and one of only white space all become "*", the default shown in the
  // prompt.
  std::expected<Step, EngineError> spec_answer(Session& s, const Input::Text* text, bool enter) {
    if (text == nullptr && !enter) return Step::Continue;
    std::string spec(text != nullptr ? trim_white_space(text->text) : std::string_view());
    if (spec.empty()) spec = "*";
    if (stage_ == DashStage::BlockSpec) {
      specs_.block = std::move(spec);
      stage_ = DashStage::TagSpec;
      return Step::Continue;
    }
    if (stage_ == DashStage::TagSpec) {
      specs_.tag = std::move(spec);
      stage_ = DashStage::ValueSpec;
      return Step::Continue;
    }
    specs_.value = std::move(spec);
    // Objects are picked by hand unless both questions were answered No. Only then is every object
    // of the space put through the filter. The phase starts fresh so that it holds no earlier
    // picks.
    if (one_at_a_time_ || visible_only_) {
      phase_ = SelectPhase{};
      stage_ = DashStage::SelectAttributes;
      return Step::Continue;
    }
    auto all = all_in_space(s);
    if (!all) return std::unexpected(all.error());
    return chosen(s, *all);
  }

  // Turns object handles into attribute addresses that fit the specifications, then branches by
  // mode. With no match the command ends here, so the edit stages start with at least one address.
  std::expected<Step, EngineError> chosen(Session& s, const std::vector<doc::Handle>& handles) {
    // Invisible attributes are included only for No to one at a time and No to visible only.
    auto found = matching(s, handles, specs_, /*include_invisible=*/!one_at_a_time_ && !visible_only_);
    if (!found) return std::unexpected(found.error());
    matches_ = std::move(*found);
    s.set_selection({});
    s.echo(std::to_string(matches_.size()) + " attribute" + plural_s(matches_.size()) + " selected.");
    if (matches_.empty()) return Step::Done;
    if (one_at_a_time_) {
      pos_ = 0;
      show_current(s);
      stage_ = DashStage::EditChoice;
    } else {
      stage_ = DashStage::FindText;
    }
    return Step::Continue;
  }

  // Looks the attribute up again through its address instead of keeping a pointer, because each
  // edit may replace the data behind it. An address that no longer leads to an attribute echoes
  // nothing.
  void show_current(Session& s) const {
    if (pos_ >= matches_.size()) return;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return;
    const doc::EntityRef e = d->entity(matches_[pos_].first);
    const doc::Insert* ins = e ? e->kind.get_if<doc::Insert>() : nullptr;
    if (ins == nullptr || matches_[pos_].second >= ins->attribs.size()) return;
    const doc::Attrib& a = ins->attribs[matches_[pos_].second];
    s.echo(a.tag + " = " + a.text.value);
  }

  // Matches by prefix without regard to case: "he" gives the message for Height. The four words
  // start with different letters, so one letter is enough.
  static EngineError not_offered(std::string_view typed) {
    const std::string t = ascii_lowercase(trim_white_space(typed));
    // An empty string is a prefix of every word and would otherwise be reported as Position.
    if (!t.empty()) {
      for (const std::string_view word : {"Position", "Height", "Angle", "Style"}) {
        if (ascii_lowercase(word).starts_with(t)) return EngineError::message(std::string(word) + " is not available yet.");
      }
    }
    return invalid_keyword();
  }

  std::expected<Step, EngineError> new_layer(Session& s, const Input::Text* text, bool enter) {
    if (text == nullptr && !enter) return Step::Continue;
    const std::string_view name = text != nullptr ? trim_white_space(text->text) : std::string_view();
    // Enter or a blank answer keeps the present layer and returns to the options.
    if (name.empty()) {
      stage_ = DashStage::EditChoice;
      return Step::Continue;
    }
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const doc::Layer* layer = d->layer(name);
    if (layer == nullptr) return std::unexpected(EngineError::message("Cannot find layer \"" + std::string(name) + "\"."));
    if (pos_ < matches_.size()) {
      PropChange change;
      // Stores the name as the layer itself spells it, not as it was typed.
      change.layer = layer->name;
      auto r = set_props(s, matches_[pos_].first, matches_[pos_].second, change);
      if (!r) return std::unexpected(r.error());
    }
    stage_ = DashStage::EditChoice;
    return Step::Continue;
  }

  // Serves both colour stages. With true_only set, a colour that parses but is not of kind True is
  // refused as well, so a name or an index does not pass at the red, green, blue prompt.
  std::expected<Step, EngineError> new_color(Session& s, const Input::Text* text, bool enter, bool true_only) {
    const std::string_view typed = text != nullptr ? trim_white_space(text->text) : std::string_view();
    if (enter || (text != nullptr && typed.empty())) {
      stage_ = DashStage::EditChoice;
      return Step::Continue;
    }
    if (text == nullptr) return Step::Continue;
    const auto color = doc::Color::parse(typed);
    if (true_only && (!color || color->kind() != doc::Color::Kind::True)) {
      return std::unexpected(EngineError::message("Enter three values from 0 to 255, separated by commas."));
    }
    if (!color) return std::unexpected(EngineError::message("Enter a color name or a number from 0 to 256."));
    if (pos_ < matches_.size()) {
      PropChange change;
      change.color = *color;
      auto r = set_props(s, matches_[pos_].first, matches_[pos_].second, change);
      if (!r) return std::unexpected(r.error());
    }
    stage_ = DashStage::EditChoice;
    return Step::Continue;
  }

  // Finishes the string change for both modes. Enter gives an empty replacement, so the found
  // string is replaced by nothing.
  std::expected<Step, EngineError> new_text(Session& s, const Input::Text* text, bool enter) {
    if (text == nullptr && !enter) return Step::Continue;
    const std::string replacement = text != nullptr ? text->text : std::string();
    const std::string find = std::move(find_text_);
    find_text_.clear();
    if (one_at_a_time_) {
      std::span<const AttrAddress> one;
      // A span of one element lets the single edit use the same replace_all as the global one. It
      // points into matches_, which must stay unchanged during the call.
      if (pos_ < matches_.size()) one = std::span<const AttrAddress>(&matches_[pos_], 1);
      auto r = replace_all(s, one, find, replacement);
      if (!r) return std::unexpected(r.error());
      show_current(s);
      stage_ = DashStage::EditChoice;
      return Step::Continue;
    }
    auto r = replace_all(s, matches_, find, replacement);
    if (!r) return std::unexpected(r.error());
    s.echo(std::to_string(*r) + " attribute" + plural_s(*r) + " changed.");
    return Step::Done;
  }

  Specs specs_;
  SelectPhase phase_;
  // Each address is the handle of a block insert and the index into its attribs. The index is only
  // good while that insert's attributes keep their number and order.
  std::vector<AttrAddress> matches_;
  std::string find_text_;
  // Index into matches_ of the attribute being edited; global mode does not use it.
  std::size_t pos_ = 0;
  bool one_at_a_time_ = false;
  bool visible_only_ = false;
  DashStage stage_ = DashStage::OneAtATime;
};

}  // namespace

MachinePtr make_dash_attedit_machine(const Session& /*s*/) { return std::make_unique<DashAtteditM>(); }

}  // namespace kavrel::commands::attedit
