// Translations: catalog parsing, lookup with the English fallback, plural
// rules, placeholders, locale tags, language choice and catalog completeness.
#include "ui/i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kavrel::ui::i18n {
namespace {
namespace KAVREL_UNITY_ID {

// Checks the translation functions from raw catalog text up to the language in force on a thread.
// Parsing gives a map keyed by context and source and collects bad lines as messages instead of
// stopping at them. A lookup that finds nothing hands back the source text, which is why English
// needs no catalog. The format, plural and locale tests are mostly tables of input and expected
// result, so a new case is one more row. The language belongs to the thread and changes through
// LanguageScope, so a scope must end before a later test expects "en".
TEST(Catalog, ParsesEntriesAndReportsBadLines) {
  const std::string text =
      "# header\n"
      "\n"
      "\tOpen\tÖffnen\r\n"
      "\tOpen \tÖffnen (blank)\n"
      "\tA\t\n"              // 5: no translation
      "\t\tB\n"              // 6: no source
      "\ta\tb\tc\n"          // 7: four fields
      " #x\ty\n"             // 8: not a comment, two fields
      "@plural\t{n} file\t{n} Datei|{n} Dateien\n"
      "\tOpen\tAufmachen";   // 10: duplicate, later wins
  const ParsedCatalog p = parse(text);
  EXPECT_EQ(p.errors, (std::vector<std::string>{
                          "line 5: expected context, source, translation", "line 6: expected context, source, translation",
                          "line 7: expected context, source, translation", "line 8: expected context, source, translation",
                          "line 10: duplicate key Open"}));
  EXPECT_EQ(p.map.size(), 3u);
  EXPECT_EQ(p.map.at(CatalogKey{"", "Open"}), "Aufmachen");
  // The trailing blank is part of the key, so "Open " is an entry of its own and not a duplicate.
  EXPECT_EQ(p.map.at(CatalogKey{"", "Open "}), "Öffnen (blank)");
  // Plural forms stay together in one string; parsing does not split them at the bar.
  EXPECT_EQ(p.map.at(CatalogKey{"@plural", "{n} file"}), "{n} Datei|{n} Dateien");
}

TEST(Catalog, LookupFallsBackToEnglish) {
  EXPECT_EQ(tr("de", "Cancel"), "Abbrechen");
  EXPECT_EQ(tr("uk", "Cancel"), "Скасувати");
  EXPECT_EQ(tr("en", "Cancel"), "Cancel");
  EXPECT_EQ(tr("fr", "Cancel"), "Cancel");
  EXPECT_EQ(tr("de", "Cancel "), "Cancel ");
  EXPECT_EQ(tr("de", "no such text anywhere"), "no such text anywhere");
  EXPECT_EQ(catalog("en"), nullptr);
  // Codes must match exactly here, while locale_language further down ignores case.
  EXPECT_EQ(catalog("DE"), nullptr);
}

// Every interface text of the frame has an entry in every catalog, and no
// catalog has a malformed or duplicate line.
TEST(Catalog, EveryCatalogIsComplete) {
  for (const Language& lang : languages()) {
    if (lang.catalog_text.empty()) continue;
    const ParsedCatalog p = parse(lang.catalog_text);
    // The message is built only when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(p.errors.empty()) << lang.code << ": " << p.errors.front();
    for (std::string_view s : interface_strings()) {
      EXPECT_TRUE(p.map.contains(CatalogKey{"", s})) << lang.code << " lacks \"" << s << "\"";
    }
    // Placeholders survive translation.
    for (const auto& [key, translation] : p.map) {
      for (std::string_view name : {"{title}", "{error}", "{n}", "{time}", "{size}"}) {
        // Compared both ways: a placeholder may be neither lost nor added. Only its presence
        // counts, not how often it occurs.
        EXPECT_EQ(key.source.find(name) != std::string_view::npos,
                  translation.find(name) != std::string_view::npos)
            << lang.code << ": " << key.source;
      }
    }
  }
}

TEST(Format, PlaceholdersInOnePass) {
  // A value put in is not scanned again, so {b} leaves a literal "{a}". Of two arguments with one
  // name the first wins, and a name runs from the first open brace to the next closing one.
  const std::tuple<const char*, std::vector<Arg>, const char*> cases[] = {
      {"{a} and {b}", {{"a", "1"}, {"b", "{a}"}}, "1 and {a}"},
      {"{missing} stays", {}, "{missing} stays"},
      {"open { brace {a", {{"a", "x"}}, "open { brace {a"},
      {"{a}{a}", {{"a", "x"}, {"a", "y"}}, "xx"},
      {"{{a}", {{"{a", "n"}}, "n"},
  };
  for (const auto& [templ, args, want] : cases) EXPECT_EQ(format(templ, args), want) << templ;
}

TEST(Plural, RulesAndCount) {
  // The last two digits decide: 21 and 101 take form 0, but 11 and 111 take form 2, as 12 to 14
  // do.
  const std::pair<std::uint64_t, std::size_t> uk[] = {{1, 0},  {21, 0}, {101, 0}, {2, 1},   {3, 1},   {4, 1},  {22, 1},
                                                      {0, 2},  {5, 2},  {11, 2},  {12, 2},  {14, 2},  {111, 2}, {112, 2}};
  for (const auto& [n, form] : uk) EXPECT_EQ(plural_uk(n), form) << n;
  EXPECT_EQ(plural_pt(0), 0u);
  EXPECT_EQ(plural_pt(1), 0u);
  EXPECT_EQ(plural_pt(2), 1u);
  EXPECT_EQ(plural_en(0), 1u);
  EXPECT_EQ(plural_en(1), 0u);
  // Without an entry the English templates are used.
  LanguageScope scope("de");
  EXPECT_EQ(count(1, "{n} file", "{n} files"), "1 file");
  EXPECT_EQ(count(1000000, "{n} file", "{n} files"), "1000000 files");
}

TEST(Locale, TagsAndChoice) {
  const std::pair<const char*, std::optional<std::string_view>> tags[] = {
      {"en_US.UTF-8", "en"}, {"pt-PT", "pt-BR"}, {"PT", "pt-BR"}, {"uk-UA", "uk"}, {"de@euro", "de"},
      {"es-419", "es"},      {" de_AT ", "de"},  {"fr-FR", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
  };
  for (const auto& [tag, want] : tags) EXPECT_EQ(locale_language(tag), want) << tag;

  const std::vector<std::string> system{"fr-FR", "pt_BR.UTF-8", "de"};
  // The first supported entry in the system's order wins: French is passed over and Portuguese
  // comes before German.
  EXPECT_EQ(resolve(Preference{}, system), "pt-BR");
  EXPECT_EQ(resolve(Preference{"uk"}, system), "uk");
  EXPECT_EQ(resolve(Preference{}, std::vector<std::string>{"fr"}), "en");
  EXPECT_EQ(resolve(Preference{}, {}), "en");
  EXPECT_EQ(Preference::parse("EN"), std::nullopt);
  EXPECT_EQ(Preference::parse(" en"), std::nullopt);
  EXPECT_EQ(Preference::parse("pt-BR")->code, "pt-BR");
}

TEST(Locale, ScopeIsPerThreadAndRestored) {
  EXPECT_EQ(current(), "en");
  {
    LanguageScope outer("es");
    EXPECT_EQ(t("Save"), "Guardar");
    {
      LanguageScope inner("uk");
      EXPECT_EQ(current(), "uk");
    }
    EXPECT_EQ(current(), "es");
    std::string_view other;
    // A new thread starts at "en" and does not inherit "es"; the join makes the result ready to
    // read.
    std::thread([&] { other = current(); }).join();
    EXPECT_EQ(other, "en");
  }
  EXPECT_EQ(current(), "en");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::i18n
