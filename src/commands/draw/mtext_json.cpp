// MTEXT's JSON keys for paragraphs (indents, alignment, tabs, lists) and
// columns, the attachment names, and the number text of option defaults.
#include <algorithm>
#include <cmath>
#include <compare>
#include <string>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "fonts/mtext.hpp"

namespace kavrel::commands::draw {

namespace {

// Passed to every bad() call in this file, so each rejected key is reported under the same command
// id.
constexpr std::string_view kMtextId = "mtext";
// Order is data here: a name's position plus one is its attachment code, so "TL" is 1, "MC" is 5
// and "BR" is 9. attach_code() and attach_name() both depend on it.
constexpr std::string_view kAttachNames[] = {"TL", "TC", "TR", "ML", "MC", "MR", "BL", "BC", "BR"};

// A paragraph number key: none when missing; a finite number of magnitude
// at most 1000 when present.
[[nodiscard]] std::expected<std::optional<double>, EngineError> number_key(const JsonValue& params,
                                                                           std::string_view key) {
  const JsonValue* v = params.find(key);
  if (v == nullptr) return std::nullopt;
  const auto x = v->as_f64();
  // The finite test is needed beside the range test because NaN compares false with 1000 and would
  // slip through. A present but non-numeric value is an error, never a default.
  if (!x || !std::isfinite(*x) || std::abs(*x) > 1000) {
    return std::unexpected(bad(kMtextId, "`" + std::string(key) + "` must be a number"));
  }
  return *x;
}

// Folds case itself, so callers pass the name as typed. An unknown name gives an empty result,
// which json_paragraphs() turns into an error.
std::optional<fonts::ListStyle> list_style(std::string_view name) {
  const std::string n = ascii_lowercase(name);
  if (n == "bullet" || n == "bullets") return fonts::ListStyle::Bullet;
  if (n == "number" || n == "numbers" || n == "numbered") return fonts::ListStyle::Number;
  if (n == "lower" || n == "letter" || n == "letters") return fonts::ListStyle::LowerLetter;
  if (n == "upper") return fonts::ListStyle::UpperLetter;
  return std::nullopt;
}

// Expects lower case from the caller. The empty string matches nothing, which is how
// json_paragraphs() refuses an `align` that is not a string.
std::optional<std::uint8_t> align_code(std::string_view lower) {
  if (lower == "left" || lower == "l") return 1;
  if (lower == "center" || lower == "centre" || lower == "c") return 2;
  if (lower == "right" || lower == "r") return 3;
  if (lower == "justify" || lower == "j") return 4;
  if (lower == "distributed" || lower == "d") return 5;
  return std::nullopt;
}

// Splits at the two characters backslash and capital P. Empty paragraphs are kept, so "a\P\Pb"
// gives "a", "" and "b".
std::vector<std::string> split_paragraphs(std::string_view text) {
  std::vector<std::string> items;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find("\\P", from);
    if (at == std::string_view::npos) break;
    items.emplace_back(text.substr(from, at - from));
    from = at + 2;
  }
  // The tail is added even when empty, so the result always holds at least one item and empty text
  // gives one empty paragraph.
  items.emplace_back(text.substr(from));
  return items;
}

}  // namespace

std::optional<std::uint8_t> attach_code(std::string_view text) {
  // Blanks around the name and its case do not matter: " mc " matches index 4 and gives 5.
  const std::string_view t = trim_white_space(text);
  for (std::size_t i = 0; i < std::size(kAttachNames); ++i) {
    if (ascii_iequals(t, kAttachNames[i])) return static_cast<std::uint8_t>(i + 1);
  }
  return std::nullopt;
}

std::string_view attach_name(std::uint8_t code) {
  // Keeps the index inside the table for any code: 0 reads as 1 ("TL") and 12 as 9 ("BR").
  const std::uint8_t a = std::clamp<std::uint8_t>(code, 1, 9);
  return kAttachNames[a - 1];
}

namespace mtext_opts {

std::string trim(double x) {
  // Zeros go before the point, so stripping stops at the point and whole numbers keep their own
  // zeros: 2.5000 becomes "2.5" and 10.0000 becomes "10".
  std::string s = fmt_fixed(x, 4);
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace mtext_opts

[[nodiscard]] std::expected<std::string, EngineError> json_paragraphs(const JsonValue& params, std::string_view text) {
  // A list takes over the whole paragraph format: of the other keys only `indent` is read in this
  // branch, and it returns before the rest are looked at.
  if (const JsonValue* lv = params.find("list")) {
    std::optional<fonts::ListStyle> style;
    if (const auto* name = lv->if_string()) style = list_style(*name);
    if (!style) return std::unexpected(bad(kMtextId, "`list` must be bullet, number, lower or upper"));
    auto indent = number_key(params, "indent");
    if (!indent) return std::unexpected(indent.error());
    // A missing `indent` means 3.0 for lists, but 0 for plain paragraphs below.
    return fonts::mtext::para::list_contents(split_paragraphs(text), *style, indent->value_or(3.0));
  }
  fonts::ParaProps p;
  auto left = number_key(params, "indent");
  if (!left) return std::unexpected(left.error());
  auto first = number_key(params, "firstIndent");
  if (!first) return std::unexpected(first.error());
  auto right = number_key(params, "rightIndent");
  if (!right) return std::unexpected(right.error());
  // Left and right indents below zero become 0, while the first-line indent keeps its sign, so
  // `indent` 5 with `firstIndent` -5 stays a hanging indent.
  p.left = std::max(left->value_or(0.0), 0.0);
  p.first = first->value_or(0.0);
  p.right = std::max(right->value_or(0.0), 0.0);
  if (const JsonValue* av = params.find("align")) {
    const std::string name = av->if_string() != nullptr ? ascii_lowercase(*av->if_string()) : std::string();
    const auto code = align_code(name);
    if (!code) return std::unexpected(bad(kMtextId, "`align` must be left, center, right, justify or distributed"));
    p.align = *code;
  }
  if (const JsonValue* tv = params.find("tabs")) {
    constexpr std::string_view msg = "`tabs` must be an array of numbers";
    const JsonArray* arr = tv->if_array();
    if (arr == nullptr) return std::unexpected(bad(kMtextId, msg));
    // Tabs past the limit are dropped without being checked; a bad value within it fails the whole
    // call.
    const std::size_t n = std::min(arr->size(), fonts::mtext::para::kMaxTabs);
    for (std::size_t i = 0; i < n; ++i) {
      const auto x = (*arr)[i].as_f64();
      // Written as a negated range so that NaN, which fails both comparisons, is refused too.
      if (!x || !(*x >= 0 && *x <= 1000)) return std::unexpected(bad(kMtextId, msg));
      p.tabs.push_back(fonts::TabStop{*x, fonts::TabKind::Left});
    }
    std::stable_sort(p.tabs.begin(), p.tabs.end(), [](const fonts::TabStop& a, const fonts::TabStop& b) {
      return std::strong_order(a.pos, b.pos) < 0;
    });
  }
  // Properties equal to the defaults add no code, so plain text comes back unchanged.
  if (p.eq(fonts::mtext::para::DEFAULT_PROPS)) return std::string(text);
  return p.code() + std::string(text);
}

// An empty optional means no columns; an error means columns were asked for but cannot be built.
// `height` serves only as the default gutter.
[[nodiscard]] std::expected<std::optional<doc::MTextColumns>, EngineError> json_columns(const JsonValue& params,
                                                                                        double height, double width) {
  const JsonValue* cv = params.find("columns");
  if (cv == nullptr || cv->is_null()) return std::nullopt;
  std::string type = "static";
  if (const JsonValue* tv = cv->is_object() ? cv->find("type") : nullptr; tv != nullptr && tv->if_string() != nullptr) {
    type = ascii_lowercase(*tv->if_string());
  }
  doc::MTextColumnType kind = doc::MTextColumnType::Static;
  if (type == "s" || type == "static") {
    kind = doc::MTextColumnType::Static;
  } else if (type == "d" || type == "dynamic") {
    kind = doc::MTextColumnType::Dynamic;
  } else if (type == "no" || type == "none") {
    // Leaves before the width check, so "none" works without a `width`.
    return std::nullopt;
  } else {
    return std::unexpected(bad(kMtextId, "`columns.type` must be static or dynamic"));
  }
  if (!(width > 0)) return std::unexpected(bad(kMtextId, "columns need a `width` (the width of one column)"));
  // Finds nothing in a non-object value, so `columns: true` passes as static but then ends in the
  // height error.
  const auto key = [&](std::string_view k) -> const JsonValue* { return cv->is_object() ? cv->find(k) : nullptr; };
  std::vector<double> kept;
  if (const JsonValue* hv = key("heights"); hv != nullptr && hv->if_array() != nullptr) {
    const JsonArray& arr = *hv->if_array();
    const std::size_t n = std::min<std::size_t>(arr.size(), 1000);
    for (std::size_t i = 0; i < n; ++i) {
      const auto x = arr[i].as_f64();
      // Unusable entries are skipped, not reported.
      if (x && std::isfinite(*x) && *x > 0) kept.push_back(*x);
    }
  }
  std::optional<double> col_height;
  if (const JsonValue* hv = key("height")) {
    // Zero counts as given: it blocks the fallback to `heights` and then fails the positive check.
    if (const auto x = hv->as_f64(); x && std::isfinite(*x) && *x >= 0) col_height = *x;
  }
  // Without a usable `height` the tallest column decides: 40, 60, 50 gives 60.
  if (!col_height && !kept.empty()) col_height = *std::max_element(kept.begin(), kept.end());
  if (!col_height || !(*col_height > 0)) return std::unexpected(bad(kMtextId, "columns need a positive `height`"));
  const bool dynamic = kind == doc::MTextColumnType::Dynamic;
  std::uint64_t count = dynamic ? 1 : 2;
  if (const JsonValue* nv = key("count"); nv != nullptr && nv->if_number() != nullptr && nv->if_number()->is_integer()) {
    if (const auto u = nv->if_number()->as_u64()) count = *u;
  }
  // Also makes the later cast to 16 bits lossless: 0 becomes 1 and 500 becomes 100.
  count = std::clamp<std::uint64_t>(count, 1, 100);
  double gutter = height;
  if (const JsonValue* gv = key("gutter")) {
    if (const auto x = gv->as_f64(); x && std::isfinite(*x) && *x >= 0) gutter = *x;
  }
  bool reversed = false;
  if (const JsonValue* rv = key("reversed"); rv != nullptr && rv->if_bool() != nullptr) reversed = *rv->if_bool();
  doc::MTextColumns c;
  c.type = kind;
  c.count = static_cast<std::uint16_t>(count);
  c.gutter = gutter;
  c.height = *col_height;
  // Must read `kept` before the next line moves it away. For static columns the list only feeds
  // the fallback height and is not stored.
  c.auto_height = dynamic && kept.empty();
  if (dynamic) c.heights = std::move(kept);
  c.flow_reversed = reversed;
  return c;
}

}  // namespace kavrel::commands::draw
