// The process-wide font, autosave and template preferences, each under a lock.
#include "engine/process_settings.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include "base/utf8.hpp"

namespace kavrel::engine {

namespace {

// One text preference and its lock.
struct Guarded {
  std::mutex mutex;
  std::string value;

  std::string get() {
    std::lock_guard lock(mutex);
    // The copy is made while the lock is held, so a later put cannot change what the caller got.
    return value;
  }
  void put(std::string v) {
    std::lock_guard lock(mutex);
    value = std::move(v);
  }
};

Guarded& font_alt_pref() {
  // Built on the first call, which C++ makes thread-safe, so callers do not depend on static
  // initialisation order.
  static Guarded g;
  return g;
}
Guarded& fallback_pref() {
  static Guarded g;
  return g;
}
Guarded& savefilepath_pref() {
  static Guarded g;
  return g;
}
Guarded& template_pref() {
  static Guarded g;
  return g;
}
std::atomic<std::uint32_t>& savetime_pref() {
  static std::atomic<std::uint32_t> minutes{autosave::kDefaultSaveTime};
  return minutes;
}

// At most n code points of a UTF-8 text.
std::string first_code_points(std::string_view s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a code point; any other byte starts one. Cutting only at
    // a start keeps sequences whole: with n = 1, the bytes C3 A9 61 count C3, skip A9 and stop at
    // 61, returning the first two.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) return std::string(s.substr(0, i));
      ++count;
    }
  }
  return std::string(s);
}

}  // namespace

namespace ttf {

std::string font_alt() { return font_alt_pref().get(); }

void set_font_alt(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  // Trimming comes first, so a dot with spaces around it also clears the setting.
  font_alt_pref().put(t == "." ? std::string() : first_code_points(t, 255));
}

std::string fallback_fonts() { return fallback_pref().get(); }

void set_fallback_fonts(std::string_view text) {
  std::string joined;
  std::size_t start = 0;
  // After a trailing separator start equals the size; substr still accepts that and gives an empty
  // piece, which is skipped. "Arial; ,Noto" becomes "Arial, Noto".
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(",;", start);
    const std::string_view piece =
        trim_white_space(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!piece.empty()) {
      if (!joined.empty()) joined += ", ";
      joined += piece;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  fallback_pref().put(std::move(joined));
}

}  // namespace ttf

namespace autosave {

// Relaxed order is enough, as no other data is published through this number.
std::uint32_t savetime() { return savetime_pref().load(std::memory_order_relaxed); }
void set_savetime(std::uint32_t minutes) { savetime_pref().store(minutes, std::memory_order_relaxed); }
std::string savefilepath() { return savefilepath_pref().get(); }
// A lone dot is stored as it is here, not taken as a request to clear.
void set_savefilepath(std::string_view text) { savefilepath_pref().put(std::string(trim_white_space(text))); }

}  // namespace autosave

namespace templates {

std::string qnew_template() { return template_pref().get(); }

void set_qnew_template(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  template_pref().put(t == "." ? std::string() : std::string(t));
}

}  // namespace templates
}  // namespace kavrel::engine
