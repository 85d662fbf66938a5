// Command suggestions: the registry's top-level commands whose id begins with
// what was typed, or that have the typed text as a whole alias.
#include "ui/chrome/cmdline.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "engine/registry.hpp"

namespace kavrel::ui::cmdline {

std::vector<Suggestion> suggestions(const commands::Registry& registry, std::string_view typed) {
  std::vector<Suggestion> out;
  if (typed.empty() || typed.find(' ') != std::string_view::npos) return out;
  const std::string needle = ascii_lowercase(typed);
  for (const engine::CommandSpec& row : registry.rows) {
    if (row.id.find('.') != std::string_view::npos) continue;
    const bool alias = std::find(row.aliases.begin(), row.aliases.end(), needle) != row.aliases.end();
    if (!row.id.starts_with(needle) && !alias) continue;
    out.push_back({ascii_uppercase(row.id), row.label});
  }
  std::stable_sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) {
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
  });
  if (out.size() > kMaxSuggestions) out.resize(kMaxSuggestions);
  return out;
}

}  // namespace kavrel::ui::cmdline
