// The MTEXT formatting-code reader: one pass over the characters with a
// bounded brace stack and bounded format and atom lists, so that hostile
// contents cannot grow the work or the memory beyond fixed limits.
#include "fonts/mtext.hpp"

#include <cmath>
#include <numbers>
#include <unordered_map>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "fonts/ttf.hpp"

namespace kavrel::fonts::mtext {

namespace {

// Each pass relies on utf8_next moving pos forward, since the loop itself has no step. Unreadable
// bytes become the replacement character, so decoding never fails.
std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) out.push_back(utf8_next(s, pos).value_or(kReplacementChar));
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char32_t c : s) utf8_append(out, c);
  return out;
}

std::string trimmed(std::u32string_view s) { return std::string(trim_white_space(encode(s))); }

// The font of a font code: bold and italic faces by their usual names, else
// the plain face of the name (or its substitute).
TextFont font_for(std::string_view argument) {
  // The split always gives at least one piece, even for an empty argument, so pieces[0] below is
  // valid. "Sample|b1|i0" gives the name "Sample" and the flags "b1" and "i0", of which just the
  // exact texts "b1" and "i1" count.
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t bar = argument.find('|', start);
    pieces.push_back(argument.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  const std::string name(trim_white_space(pieces[0]));
  bool bold = false;
  bool italic = false;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    bold |= pieces[i] == "b1";
    italic |= pieces[i] == "i1";
  }
  // For "Sample|b1" the names tried are "Sample bold", "Sample-bold" and "Samplebd", in that
  // order. A candidate that comes back as the stroke font counts as not found; when none is left,
  // the plain name is resolved below.
  if (bold || italic) {
    const std::string style = bold && italic ? "bold italic" : bold ? "bold" : "italic";
    const std::string compact = bold && italic ? "bolditalic" : style;
    const std::string suffix = bold ? "bd" : "i";
    for (const std::string& candidate : {name + " " + style, name + "-" + compact, name + suffix}) {
      const TextFont f = ttf::find(candidate);
      if (!f.is_stroke()) return f;
    }
  }
  return TextFont::resolve(name);
}

class Parser {
 public:
  // The base goes in as record 0, which is what cur_ starts at, so cur_ is a valid index from the
  // start.
  Parser(std::u32string_view chars, const Fmt& base) : chars_(chars) { out_.formats.push_back(base); }

  Parsed run() {
    std::size_t i = 0;
    while (i < chars_.size()) {
      // The limit is tested between characters, so a last space or break may still add the open
      // word and itself. What follows is dropped, and the atoms read so far are returned.
      if (out_.atoms.size() > kMaxAtoms) break;
      const char32_t c = chars_[i];
      switch (c) {
        case U'\n':
          brk();
          ++i;
          break;
        case U'\r':
          ++i;
          break;
        case U' ':
          end_word();
          out_.atoms.push_back(Atom{Atom::Kind::Space, cur_, {}});
          ++i;
          break;
        case U'{':
          // A brace saves an index, not a record: records are never altered once appended, so
          // going back to the old index restores the whole format.
          if (saved_.size() < kMaxBraceLevels) saved_.push_back(cur_);
          ++i;
          break;
        case U'}':
          // A closing brace without a saved level is dropped. Restoring a format does not end the
          // word; the next character merely starts a new segment in it.
          if (!saved_.empty()) {
            cur_ = saved_.back();
            saved_.pop_back();
          }
          ++i;
          break;
        case U'\\':
          i = code(i + 1);
          break;
        default:
          push_char(c);
          ++i;
          break;
      }
    }
    // The last word has no space or break after it to close it. The result is then moved out, so a
    // Parser can run once.
    end_word();
    return std::move(out_);
  }

 private:
  void end_word() {
    // No empty word is ever stored, so every Word atom has at least one segment, and the layout
    // may take segs.back() of it.
    if (word_.empty()) return;
    out_.atoms.push_back(Atom{Atom::Kind::Word, 0, std::move(word_)});
    // A moved-from vector has no guaranteed contents, so it is cleared before the next word uses
    // it.
    word_.clear();
  }

  void brk() {
    end_word();
    // The break carries the current format because a line without words takes its height from it.
    out_.atoms.push_back(Atom{Atom::Kind::Break, cur_, {}});
  }

  void push_char(char32_t c) {
    // A new segment starts when the word is empty, the format has changed or the last segment is a
    // stack. "ab\Lcd" is thus one word of two segments, "ab" and the underlined "cd", and cannot
    // be wrapped between them.
    if (word_.empty() || word_.back().second != cur_ || word_.back().first.kind != Seg::Kind::Text)
      word_.emplace_back(Seg::plain({}), cur_);
    utf8_append(word_.back().first.text, c);
  }

  // Appends a changed copy of the current record, within the record limit.
  template <class F>
  void change(F&& f) {
    // At the limit the code is still read but has no effect: cur_ stays on a valid record and the
    // text goes on in the old format.
    if (out_.formats.size() >= kMaxFormats) return;
    Fmt next = out_.formats[cur_];
    f(next);
    out_.formats.push_back(std::move(next));
    cur_ = out_.formats.size() - 1;
  }

  // The code whose letter is at position i; returns the position after it.
  std::size_t code(std::size_t i) {
    // The caller passes the position after the backslash, which may be the end of the contents.
    if (i >= chars_.size()) return i;  // a lone backslash at the end
    const char32_t letter = chars_[i];
    ++i;
    switch (letter) {
      case U'L': change([](Fmt& f) { f.underline = true; }); return i;
      case U'l': change([](Fmt& f) { f.underline = false; }); return i;
      case U'O': change([](Fmt& f) { f.overline = true; }); return i;
      case U'o': change([](Fmt& f) { f.overline = false; }); return i;
      case U'K':
      case U'k':
        return i;
      case U'P':
      case U'N':
        brk();
        return i;
      case U'~':
        // The no-break space joins the word as a character, so no line can wrap there;
        // append_seg_text turns it into a plain space in the line's text.
        push_char(U'\u00A0');
        return i;
      case U'\\':
      case U'{':
      case U'}':
        push_char(letter);
        return i;
      case U'S':
        // Stacks are read apart from the codes below because they allow an escaped ';', while arg
        // stops at the first one.
        return stack(i);
      default:
        break;
    }
    // The argument is consumed whether or not its value is usable, so a bad value never shows up
    // as text. Without a ';' it runs to the end of the contents.
    const auto [a, next] = arg(chars_, i);
    const std::string value = trimmed(a);
    switch (letter) {
      case U'A':
        if (const auto v = parse_int<std::uint8_t>(value); v && *v <= 2)
          change([v = *v](Fmt& f) { f.stack_align = v; });
        break;
      case U'C':
        if (const auto v = parse_int<std::uint16_t>(value)) {
          // Numbers outside 1..255, such as 0 or 256, remove the override and bring back the
          // entity's own colour; an unreadable number changes nothing.
          if (*v >= 1 && *v <= 255)
            change([v = *v](Fmt& f) { f.color = TextColor::aci(v); });
          else
            change([](Fmt& f) { f.color.reset(); });
        }
        break;
      case U'c':
        if (const auto v = parse_int<std::uint32_t>(value)) change([v = *v](Fmt& f) { f.color = TextColor::rgb(v); });
        break;
      case U'F':
      case U'f':
        font_code(value);
        break;
      case U'H': height_code(value); break;
      case U'Q':
        // The angle is given in degrees and kept in radians: "15" becomes about 0.262. Values of
        // 85 or more either way are ignored.
        if (const auto v = num(value); v && std::fabs(*v) < 85.0)
          change([v = *v](Fmt& f) { f.oblique = v * std::numbers::pi / 180.0; });
        break;
      case U'W': {
        // A trailing 'x' is just dropped here: the width factor is set, not multiplied, unlike the
        // height.
        std::string_view t = value;
        while (!t.empty() && (t.back() == 'x' || t.back() == 'X')) t.remove_suffix(1);
        if (const auto v = num(t); v && *v > 0.01 && *v < 100.0)
          change([v = *v](Fmt& f) { f.width_factor = v; });
        break;
      }
      default:
        break;  // \p, \T and unknown codes: skipped with their argument
    }
    return next;
  }

  // "2.5x" at a current height of 4 gives 10, while "2.5" gives 2.5. The limits apply to the
  // number as written, before any multiplication.
  void height_code(std::string_view value) {
    bool relative = false;
    if (!value.empty() && (value.back() == 'x' || value.back() == 'X')) {
      relative = true;
      value.remove_suffix(1);
    }
    const std::optional<double> v = num(value);
    if (!v || !(*v > 0.0) || !(*v < 1'000'000.0)) return;
    change([&](Fmt& f) { f.height = relative ? f.height * *v : *v; });
  }

  void font_code(const std::string& value) {
    // Without a '|' the position is npos and the whole value is the name. A code with an empty
    // name is ignored.
    const std::size_t bar = value.find('|');
    if (trim_white_space(std::string_view(value).substr(0, bar)).empty()) return;
    if (out_.formats.size() >= kMaxFormats) return;  // read, but changes nothing
    // Hostile contents may hold many font codes: each distinct argument is
    // matched once per parse, and only so many are matched at all (matching
    // reads the font folders' names); later new ones change nothing.
    auto it = fonts_.find(value);
    // The key is the whole argument with its flags, so "Sample|b1" and "Sample|b0" take two of the
    // entries. Fonts matched earlier keep working once the limit is reached.
    if (it == fonts_.end()) {
      if (fonts_.size() >= kMaxFontNames) return;
      it = fonts_.emplace(value, font_for(value)).first;
    }
    change([&](Fmt& f) { f.font = it->second; });
  }

  // A stack's text up to the next unescaped ';' (or the end).
  std::size_t stack(std::size_t i) {
    // "1/2;" gives top "1", bottom "2" and divider '/'. The first unescaped divider splits the
    // text; later ones are ordinary characters of the bottom.
    std::u32string top;
    std::u32string bottom;
    std::optional<char> sep;
    for (; i < chars_.size(); ++i) {
      char32_t c = chars_[i];
      if (c == U';') {
        ++i;
        break;
      }
      // An escaped character is taken literally, so "\;" does not end the stack and "\/" does not
      // divide it.
      if (c == U'\\') {
        if (i + 1 >= chars_.size()) continue;  // dropped at the very end
        c = chars_[++i];
      } else if (!sep && (c == U'^' || c == U'/' || c == U'#')) {
        sep = static_cast<char>(c);
        continue;
      }
      (sep ? bottom : top).push_back(c);
    }
    // The stack joins the open word, so "3\S1/2;" stays together when lines wrap. Without a
    // divider the whole text is the top, over an empty bottom.
    word_.emplace_back(Seg::stack(encode(top), encode(bottom), sep.value_or('/')), cur_);
    return i;
  }

  std::u32string_view chars_;
  Parsed out_;
  std::size_t cur_ = 0;
  std::vector<std::size_t> saved_;
  std::vector<std::pair<Seg, std::size_t>> word_;
  std::unordered_map<std::string, TextFont> fonts_;
};

}  // namespace

// For "2.5x;ab" from 0 this returns "2.5x" and 5. The view points into chars and is valid as long
// as they are.
std::pair<std::u32string_view, std::size_t> arg(std::u32string_view chars, std::size_t start) {
  if (start >= chars.size()) return {{}, start};
  const std::size_t semi = chars.find(U';', start);
  if (semi == std::u32string_view::npos) return {chars.substr(start), chars.size()};
  return {chars.substr(start, semi - start), semi + 1};
}

std::optional<double> num(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  // Only plain decimal numbers: no "inf" or "nan" words.
  if (t.empty() || t.find_first_not_of("+-0123456789.eE") != std::string_view::npos) return std::nullopt;
  const std::optional<double> v = parse_real(t);
  // The character check lets through numbers too large for a double, such as "1e999"; these are
  // stopped here at the latest.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

Parsed parse(std::string_view contents, const Fmt& base) {
  // The parser holds a view of these characters, so they must stay alive until run returns. The
  // result has its own strings.
  const std::u32string chars = decode(contents);
  return Parser(chars, base).run();
}

// A second, smaller reader without formats or atoms. It has its own list of codes without an
// argument, which must agree with Parser::code, or text would be swallowed up to the next ';'.
std::string plain_mtext(std::string_view contents) {
  const std::u32string chars = decode(contents);
  std::u32string out;
  out.reserve(chars.size());
  const auto skip_to_semicolon = [&](std::size_t i) {
    const std::size_t semi = chars.find(U';', i);
    return semi == std::u32string::npos ? chars.size() : semi + 1;
  };
  const auto is_digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
  for (std::size_t i = 0; i < chars.size();) {
    const char32_t c = chars[i];
    if (c == U'\r' || c == U'{' || c == U'}') {
      ++i;
      continue;
    }
    if (c != U'\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= chars.size()) break;  // a lone backslash at the end
    const char32_t letter = chars[i + 1];
    i += 2;
    switch (letter) {
      case U'P':
      case U'N':
        out.push_back(U'\n');
        break;
      case U'~':
        out.push_back(U' ');
        break;
      case U'\\':
      case U'{':
      case U'}':
        out.push_back(letter);
        break;
      case U'L':
      case U'l':
      case U'O':
      case U'o':
      case U'K':
      case U'k':
        break;
      case U'S': {
        const std::size_t semi = chars.find(U';', i);
        const std::size_t end = semi == std::u32string::npos ? chars.size() : semi;
        std::u32string st(chars.substr(i, end - i));
        // Every divider is written as '/', and trailing ones go, so "2^" reads as "2".
        for (char32_t& s : st)
          if (s == U'^' || s == U'#') s = U'/';
        while (!st.empty() && st.back() == U'/') st.pop_back();
        // A whole number before a fraction needs a gap: "3\S1/2;" becomes "3 1/2", not "31/2".
        if (!out.empty() && is_digit(out.back()) && !st.empty() && is_digit(st.front())) out.push_back(U' ');
        out += st;
        i = semi == std::u32string::npos ? chars.size() : semi + 1;
        break;
      }
      default:
        i = skip_to_semicolon(i);
        break;
    }
  }
  return encode(out);
}

}  // namespace kavrel::fonts::mtext
