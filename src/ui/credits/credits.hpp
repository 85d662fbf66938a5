// The About box's credits: the people and the models that contributed to the
// program, from lists compiled into it (which may be empty), with their
// figures, sort orders and the two tabs that show them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::ui::managers {
class TempStore;
}

namespace kavrel::ui::credits {

// Opens an address in the desktop's browser.
using LinkOpener = std::function<void(std::string_view url)>;

// What the About box and its tabs draw with: the run's window state and the
// browser hand-off.
struct Gui {
  managers::TempStore& temp;
  const LinkOpener& open_link;
};

struct Contributor {
  std::string_view handle;
  std::string_view first_commit;  // YYYY-MM-DDTHH:MM:SSZ or empty
  std::string_view last_commit;
  std::optional<std::string_view> display_name;
  std::optional<std::string_view> real_name;
  std::uint64_t merged_prs = 0;
  std::uint64_t commits = 0;
  std::uint64_t lines_added = 0;
  std::uint64_t lines_deleted = 0;
  std::uint64_t assets_added = 0;
  std::uint64_t assets_removed = 0;

  // "@{}: {} PRs, {} commits, +{} / −{} lines (Δ {}), +{} / −{} binary assets, {} – {}".
  std::string summary() const;
};

struct Model {
  std::string_view company;
  std::string_view model;
  std::string_view version;
  std::uint64_t commits = 0;
  std::uint64_t lines_added = 0;
  std::uint64_t lines_deleted = 0;
};

enum class Names : std::uint8_t { Username, DisplayName, RealName };
enum class Arrangement : std::uint8_t { GrabBag, Table };

inline constexpr std::size_t kSortKeys = 10;

// The Contributors tab's view settings; kept under "credits_view".
struct View {
  bool ascending = true;
  Arrangement arrangement = Arrangement::GrabBag;
  Names names = Names::Username;
  std::size_t key = 8;  // "First commit"
  bool operator==(const View&) const = default;
};

// The built-in lists.
std::span<const Contributor> contributors();
std::span<const Model> models();

// Profile page of a user name on the code-hosting service.
std::string profile_url(std::string_view handle);
// True for an http(s) address the program itself names (the About links and
// the built-in contributors' profile pages): the only ones it opens.
bool known_link(std::string_view url);
// Hands a known address to xdg-open (as an argv, never a shell); false when
// the address is refused or the opener could not start.
bool open_in_browser(std::string_view url);

// "1,234,567".
std::string group(std::uint64_t n);
// "+1,234" or "−1,234" (U+2212).
std::string signed_text(std::int64_t n);
// "—" for empty, the date of a date-time, else the text itself.
std::string date_cell(std::string_view timestamp);
// "@handle", or the chosen name when the record has it.
std::string shown_name(const Contributor& c, Names names);

// The header, long label and direction of a sort key.
std::string_view key_header(std::size_t key);
std::string_view key_label(std::size_t key);
bool key_ascending(std::size_t key);

// Negative, zero or positive.
int compare(const Contributor& a, const Contributor& b, Names names, std::size_t key);
std::vector<const Contributor*> sorted(std::span<const Contributor> records, Names names, std::size_t key,
                                       bool ascending);

// The tabs' bodies; the records are the built-in lists unless given.
void contributors_ui(Gui& gui);
void contributors_ui(Gui& gui, std::span<const Contributor> records);
// The table arrangement's header and rows, inside a 10-column grid.
void table(Gui& gui, View& view, std::span<const Contributor* const> order);
void models_ui(Gui& gui);
void models_ui(Gui& gui, std::span<const Model> records, std::span<const Contributor> people);

}  // namespace kavrel::ui::credits
