// MTEXT paragraph properties: the reader and writer of the paragraph code,
// the scanner that gives every paragraph its properties, and list labels.
#include "fonts/mtext.hpp"

#include <algorithm>
#include <cmath>

#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kavrel::fonts {

namespace {

constexpr double kMaxLength = 10'000.0;

// A length value of a paragraph item: "*" is 0; otherwise a finite number of
// magnitude at most 10,000.
std::optional<double> length_value(std::string_view v) {
  v = trim_white_space(v);
  if (v == "*") return 0.0;
  const std::optional<double> n = mtext::num(v);
  if (!n || std::fabs(*n) > kMaxLength) return std::nullopt;
  return n;
}

// Reads one stop such as "c4": a leading c, r or d sets the kind and is cut off, and the rest is
// the position. Without a letter the stop is Left. A stop with an unreadable or negative position
// is dropped, and so is one beyond kMaxTabs.
void add_tab(std::vector<TabStop>& tabs, std::string_view text) {
  TabKind kind = TabKind::Left;
  if (!text.empty()) {
    switch (text.front()) {
      case 'c': kind = TabKind::Center; break;
      case 'r': kind = TabKind::Right; break;
      case 'd': kind = TabKind::Decimal; break;
      default: break;
    }
    if (kind != TabKind::Left) text.remove_prefix(1);
  }
  const std::optional<double> pos = length_value(text);
  if (!pos || *pos < 0 || tabs.size() >= mtext::para::kMaxTabs) return;
  // Keeps the list sorted by position, which Breaker::tab relies on when it takes the first stop
  // past the pen. A duplicate position goes in front of the older stop, so the newer one is found
  // first.
  const auto at = std::find_if(tabs.begin(), tabs.end(), [&](const TabStop& t) { return !(t.pos < *pos); });
  tabs.insert(at, TabStop{*pos, kind});
}

std::string number_text(double v) {
  std::string s = fmt_fixed(v, 4);
  // Zeros are stripped only after a decimal point, so a text such as "100" would keep its own:
  // "3.0000" becomes "3" and "0.2500" becomes "0.25".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative value rounds to "-0.0000", which the trimming leaves as "-0".
  if (s == "-0") s = "0";
  return s;
}

char tab_letter(TabKind k) {
  switch (k) {
    case TabKind::Left: return '\0';
    case TabKind::Center: return 'c';
    case TabKind::Right: return 'r';
    case TabKind::Decimal: return 'd';
  }
  return '\0';
}

}  // namespace

// Edits the current values in place: an item that is absent or unreadable leaves its field alone,
// which is how scan() lets a paragraph inherit. For example "xi-3,l3,t3" sets first to -3, left to
// 3 and the tabs to one stop at 3.
void ParaProps::apply(std::string_view argument) {
  std::string_view a = trim_white_space(argument);
  if (!a.empty() && a.front() == 'x') a.remove_prefix(1);
  bool tab_list = false;
  std::size_t start = 0;
  // The bound includes a.size(), so an empty argument or a trailing comma yields one empty item,
  // which is skipped; comma + 1 then passes the end and stops the loop.
  while (start <= a.size()) {
    const std::size_t comma = std::min(a.find(',', start), a.size());
    const std::string_view item = trim_white_space(a.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    const char key = item.front();
    if (tab_list) {
      // Inside a tab list "r" means a right tab, not the right indent: "t4,r8" adds a right stop
      // at 8, while "r8,t4" sets right to 8. A key outside this set closes the list and is then
      // read as an ordinary item.
      if (key == 'c' || key == 'r' || key == 'd' || (key >= '0' && key <= '9') || key == '-' || key == '.') {
        add_tab(tabs, item);
        continue;
      }
      tab_list = false;
    }
    const std::string_view value = trim_white_space(item.substr(1));
    // Only the first-line indent may be negative, as a hanging indent needs; the other lengths are
    // raised to 0.
    const auto set = [&](double& field, bool clamp_zero) {
      if (const std::optional<double> v = length_value(value)) field = clamp_zero ? std::max(*v, 0.0) : *v;
    };
    switch (key) {
      case 'i': set(first, false); break;
      case 'l': set(left, true); break;
      case 'r': set(right, true); break;
      case 'b': set(before, true); break;
      case 'a': set(after, true); break;
      // 0 means no alignment of its own, and layout() then takes it from the attachment point. An
      // unknown letter keeps the inherited value.
      case 'q': {
        if (item.size() == 1) {
          align = 0;
          break;
        }
        switch (item[1]) {
          case '*': align = 0; break;
          case 'l': align = 1; break;
          case 'c': align = 2; break;
          case 'r': align = 3; break;
          case 'j': align = 4; break;
          case 'd': align = 5; break;
          default: break;
        }
        break;
      }
      // A new list replaces the inherited one entirely; bare "t", "t*" and "tz" leave it empty.
      // The list stays open for the items that follow.
      case 't':
        tabs.clear();
        tab_list = true;
        if (!value.empty() && value != "*" && value != "z") add_tab(tabs, value);
        break;
      default:
        break;
    }
  }
}

// Writes a code that apply() can read back, such as "\pxi-3,l3,t3;". Right, before, after,
// alignment and tabs are left out when unset, so a reader starting from other properties keeps its
// own values for them.
std::string ParaProps::code() const {
  std::vector<std::string> items{"i" + number_text(first), "l" + number_text(left)};
  if (right > 0) items.push_back("r" + number_text(right));
  if (before > 0) items.push_back("b" + number_text(before));
  if (after > 0) items.push_back("a" + number_text(after));
  if (align != 0) {
    static constexpr const char* kAlign[] = {"", "ql", "qc", "qr", "qj", "qd"};
    items.emplace_back(kAlign[std::min<std::uint8_t>(align, 5)]);
  }
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // Only the first stop carries the "t"; the others continue the list. The stops must stay the
    // last items, because an "r" item after them would be read as a right tab.
    std::string t = i == 0 ? "t" : "";
    if (const char l = tab_letter(tabs[i].kind)) t.push_back(l);
    items.push_back(t + number_text(tabs[i].pos));
  }
  std::string out = "\\px";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    out += items[i];
  }
  out.push_back(';');
  return out;
}

bool ParaProps::eq(const ParaProps& o) const noexcept {
  return first == o.first && left == o.left && right == o.right && before == o.before && after == o.after &&
         align == o.align && tabs == o.tabs;
}

// The item number n counts from zero, so n = 0 gives "1." or "a.".
std::string list_label(ListStyle style, std::size_t n) {
  switch (style) {
    case ListStyle::Bullet:
      return "\u2022";
    case ListStyle::Number:
      return std::to_string(n + 1) + ".";
    case ListStyle::LowerLetter:
    case ListStyle::UpperLetter: {
      const char a = style == ListStyle::LowerLetter ? 'a' : 'A';
      // Bijective base 26 of n + 1 (1 a, 26 z, 27 aa), worked from n so that
      // the largest item number cannot overflow.
      std::string letters;
      // Letters come out last first. The decrement accounts for there being no zero digit: n = 27
      // gives 'b', then v goes 1 to 0 and gives 'a', reversed to "ab".
      for (std::size_t v = n; letters.size() < 16;) {
        letters.push_back(static_cast<char>(a + v % 26));
        v /= 26;
        if (v == 0) break;
        --v;
      }
      std::reverse(letters.begin(), letters.end());
      return letters + ".";
    }
  }
  return {};
}

// A paragraph's property index is recorded when it ends, so a \p code anywhere in it governs all
// of it, the last one wins, and the result carries on to the next paragraph. Braces are passed
// over like text, so a group does not limit a \p code.
Paragraphs Paragraphs::scan(std::string_view contents) {
  Paragraphs out;
  out.props.push_back(mtext::para::DEFAULT_PROPS);
  std::size_t cur = 0;
  const auto end_para = [&](bool col) {
    out.para_props.push_back(cur);
    out.col_break.push_back(col);
  };
  // Codes are ASCII, so the scan can walk bytes: a multi-byte character
  // never contains '\\', ';' or a newline.
  const std::size_t n = contents.size();
  const auto skip_to_semicolon = [&](std::size_t i) {
    const std::size_t semi = contents.find(';', i);
    return semi == std::string_view::npos ? n : semi + 1;
  };
  for (std::size_t i = 0; i < n;) {
    const char c = contents[i];
    if (c == '\n') {
      end_para(false);
      ++i;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= n) break;
    const char letter = contents[i + 1];
    i += 2;
    switch (letter) {
      case 'P': end_para(false); break;
      case 'N': end_para(true); break;
      // These codes take no argument; searching for a semicolon here would swallow text and any
      // paragraph breaks in it.
      case 'K': case 'L': case 'O': case 'k': case 'l': case 'o': case '\\': case '{': case '}': case '~':
        break;
      // An escaped semicolon does not end a stack. The two-byte step can run past the end, hence
      // the clamp after the loop.
      case 'S':
        while (i < n && contents[i] != ';') i += contents[i] == '\\' ? 2 : 1;
        i = std::min(i + 1, n);
        break;
      case 'p': {
        const std::size_t semi = contents.find(';', i);
        const std::size_t end = semi == std::string_view::npos ? n : semi;
        // Once the limit is reached, further \p codes are skipped and the current set stays in
        // force.
        if (out.props.size() < mtext::para::kMaxPropSets) {
          ParaProps p = out.props[cur];
          p.apply(contents.substr(i, end - i));
          out.props.push_back(std::move(p));
          cur = out.props.size() - 1;
        }
        i = semi == std::string_view::npos ? n : semi + 1;
        break;
      }
      default:
        i = skip_to_semicolon(i);
        break;
    }
  }
  // The last paragraph has no break after it. Even empty contents therefore yield one paragraph.
  end_para(false);
  return out;
}

// A paragraph number past the end takes the last paragraph's properties. The reference may point
// into props, so it holds only while that vector is unchanged.
const ParaProps& Paragraphs::of(std::size_t p) const {
  if (props.empty()) return mtext::para::DEFAULT_PROPS;
  if (para_props.empty()) return props[0];
  const std::size_t idx = para_props[std::min(p, para_props.size() - 1)];
  return idx < props.size() ? props[idx] : props[0];
}

namespace mtext::para {

const ParaProps DEFAULT_PROPS{};

// Builds a hanging list: first and left cancel, so the label starts at the margin, and the tab
// after it lands on the stop at w, where wrapped lines also begin. Items are inserted as they are,
// so codes inside them take effect.
std::string list_contents(const std::vector<std::string>& items, ListStyle style, double indent) {
  // A zero, negative or non-finite indent becomes 3; a larger one is capped so that length_value
  // accepts it when the code is read.
  const double w = std::isfinite(indent) && indent > 0 ? std::min(indent, kMaxLength) : 3.0;
  ParaProps p;
  p.first = -w;
  p.left = w;
  p.tabs.push_back({w, TabKind::Left});
  std::string out = p.code();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += "\\P";
    out += list_label(style, i);
    out.push_back('\t');
    out += items[i];
  }
  return out;
}

}  // namespace mtext::para

}  // namespace kavrel::fonts
