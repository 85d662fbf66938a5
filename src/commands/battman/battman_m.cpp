// The typed BATTMAN: a block, then a menu of actions on its attribute
// definitions; every change is synchronised into the references at once.
//
// Call flow of BattmanM:
//   block (0) ─► menu (1) ─► Edit ─► tag (2) ─► properties (3) ─► value (4) ─► 3
//                         ─► Remove | moveUp | moveDown ─► tag (2) ─► 1
//                         ─► Sync | List ─► 1;  eXit ─► done
#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/battman/battman.hpp"
#include "commands/blocks/attribs.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::battman {

namespace {

// Runs the typed dialogue as a state machine: prompt() chooses a question from state_ and input()
// reads the answer under that same state, so their two switches must stay in step. Earlier answers
// are kept in block_, tag_, action_ and property_, which the later questions read. The block and
// its definitions are looked up again by name at each step, because a change stores a new version
// of the block. A change first goes through edit, remove or shift and then through apply, which
// carries it into the references. When one of these fails, the error returns before state_ moves,
// so the machine still stands at the same question.
enum : std::uint8_t { kBlock, kMenu, kTag, kProperty, kValue };
// The action that the tag question serves; the menu sets it and choose_tag acts on it.
enum : std::uint8_t { kEdit, kRemove, kUp, kDown };
// The order must match kWords in input(), whose index is stored directly as the property: "Height"
// is at index 5, which is kPHeight.
enum : std::uint8_t { kPTag, kPPrompt, kPDefault, kPInvisible, kPConstant, kPHeight, kPLayer };

// Four decimals with the trailing zeros cut: 2.5 gives "2.5000", then "2.5"; 3 gives "3.0000",
// then "3.", then "3". The rounded text is only shown: Enter at the height question writes
// nothing, so rounding never reaches the definition.
std::string height_text(double h) {
  std::string t = fmt_fixed(h, 4);
  // Without a point there is nothing to cut; trimming zeros regardless would turn "100" into "1".
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  return t;
}

class BattmanM final : public Interactive {
 public:
  // kMenu needs the name of an existing block, since begin() lists it at once; kBlock goes with an
  // empty name, which choose_block fills.
  BattmanM(std::string block, std::uint8_t state) : block_(std::move(block)), state_(state) {}

  std::string name() const override { return "BATTMAN"; }

  std::expected<Step, EngineError> begin(Session& s) override {
    // A machine that starts by asking for the block has nothing to list yet; choose_block prints
    // the list once a name is accepted.
    if (state_ != kMenu) return Step::Continue;
    s.set_selection({});
    if (auto ok = list(s); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    Accept keys;
    keys.enter = true;
    // Free text is allowed for names and values; the menus and the yes/no questions stay with
    // keywords and Enter.
    Accept text = keys;
    text.text = true;
    switch (state_) {
      case kBlock: return Prompt::ask("Enter name of block to manage", text).kw({"?"});
      case kMenu:
        return Prompt::ask("Block " + block_ + ": enter an option", keys)
            .kw({"Edit", "Remove", "moveUp", "moveDown", "Sync", "List", "eXit"})
            .with_default("eXit");
      case kTag: return Prompt::ask("Enter attribute tag", text);
      case kProperty:
        return Prompt::ask("Attribute " + tag_ + ": enter property to change", keys)
            .kw({"Tag", "Prompt", "Default", "Invisible", "Constant", "Height", "Layer", "eXit"})
            .with_default("eXit");
      // Only kValue gets past this switch; its question depends on property_.
      default: break;
    }
    // Looked up afresh so that the default shows the definition as it is now. It can be null,
    // hence a fallback in each question that reads it.
    const doc::Entity* def = definition(s);
    const doc::Attrib* a = def != nullptr ? def->kind.get_if<doc::Attrib>() : nullptr;
    switch (property_) {
      case kPTag: return Prompt::ask("Enter new tag", text).with_default(tag_);
      case kPPrompt: return Prompt::ask("Enter new prompt", text).with_default(a != nullptr ? a->prompt : "");
      case kPDefault:
        return Prompt::ask("Enter new default value", text).with_default(a != nullptr ? a->text.value : "");
      case kPInvisible:
        return Prompt::ask("Invisible?", keys).kw({"Yes", "No"}).with_default(a != nullptr && a->invisible ? "Yes" : "No");
      case kPConstant:
        return Prompt::ask("Constant?", keys).kw({"Yes", "No"}).with_default(a != nullptr && a->constant ? "Yes" : "No");
      case kPHeight: {
        Accept numbers = text;
        numbers.number = true;
        return Prompt::ask("Specify text height", numbers).with_default(height_text(a != nullptr ? a->text.height : 0));
      }
      default: return Prompt::ask("Enter layer name", text).with_default(def != nullptr ? def->common.layer : "0");
    }
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // At most one of these matches the input; the pointers look into `in`, which lives until this
    // call returns.
    const auto* kw = in.as<Input::Keyword>();
    const auto* text = in.as<Input::Text>();
    const bool enter = in.is<Input::Enter>();
    switch (state_) {
      case kBlock: return choose_block(s, kw, text, enter);
      case kMenu:
        if (kw != nullptr && (kw->word == "Edit" || kw->word == "Remove" || kw->word == "moveUp" ||
                              kw->word == "moveDown")) {
          action_ = kw->word == "Edit" ? kEdit : kw->word == "Remove" ? kRemove : kw->word == "moveUp" ? kUp : kDown;
          state_ = kTag;
        } else if (kw != nullptr && kw->word == "Sync") {
          // Synchronises without changing a definition, and state_ stays at the menu.
          auto r = attribs::sync(s, block_);
          if (!r) return std::unexpected(r.error());
          s.echo(attribs::synced_line(r->first, r->second));
        } else if (kw != nullptr && kw->word == "List") {
          // Listing changes nothing either, so the menu is asked again.
          if (auto ok = list(s); !ok) return std::unexpected(ok.error());
        } else if (kw != nullptr || enter) {
          return Step::Done;
        } else {
          return std::unexpected(EngineError::message("Invalid option keyword."));
        }
        return Step::Continue;
      case kTag: return choose_tag(s, text, enter);
      case kProperty:
        if (kw != nullptr) {
          static constexpr std::string_view kWords[] = {"Tag", "Prompt", "Default", "Invisible",
                                                        "Constant", "Height", "Layer"};
          // The loop index becomes property_, so the table and the kP constants must grow
          // together, along with the bound 7.
          for (std::uint8_t i = 0; i < 7; ++i) {
            if (kw->word == kWords[i]) {
              property_ = i;
              state_ = kValue;
              return Step::Continue;
            }
          }
          // "eXit" is not in the table and lands here: it leaves the attribute for the block menu,
          // not the command.
          state_ = kMenu;
          return Step::Continue;
        }
        if (enter) {
          state_ = kMenu;
          return Step::Continue;
        }
        return std::unexpected(EngineError::message("Invalid option keyword."));
      default: return change_value(s, in, kw, text, enter);
    }
  }

 private:
  // The first definition tagged as the current tag.
  const doc::Entity* definition(const Session& s) const {
    // The result points into the drawing's block, so use it at once and do not keep it across a
    // change.
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return nullptr;
    const Cow<doc::Block>& block = d->block(block_);
    if (!block) return nullptr;
    // Ignores ASCII case and takes the first match in store order, the same choice find() makes
    // when a tag is typed.
    for (const doc::EntityRef& e : block->entities.iter()) {
      if (e->kind.id() == doc::KindId::AttDef && ascii_iequals(e->kind.get_if<doc::Attrib>()->tag, tag_)) {
        return e.get();
      }
    }
    return nullptr;
  }

  std::expected<void, EngineError> list(Session& s) const {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // Held by value, so the loop keeps its own hold on the block while echo works on the session.
    const Cow<doc::Block> block = d->block(block_);
    if (!block) return std::unexpected(EngineError::message("Block \"" + block_ + "\" not found."));
    const std::uint64_t refs = attribs::reference_count(*d, block->name);
    s.echo("Block " + block->name + ": " + std::to_string(refs) + " reference" + (refs == 1 ? "" : "s") +
           " in the drawing.");
    for (const doc::EntityRef& e : block->entities.iter()) {
      // Constant definitions are listed too, although synchronisation passes them over.
      if (e->kind.id() != doc::KindId::AttDef) continue;
      const auto* a = e->kind.get_if<doc::Attrib>();
      std::string line = "  " + a->tag + "  prompt \"" + a->prompt + "\"  default \"" + a->text.value + "\"";
      // The flags close the line in brackets, as in: NO  prompt "Number"  default "1" (invisible,
      // constant). With neither flag set there are no brackets.
      if (a->invisible || a->constant) {
        line += " (";
        line += a->invisible && a->constant ? "invisible, constant" : (a->invisible ? "invisible" : "constant");
        line += ")";
      }
      s.echo(std::move(line));
    }
    return {};
  }

  std::expected<Step, EngineError> choose_block(Session& s, const Input::Keyword* kw, const Input::Text* text,
                                                bool enter) {
    if (kw != nullptr) {
      if (kw->word != "?") return Step::Continue;
      // Lists blocks with at least one definition that is not constant, then asks the same
      // question again.
      const auto names = attribs::blocks_with_attdefs(s, "*");
      if (names.empty()) {
        s.echo("No blocks with attributes.");
      } else {
        std::string line = "Blocks with attributes: ";
        for (std::size_t i = 0; i < names.size(); ++i) line += (i > 0 ? ", " : "") + names[i];
        s.echo(std::move(line));
      }
      return Step::Continue;
    }
    if (enter) return Step::Done;
    if (text == nullptr) return Step::Continue;
    const std::string_view name = trim_white_space(text->text);
    if (name.empty()) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const Cow<doc::Block>& block = d->block(name);
    if (!block) return std::unexpected(EngineError::message("Block \"" + std::string(name) + "\" not found."));
    // Constant definitions count here, so a block whose definitions are all constant can be
    // managed by typing its name, although "?" does not list it.
    const bool any = std::ranges::any_of(block->entities.iter(), [](const doc::EntityRef& e) {
      return e->kind.id() == doc::KindId::AttDef;
    });
    if (!any) return std::unexpected(EngineError::message("Block \"" + block->name + "\" has no attribute definitions."));
    // Keeps the stored spelling rather than the typed one, so later prompts and messages show the
    // block's own name.
    block_ = block->name;
    state_ = kMenu;
    if (auto ok = list(s); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  std::expected<Step, EngineError> choose_tag(Session& s, const Input::Text* text, bool enter) {
    // Enter gives up the chosen action and changes nothing.
    if (enter) {
      state_ = kMenu;
      return Step::Continue;
    }
    if (text == nullptr) return Step::Continue;
    if (trim_white_space(text->text).empty()) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const Cow<doc::Block> block = d->block(block_);
    if (!block) return std::unexpected(EngineError::message("Block \"" + block_ + "\" not found."));
    auto h = find(*block, text->text);
    if (!h) return std::unexpected(h.error());
    // A copy of the stored tag, so the name stays valid while remove or shift changes the block.
    const std::string tag = block->entities.get(*h)->kind.get_if<doc::Attrib>()->tag;
    if (action_ == kEdit) {
      tag_ = tag;
      state_ = kProperty;
      return Step::Continue;
    }
    // Up is step −1 and down is +1. At either end shift moves nothing and still succeeds, so the
    // synchronisation below runs all the same.
    auto ok = action_ == kRemove ? remove(s, block_, tag) : shift(s, block_, tag, action_ == kUp ? -1 : 1);
    if (!ok) return std::unexpected(ok.error());
    // No tag has changed, so there is no rename to pass, only the synchronisation.
    auto n = apply(s, block_, std::nullopt);
    if (!n) return std::unexpected(n.error());
    state_ = kMenu;
    return Step::Continue;
  }

  std::expected<Step, EngineError> change_value(Session& s, const Input& in, const Input::Keyword* kw,
                                                const Input::Text* text, bool enter) {
    // Enter keeps the default shown: no edit and no synchronisation, just back to the property
    // menu.
    if (enter) {
      state_ = kProperty;
      return Step::Continue;
    }
    if (kw == nullptr && text == nullptr) return Step::Continue;
    const std::string value = kw != nullptr ? kw->word : text->text;
    // One answer fills one part; edit leaves the parts that are not given alone.
    Change change;
    switch (property_) {
      case kPTag: change.new_tag = value; break;
      case kPPrompt: change.prompt = value; break;
      case kPDefault: change.default_value = value; break;
      case kPLayer: change.layer = value; break;
      case kPInvisible:
      case kPConstant: {
        // The answer goes to whichever flag was asked for: "Yes" at the Invisible question sets
        // change.invisible to true and leaves change.constant unset.
        const auto answer = yes(in);
        if (!answer) return std::unexpected(EngineError::message("Enter Yes or No."));
        (property_ == kPInvisible ? change.invisible : change.constant) = *answer;
        break;
      }
      // kPHeight is the one property left; the typed text is read as a distance.
      default: {
        const auto h = units::parse_distance(value);
        if (!h) return std::unexpected(EngineError::message("Requires a positive number."));
        change.height = *h;
        break;
      }
    }
    auto final_tag = edit(s, block_, tag_, change);
    if (!final_tag) return std::unexpected(final_tag.error());
    // The pair needs the old tag, so tag_ is updated only afterwards. Changing NO to NUM passes
    // {NO, NUM}, which renames the references' attributes before they are synchronised; as
    // synchronisation keeps values by tag, an attribute still called NO would lose its value.
    auto n = apply(s, block_, std::pair{tag_, *final_tag});
    if (!n) return std::unexpected(n.error());
    // The next prompts find the definition by this tag, so it must follow a rename.
    tag_ = *final_tag;
    state_ = kProperty;
    return Step::Continue;
  }

  // Empty only while state_ is kBlock.
  std::string block_;
  // The stored spelling of the definition being edited; set before state_ reaches kProperty.
  std::string tag_;
  std::uint8_t state_ = kBlock;
  // Read only in state kTag, after the menu has set it.
  std::uint8_t action_ = kEdit;
  // Read only in state kValue, after the property menu has set it.
  std::uint8_t property_ = kPTag;
};

}  // namespace

// Starts at the menu with the first selected reference whose block has a definition that is not
// constant; other selected entities are skipped. If none qualifies, or no drawing is open, it asks
// for the block's name.
std::expected<std::unique_ptr<Interactive>, EngineError> make_battman_machine(const Session& s) {
  if (const doc::Drawing* d = s.drawing()) {
    for (const doc::Handle h : s.selection()) {
      const doc::EntityRef e = d->entity(h);
      const doc::Insert* ins = e ? e->kind.get_if<doc::Insert>() : nullptr;
      if (ins == nullptr) continue;
      const Cow<doc::Block>& block = d->block(ins->block);
      if (block && !attribs::synced_defs(*block).empty()) return std::make_unique<BattmanM>(ins->block, kMenu);
    }
  }
  return std::make_unique<BattmanM>(std::string(), kBlock);
}

}  // namespace kavrel::commands::battman
