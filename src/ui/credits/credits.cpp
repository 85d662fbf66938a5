// Credits: figures, sort orders, the Contributors and Models tabs, and the
// hand-off of the program's own links to the desktop's browser.
#include "ui/credits/credits.hpp"

#include <imgui.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <vector>
#include <thread>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "ui/control/widgets.hpp"
#include "ui/credits/links.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/temp.hpp"
#include "ui/theme/theme.hpp"

// Draws the contributor and model lists and formats their figures. contributors_ui reads the View
// (name form, sort key, direction, arrangement) from the temp store, lets the controls change it,
// sorts pointers to the records by it, draws them as a run of links or through table, and stores
// the View back at the end, so choices last from frame to frame. models_ui keeps no state and
// draws a plain table. Clicks on names go out through gui.open_link; open_in_browser starts a
// separate process for addresses that known_link accepts.
extern char** environ;

namespace kavrel::ui::credits {

namespace {

// The built-in lists: only what the project itself knows to be true, and so
// far it keeps no such records.
constexpr std::array<Contributor, 0> kContributors{};
constexpr std::array<Model, 0> kModels{};

constexpr std::string_view kProfilePrefix = "https://github.com/";

struct SortKey {
  std::string_view header;
  std::string_view label;
  bool ascending;
};

// The index is the sort key: the switch in compare and the cells written by table follow this
// order, so they must change together. ascending is the direction a key starts with: figures begin
// with the largest, names and dates with the smallest.
constexpr std::array<SortKey, kSortKeys> kKeys = {{
    {"Name", "Name (A–Z)", true},
    {"PRs", "Merged PRs", false},
    {"Commits", "Commits", false},
    {"+LOC", "Lines added", false},
    {"−LOC", "Lines deleted", false},
    {"ΔLOC", "Line delta", false},
    {"+Bin", "Binary assets added", false},
    {"−Bin", "Binary assets removed", false},
    {"First", "First commit", true},
    {"Last", "Last commit", true},
}};

// Wide enough for any difference of two unsigned 64-bit figures.
__int128 delta(const Contributor& c) {
  // The casts come before the subtraction; 3 added and 5 deleted would otherwise wrap around
  // instead of giving -2.
  return static_cast<__int128>(c.lines_added) - static_cast<__int128>(c.lines_deleted);
}

std::string signed_wide(__int128 n) {
  const bool negative = n < 0;
  // Negating n + 1 and adding 1 back avoids overflow at the smallest value, whose magnitude does
  // not fit the signed type. For -5, n + 1 is -4, negated 4, plus 1 is 5.
  const unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(n + 1)) + 1 : static_cast<unsigned __int128>(n);
  std::string digits;
  unsigned __int128 v = magnitude;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the number of digits left is a multiple of 3: for 1234567 before index 1
    // (6 left) and index 4 (3 left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  // Zero counts as not negative and shows as "+0".
  return (negative ? "\u2212" : "+") + out;
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compare_text(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Leading @ signs are skipped and case is dropped, so a handle shown as "@Zoe" sorts together with
// a display name "zoe".
std::string name_key(const Contributor& c, Names names) {
  std::string shown = shown_name(c, names);
  std::size_t at = 0;
  while (at < shown.size() && shown[at] == '@') ++at;
  return unicode_lowercase(std::string_view(shown).substr(at));
}

// Places the next control on the same line when it fits.
void flow(float next_width) {
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  // At x 380 with the right edge at 400, a control 30 wide starts a new line, while one 20 wide
  // just fits and stays.
  if (ImGui::GetCursorScreenPos().x + next_width > right) ImGui::NewLine();
}

// The false argument measures the whole text, including what follows a "##", which the toolkit
// would otherwise leave out.
float button_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false).x + ImGui::GetStyle().FramePadding.x * 2;
}

ImU32 token_color(theme::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

View read_view(const managers::TempStore& store) { return store.get<View>("credits_view").value_or(View{}); }

// A newly chosen key starts in its own direction, not in the one in use before.
void choose_key(View& view, std::size_t key) {
  view.key = key;
  view.ascending = key_ascending(key);
}

void open_profile(Gui& gui, const Contributor& c) {
  if (gui.open_link) gui.open_link(profile_url(c.handle));
}

void table_cell(std::string_view text) {
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

}  // namespace

std::span<const Contributor> contributors() { return kContributors; }
std::span<const Model> models() { return kModels; }

std::string profile_url(std::string_view handle) { return std::string(kProfilePrefix) + std::string(handle); }

bool known_link(std::string_view url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
  // The address must equal a listed profile link in full; sharing the prefix is not enough.
  return std::any_of(kContributors.begin(), kContributors.end(),
                     [&](const Contributor& c) { return profile_url(c.handle) == url; });
}

bool open_in_browser(std::string_view url) {
  if (!known_link(url)) return false;
  std::string target(url);
  char program[] = "xdg-open";
  char* argv[] = {program, target.data(), nullptr};
  pid_t pid = 0;
  // Finds the program through PATH and runs it without a shell, so the address arrives as one
  // argument and not as command text. A true result means that the process started, not that a
  // page opened.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // The opener returns at once; its exit is collected so it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    (void)waitpid(pid, &status, 0);
  }).detach();
  return true;
}

// n is unsigned, so the first byte is always "+" and dropping it leaves the digits: 12345 gives
// "12,345". This would not work for a negative value, whose minus sign takes three bytes.
std::string group(std::uint64_t n) { return signed_wide(n).substr(1); }

std::string signed_text(std::int64_t n) { return signed_wide(n); }

std::string date_cell(std::string_view timestamp) {
  if (timestamp.empty()) return "\u2014";
  // Cuts to 10 bytes only when the next byte is not a UTF-8 continuation byte, so no character is
  // split; otherwise, and for 10 bytes or fewer, the text is shown whole.
  if (timestamp.size() > 10 && (static_cast<unsigned char>(timestamp[10]) & 0xC0) != 0x80) {
    return std::string(timestamp.substr(0, 10));
  }
  return std::string(timestamp);
}

std::string shown_name(const Contributor& c, Names names) {
  std::optional<std::string_view> chosen;
  switch (names) {
    case Names::Username:
      break;
    case Names::DisplayName:
      chosen = c.display_name;
      break;
    case Names::RealName:
      chosen = c.real_name;
      break;
  }
  // A record without the chosen kind of name falls back to "@" and its handle.
  if (chosen) return std::string(*chosen);
  return "@" + std::string(c.handle);
}

std::string Contributor::summary() const {
  return fmt::format("@{}: {} PRs, {} commits, +{} / \u2212{} lines (\u0394 {}), +{} / \u2212{} binary assets, {} \u2013 {}",
                     handle, merged_prs, commits, group(lines_added), group(lines_deleted), signed_wide(delta(*this)),
                     assets_added, assets_removed, date_cell(first_commit), date_cell(last_commit));
}

// An index past the end is clamped to the last entry, so a stored View with such a key still finds
// a header. compare calls all records equal for it, and sorted then orders by name.
std::string_view key_header(std::size_t key) { return kKeys[std::min(key, kSortKeys - 1)].header; }
std::string_view key_label(std::size_t key) { return kKeys[std::min(key, kSortKeys - 1)].label; }
bool key_ascending(std::size_t key) { return kKeys[std::min(key, kSortKeys - 1)].ascending; }

// Gives -1, 0 or 1 in ascending order for the key, so sorted can reverse it by negating.
int compare(const Contributor& a, const Contributor& b, Names names, std::size_t key) {
  switch (key) {
    case 0:
      return compare_text(name_key(a, names), name_key(b, names));
    case 1:
      return three_way(a.merged_prs, b.merged_prs);
    case 2:
      return three_way(a.commits, b.commits);
    case 3:
      return three_way(a.lines_added, b.lines_added);
    case 4:
      return three_way(a.lines_deleted, b.lines_deleted);
    case 5:
      return three_way(delta(a), delta(b));
    case 6:
      return three_way(a.assets_added, b.assets_added);
    case 7:
      return three_way(a.assets_removed, b.assets_removed);
    case 8:
    case 9: {
      const std::string_view x = key == 8 ? a.first_commit : a.last_commit;
      const std::string_view y = key == 8 ? b.first_commit : b.last_commit;
      // A missing date ranks after a known one, and two missing ones tie. The reversal in sorted
      // turns this around too, so in descending order the missing dates come first.
      if (x.empty() || y.empty()) return x.empty() == y.empty() ? 0 : (x.empty() ? 1 : -1);
      return compare_text(x, y);
    }
    default:
      return 0;
  }
}

// The result points into records, which must outlive it.
std::vector<const Contributor*> sorted(std::span<const Contributor> records, Names names, std::size_t key,
                                       bool ascending) {
  std::vector<const Contributor*> out;
  out.reserve(records.size());
  for (const Contributor& c : records) out.push_back(&c);
  std::stable_sort(out.begin(), out.end(), [&](const Contributor* a, const Contributor* b) {
    int o = compare(*a, *b, names, key);
    // Only the chosen key is reversed; the tie-breaks below stay ascending. With commits 5, 5 and
    // 9 in descending order, the 9 comes first and the two fives follow by name, then by handle.
    if (!ascending) o = -o;
    if (o == 0) o = compare(*a, *b, names, 0);
    if (o == 0) o = compare_text(a->handle, b->handle);
    return o < 0;
  });
  return out;
}

void contributors_ui(Gui& gui) { contributors_ui(gui, contributors()); }

void contributors_ui(Gui& gui, std::span<const Contributor> records) {
  View view = read_view(gui.temp);
  const Tokens tokens = Tokens::get();

  // The controls row.
  ImGui::TextUnformatted(std::string(i18n::t("Show")).c_str());
  const std::pair<std::string_view, Names> name_choices[] = {
      {"Username", Names::Username}, {"Display name", Names::DisplayName}, {"Real name", Names::RealName}};
  // The row's own controls take ids 1 to 6 (three names, the arrow, two arrangements). Sort
  // entries start at 100, table headers at 200, and name links at 1001 or 5001, which keeps the
  // ranges apart.
  int id = 0;
  for (const auto& [label, value] : name_choices) {
    const std::string_view shown = i18n::t(label);
    flow(button_width(shown));
    if (dialogs::literal_selectable(shown, view.names == value, ++id)) view.names = value;
  }
  flow(8);
  ImGui::TextUnformatted("|");
  const std::string sort_label(i18n::t("Sort"));
  flow(button_width(sort_label));
  ImGui::TextUnformatted(sort_label.c_str());
  // Taken before the list opens, so on the frame of a choice the box still shows the old key,
  // while the arrow below already has the new direction.
  const std::string face(i18n::t(key_label(view.key)));
  flow(200);
  ImGui::SetNextItemWidth(200);
  if (ImGui::BeginCombo("##credits_sort", face.c_str())) {
    for (std::size_t k = 0; k < kSortKeys; ++k) {
      if (dialogs::literal_selectable(i18n::t(key_label(k)), k == view.key, 100 + static_cast<int>(k))) {
        choose_key(view, k);
      }
    }
    ImGui::EndCombo();
  }
  control::record_detail(face, "combo");
  const char* arrow = view.ascending ? "\u25B2" : "\u25BC";
  flow(button_width(arrow));
  if (dialogs::literal_button(arrow, ++id)) view.ascending = !view.ascending;
  dialogs::tooltip(i18n::t("Reverse the order"));
  flow(8);
  ImGui::TextUnformatted("|");
  const std::pair<std::string_view, Arrangement> arrangements[] = {{"Grab bag", Arrangement::GrabBag},
                                                                    {"Table", Arrangement::Table}};
  for (const auto& [label, value] : arrangements) {
    const std::string_view shown = i18n::t(label);
    flow(button_width(shown));
    if (dialogs::literal_selectable(shown, view.arrangement == value, ++id)) view.arrangement = value;
  }

  // Sorted after the controls have run, so a choice made in that row takes effect in the same
  // frame.
  const std::vector<const Contributor*> order = sorted(records, view.names, view.key, view.ascending);
  std::uint64_t commits = 0;
  for (const Contributor& c : records) commits += c.commits;
  const std::string people = i18n::count(records.size(), "{n} contributor", "{n} contributors");
  const std::string commit_text = i18n::count(commits, "{n} commit", "{n} commits");
  const std::string counts = i18n::format("{contributors} · {commits}", {{"contributors", people}, {"commits", commit_text}});
  dialogs::colored_text(token_color(tokens.text_muted), counts);
  control::record_detail(counts, "label");
  ImGui::Separator();

  // The toolkit wants EndChild whatever BeginChild returns, but EndTable only when BeginTable gave
  // true.
  ImGui::BeginChild("credits_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
  if (records.empty()) {
    const std::string none(i18n::t("No contributor data was built into this copy."));
    ImGui::TextUnformatted(none.c_str());
    control::record_detail(none, "label");
  } else if (view.arrangement == Arrangement::Table) {
    if (ImGui::BeginTable("credits_table", 10, ImGuiTableFlags_RowBg)) {
      table(gui, view, order);
      ImGui::EndTable();
    }
  } else {
    int link_id = 1000;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::string name = shown_name(*order[i], view.names);
      if (i > 0) {
        flow(button_width("·"));
        dialogs::colored_text(token_color(tokens.text_muted), "\u00B7");
        flow(button_width(name));
      }
      if (dialogs::link(name, ++link_id)) open_profile(gui, *order[i]);
      dialogs::tooltip(order[i]->summary());
    }
  }
  ImGui::EndChild();
  // Stored last, since a header click in table may have changed the view as well.
  gui.temp.set("credits_view", view);
}

// order was sorted before the headers are handled, so a header click changes the row order from
// the next frame on. The changed view goes back to the caller, which stores it.
void table(Gui& gui, View& view, std::span<const Contributor* const> order) {
  ImGui::TableNextRow();
  for (std::size_t k = 0; k < kSortKeys; ++k) {
    ImGui::TableNextColumn();
    std::string header(i18n::t(key_header(k)));
    if (k == view.key) header += view.ascending ? " \u25B2" : " \u25BC";
    if (dialogs::literal_button(header, 200 + static_cast<int>(k))) {
      if (k == view.key) {
        view.ascending = !view.ascending;
      } else {
        choose_key(view, k);
      }
    }
    dialogs::tooltip(i18n::t(key_label(k)));
  }
  int link_id = 5000;
  for (const Contributor* c : order) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    if (dialogs::link(shown_name(*c, view.names), ++link_id)) open_profile(gui, *c);
    dialogs::tooltip(c->summary());
    table_cell(group(c->merged_prs));
    table_cell(group(c->commits));
    table_cell(group(c->lines_added));
    table_cell(group(c->lines_deleted));
    table_cell(signed_wide(delta(*c)));
    table_cell(group(c->assets_added));
    table_cell(group(c->assets_removed));
    table_cell(date_cell(c->first_commit));
    table_cell(date_cell(c->last_commit));
  }
}

void models_ui(Gui& gui) { models_ui(gui, models(), contributors()); }

void models_ui(Gui& /*gui*/, std::span<const Model> records, std::span<const Contributor> people) {
  std::uint64_t total = 0;
  for (const Contributor& c : people) total += c.commits;
  // Each cell's text, headers first.
  const std::array<std::string_view, 6> heads = {i18n::t("Company"), i18n::t("Model"),   i18n::t("Version"),
                                                 i18n::t("Commits"), i18n::t("% of all commits"),
                                                 i18n::t("Lines +/−")};
  std::vector<std::array<std::string, 6>> rows;
  rows.reserve(records.size());
  for (const Model& m : records) {
    // Taking the larger keeps the share at 100% or below: 30 of 120 gives 25.0%, while 50 against
    // a total of 40 gives 100.0%. When both are zero the next line gives 0 instead of dividing.
    const std::uint64_t base = std::max(m.commits, total);
    const double share = base == 0 ? 0.0 : static_cast<double>(m.commits) * 100.0 / static_cast<double>(base);
    rows.push_back({std::string(m.company), std::string(m.model), std::string(m.version), group(m.commits),
                    fmt::format("{:.1f}%", share),
                    fmt::format("+{} / \u2212{}", group(m.lines_added), group(m.lines_deleted))});
  }
  // Columns as wide as their widest text and the table as wide as its
  // columns, so the tab's scroll area scrolls sideways where they do not
  // fit, rather than the columns sharing its width and cutting the headers.
  const auto width_of = [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; };
  float needed = 0;
  for (std::size_t col = 0; col < heads.size(); ++col) {
    float widest = width_of(heads[col]);
    for (const auto& row : rows) widest = std::max(widest, width_of(row[col]));
    // A column whose widest text is 80, with a cell padding of 4, adds 80 + 8 + 1 = 89.
    needed += widest + 2 * ImGui::GetStyle().CellPadding.x + 1;
  }
  // Using at least the room available lets a table with short texts still span the tab.
  const float width = std::max(needed, ImGui::GetContentRegionAvail().x);
  if (!ImGui::BeginTable("credits_models", 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit,
                         ImVec2(width, 0))) {
    return;
  }
  ImGui::TableNextRow();
  for (std::string_view h : heads) table_cell(h);
  for (const auto& row : rows) {
    ImGui::TableNextRow();
    for (const std::string& cell : row) table_cell(cell);
  }
  ImGui::EndTable();
}

}  // namespace kavrel::ui::credits
