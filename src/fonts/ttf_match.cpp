// Font matching: loosely given font names to installed faces, with the
// remembered outcomes, and the font preferences FONTALT and FONTFALLBACK.
#include "fonts/ttf.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <tuple>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace kavrel::fonts::ttf {

namespace {

// Outcomes kept before find_key empties its whole cache; names that matched nothing take up places
// too.
constexpr std::size_t kFamilyCacheLimit = 4096;
constexpr std::size_t kFamilyCandidates = 6;
constexpr std::size_t kMinPrefix = 5;

bool strip_suffix(std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size() || std::string_view(s).substr(s.size() - suffix.size()) != suffix)
    return false;
  s.resize(s.size() - suffix.size());
  return true;
}

bool is_stroke_key(std::string_view key) {
  return key.ends_with(".shx") || key == "kavrel stroke" || key == "simplex" || key == "romans" ||
         key == "txt";
}

std::string without_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}


TextFont as_text_font(const std::optional<Face>& face) {
  if (!face) return {};
  return TextFont{face->data, face->face_index};
}

}  // namespace

// Each extension is stripped as often as it repeats, and the four are tried in turn, so
// "a.ttf.ttf" and "A.otf.ttf " both give "a".
std::string name_key(std::string_view name) {
  std::string key = ascii_lowercase(trim_white_space(name));
  for (const std::string_view ext : {".ttf", ".otf", ".ttc", ".otc"})
    while (strip_suffix(key, ext)) {
    }
  return key;
}

std::size_t weight_penalty(std::string_view candidate, std::string_view wanted) {
  return style_words(norm(candidate), wanted);
}

// Counts the style words in the candidate that were not asked for, so lower is closer; words asked
// for but absent add nothing. Words are found as substrings: against "arial", "arialsemibold"
// scores 2, for "semibold" and the "bold" within it, while against "arialbold" it scores 1.
std::size_t style_words(std::string_view c, std::string_view wanted) {
  std::size_t n = 0;
  for (const std::string_view word : {"thin", "light", "medium", "semibold", "bold", "black", "heavy",
                                      "italic", "oblique", "mono", "condensed"})
    if (c.find(word) != std::string_view::npos && wanted.find(word) == std::string_view::npos) ++n;
  return n;
}

std::size_t common_prefix(std::string_view a, std::string_view b) {
  // Equal bytes up to the start of the first character that differs; that
  // prefix holds whole characters of both texts.
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < limit && a[i] == b[i]) ++i;
  // "é" is C3 A9 and "è" is C3 A8: the byte loop stops at index 1, the step back moves to 0, and
  // no half character is counted.
  if (i < a.size() || i < b.size()) {
    const auto continuation = [](std::string_view s, std::size_t at) {
      return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
    };
    while (i > 0 && (continuation(a, i) || continuation(b, i))) --i;
  }
  return utf8_length(a.substr(0, i));
}

std::string clean_name(std::string_view name) {
  const std::string_view t = trim_white_space(name);
  // A lone dot stands for no name, so set_font_alt(".") empties the preference.
  if (t == ".") return {};
  std::size_t pos = 0;
  // The limit counts characters, not bytes; pos moves a whole character at a time, so the cut
  // splits none.
  for (std::size_t count = 0; pos < t.size() && count < 255; ++count) (void)utf8_next(t, pos);
  return std::string(t.substr(0, pos));
}

std::vector<std::string> split_list(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // With start equal to the size, a trailing separator or an empty list yields one last empty
  // piece, which is dropped. Empty pieces do not count towards the 16: "a,;b" gives "a" and "b".
  while (start <= list.size() && out.size() < 16) {
    const std::size_t end = std::min(list.find_first_of(",;", start), list.size());
    std::string name = clean_name(list.substr(start, end - start));
    if (!name.empty()) out.push_back(std::move(name));
    start = end + 1;
  }
  return out;
}

// [SECTION] Matching

std::optional<Face> Db::by_family(std::string_view n) {
  struct Candidate {
    std::size_t penalty;
    std::size_t prefix;
    const std::string* key;
  };
  // A shared prefix only picks which files are worth opening; a face is accepted by its own names
  // further down.
  std::vector<Candidate> found;
  const auto consider = [&](const std::string& key) {
    const std::string& normed = norm_key(key);
    const std::size_t prefix = common_prefix(normed, n);
    if (prefix >= kMinPrefix) found.push_back({style_words(normed, n), prefix, &key});
  };
  for (const auto& [key, src] : sources) consider(key);
  for (const auto& [key, bytes] : loaded) consider(key);
  // Fewest unasked style words first, then the longest prefix (a and b swap places for that
  // field), then the key, so that ties do not depend on the order of the scan.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.penalty, b.prefix, *a.key) < std::tie(b.penalty, a.prefix, *b.key);
  });
  // A key in both sources and loaded scores the same twice, so its entries sort side by side and
  // one goes. This comes before the cut to size, or duplicates would use up candidate places.
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Candidate& a, const Candidate& b) { return *a.key == *b.key; }),
              found.end());
  if (found.size() > kFamilyCandidates) found.resize(kFamilyCandidates);
  for (const Candidate& c : found) {
    const std::string key = *c.key;  // file() may add to `loaded`
    const FileFaces* ff = faces_of(key);
    if (!ff) continue;
    for (std::size_t i = 0; i < ff->faces.size(); ++i) {
      for (const std::string& name : names_of(key, i))
        if (name == n || name + "regular" == n) return ff->faces[i];
    }
  }
  return std::nullopt;
}

std::optional<Face> Db::find_key(const std::string& key) {
  if (const auto it = family_cache.find(key); it != family_cache.end()) return it->second;
  std::optional<Face> result;
  const std::string bare = without_spaces(key);
  // For "noto sans" the keys tried are "noto sans", "notosans", "noto sans regular" and
  // "notosans-regular"; the first file with a face wins, and its first face is taken.
  for (const std::string& candidate : {key, bare, key + " regular", bare + "-regular"}) {
    if (const FileFaces* ff = faces_of(candidate); ff && !ff->faces.empty()) {
      result = ff->faces.front();
      break;
    }
  }
  if (!result) {
    const std::string n = norm(key);
    if (n.size() >= kMinPrefix) result = by_family(n);
  }
  if (family_cache.size() >= kFamilyCacheLimit) family_cache.clear();
  // Misses are stored as well, so asking again for an unknown name costs one look-up instead of
  // opening candidate files again.
  family_cache.insert_or_assign(key, result);
  return result;
}

TextFont find(std::string_view name) {
  const std::string key = name_key(name);
  if (key.empty() || is_stroke_key(key)) return {};
  // What lock() returns lives to the end of this statement, so the search and the conversion to a
  // TextFont are done before it is destroyed.
  return as_text_font(lock()->find_key(key));
}

// [SECTION] Preferences

namespace {

std::string_view env_text(const char* value) {
  if (!value || !is_valid_utf8(value)) return {};
  return value;
}

struct PrefsStore {
  std::mutex mutex;
  Prefs prefs;
};

// Raised by both setters while they hold the store's mutex. fallback_glyph reads it before
// searching, so an outline found during a change is kept under the old number and searched for
// again.
std::atomic<std::uint64_t> prefs_changes{0};

PrefsStore& prefs_store() {
  // The environment is read once, on first use; later changes to the variables are not seen.
  static PrefsStore* store = [] {  // lives for the process
    auto* s = new PrefsStore;
    s->prefs = prefs_from(std::getenv("KAVREL_FONTALT"), std::getenv("KAVREL_FONTFALLBACK"));
    return s;
  }();
  return *store;
}

}  // namespace

Prefs prefs_from(const char* font_alt, const char* fallback) {
  return Prefs{clean_name(env_text(font_alt)), split_list(env_text(fallback))};
}

Prefs prefs() {
  PrefsStore& s = prefs_store();
  // The copy is made before the guard unlocks, so callers can go through the list without holding
  // the mutex.
  const std::lock_guard guard(s.mutex);
  return s.prefs;
}

std::string font_alt() {
  PrefsStore& s = prefs_store();
  const std::lock_guard guard(s.mutex);
  return s.prefs.font_alt;
}

void set_font_alt(std::string_view name) {
  std::string value = clean_name(name);
  PrefsStore& s = prefs_store();
  const std::lock_guard guard(s.mutex);
  s.prefs.font_alt = std::move(value);
  prefs_changes.fetch_add(1, std::memory_order_release);
}

std::string fallback_fonts() {
  PrefsStore& s = prefs_store();
  const std::lock_guard guard(s.mutex);
  std::string out;
  for (const std::string& name : s.prefs.fallback_names) {
    // split_list takes this form back: it splits at the comma and trims the space.
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

void set_fallback_fonts(std::string_view list) {
  std::vector<std::string> names = split_list(list);
  PrefsStore& s = prefs_store();
  const std::lock_guard guard(s.mutex);
  s.prefs.fallback_names = std::move(names);
  prefs_changes.fetch_add(1, std::memory_order_release);
}

std::uint64_t prefs_generation() noexcept { return prefs_changes.load(std::memory_order_acquire); }

}  // namespace kavrel::fonts::ttf

namespace kavrel::fonts {

TextFont TextFont::resolve(std::string_view name) {
  if (TextFont f = ttf::find(name); !f.is_stroke()) return f;
  const std::string_view t = trim_white_space(name);
  // Only an empty name or the stroke font's own name stops here. Other stroke names, such as
  // "romans.shx", go on to FONTALT, which is tried once; if it is empty or unknown too, the result
  // is the empty TextFont.
  if (t.empty() || ascii_iequals(t, "kavrel stroke")) return {};
  return ttf::find(ttf::font_alt());
}

}  // namespace kavrel::fonts
