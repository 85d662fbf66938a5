// Interface translations: the compiled-in catalogs, lookup with English as the
// fallback, plural forms, named placeholders, the mapping of system locale tags
// to catalog codes and the interface thread's current language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavrel::ui::i18n {

struct CatalogKey {
  std::string_view context;
  std::string_view source;
  friend bool operator==(const CatalogKey&, const CatalogKey&) = default;
};

struct CatalogKeyHash {
  std::size_t operator()(const CatalogKey& k) const noexcept;
};

// Keys and translations are slices of the catalog text.
using CatalogMap = std::unordered_map<CatalogKey, std::string_view, CatalogKeyHash>;

struct ParsedCatalog {
  CatalogMap map;
  std::vector<std::string> errors;  // in the order they arose
};

// Lines of "context\tsource\ttranslation"; "#" lines and empty lines skipped.
ParsedCatalog parse(std::string_view text);

using PluralRule = std::size_t (*)(std::uint64_t n);
std::size_t plural_en(std::uint64_t n);
std::size_t plural_pt(std::uint64_t n);
std::size_t plural_uk(std::uint64_t n);

struct Language {
  std::string_view code;
  std::string_view native_name;
  std::string_view catalog_text;
  PluralRule plural;
  std::size_t forms;
};

// en, uk, pt-BR, de, es in this order.
std::span<const Language> languages();

// The catalog of a code; none for English and for unknown codes. Parsed once
// per language on first use, from any thread.
const CatalogMap* catalog(std::string_view code);

// The interface thread's language; "en" on every thread until a scope sets it.
std::string_view current();

// Sets the thread's language for its lifetime and puts the previous one back.
class LanguageScope {
 public:
  explicit LanguageScope(std::string_view code);
  ~LanguageScope();
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

 private:
  std::string_view previous_;
};

// The translation of `source` in `code`, else `source` itself.
std::string_view tr(std::string_view code, std::string_view source);
// tr in the current language.
std::string_view t(std::string_view source);

using Arg = std::pair<std::string_view, std::string_view>;
// Translates the template, then fills {name} placeholders in one pass; values
// are copied as they are, unknown placeholders stay as written.
std::string format(std::string_view templ, std::span<const Arg> args);
std::string format(std::string_view templ, std::initializer_list<Arg> args);
// format written over `out`, whose storage is kept (texts made every frame);
// no argument may view `out` itself.
void format_to(std::string& out, std::string_view templ, std::span<const Arg> args);
void format_to(std::string& out, std::string_view templ, std::initializer_list<Arg> args);
// The plural form of the current language for n, with {n} filled.
std::string count(std::uint64_t n, std::string_view singular, std::string_view plural);

// The catalog code a system locale tag ("pt_BR.UTF-8", "de@euro") stands for.
std::optional<std::string_view> locale_language(std::string_view tag);

// The user's choice: "auto" or one of the five codes.
struct Preference {
  std::string code = "auto";
  // Exact and case-sensitive.
  static std::optional<Preference> parse(std::string_view text);
  static constexpr std::string_view codes() { return "auto, en, uk, pt-BR, de or es"; }
  friend bool operator==(const Preference&, const Preference&) = default;
};

// The language to use: the preference's own code, else the first system tag
// that maps to a catalog, else "en".
std::string_view resolve(const Preference& pref, std::span<const std::string> system_tags);

// Every English interface text of the frame, for the catalog completeness check.
std::span<const std::string_view> interface_strings();

}  // namespace kavrel::ui::i18n
