// ATTDEF: an attribute definition placed in the current space, from JSON or
// from four questions (tag, prompt, default value, start point).
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/blocks.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::blocks {

namespace {

// ASCII letters upper-cased, every other byte kept.
std::string upper_tag(std::string_view tag) { return ascii_uppercase(tag); }

}  // namespace

// TEXTSIZE may be stored as an integer, a real or text, so each form is tried: 3 gives 3.0 and "
// 2.5 " gives 2.5.
double default_text_height(const doc::Drawing& d) {
  if (const doc::HVal* v = d.header->get("TEXTSIZE")) {
    std::optional<double> h;
    if (const auto* i = v->if_int()) h = static_cast<double>(*i);
    else if (const auto* r = v->if_real()) h = *r;
    else if (const auto* t = v->if_str()) h = parse_real(trim_white_space(*t));
    // Text that cannot be read leaves h empty; that, infinity and NaN all end at 0.2, as does a
    // missing variable.
    if (h && std::isfinite(*h)) return *h;
  }
  return 0.2;
}

// Shared by the JSON and the typed command, so both store the same kind of definition. The tag is
// upper-cased here; the typed command has already done so, and a second pass changes nothing.
doc::EntityKind attdef_kind(const Session& s, std::string_view tag, std::string_view prompt,
                            std::string_view default_value, double x, double y, double height, bool invisible) {
  doc::Attrib a;
  a.tag = upper_tag(tag);
  a.text.insert = {x, y, 0};
  a.text.height = height;
  a.text.value = std::string(default_value);
  a.text.style = "Standard";
  // "Standard" stands when no drawing is open or the header has no TEXTSTYLE.
  if (const doc::Drawing* d = s.drawing()) a.text.style = d->header->str("TEXTSTYLE", "Standard");
  a.invisible = invisible;
  a.prompt = std::string(prompt);
  return doc::EntityKind(std::move(a));
}

// Parameters are checked before the drawing is asked for, and the entity is added last, so a
// refused call leaves the drawing unchanged.
Run run_attdef(Session& s, const JsonValue& params) {
  const auto tag = str_param(params, "tag");
  if (!tag) return std::unexpected(bad(kAttdefId, "`tag` is required"));
  // The tag is not trimmed first, so a leading or trailing space is refused as well.
  if (tag->empty() || tag->find(' ') != std::string_view::npos) {
    return std::unexpected(bad(kAttdefId, "tag must be non-empty without spaces"));
  }
  auto at = point_req(kAttdefId, params, "at");
  if (!at) return std::unexpected(at.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  double height = default_text_height(*d);
  // A height that is not a finite number is ignored, not refused, and the drawing's default stays.
  if (const JsonValue* h = params.find("height"); h != nullptr && h->is_number()) {
    if (const auto v = h->as_f64(); v && std::isfinite(*v)) height = *v;
  }
  const std::string tag_text(*tag);
  // Falls back to the tag as given, before upper-casing: tag "no" is stored as "NO" with the
  // prompt "no".
  const std::string prompt(str_param(params, "prompt").value_or(tag_text));
  const std::string def(str_param(params, "default").value_or(""));
  auto handle = s.add_entity(attdef_kind(s, tag_text, prompt, def, at->x, at->y, height,
                                         bool_or(params, "invisible", false)));
  if (!handle) return std::unexpected(handle.error());
  return JsonValue(JsonObject{{"handle", JsonValue(handle->hex())}});
}

namespace {

// Keeps no state number: the first of the three optionals still unset decides the question, and
// once all are set the point is asked for. prompt() and input() must test them in the same order.
class AttdefM final : public Interactive {
 public:
  std::string name() const override { return "ATTDEF"; }

  Prompt prompt(const Session& /*s*/) const override {
    Accept text;
    text.text = true;
    text.enter = true;
    if (!tag_) return Prompt::ask("Enter attribute tag name", text);
    if (!prompt_) return Prompt::ask("Enter attribute prompt", text);
    if (!default_) return Prompt::ask("Enter default attribute value", text);
    Accept point;
    point.point = true;
    point.enter = true;
    return Prompt::ask("Specify start point of text", point);
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto* text = in.as<Input::Text>();
    if (!tag_) {
      // An empty tag or one with a space leaves tag_ unset, so the same question comes again.
      if (text == nullptr || trim_white_space(text->text).empty() || text->text.find(' ') != std::string::npos) {
        return Step::Continue;
      }
      tag_ = upper_tag(text->text);
      return Step::Continue;
    }
    if (!prompt_ || !default_) {
      // The prompt is filled before the default value, one slot per answer.
      std::optional<std::string>& slot = !prompt_ ? prompt_ : default_;
      // Text is kept untrimmed. Enter stores an empty string, which still counts as answered;
      // leaving the slot unset would repeat the question without end.
      if (text != nullptr) slot = text->text;
      else if (in.is<Input::Enter>()) slot = std::string();
      return Step::Continue;
    }
    // Reached only with all three answers set, which makes the dereferences below valid.
    const auto* p = in.as<Input::Point>();
    // Anything but a point, Enter included, leaves the question open.
    if (p == nullptr) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    auto handle =
        s.add_entity(attdef_kind(s, *tag_, *prompt_, *default_, p->p.x, p->p.y, default_text_height(*d), false));
    if (!handle) return std::unexpected(handle.error());
    return Step::Done;
  }

 private:
  // Unset means not answered yet, which differs from an empty string in the two fields below.
  std::optional<std::string> tag_;
  std::optional<std::string> prompt_;
  std::optional<std::string> default_;
};

}  // namespace

MachinePtr make_attdef_machine(const Session& /*s*/) { return std::make_unique<AttdefM>(); }

}  // namespace kavrel::commands::blocks
