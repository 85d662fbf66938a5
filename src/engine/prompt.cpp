// Prompts on the command line, keyword matching, typed points, and the
// defaults of the command machine interface.
#include "engine/prompt.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"

namespace kavrel::engine {

// [SECTION] Accept

JsonValue Accept::to_json() const {
  return JsonObject::ordered({
      {"point", point},
      {"number", number},
      {"text", text},
      {"select", select},
      {"enter", enter},
  });
}

// [SECTION] Prompt builders

namespace {

// Copies each view into a string the prompt owns, so the words passed in need not outlive the
// call.
std::vector<std::string> copy_words(std::initializer_list<std::string_view> words) {
  return {words.begin(), words.end()};
}

std::vector<std::string> copy_words(std::span<const std::string> words) { return {words.begin(), words.end()}; }

}  // namespace

// Works on a temporary and returns it by value: inside the body *this is an lvalue, so std::move
// is what turns the return into a move instead of a copy.
Prompt Prompt::kw(std::initializer_list<std::string_view> words) && {
  keywords = copy_words(words);
  return std::move(*this);
}
// Copies the prompt and runs the && overload on the copy, so a prompt held by name stays
// unchanged.
Prompt Prompt::kw(std::initializer_list<std::string_view> words) const& { return Prompt(*this).kw(words); }
Prompt Prompt::kw(std::span<const std::string> words) && {
  keywords = copy_words(words);
  return std::move(*this);
}
Prompt Prompt::kw(std::span<const std::string> words) const& { return Prompt(*this).kw(words); }

Prompt Prompt::with_default(std::string_view value) && {
  default_value = std::string(value);
  return std::move(*this);
}
Prompt Prompt::with_default(std::string_view value) const& { return Prompt(*this).with_default(value); }

// [SECTION] Display and keywords

std::string Prompt::display() const {
  std::string out = text;
  if (!keywords.empty()) {
    // With keywords Yes and No, an empty text gives "[Yes/No]:", "Erase all?" gives "Erase all?
    // [Yes/No]:" and "Specify next point" gives "Specify next point or [Yes/No]:".
    if (text.empty()) {
      out += "[";
    } else if (text.back() == '?' || text == "or" || text.ends_with(" or")) {
      // A question that already ends in "or" is not given a second one.
      out += " [";
    } else {
      out += " or [";
    }
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      if (i > 0) out += "/";
      out += keywords[i];
    }
    out += "]";
  }
  // Tests for presence, not content: a default set to an empty string still shows as " <>".
  if (default_value) {
    out += " <";
    out += *default_value;
    out += ">";
  }
  out += ":";
  return out;
}

namespace prompt {

std::string keyword_abbreviation(std::string_view keyword) {
  std::string abbr;
  for (char c : keyword) {
    // Tests single bytes in the ASCII ranges, so the bytes of a multi-byte character are passed
    // over.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) abbr.push_back(ascii_lower(c));
  }
  // An empty keyword leaves here with an empty result, so the code below has a first character to
  // read.
  if (!abbr.empty() || keyword.empty()) return abbr;
  // The first character, whole (it may be several bytes).
  std::size_t end = 0;
  (void)utf8_next(keyword, end);
  return ascii_lowercase(keyword.substr(0, end));
}

}  // namespace prompt

std::optional<std::string> Prompt::match_keyword(std::string_view typed) const {
  const std::string_view trimmed = trim_white_space(typed);
  if (trimmed.empty()) return std::nullopt;
  const std::string t = ascii_lowercase(trimmed);

  // Whole words and abbreviations are tried over the entire list before any prefix. With "Close"
  // and "CLear", typed "cl" is the abbreviation of the second and picks it, although "Close" also
  // begins with "cl".
  for (const std::string& k : keywords) {
    if (ascii_lowercase(k) == t || prompt::keyword_abbreviation(k) == t) return k;
  }
  for (const std::string& k : keywords) {
    // For "COUntSpacing" (abbreviation "cous", four characters) typed "cou" is too short while
    // "coun" matches. Where several keywords qualify, the first declared wins, so list order
    // matters.
    if (ascii_lowercase(k).starts_with(t) && t.size() >= prompt::keyword_abbreviation(k).size()) return k;
  }
  return std::nullopt;
}

// [SECTION] Machine defaults

std::expected<Step, EngineError> Interactive::begin(Session& /*session*/) { return Step::Continue; }

std::vector<doc::EntityKind> Interactive::preview(const Session& /*session*/, geom::Vec2 /*cursor*/) const {
  return {};
}

// [SECTION] Typed points

namespace prompt {

std::optional<geom::Vec2> parse_point_with(std::string_view text, const AngleSettings& angles, geom::Vec2 last) {
  std::string_view t = trim_white_space(text);
  if (t.empty()) return std::nullopt;

  // World coordinates: the drawing has one coordinate system, so "*" changes nothing.
  if (t.front() == '*') {
    // The marker is removed before "#" and "@" are looked for, so "*@1,2" is still relative.
    t = trim_white_space_start(t.substr(1));
    if (t.empty()) return std::nullopt;
  }

  bool relative = false;
  // "#" only has to be dropped, as coordinates are absolute unless "@" sets the flag. A lone "#"
  // leaves empty text, which the count of parts below turns away.
  if (t.front() == '#') {
    t = trim_white_space(t.substr(1));
  } else if (t.front() == '@') {
    relative = true;
    t = trim_white_space(t.substr(1));
    if (!t.empty() && t.front() == '*') t = trim_white_space_start(t.substr(1));
    // "@" alone means the last point itself, provided that point is finite.
    if (t.empty()) return last.is_finite() ? std::optional(last) : std::nullopt;
  }

  geom::Vec2 offset;
  // Any "<" selects the polar form, so commas are not split in that case.
  if (const std::size_t lt = t.find('<'); lt != std::string_view::npos) {
    const auto dist = units::parse_distance(t.substr(0, lt));
    if (!dist) return std::nullopt;
    const std::string_view after = t.substr(lt + 1);
    // 10<<30 hands "<<30" to the angle reader, 10<<<30 "<<<30".
    std::string angle_text;
    // The first "<" is the separator and is already cut off; it is put back only when another
    // follows, so 10<30 hands over plain "30".
    if (after.starts_with('<')) angle_text.push_back('<');
    angle_text.append(after);
    const auto dir = angles.direction(angle_text);
    if (!dir) return std::nullopt;
    offset = {*dist * std::cos(*dir), *dist * std::sin(*dir)};
  } else {
    std::string_view parts[3];
    std::size_t count = 0;
    std::string_view rest = t;
    for (;;) {
      // Checked before the store, so a fourth value such as "1,2,3,4" is refused instead of being
      // written past the array.
      if (count == 3) return std::nullopt;
      const std::size_t comma = rest.find(',');
      parts[count++] = rest.substr(0, comma);
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
    if (count < 2) return std::nullopt;
    const auto x = units::parse_distance(parts[0]);
    const auto y = units::parse_distance(parts[1]);
    if (!x || !y) return std::nullopt;
    // The third value is dropped but must still be readable, or the whole text is refused.
    if (count == 3 && !units::parse_distance(parts[2])) return std::nullopt;
    offset = {*x, *y};
  }

  // With last at (5,5), "@1,2" gives (6,7) and "1,2" gives (1,2). The check on the sum also
  // catches a last point that is not finite, or an overflow.
  const geom::Vec2 p = relative ? last + offset : offset;
  if (!p.is_finite()) return std::nullopt;
  return p;
}

}  // namespace prompt
}  // namespace kavrel::engine
