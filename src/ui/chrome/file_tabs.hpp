// The strip of file tabs below the toolbar: the Start tab, then one tab per
// open drawing with its modified mark and close button.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/chrome/rect.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::chrome {

inline constexpr float kFileTabsHeight = 26.0f;

struct FileTab {
  std::size_t index = 0;
  std::string label;  // the title, then "*" when modified
  bool active = false;
  friend bool operator==(const FileTab&, const FileTab&) = default;
};

std::vector<FileTab> file_tab_list(const CadApp& app);

inline constexpr float kTabTextSize = 12.5f;
// The text a tab shows for its label: shortened with an ellipsis so that it
// ends before the close cross (when the tab has one).
std::string tab_caption(std::string_view label, float tab_width, bool closable);

void file_tabs(CadApp& app, const Rect& area);

}  // namespace kavrel::ui::chrome
