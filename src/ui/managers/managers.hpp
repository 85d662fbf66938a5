// The manager windows' shared pieces: the routing of bare manager names to
// their windows, the frame the dialog host calls while one is open (it draws
// the window and sends the one request the window produced), and the number
// text and number field every manager uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_fwd.hpp"
#include "ui/managers/temp.hpp"

namespace kavrel::doc {
class Header;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::managers {

// Advanced (wrapping) each time the Plot dialog is asked for, so that it
// starts again from fresh settings.
extern std::atomic<std::uint32_t> PLOT_GEN;

// The kind a bare request name opens ("linetype" for "lt"), if any.
std::optional<std::string_view> route_kind(std::string_view name);
// Opens the manager of a bare request name (null arguments only): stores its
// kind in the `dialog` field and answers null; none when not a manager name.
std::optional<JsonValue> route(CadApp& app, std::string_view name, const JsonValue& args);

// The window title of a manager kind; none for an unknown kind.
std::optional<std::string_view> kind_title(std::string_view kind);

// One frame of the manager window of `kind`; an unknown kind clears `open`.
void dialog(CadApp& app, std::string_view kind, bool& open);

// Before a resizable manager window's Begin: it can be dragged no smaller
// than `rows` lines of controls under its title bar (so its last row stays
// in view) and no larger than the work area.
void limit_window_size(float min_width, float rows);

// The height of `rows` lines of controls (frame height plus spacing).
float rows_height(float rows);

// Four decimals, then trailing zeros and a trailing point removed.
std::string fmt_num(double value);
// A single-precision value is read through its shortest decimal form first,
// so 7.3f shows 7.3.
std::string fmt_num(float value);

// PDMODE (default 0), relative size mode (PDSIZE <= 0) and the size shown
// (5 for PDSIZE 0, else |PDSIZE|).
struct PointStyleValues {
  std::int64_t mode = 0;
  bool relative = true;
  double size = 5;
};
PointStyleValues point_style_values(const doc::Header& header);

// A single-line field 150 points wide that keeps the text being typed in the
// store under `identity` while it has focus; in the frame it loses focus it
// yields the trimmed text when that is not empty and differs from `shown`.
std::optional<std::string> expr_field(TempStore& store, std::string_view identity, std::string_view shown);

// A number field showing fmt_num(value); a value only in the frame an edit
// that parses to a finite number is committed.
std::optional<double> num_field(TempStore& store, std::string_view key, double value);
std::optional<double> num_field(TempStore& store, std::pair<std::string_view, std::size_t> key, double value);
std::optional<double> num_field(TempStore& store, std::string_view a, std::string_view b, std::string_view c,
                                double value);
// The number a committed field text stands for: a decimal, finite.
std::optional<double> parse_field_number(std::string_view text);

}  // namespace kavrel::ui::managers
