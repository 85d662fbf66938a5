// The Properties panel: with nothing selected the current settings new
// objects receive, with a selection its shared and geometric properties.
// Rows only collect one request per frame; it runs through the application
// after the last row, so every edit is an engine command with its checks and
// its one undo step.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::palettes {

struct SelectionSummary;

// The panel body, drawn by the dock every frame.
void properties_section(CadApp& app);
// The row under the section header: the selection summary with its kind
// list, PICKADD, Select Objects and Quick Select. True when it sent a
// request or started a command (the selection may have changed).
bool properties_header(CadApp& app, const SelectionSummary& summary);

// The standard lineweights in hundredths of a millimetre, in menu order.
inline constexpr std::array<std::uint16_t, 24> kLineweights = {0,  5,  9,  13,  15,  18,  20,  25,  30,  35,  40,  50,
                                                                53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

}  // namespace kavrel::ui::palettes
