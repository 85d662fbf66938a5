// Text styles, font resolution and the placement of text entities.
#include "render/text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "fonts/mtext.hpp"
#include "fonts/place.hpp"
#include "fonts/ttf.hpp"
#include "render/builder.hpp"
#include "render/lookups.hpp"

namespace kavrel::render {
namespace {

constexpr std::string_view kStrokeName = "Kavrel Stroke";

fonts::HAlign halign_of(doc::HAlign a) {
  switch (a) {
    case doc::HAlign::Left: return fonts::HAlign::Left;
    case doc::HAlign::Center: return fonts::HAlign::Center;
    case doc::HAlign::Right: return fonts::HAlign::Right;
    case doc::HAlign::Aligned: return fonts::HAlign::Aligned;
    case doc::HAlign::Middle: return fonts::HAlign::Middle;
    case doc::HAlign::Fit: return fonts::HAlign::Fit;
  }
  return fonts::HAlign::Left;  // a value outside the enumeration
}

fonts::VAlign valign_of(doc::VAlign a) {
  switch (a) {
    case doc::VAlign::Baseline: return fonts::VAlign::Baseline;
    case doc::VAlign::Bottom: return fonts::VAlign::Bottom;
    case doc::VAlign::Middle: return fonts::VAlign::Middle;
    case doc::VAlign::Top: return fonts::VAlign::Top;
  }
  return fonts::VAlign::Baseline;  // a value outside the enumeration
}

fonts::TextPlacement placement(const doc::Text& t, const doc::TextStyle& style) {
  fonts::TextPlacement p;
  if (t.align_pt) p.align = t.align_pt->xy();
  p.insert = t.insert.xy();
  p.height = t.height;
  p.rotation = t.rotation;
  p.width_factor = t.width_factor;
  p.oblique = t.oblique;
  // The text's own generation flags, else the style's.
  p.backward = t.backward || style.backwards;
  p.upside_down = t.upside_down || style.upside_down;
  p.valign = valign_of(t.valign);
  p.halign = halign_of(t.halign);
  return p;
}

std::string_view trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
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
  fonts::TextFont f = fonts::TextFont::resolve(name);
  if (!f.is_stroke()) return f;
  const std::string_view t = trim(name);
  if (t.empty() || ascii_iequals(t, kStrokeName)) return f;
  // The drawing's own FONTALT stands in last, before the stroke font.
  const std::string alt = drawing.header->str("FONTALT", "");
  if (alt.empty() || ascii_iequals(trim(alt), kStrokeName)) return f;
  return fonts::ttf::find(alt);
}

std::pair<fonts::Shaped, geom::Bounds2> place_text_entity(const doc::Drawing& drawing, const doc::Text& text,
                                                          std::string_view value) {
  const doc::TextStyle style = text_style(drawing, text.style);
  return fonts::place(resolve_font(drawing, style.font), value, placement(text, style));
}

fonts::MTextParams mtext_params(const doc::MText& t, const doc::TextStyle& style, fonts::TextFont font) {
  fonts::MTextParams p;
  if (t.columns) {
    fonts::ColumnParams c;
    if (!t.columns->auto_height) c.heights = t.columns->heights;
    c.count = std::max<std::uint32_t>(t.columns->count, 1);
    c.gutter = t.columns->gutter;
    c.height = t.columns->height;
    c.dynamic = t.columns->type == doc::MTextColumnType::Dynamic ? 1 : 0;
    c.flow_reversed = t.columns->flow_reversed;
    p.columns = std::move(c);
  }
  p.insertion = t.insert.xy();
  p.height = t.height;
  p.width = t.width;
  p.rotation = t.rotation;
  p.line_spacing = t.line_spacing;
  p.font = std::move(font);
  p.width_factor = style.width_factor;
  p.oblique = style.oblique;
  p.attach = t.attach;
  return p;
}

fonts::MTextLayout layout_mtext_entity(const doc::Drawing& drawing, const doc::MText& t) {
  const doc::TextStyle style = text_style(drawing, t.style);
  return fonts::mtext::layout_mtext_with(t.contents, mtext_params(t, style, resolve_font(drawing, style.font)));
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

Ink piece_ink(const std::optional<fonts::TextColor>& c, const Ink& entity) {
  if (!c) return entity;
  Ink k;
  switch (c->kind) {
    case fonts::TextColor::Kind::Rgb:
      k.rgb = Rgb{static_cast<std::uint8_t>(c->value & 0xFF), static_cast<std::uint8_t>((c->value >> 8) & 0xFF),
                  static_cast<std::uint8_t>((c->value >> 16) & 0xFF)};
      k.contrast = false;
      k.aci = 0;
      return k;
    case fonts::TextColor::Kind::Aci:
      if (c->value < 1 || c->value > 255) return entity;
      k.rgb = Color::from_index(static_cast<std::uint8_t>(c->value)).resolve(Color::from_index(7), Color::from_index(7));
      k.contrast = c->value == 7;
      k.aci = static_cast<std::uint8_t>(c->value);
      return k;
  }
  return entity;
}

void mtext(Builder& b, const Ctx& ctx, const doc::MText& t, const Ink& ink, float width) {
  const doc::Drawing& d = *b.lookups().drawing;
  const doc::TextStyle* s = d.text_style(t.style);
  static const doc::TextStyle kDefault{};
  const doc::TextStyle& style = s ? *s : kDefault;
  const fonts::MTextLayout lay =
      fonts::mtext::layout_mtext_with(t.contents, mtext_params(t, style, b.lookups_mut().font(style.font)));
  for (const fonts::MTextPiece& piece : lay.pieces) b.shaped(ctx, piece_ink(piece.color, ink), piece.shaped, width);
}

}  // namespace kavrel::render
