// The palettes' row widgets: section and group headings, value boxes, the
// committed edit field, the labelled property row, menu buttons that nest as
// submenus inside menus, and the pick menu over a list of names. Texts that
// come from drawings are painted, never handed to the toolkit as labels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/chrome/rect.hpp"

namespace kavrel::ui::managers {
class TempStore;
}

namespace kavrel::ui::palettes {

// Numbers in the palettes: exactly four decimals ("1.0000", "-0.0000").
std::string fmt4(double v);
// A committed number: trimmed and read as a decimal real; a text that does
// not read, and "inf" or "nan", give nothing (a non-finite value is never a
// property value).
std::optional<double> parse_number(std::string_view text);
// "ByLayer" and "ByBlock" (exactly) translated; every other text unchanged.
std::string by_text(std::string_view value);

// A header strip 26 px high across the available width with the translated
// title; its rectangle.
chrome::Rect section_header(std::string_view title);
// A strip 20 px high with an inset rounded fill and the translated title.
void group_heading(std::string_view title);
// A framed value box (available width - 10) x 20; true when clicked. The
// text is painted unchanged.
bool value_box(std::string_view text, bool chevron, bool active, std::string_view id);
// Value boxes that cannot be edited; the text is translated.
void read_only(std::string_view text);
void unavailable(std::string_view text);

// The committed edit field. While it has focus the typed text is kept under
// `key` in the store; the text is returned once, in the frame focus leaves
// with a text other than `current`. A kept text that was not refreshed in
// the previous frame (the field was not drawn: another selection, another
// view) is dropped, never shown or committed.
std::optional<std::string> edit_field(managers::TempStore& store, std::string_view key, std::string_view current);

// A labelled row: the label column 118 px wide, then `editor` in the rest.
void prop_row(std::string_view label, const std::function<void()>& editor);

// How a menu opened from a value button shows: its own popup, or a submenu
// when the button itself sits inside a menu or popup.
enum class MenuForm : std::uint8_t { Button, Submenu };
MenuForm menu_form();
// A value button showing `shown` (painted, unparsed); true while its list is
// open, and then `end_menu` must follow the entries.
bool begin_menu(std::string_view shown, std::string_view id, MenuForm& form);
void end_menu(MenuForm form);
// One plain entry of an open menu showing `text` (unparsed); a click closes
// the menu. `index` keeps entries apart.
bool menu_entry(std::string_view text, int index);

// The pick menu: the button shows `current` (ByLayer/ByBlock translated),
// the list every item in order; the picked item, untranslated, in the frame
// of the click.
std::optional<std::string> pick_menu(std::string_view id, std::string_view current,
                                     std::span<const std::string> items);

}  // namespace kavrel::ui::palettes
