// FIND: counts and selects, or replaces, a string in the texts of the current
// space (text, multiline text outside its formatting codes, attribute values,
// dimension overrides, multileader and table texts) as one command.
//
// Call flow: read parameters ─► scan the space (copies edited, nothing
// written) ─► select the matches | doc_mut and write each edited copy back
// by handle (the store's hash index)
#include <cstdint>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "commands/utility/utility.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/store.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::utility {

namespace {

constexpr std::string_view kFindId = "find";

bool all_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The code point that ends at byte `end` of s (none at the start).
std::optional<char32_t> char_before(std::string_view s, std::size_t end) {
  if (end == 0) return std::nullopt;
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  return utf8_next(s, pos);
}

std::optional<char32_t> char_at(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return std::nullopt;
  return utf8_next(s, pos);
}

bool word_char(std::optional<char32_t> c) { return c && is_alphanumeric(*c); }

// The text as searched (lower-cased unless case matters) and, for each byte
// of it, the byte of the original text where a code point starts there
// (-1 inside a code point's lower-case form).
struct Folded {
  std::string text;
  std::vector<std::int64_t> origin;  // size text.size() + 1; empty: byte for byte
  std::int64_t at(std::size_t i) const { return origin.empty() ? static_cast<std::int64_t>(i) : origin[i]; }
};

Folded fold(std::string_view text, MatchCase match_case) {
  Folded f;
  if (match_case == MatchCase::Yes || all_ascii(text)) {
    f.text = match_case == MatchCase::Yes ? std::string(text) : ascii_lowercase(text);
    return f;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    (void)utf8_next(text, pos);
    const std::string lower = unicode_lowercase(text.substr(start, pos - start));
    f.origin.push_back(static_cast<std::int64_t>(start));
    f.origin.insert(f.origin.end(), lower.size() == 0 ? 0 : lower.size() - 1, -1);
    f.text += lower;
    if (lower.empty()) f.origin.pop_back();
  }
  f.origin.push_back(static_cast<std::int64_t>(text.size()));
  return f;
}

// [SECTION] Multiline text codes

// A piece of multiline text contents: plain text to search, or a code (brace,
// escape, format code with its argument, stack, %% symbol) kept as it is.
struct Piece {
  std::string_view text;
  bool code;
};

std::vector<Piece> mtext_pieces(std::string_view s) {
  std::vector<Piece> out;
  std::size_t plain = 0;
  std::size_t i = 0;
  const auto code_until = [&](std::size_t end) {
    if (i > plain) out.push_back({s.substr(plain, i - plain), false});
    out.push_back({s.substr(i, end - i), true});
    i = end;
    plain = end;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{' || c == '}') {
      code_until(i + 1);
      continue;
    }
    if (c == '%' && i + 2 < s.size() && s[i + 1] == '%') {
      code_until(i + 3);
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) {
      code_until(s.size());
      continue;
    }
    const char letter = s[i + 1];
    if (std::string_view("LlOoKkPN~\\{}").find(letter) != std::string_view::npos) {
      code_until(i + 2);
      continue;
    }
    // A stack runs to the next unescaped ';', any other code's argument to
    // the next ';' (as the text layout reads them).
    std::size_t j = i + 2;
    if (letter == 'S') {
      while (j < s.size() && s[j] != ';') j += s[j] == '\\' ? 2 : 1;
    } else {
      j = std::min(s.find(';', j), s.size());
    }
    code_until(std::min(j + 1, s.size()));
  }
  if (i > plain) out.push_back({s.substr(plain, i - plain), false});
  return out;
}

// Characters that would start a code are escaped in replacement text.
std::string mtext_escape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
  }
  return out;
}

struct Options {
  std::string_view find;
  std::string_view replacement;
  MatchCase match_case;
  WholeWord whole_word;
};

// Counting only: the stored text is read, never copied.
std::size_t search_text(const std::string& text, const Options& o, bool /*replacing*/) {
  return replace_in(text, o.find, o.replacement, o.match_case, o.whole_word).second;
}

std::size_t search_mtext(const std::string& contents, const Options& o, bool /*replacing*/) {
  std::size_t total = 0;
  for (const Piece& p : mtext_pieces(contents)) {
    if (!p.code) total += replace_in(p.text, o.find, o.replacement, o.match_case, o.whole_word).second;
  }
  return total;
}

std::size_t search_text(std::string& text, const Options& o, bool replacing) {
  auto [out, n] = replace_in(text, o.find, o.replacement, o.match_case, o.whole_word);
  if (replacing && n > 0) text = std::move(out);
  return n;
}

std::size_t search_mtext(std::string& contents, const Options& o, bool replacing) {
  const std::string escaped = mtext_escape(o.replacement);
  std::string out;
  std::size_t total = 0;
  for (const Piece& p : mtext_pieces(contents)) {
    if (p.code) {
      out += p.text;
      continue;
    }
    auto [text, n] = replace_in(p.text, o.find, escaped, o.match_case, o.whole_word);
    total += n;
    out += n > 0 ? std::string_view(text) : p.text;
  }
  if (replacing && total > 0) contents = std::move(out);
  return total;
}

// The occurrences in the kind's searched texts; when replacing, the texts
// with occurrences are replaced in `kind`.
template <class Kind>
std::size_t search_kind(Kind& kind, const Options& o, bool replacing) {
  std::size_t n = 0;
  if (auto* t = kind.template get_if<doc::Text>()) n += search_text(t->value, o, replacing);
  if (auto* m = kind.template get_if<doc::MText>()) n += search_mtext(m->contents, o, replacing);
  if (auto* ins = kind.template get_if<doc::Insert>()) {
    for (auto& a : ins->attribs) n += search_text(a.text.value, o, replacing);
  }
  if (auto* d = kind.template get_if<doc::Dimension>()) n += search_text(d->text, o, replacing);
  if (auto* ml = kind.template get_if<doc::MLeader>(); ml != nullptr && ml->text) {
    n += search_mtext(ml->text->contents, o, replacing);
  }
  if (auto* tb = kind.template get_if<doc::Table>()) {
    for (auto& row : tb->cells) {
      for (auto& cell : row) n += search_text(cell.text, o, replacing);
    }
  }
  return n;
}

bool searched_kind(doc::KindId id) {
  using doc::KindId;
  return id == KindId::Text || id == KindId::MText || id == KindId::Insert || id == KindId::Dimension ||
         id == KindId::MLeader || id == KindId::Table;
}

}  // namespace

std::pair<std::string, std::size_t> replace_in(std::string_view text, std::string_view find,
                                               std::string_view replacement, MatchCase match_case,
                                               WholeWord whole_word) {
  if (find.empty()) return {std::string(text), 0};
  const Folded hay = fold(text, match_case);
  const std::string needle = match_case == MatchCase::Yes ? std::string(find)
                             : all_ascii(find)             ? ascii_lowercase(find)
                                                           : unicode_lowercase(find);
  std::string out;
  std::size_t count = 0;
  std::size_t copied = 0;  // original bytes copied so far
  std::size_t pos = 0;
  while (true) {
    const std::size_t q = hay.text.find(needle, pos);
    if (q == std::string::npos) break;
    const std::size_t e = q + needle.size();
    const std::int64_t os = hay.at(q);
    const std::int64_t oe = hay.at(e);
    if (os < 0 || oe < 0) {
      pos = q + 1;
      continue;
    }
    const auto start = static_cast<std::size_t>(os);
    const auto end = static_cast<std::size_t>(oe);
    if (whole_word == WholeWord::Yes && (word_char(char_before(text, start)) || word_char(char_at(text, end)))) {
      pos = e;
      continue;
    }
    out.append(text.substr(copied, start - copied));
    out.append(replacement);
    copied = end;
    ++count;
    pos = e;
  }
  out.append(text.substr(copied));
  return {std::move(out), count};
}

Run run_find(Session& s, const JsonValue& params) {
  const auto find = str_param(params, "find");
  if (!find) return std::unexpected(bad(kFindId, "`find` is required"));
  const auto replace = str_param(params, "replace");
  const Options o{*find, replace ? *replace : *find, bool_or(params, "matchCase", false) ? MatchCase::Yes : MatchCase::No,
                  bool_or(params, "wholeWord", false) ? WholeWord::Yes : WholeWord::No};
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Space space = s.space();
  const doc::EntityStore* store = d->space(space);
  JsonArray matches;
  std::size_t total = 0;
  std::vector<doc::Handle> found;
  std::vector<doc::Entity> edited;
  if (store != nullptr && !find->empty()) {
    for (const doc::EntityRef& e : store->iter()) {
      if (!searched_kind(e->kind.id())) continue;
      // A search reads the stored data; a replacement edits a copy.
      doc::EntityKind copy;
      const std::size_t n = replace ? search_kind(copy = e->kind, o, true) : search_kind(e->kind, o, false);
      if (n == 0) continue;
      total += n;
      found.push_back(e->handle);
      matches.emplace_back(JsonObject{{"count", n}, {"handle", e->handle.hex()}, {"type", std::string(e->kind.type_name())}});
      if (replace) edited.push_back(doc::Entity{std::move(copy), e->common, e->handle});
    }
  }
  std::string message;
  if (!replace) {
    message = std::to_string(total) + " match(es) in " + std::to_string(found.size()) + " object(s)";
    s.set_selection(std::move(found));
  } else {
    if (!edited.empty()) {
      auto w = s.doc_mut();
      if (!w) return std::unexpected(w.error());
      doc::EntityStore* target = (*w)->space_mut(space);
      for (doc::Entity& e : edited) {
        const doc::Handle h = e.handle;
        if (target == nullptr || !target->replace(std::move(e))) {
          return std::unexpected(EngineError::message("object " + h.hex() + " is no longer in the drawing"));
        }
      }
    }
    message = std::to_string(total) + " replacement(s) in " + std::to_string(edited.size()) + " object(s)";
  }
  // Members are moved in: an initializer list would copy the match list.
  JsonObject out;
  out.set("matches", JsonValue(std::move(matches)));
  out.set("message", JsonValue(std::move(message)));
  out.set("total", JsonValue(total));
  return JsonValue(std::move(out));
}

}  // namespace kavrel::commands::utility
