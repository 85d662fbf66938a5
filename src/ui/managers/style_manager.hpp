// The text, table and multileader style managers: one window that lists the
// styles of a kind, marks the current one, makes another current, creates a
// style and edits the selected style's main properties.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/managers/linetype_manager.hpp"
#include "ui/managers/lists.hpp"

namespace kavrel::doc {
class Drawing;
struct TextStyle;
struct TableStyle;
struct MLeaderStyle;
}  // namespace kavrel::doc

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::managers {

// Draws the Linetype Manager or a style manager for `kind` and sends its
// request; false for any other kind (or without a drawing).
bool resource_window(CadApp& app, std::string_view kind, std::string_view title, bool& open);

std::vector<Style> text_style(std::span<const doc::TextStyle> styles);
std::vector<Style> table_style(std::span<const doc::TableStyle> styles);
std::vector<Style> mleader_style(std::span<const doc::MLeaderStyle> styles, std::span<const std::string> text_styles);

// The window of one kind: title, request name ("style", "tablestyle",
// "mleaderstyle"), the current style's name and the rows. The selection and
// the new-style text are kept under the request name + "_sel" / "_new".
std::optional<ManagerRequest> style_manager(TempStore& store, bool& open, std::string_view title,
                                            std::string_view request, std::string_view current,
                                            std::span<const Style> rows);

// The window a style kind ("textstyle", "tablestyle", "mleaderstyle") shows
// for the drawing: request name, current style and rows; none for another kind.
struct StyleWindow {
  std::string_view request;
  std::string current;
  std::vector<Style> rows;
};
std::optional<StyleWindow> style_window(std::string_view kind, const doc::Drawing& drawing);

}  // namespace kavrel::ui::managers
