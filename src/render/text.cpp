// Text styles, font resolution and the placement of text entities.
#include "render/text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "fonts/place.hpp"
#include "fonts/ttf.hpp"
#include "render/builder.hpp"
#include "render/lookups.hpp"

namespace kavrel::render {
namespace {

constexpr std::string_view kStrokeName = "Kavrel Stroke";

fonts::TextPlacement placement(const doc::Text& t, const doc::TextStyle& style) {
  fonts::TextPlacement p;
  if (t.align_pt) p.align = t.align_pt->xy();
  p.insert = t.insert.xy();
  p.height = t.height;
  p.rotation = t.rotation;
  p.width_factor = t.width_factor;
  p.oblique = t.oblique;
  p.backward = style.backwards;
  p.upside_down = style.upside_down;
  p.valign = static_cast<std::uint8_t>(t.valign);
  p.halign = static_cast<std::uint8_t>(t.halign);
  return p;
}

std::optional<fonts::TextFont> installed_font(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::string by_file = fonts::ttf::file_key(std::filesystem::path(std::string(name)));
  std::string squeezed;
  for (char c : by_file) {
    if (c != ' ' && c != '-' && c != '_') squeezed.push_back(c);
  }
  auto db = fonts::ttf::lock();
  db->ensure_scanned();
  for (const std::string& key : {by_file, squeezed}) {
    fonts::FontBytes bytes = db->file(key);
    if (bytes && !fonts::ttf::faces(bytes).empty()) return fonts::TextFont{bytes, 0};
  }
  return std::nullopt;
}

// Skips a code's argument up to and including its ';'.
std::size_t skip_arg(std::string_view s, std::size_t i) {
  const std::size_t semi = s.find(';', i);
  return semi == std::string_view::npos ? s.size() : semi + 1;
}

}  // namespace

doc::TextStyle text_style(const doc::Drawing& drawing, std::string_view name) {
  if (const doc::TextStyle* s = drawing.text_style(name)) return *s;
  return doc::TextStyle{};
}

fonts::TextFont resolve_font(const doc::Drawing& drawing, std::string_view name) {
  if (name.empty() || ascii_iequals(name, kStrokeName)) return {};
  if (auto f = installed_font(name)) return *f;
  const std::string alt = drawing.header->str("FONTALT", "");
  if (!alt.empty() && !ascii_iequals(alt, kStrokeName)) {
    if (auto f = installed_font(alt)) return *f;
  }
  return {};
}

std::pair<fonts::Shaped, geom::Bounds2> place_text_entity(const doc::Drawing& drawing, const doc::Text& text,
                                                          std::string_view value) {
  const doc::TextStyle style = text_style(drawing, text.style);
  return fonts::place(resolve_font(drawing, style.font), value, placement(text, style));
}

fonts::Shaped place_text(Builder& b, const doc::Text& text, std::string_view value) {
  const doc::Drawing& d = *b.lookups().drawing;
  const doc::TextStyle* s = d.text_style(text.style);
  static const doc::TextStyle kDefault{};
  const doc::TextStyle& style = s ? *s : kDefault;
  return fonts::place(b.lookups_mut().font(style.font), value, placement(text, style)).first;
}

std::vector<std::string> mtext_paragraphs(std::string_view s) {
  std::vector<std::string> out(1);
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= s.size()) {
      out.back().push_back(c);
      ++i;
      continue;
    }
    const char code = s[i + 1];
    i += 2;
    switch (code) {
      case 'P':
        out.emplace_back();
        break;
      case '~':
        out.back().push_back(' ');
        break;
      case '\\':
      case '{':
      case '}':
        out.back().push_back(code);
        break;
      case 'S': {
        const std::size_t end = skip_arg(s, i);
        std::string_view stack = s.substr(i, end - i);
        if (!stack.empty() && stack.back() == ';') stack.remove_suffix(1);
        for (char k : stack) out.back().push_back(k == '^' || k == '#' ? '/' : k);
        i = end;
        break;
      }
      case 'U': {
        // \U+XXXX: exactly four hexadecimal digits.
        std::uint32_t cp = 0;
        bool ok = i + 5 <= s.size() && s[i] == '+';
        for (std::size_t k = 1; ok && k <= 4; ++k) {
          const char h = s[i + k];
          if (!std::isxdigit(static_cast<unsigned char>(h))) {
            ok = false;
            break;
          }
          cp = cp * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : (ascii_lower(h) - 'a' + 10));
        }
        if (!ok) {
          out.back() += "\\U";
          break;
        }
        i += 5;
        if (cp >= 0xD800 && cp <= 0xDFFF) break;  // no character: dropped
        utf8_append(out.back(), static_cast<char32_t>(cp));
        break;
      }
      case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': case 'N':
        break;
      case 'A': case 'C': case 'c': case 'F': case 'f': case 'H': case 'Q': case 'T': case 'W': case 'p':
        i = skip_arg(s, i);
        break;
      default:
        out.back().push_back('\\');
        out.back().push_back(code);
        break;
    }
  }
  return out;
}

void mtext(Builder& b, const Ctx& ctx, const doc::MText& t, const Ink& ink, float width) {
  const doc::Drawing& d = *b.lookups().drawing;
  const doc::TextStyle* s = d.text_style(t.style);
  static const doc::TextStyle kDefault{};
  const doc::TextStyle& style = s ? *s : kDefault;
  const fonts::TextFont font = b.lookups_mut().font(style.font);
  const std::vector<std::string> lines = mtext_paragraphs(t.contents);
  const double h = t.height;
  const double ls = std::isfinite(t.line_spacing) && t.line_spacing > 0 ? t.line_spacing : 1.0;
  const double spacing = h * 5.0 / 3.0 * ls;
  const unsigned attach = std::clamp<unsigned>(t.attach, 1, 9);
  const unsigned row = (attach - 1) / 3;
  const unsigned col = (attach - 1) % 3;
  const double block = h + spacing * static_cast<double>(lines.size() - 1);
  // Top of the first line relative to the insertion point, along the text's y.
  const double top = row == 0 ? 0.0 : (row == 1 ? block / 2 : block);
  const Vec2 xdir = Vec2::polar(t.rotation);
  const Vec2 ydir = xdir.perp();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    fonts::TextPlacement p;
    const Vec2 at = t.insert.xy() + ydir * (top - spacing * static_cast<double>(i));
    p.insert = at;
    p.align = at;
    p.height = h;
    p.rotation = t.rotation;
    p.width_factor = style.width_factor;
    p.oblique = style.oblique;
    p.valign = 3;  // top
    p.halign = static_cast<std::uint8_t>(col);
    b.shaped(ctx, ink, fonts::place(font, lines[i], p).first, width);
  }
}

}  // namespace kavrel::render
