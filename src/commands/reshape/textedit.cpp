// TEXTEDIT: replaces the text of a text, multiline text, attribute definition
// or a dimension's text override, one object at a time (Single) or one after
// another (Multiple), with an Undo of the command's own edits.
//
// Call flow of TextEditM:
//   pick ─► "Enter new text" ─► set_text ─► (Single) Done | (Multiple) pick
//   pick ─► Undo | Mode question | Enter ─► Done
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "commands/modify/work.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

namespace textedit_impl {
namespace {

// Longest text the scripted form accepts, in bytes rather than characters; run_textedit compares
// it with the string's size().
constexpr std::size_t kMaxText = 1000000;
// Characters of the current text shown as the default of the "Enter new text" prompt; it shortens
// only the display.
constexpr std::size_t kShownDefault = 40;

EngineError not_text() { return other("Select a text, mtext, attribute definition or dimension."); }

// Paragraph codes as line feeds. A backslash pair is an escaped backslash,
// so the P after it is a plain letter; other codes stay as they are.
std::string paragraphs_to_lines(std::string_view contents) {
  std::string out;
  out.reserve(contents.size());
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const char c = contents[i];
    // The bounds test keeps a lone backslash at the very end from reading past the text; it falls
    // through and is copied as it is.
    if (c == '\\' && i + 1 < contents.size()) {
      const char n = contents[i + 1];
      if (n == '\\') {
        // Both backslashes are copied and the second is skipped, so it can't pair with what
        // follows: two backslashes and a P come out unchanged, while one backslash and a P become
        // a line feed.
        out += "\\\\";
        ++i;
        continue;
      }
      if (n == 'P') {
        out += '\n';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Line feeds as paragraph codes. A backslash left unpaired right before a
// line feed is a literal one: it is doubled, or it would swallow the code.
std::string lines_to_paragraphs(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char n = text[i + 1];
      if (n == '\\') {
        out += "\\\\";
        ++i;
        continue;
      }
      if (n == '\n') {
        out += "\\\\";
        // Only the backslash is consumed here. The line feed is left for the next pass, which
        // writes its \P, so a backslash and a line feed become two backslashes followed by \P.
        continue;
      }
    }
    if (c == '\n') {
      out += "\\P";
      continue;
    }
    out += c;
  }
  return out;
}

// The first n characters (not bytes) of a text.
std::string first_chars(std::string_view text, std::size_t n) {
  // The lead byte of each UTF-8 sequence gives its length, so the cut never splits a well-formed
  // character: with n = 1, a two-byte letter followed by "x" returns both bytes of the letter.
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size() && count < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    if (b >= 0xF0) {
      len = 4;
    } else if (b >= 0xE0) {
      len = 3;
    } else if (b >= 0xC0) {
      len = 2;
    }
    // A sequence cut short by the end of the text would step past it; the clamp keeps i a valid
    // length for substr.
    i = std::min(text.size(), i + len);
    ++count;
  }
  return std::string(text.substr(0, i));
}

}  // namespace
}  // namespace textedit_impl

// Gives the text as the user edits it, or none for a kind that has no editable text, which
// TextEditM uses to refuse a pick. set_text is its counterpart and must handle the same kinds with
// the reverse conversions.
std::optional<std::string> text_of(const doc::EntityKind& kind) {
  if (const auto* t = kind.get_if<doc::Text>()) return t->value;
  // An attribute definition is told by its id and read through the Attrib payload. The pointer is
  // used unchecked, so the id test has to come first.
  if (kind.id() == doc::KindId::AttDef) return kind.get_if<doc::Attrib>()->text.value;
  if (const auto* m = kind.get_if<doc::MText>()) return textedit_impl::paragraphs_to_lines(m->contents);
  // An empty override is shown as "<>", and set_text turns "<>" back into an empty one, so
  // entering the shown value again leaves the override empty.
  if (const auto* d = kind.get_if<doc::Dimension>()) return d->text.empty() ? std::string("<>") : d->text;
  return std::nullopt;
}

// Edits a copy of the kind and hands it to set_kind at the end, so a locked object, a failed
// lookup or a kind without text returns an error before anything is written.
std::expected<void, EngineError> set_text(Session& s, doc::Handle h, std::string_view text) {
  if (curves::is_locked(s, h)) return std::unexpected(other(modify::work::kLockedObject));
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  doc::EntityKind kind = e->kind;
  if (auto* t = kind.get_if<doc::Text>()) {
    t->value = std::string(text);
  } else if (kind.id() == doc::KindId::AttDef) {
    kind.get_if<doc::Attrib>()->text.value = std::string(text);
  } else if (auto* m = kind.get_if<doc::MText>()) {
    m->contents = textedit_impl::lines_to_paragraphs(text);
  } else if (auto* d = kind.get_if<doc::Dimension>()) {
    d->text = text == "<>" ? std::string() : std::string(text);
    // Its picture is rebuilt from the definition points and the new text.
    d->block.reset();
  } else {
    return std::unexpected(textedit_impl::not_text());
  }
  return set_kind(s, h, std::move(kind));
}

// Scripted form: checks the parameters, then makes the edit through the same set_text as the
// machine. Only the first target is edited, even if several are given.
std::expected<JsonValue, EngineError> run_textedit(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad("textedit", "`handle` is required"));
  const JsonValue* t = p.find("text");
  if (t == nullptr || t->if_string() == nullptr) return std::unexpected(bad("textedit", "`text` is required"));
  if (t->if_string()->size() > textedit_impl::kMaxText) return std::unexpected(bad("textedit", "text is too long"));
  if (auto ok = set_text(s, targets->front(), *t->if_string()); !ok) return std::unexpected(ok.error());
  return draw::added(targets->front());
}

// [SECTION] The TEXTEDIT machine

namespace textedit_impl {
namespace {

// The state is held in two members: asking_mode_ for the mode question and editing_ for the object
// awaiting its text; with neither set the machine asks for a pick. Both are set only from the pick
// state, so they are never on together, and prompt() and input() must test them in the same order.
class TextEditM final : public Interactive {
 public:
  std::string name() const override { return "TEXTEDIT"; }

  Prompt prompt(const Session&) const override {
    Accept enter;
    enter.enter = true;
    if (asking_mode_) {
      return Prompt::ask("Enter a text edit mode option", enter)
          .kw({"Single", "Multiple"})
          .with_default(single_ ? "Single" : "Multiple");
    }
    if (!editing_) {
      return Prompt::ask("Select an annotation object", draw::accept_point_enter()).kw({"Undo", "Mode"});
    }
    Accept text = enter;
    text.text = true;
    // The default may be a shortened text, which does no harm because Enter in new_text leaves the
    // object alone instead of writing the default back.
    return Prompt::ask("Enter new text", text).with_default(first_chars(editing_->second, kShownDefault));
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (asking_mode_) return mode_answer(in);
    if (editing_) return new_text(s, in);
    if (const auto* pt = in.as<Input::Point>()) {
      const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
      if (!h) return std::unexpected(other("*Invalid selection*"));
      auto e = curves::entity(s, *h);
      if (!e) return std::unexpected(e.error());
      auto text = text_of(e->kind);
      if (!text) return std::unexpected(not_text());
      // Stores the handle and the text for the prompt, not the entity; new_text looks the entity
      // up again when the answer comes.
      editing_ = std::pair{*h, std::move(*text)};
      return Step::Continue;
    }
    if (const auto* kw = in.as<Input::Keyword>()) {
      if (ascii_iequals(kw->word, "Mode")) {
        asking_mode_ = true;
        return Step::Continue;
      }
      if (ascii_iequals(kw->word, "Undo")) return undo(s);
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Done;
    return Step::Continue;
  }

 private:
  std::expected<Step, EngineError> mode_answer(const Input& in) {
    if (const auto* kw = in.as<Input::Keyword>()) {
      if (ascii_iequals(kw->word, "Single") || ascii_iequals(kw->word, "Multiple")) {
        single_ = ascii_iequals(kw->word, "Single");
        asking_mode_ = false;
        return Step::Continue;
      }
    }
    // Enter keeps the current mode and returns to the pick; any other unmatched input gives an
    // error and leaves the question open.
    if (in.is<Input::Enter>()) {
      asking_mode_ = false;
      return Step::Continue;
    }
    return std::unexpected(other("Enter Single or Multiple."));
  }

  std::expected<Step, EngineError> new_text(Session& s, const Input& in) {
    std::optional<std::string_view> text;
    if (const auto* t = in.as<Input::Text>()) text = t->text;
    // A keyword is taken as plain text here, so its word becomes the new content.
    if (const auto* kw = in.as<Input::Keyword>()) text = kw->word;
    if (text) {
      // The entity is read before the write, because its kind is the state that Undo puts back.
      auto e = curves::entity(s, editing_->first);
      if (!e) return std::unexpected(e.error());
      if (auto ok = set_text(s, e->handle, *text); !ok) return std::unexpected(ok.error());
      // Recorded only after set_text succeeds, so a failed edit leaves no undo entry and editing_
      // stays set.
      undo_.emplace_back(e->handle, std::move(e->kind));
      return next();
    }
    if (in.is<Input::Enter>()) return next();
    return Step::Continue;
  }

  // Ends the edit of one object, changed or skipped with Enter: Single finishes the command,
  // Multiple goes back to the pick.
  Step next() {
    editing_.reset();
    return single_ ? Step::Done : Step::Continue;
  }

  std::expected<Step, EngineError> undo(Session& s) {
    if (undo_.empty()) {
      s.echo("Everything has been undone");
      return Step::Continue;
    }
    // The latest edit is undone first: after A to B to C on one object, the first Undo gives B and
    // the second A. The whole kind is restored, so a dimension also gets back the block that
    // set_text had reset.
    auto [h, kind] = std::move(undo_.back());
    undo_.pop_back();
    if (auto ok = set_kind(s, h, std::move(kind)); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  // Earlier kinds of the objects edited by this run of the command, oldest first.
  std::vector<std::pair<doc::Handle, doc::EntityKind>> undo_;
  std::optional<std::pair<doc::Handle, std::string>> editing_;
  bool single_ = false;
  bool asking_mode_ = false;
};

}  // namespace
}  // namespace textedit_impl

std::expected<std::unique_ptr<Interactive>, EngineError> make_textedit(const Session&) {
  return std::make_unique<textedit_impl::TextEditM>();
}

}  // namespace kavrel::commands::reshape
