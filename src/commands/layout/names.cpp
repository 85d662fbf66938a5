// The helpers every layout, viewport and plotting command shares: layout
// name rules and lookups, the layout a call targets, the usable viewports of
// the current layout, and the scale and layer-list readers.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/layout/layout.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout {

namespace {

// Counted in characters, not bytes, so accented letters do not shorten the limit.
constexpr std::size_t kMaxLayoutName = 255;
constexpr std::uint32_t kMaxAutoNumber = 10'000;
constexpr std::size_t kMaxLayerNames = 10'000;
// Heights at or below this count as zero.
constexpr double kTinySize = 1e-12;

// The first test covers the control characters, including DEL and the range up to 0x9F; the second
// covers punctuation.
bool reserved_in_name(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  return std::u32string_view(U"\"*,/:;<=>?\\`|").find(c) != std::u32string_view::npos;
}

// Which numbers n up to kMaxAutoNumber a layout takes with the name
// "{prefix}{n}{suffix}" (ASCII case ignored, n in decimal without leading
// zeros): one pass over the names, for automatic names that may try
// thousands of candidates.
std::vector<bool> taken_numbers(const doc::Drawing& drawing, std::string_view prefix, std::string_view suffix) {
  // Five digits reach at most 99999, so the sum below cannot overflow 32 bits; raising
  // `kMaxAutoNumber` past that needs more digits here.
  constexpr std::size_t kMaxDigits = 5;  // of kMaxAutoNumber
  // One extra slot lets a number index the list directly.
  std::vector<bool> taken(kMaxAutoNumber + 1);
  for (const doc::Layout& l : *drawing.layouts) {
    const std::string_view name = l.name;
    // The name must be strictly longer than prefix and suffix together. That leaves at least one
    // character for `digits.front()` and keeps the two ends from overlapping.
    if (name.size() <= prefix.size() + suffix.size()) continue;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // "Layout01" is a different name from "Layout1", so a leading zero does not take the number.
    if (digits.size() > kMaxDigits || digits.front() == '0') continue;
    if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (!ascii_iequals(name.substr(0, prefix.size()), prefix) ||
        !ascii_iequals(name.substr(name.size() - suffix.size()), suffix)) {
      continue;
    }
    std::uint32_t n = 0;
    // With the prefix "Layout", the name "LAYOUT12" leaves "12", which gives 1 and then 1 * 10 + 2
    // = 12.
    for (const char c : digits) n = n * 10 + static_cast<std::uint32_t>(c - '0');
    // Five digits can still spell 10001 to 99999, which would index past the end of the list.
    if (n <= kMaxAutoNumber) taken[n] = true;
  }
  return taken;
}

}  // namespace

bool usable(const doc::Viewport& vp) noexcept {
  // Written as "greater than" tests, so a height that is not a number fails as well.
  return vp.id != 1 && vp.on && vp.height > kTinySize && vp.view_height > kTinySize;
}

std::expected<std::string, EngineError> check_name(std::string_view id, const doc::LayoutList& layouts,
                                                   std::string_view proposed,
                                                   std::optional<std::string_view> renaming) {
  // Trimming comes first, so a name of blanks counts as empty and the length, the clash test and
  // the result all use the trimmed text.
  const std::string_view name = trim_white_space(proposed);
  if (name.empty()) return std::unexpected(commands::bad(id, "layout name is empty"));
  if (utf8_length(name) > kMaxLayoutName) {
    return std::unexpected(commands::bad(id, "layout name is longer than 255 characters"));
  }
  std::size_t pos = 0;
  while (pos < name.size()) {
    // `utf8_next` moves `pos` on to the next character. Text that does not decode is refused like
    // a reserved character.
    const std::optional<char32_t> c = utf8_next(name, pos);
    if (!c || reserved_in_name(*c)) {
      return std::unexpected(commands::bad(id, "invalid layout name `" + std::string(name) + "`"));
    }
  }
  if (ascii_iequals(name, "Model")) return std::unexpected(commands::bad(id, "`Model` is reserved"));
  for (const doc::Layout& l : layouts) {
    if (!ascii_iequals(l.name, name)) continue;
    // Only the layout being renamed is passed over; the loop goes on, so a clash with any other
    // layout is still found.
    if (renaming && ascii_iequals(*renaming, l.name)) continue;
    return std::unexpected(commands::bad(id, "layout `" + std::string(name) + "` already exists"));
  }
  return std::string(name);
}

std::expected<std::string, EngineError> layout_name(std::string_view id, const doc::Drawing& drawing,
                                                    std::string_view typed) {
  // Returns the stored spelling rather than the typed one, because callers go on to compare it
  // exactly with `==`.
  if (const doc::Layout* l = drawing.layout(typed)) return l->name;
  return std::unexpected(commands::bad(id, "no layout `" + std::string(typed) + "`"));
}

std::string next_layout_name(const doc::Drawing& drawing) {
  const std::vector<bool> taken = taken_numbers(drawing, "Layout", "");
  // The lowest gap is filled: with "Layout1" and "layout3" present the result is "Layout2".
  for (std::uint32_t i = 1; i <= kMaxAutoNumber; ++i) {
    if (!taken[i]) return "Layout" + std::to_string(i);
  }
  return "Layout";
}

std::optional<std::string> copy_name(const doc::Drawing& drawing, std::string_view source) {
  const std::string prefix = std::string(source) + " (";
  const std::vector<bool> taken = taken_numbers(drawing, prefix, ")");
  // Numbering starts at 2, the source counting as the first. The source name is used whole, so a
  // copy of "Plan (2)" becomes "Plan (2) (2)".
  for (std::uint32_t i = 2; i <= kMaxAutoNumber; ++i) {
    if (!taken[i]) return prefix + std::to_string(i) + ")";
  }
  return std::nullopt;
}

std::expected<std::string, EngineError> target_layout(const Session& session, std::string_view id,
                                                      const JsonValue& params) {
  // An explicit `layout` is looked up in the drawing and works from the Model tab too; only
  // without it does the current tab matter.
  if (const std::optional<std::string_view> named = commands::str_param(params, "layout")) {
    const doc::Drawing* d = session.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    return layout_name(id, *d, *named);
  }
  const DocState* doc = session.state();
  if (doc == nullptr || !doc->layout) {
    return std::unexpected(
        commands::bad(id, "** Command not allowed in Model Tab ** (switch to a layout or pass `layout`)"));
  }
  return *doc->layout;
}

std::expected<std::vector<ViewportRef>, EngineError> layout_viewports(const Session& session) {
  const DocState* doc = session.state();
  if (doc == nullptr || !doc->layout || !doc->drawing) {
    return std::unexpected(commands::bad("mspace", "** Command not allowed in Model Tab **"));
  }
  std::vector<ViewportRef> out;
  const doc::EntityStore* store = doc->drawing->space(doc::Space::paper(*doc->layout));
  // A current layout with no entity store gives an empty list, not an error, so callers must
  // handle both.
  if (store == nullptr) return out;
  for (const auto& e : store->iter()) {
    const auto* vp = e->kind.get_if<doc::Viewport>();
    // Each viewport is copied, so the result is a snapshot and editing it does not change the
    // drawing.
    if (vp != nullptr && usable(*vp)) out.emplace_back(e->handle, *vp);
  }
  return out;
}

std::optional<std::string> current_layout(const Session& session) {
  const DocState* doc = session.state();
  if (doc == nullptr || !doc->drawing) return std::nullopt;
  if (doc->layout) return doc->layout;
  const doc::Layout* best = nullptr;
  for (const doc::Layout& l : *doc->drawing->layouts) {
    // The strict comparison keeps the first of several layouts with the same lowest tab order.
    if (best == nullptr || l.tab_order < best->tab_order) best = &l;
  }
  if (best == nullptr) return std::nullopt;
  return best->name;
}

std::optional<double> parse_scale(const JsonValue& value) {
  std::optional<double> out;
  if (value.is_number()) {
    out = value.as_f64();
  } else if (const std::optional<std::string_view> raw = value.as_string()) {
    const std::string_view text = trim_white_space(*raw);
    const std::size_t sep = text.find_first_of(":/");
    if (sep != std::string_view::npos) {
      const std::optional<double> a = parse_real(trim_white_space(text.substr(0, sep)));
      const std::optional<double> b = parse_real(trim_white_space(text.substr(sep + 1)));
      // "1:50" gives 1 / 50 = 0.02. A zero divisor is not tested here: the division then yields
      // infinity or not-a-number, which the final check turns into none.
      if (a && b) out = *a / *b;
    } else {
      std::string_view number = text;
      while (!number.empty() && (number.back() == 'x' || number.back() == 'X')) number.remove_suffix(1);
      // Trailing x letters are gone by now, so "0.5x" is read as 0.5. The ratio branch does not
      // strip them.
      out = parse_real(number);
    }
  }
  // One check for numbers, ratios and plain texts alike: zero, negative and non-finite scales all
  // give none.
  if (out && std::isfinite(*out) && *out > 0) return out;
  return std::nullopt;
}

std::vector<std::string> layer_list(const JsonValue& value) {
  std::vector<std::string> out;
  const auto take = [&](std::string_view name) {
    name = trim_white_space(name);
    // Blank names do not count towards the limit, and names past it are dropped without an error.
    if (!name.empty() && out.size() < kMaxLayerNames) out.emplace_back(name);
  };
  if (const JsonArray* a = value.if_array()) {
    for (const JsonValue& v : *a) {
      // Array items that are not texts are skipped. A comma inside an item is kept, since only the
      // single-text form is split.
      if (const std::optional<std::string_view> s = v.as_string()) take(*s);
    }
  } else if (const std::optional<std::string_view> s = value.as_string()) {
    std::string_view rest = *s;
    while (out.size() < kMaxLayerNames) {
      const std::size_t comma = rest.find(',');
      // Without a further comma `substr` takes the whole rest, so the last name is included before
      // the loop ends. "A, ,B" gives "A" and "B".
      take(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return out;
}

std::expected<void, EngineError> commit(Session& session, doc::Drawing next) {
  // The drawing is replaced whole, so callers finish every check on their own copy first. Anything
  // read from the session's drawing earlier is out of date afterwards.
  auto d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  **d = std::move(next);
  return {};
}

std::string message_of(const EngineError& error) {
  if (const auto* bad = error.as<EngineError::InvalidParams>()) return bad->message;
  return error.display();
}

EngineError plain(EngineError error) {
  // Only a parameter error is rebuilt, which drops the command id it carries; other kinds pass
  // through unchanged.
  if (const auto* bad = error.as<EngineError::InvalidParams>()) return EngineError::message(bad->message);
  return error;
}

}  // namespace kavrel::commands::layout
