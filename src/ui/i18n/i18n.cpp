// Catalog parsing and lookup, plural rules, placeholders and locale tags.
#include "ui/i18n/i18n.hpp"

#include <array>
#include <functional>
#include <mutex>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace kavrel::ui::i18n {

namespace {

constexpr std::string_view kUk =
#include "ui/i18n/catalog_uk.inc"
    ;
constexpr std::string_view kPtBr =
#include "ui/i18n/catalog_pt_br.inc"
    ;
constexpr std::string_view kDe =
#include "ui/i18n/catalog_de.inc"
    ;
constexpr std::string_view kEs =
#include "ui/i18n/catalog_es.inc"
    ;

// A language's position here is also its position in g_slots, so both arrays must keep the same
// length. The empty text for English makes catalog return null, and tr then hands back the source
// string. The last number matches how many indices the plural rule can return: three for
// plural_uk, two for the others.
const std::array<Language, 5> kLanguages{{
    {"en", "English", "", plural_en, 2},
    {"uk", "Українська", kUk, plural_uk, 3},
    {"pt-BR", "Português (Brasil)", kPtBr, plural_pt, 2},
    {"de", "Deutsch", kDe, plural_en, 2},
    {"es", "Español", kEs, plural_en, 2},
}};

constexpr std::string_view kStrings[] = {
#include "ui/i18n/strings.inc"
};

// Each thread starts in English, and a LanguageScope on one thread leaves the others as they are.
thread_local std::string_view g_current = "en";

struct Slot {
  std::once_flag once;
  CatalogMap map;
};
std::array<Slot, 5> g_slots;

const Language* language_of(std::string_view code) {
  for (const Language& l : kLanguages) {
    if (l.code == code) return &l;
  }
  return nullptr;
}

// The code as it lives in the table, so the thread value never dangles.
std::string_view stable_code(std::string_view code) {
  const Language* l = language_of(code);
  return l ? l->code : std::string_view("en");
}

}  // namespace

// The shifts of the first hash make the order count: with a plain XOR, swapped context and source
// would collide, and equal ones would cancel to zero.
std::size_t CatalogKeyHash::operator()(const CatalogKey& k) const noexcept {
  const std::size_t a = std::hash<std::string_view>{}(k.context);
  const std::size_t b = std::hash<std::string_view>{}(k.source);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// A bad line is reported by its number and skipped, so the rest of the text still loads. Blank
// lines and those starting with # are counted too, which keeps the numbers true to the text.
ParsedCatalog parse(std::string_view text) {
  ParsedCatalog out;
  std::size_t line_no = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_no;
    if (line.empty() || line.front() == '#') continue;
    std::array<std::string_view, 3> fields;
    std::size_t n = 0;
    bool too_many = false;
    for (std::string_view rest = line;;) {
      const std::size_t tab = rest.find('\t');
      // Tested before storing, so a third tab is an error even with nothing after it, and no write
      // goes past the array.
      if (n == fields.size()) {
        too_many = true;
        break;
      }
      fields[n++] = rest.substr(0, tab);
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    // Only the context may be empty; tr looks up its strings under that empty context.
    if (too_many || n != 3 || fields[1].empty() || fields[2].empty()) {
      out.errors.push_back(fmt::format("line {}: expected context, source, translation", line_no));
      continue;
    }
    // The last of two equal keys wins, and the repeat is reported as well.
    auto [it, fresh] = out.map.insert_or_assign(CatalogKey{fields[0], fields[1]}, fields[2]);
    if (!fresh) out.errors.push_back(fmt::format("line {}: duplicate key {}", line_no, fields[1]));
  }
  return out;
}

std::size_t plural_en(std::uint64_t n) { return n == 1 ? 0 : 1; }
std::size_t plural_pt(std::uint64_t n) { return n <= 1 ? 0 : 1; }
// The last digit decides, except that 11 to 14 in the last two digits take the third form: 21
// gives 0, 22 gives 1, while 5, 11 and 112 give 2.
std::size_t plural_uk(std::uint64_t n) {
  const std::uint64_t r10 = n % 10;
  const std::uint64_t r100 = n % 100;
  if (r10 == 1 && r100 != 11) return 0;
  if (r10 >= 2 && r10 <= 4 && (r100 < 12 || r100 > 14)) return 1;
  return 2;
}

std::span<const Language> languages() { return kLanguages; }

const CatalogMap* catalog(std::string_view code) {
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    if (kLanguages[i].code != code) continue;
    if (kLanguages[i].catalog_text.empty()) return nullptr;
    Slot& slot = g_slots[i];
    // Parsed on first use. Threads arriving meanwhile wait here, and the map is not written again,
    // so later reads need no lock.
    std::call_once(slot.once, [&] { slot.map = parse(kLanguages[i].catalog_text).map; });
    return &slot.map;
  }
  return nullptr;
}

std::string_view current() { return g_current; }

// The old language is saved before the body replaces it, so nested scopes unwind correctly when
// destroyed in reverse order on the same thread.
LanguageScope::LanguageScope(std::string_view code) : previous_(g_current) { g_current = stable_code(code); }
LanguageScope::~LanguageScope() { g_current = previous_; }

// Without a translation the result is the caller's own view, valid only as long as the text behind
// it.
std::string_view tr(std::string_view code, std::string_view source) {
  const CatalogMap* map = catalog(code);
  if (!map) return source;
  auto it = map->find(CatalogKey{{}, source});
  return it == map->end() ? source : it->second;
}

std::string_view t(std::string_view source) { return tr(g_current, source); }

std::string format(std::string_view templ, std::span<const Arg> args) {
  std::string out;
  format_to(out, templ, args);
  return out;
}

std::string format(std::string_view templ, std::initializer_list<Arg> args) {
  return format(templ, std::span<const Arg>(args.begin(), args.size()));
}

// Translates the template itself, so callers pass the source string. The template must not point
// into `out`, which is cleared before the text is read.
void format_to(std::string& out, std::string_view templ, std::span<const Arg> args) {
  const std::string_view text = t(templ);
  out.clear();
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    // An unclosed brace ends the search, and the tail is copied as it stands.
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const Arg* found = nullptr;
    for (const Arg& a : args) {
      if (a.first == name) {
        found = &a;
        break;
      }
    }
    if (found) {
      out.append(found->second);
    } else {
      // An unknown placeholder stays visible, braces included.
      out.append(text.substr(open, close - open + 1));
    }
    pos = close + 1;
  }
  out.append(text.substr(std::min(pos, text.size())));
}

void format_to(std::string& out, std::string_view templ, std::initializer_list<Arg> args) {
  format_to(out, templ, std::span<const Arg>(args.begin(), args.size()));
}

std::string count(std::uint64_t n, std::string_view singular, std::string_view plural) {
  const Language* lang = language_of(g_current);
  const PluralRule rule = lang ? lang->plural : plural_en;
  const std::size_t index = rule(n);
  std::string_view chosen = n == 1 ? singular : plural;
  if (const CatalogMap* map = catalog(g_current)) {
    if (auto it = map->find(CatalogKey{"@plural", singular}); it != map->end()) {
      std::string_view forms = it->second;
      // Drops one form per pass until the index is reached: for "a|b|c" and index 2, "a|" and "b|"
      // go and "c" is left.
      for (std::size_t i = 0;; ++i) {
        const std::size_t bar = forms.find('|');
        if (i == index) {
          chosen = forms.substr(0, bar);
          break;
        }
        if (bar == std::string_view::npos) break;  // too few forms: English
        forms.remove_prefix(bar + 1);
      }
    }
  }
  const std::string digits = std::to_string(n);
  const Arg arg{"n", digits};
  // format looks the chosen text up once more, so an English form kept for want of a plural entry
  // can still be translated by an ordinary one.
  return format(chosen, std::span<const Arg>(&arg, 1));
}

// Only the part before the first separator counts: "de_AT.UTF-8" gives "de", and "pt_PT" gives
// "pt-BR".
std::optional<std::string_view> locale_language(std::string_view tag) {
  tag = trim_white_space(tag);
  const std::string_view primary = tag.substr(0, tag.find_first_of("-_.@"));
  if (primary.empty()) return std::nullopt;
  for (const Language& l : kLanguages) {
    const std::string_view part = l.code.substr(0, l.code.find('-'));
    if (ascii_iequals(part, primary)) return l.code;
  }
  return std::nullopt;
}

std::optional<Preference> Preference::parse(std::string_view text) {
  // A language added to kLanguages must be added here too, or it cannot be chosen as a preference.
  for (std::string_view code : {"auto", "en", "uk", "pt-BR", "de", "es"}) {
    if (text == code) return Preference{std::string(code)};
  }
  return std::nullopt;
}

std::string_view resolve(const Preference& pref, std::span<const std::string> system_tags) {
  if (pref.code != "auto") return stable_code(pref.code);
  // The first tag with a known language wins: "fr_FR" then "de_DE" gives "de".
  for (const std::string& tag : system_tags) {
    if (auto code = locale_language(tag)) return *code;
  }
  return "en";
}

std::span<const std::string_view> interface_strings() { return kStrings; }

}  // namespace kavrel::ui::i18n
