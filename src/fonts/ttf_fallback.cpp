// Per-character fallback faces: the user's fonts first, then files named
// after well-known fonts of the character's script, then a budgeted search
// of the installed files; the built-in search is remembered per character.
#include "fonts/ttf.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

#include "base/saturate.hpp"
#include "base/utf8.hpp"

namespace kavrel::fonts::ttf {

namespace {

constexpr std::size_t kMaxFallbackFaces = 256;
constexpr std::size_t kCharCacheLimit = 50'000;
constexpr std::size_t kScriptFiles = 4;
constexpr std::size_t kGeneralFiles = 23;             // more loaded files stop the search
constexpr std::uint64_t kGeneralBytes = 167'772'159;  // 160 MiB - 1

constexpr std::array<std::string_view, 13> kArabicFamilies = {
    "vazirmatn", "vazir",  "notonaskharabic", "notosansarabic", "notokufiarabic", "amiri", "sahel",
    "samim",     "geezapro", "segoeui",       "tahoma",         "arial",          "dejavusans"};

constexpr std::array<std::string_view, 6> kHebrewFamilies = {
    "notosanshebrew", "notoserifhebrew", "arial", "tahoma", "segoeui", "dejavusans"};

constexpr std::array<std::string_view, 22> kGeneralFamilies = {
    "notosanscjk", "sourcehansans", "notoserifcjk", "sourcehanserif", "wqyzenhei", "wqymicrohei",
    "droidsansfallback", "pingfang", "hiraginosans", "stheiti", "msjh", "msyh", "yugoth", "msgothic",
    "malgun", "simsun", "mingliu", "arialuni", "notosans", "dejavusans", "segoeui", "arial"};

bool is_arabic(char32_t c) noexcept {
  return (c >= 0x0600 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool is_hebrew(char32_t c) noexcept {
  return (c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F);
}

// Characters that never get a fallback face and are not remembered.
bool excluded(char32_t c) noexcept {
  return is_white_space(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF) ||
         c >= 0xF0000 || (c & 0xFFFE) == 0xFFFE;
}

// Position of the first word of the list found in the text, or the list size.
template <std::size_t N>
std::size_t family_position(const std::array<std::string_view, N>& words, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (text.find(words[i]) != std::string_view::npos) return i;
  return N;
}

template <class F>
void for_each_key(Db& db, F&& f) {
  for (const auto& [key, src] : db.sources) f(key);
  for (const auto& [key, bytes] : db.loaded) f(key);
}

}  // namespace

std::vector<std::string> Db::rank_fallback() {
  std::vector<std::tuple<std::size_t, std::size_t, std::string>> ranked;
  for_each_key(*this, [&](const std::string& key) {
    const std::string& normed = norm_key(key);
    ranked.emplace_back(family_position(kGeneralFamilies, normed), style_words(normed, ""), key);
  });
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> out;
  out.reserve(ranked.size());
  for (auto& r : ranked)
    if (out.empty() || out.back() != std::get<2>(r)) out.push_back(std::move(std::get<2>(r)));
  return out;
}

std::optional<Face> Db::search_script_fallback(char32_t c) {
  const auto search = [&](const auto& words) -> std::optional<Face> {
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> ranked;
    for_each_key(*this, [&](const std::string& key) {
      const std::string& normed = norm_key(key);
      const std::size_t pos = family_position(words, normed);
      if (pos < words.size()) ranked.emplace_back(style_words(normed, ""), pos, key);
    });
    std::sort(ranked.begin(), ranked.end());
    ranked.erase(std::unique(ranked.begin(), ranked.end(),
                             [](const auto& a, const auto& b) { return std::get<2>(a) == std::get<2>(b); }),
                 ranked.end());
    if (ranked.size() > kScriptFiles) ranked.resize(kScriptFiles);
    for (const auto& r : ranked) {
      const FileFaces* ff = faces_of(std::get<2>(r));
      if (!ff) continue;
      for (const Face& face : ff->faces)
        if (face.has_glyph(c)) return face;
    }
    return std::nullopt;
  };
  if (is_arabic(c)) return search(kArabicFamilies);
  if (is_hebrew(c)) return search(kHebrewFamilies);
  return std::nullopt;
}

std::optional<Face> Db::fallback_face(char32_t c) {
  if (const auto it = char_cache.find(c); it != char_cache.end()) {
    if (!it->second) return std::nullopt;
    return fallback_faces[*it->second];
  }
  std::optional<std::size_t> answer;
  if (std::optional<Face> face = search_script_fallback(c)) {
    const auto it = std::find(fallback_faces.begin(), fallback_faces.end(), *face);
    if (it != fallback_faces.end()) {
      answer = static_cast<std::size_t>(it - fallback_faces.begin());
    } else if (fallback_faces.size() < kMaxFallbackFaces) {
      fallback_faces.push_back(std::move(*face));
      answer = fallback_faces.size() - 1;
    }
  }
  for (std::size_t i = 0; !answer && i < kMaxFallbackFaces;) {
    if (i < fallback_faces.size()) {
      if (fallback_faces[i].has_glyph(c)) answer = i;
      ++i;
      continue;
    }
    // Every known face has been tried: load the next file within the budget.
    if (!fallback_list) fallback_list = rank_fallback();
    bool added = false;
    while (!added) {
      if (fallback_files > kGeneralFiles || fallback_bytes > kGeneralBytes ||
          fallback_next >= fallback_list->size())
        break;
      const FileFaces* ff = faces_of((*fallback_list)[fallback_next++]);
      if (!ff) continue;
      ++fallback_files;
      fallback_bytes = saturating_add<std::uint64_t>(fallback_bytes, ff->bytes->size());
      for (const Face& face : ff->faces) {
        fallback_faces.push_back(face);
        added = true;
      }
    }
    if (!added) break;
  }
  if (char_cache.size() >= kCharCacheLimit) char_cache.clear();
  char_cache.insert_or_assign(c, answer);
  if (!answer) return std::nullopt;
  return fallback_faces[*answer];
}

std::optional<Face> fallback_for(char32_t c) {
  if (excluded(c)) return std::nullopt;
  const Prefs p = prefs();
  const auto user_face = [c](std::string_view name) -> std::optional<Face> {
    const TextFont f = find(name);
    if (f.is_stroke()) return std::nullopt;
    Face face{f.data, f.face_index};
    if (!face.has_glyph(c)) return std::nullopt;
    return face;
  };
  for (const std::string& name : p.fallback_names)
    if (std::optional<Face> face = user_face(name)) return face;
  if (!p.font_alt.empty())
    if (std::optional<Face> face = user_face(p.font_alt)) return face;
  return lock()->fallback_face(c);
}

OutlineRef fallback_glyph(char32_t c) {
  // A line of a drawing asks again for the few characters its text uses, a
  // glyph at a time: each thread keeps the outlines it was last given, so
  // that those cost no copy of the preferences, no lock and no search. An
  // outline found stays the answer while the preferences stay the same (the
  // searches remember theirs); a character without one is searched again.
  struct Kept {
    char32_t c = 0;
    std::uint64_t generation = 0;
    OutlineRef glyph;
  };
  thread_local std::array<Kept, 64> kept;
  const std::uint64_t generation = prefs_generation();
  Kept& slot = kept[c % kept.size()];
  if (slot.glyph && slot.c == c && slot.generation == generation) return slot.glyph;
  const std::optional<Face> face = fallback_for(c);
  if (!face) return nullptr;
  OutlineRef g = outline(*face, GlyphKey::ch(c));
  if (!g->found) return nullptr;
  slot = Kept{c, generation, g};
  return g;
}

OutlineRef glyph_or_fallback(const Face& face, char32_t c) {
  OutlineRef g = outline(face, GlyphKey::ch(c));
  if (g->found || is_white_space(c)) return g;
  if (OutlineRef fb = fallback_glyph(c)) return fb;
  return g;
}

}  // namespace kavrel::fonts::ttf
