// The Drafting Settings dialog: snap and grid, polar tracking, object snaps,
// dynamic input and ortho. Switches are written into the session's drafting
// settings in place; the snap and grid spacings belong to the drawing and go
// out as "setvar" requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::engine {
struct Settings;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::dialogs {

// The spacings the dialog edits: from the drawing, else 0.5 each.
struct Spacings {
  double snap_x = 0.5, snap_y = 0.5, grid_x = 0.5, grid_y = 0.5;
  friend bool operator==(const Spacings&, const Spacings&) = default;
};
// Snap needs both finite and positive, grid both finite and not negative;
// otherwise the pair is 0.5, 0.5.
Spacings spacings_of(const engine::Settings& snapshot, bool has_drawing);

// The increment list's text of an angle in radians: degrees in shortest
// form, rounded to 6 decimals (22.5, not 22.499999999999996).
std::string increment_text(double radians);

namespace tracking_options {
// A radio button on one bit of `flags`: selected when the bit's state is
// `wanted`; clicking sets or clears the bit accordingly. True when clicked.
bool flag(std::uint32_t& flags, std::uint32_t bit, bool wanted, std::string_view label);
}  // namespace tracking_options

// One frame of the dialog.
void dsettings(CadApp& app, bool& open);

}  // namespace kavrel::ui::dialogs
