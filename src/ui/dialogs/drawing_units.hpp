// The Drawing Units dialog: length and angle formats and precisions and the
// insertion units of the active drawing, edited on a working copy with a live
// sample and applied together on OK. Its texts are fixed English.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel::doc {
class Header;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::dialogs {

using PickOption = std::pair<std::int64_t, std::string>;

// A drop-down list 180 points wide over (value, label) options: the closed
// list shows the first label whose value is `value` (empty when none); a
// choice stores its value.
void pick(std::string_view id_salt, std::int64_t& value, std::span<const PickOption> options);

// LUNITS, LUPREC, AUNITS, AUPREC, INSUNITS.
using UnitsValues = std::array<std::int64_t, 5>;
inline constexpr std::string_view kUnitsValuesKey = "units_dialog_values";
// The header's values, each with its default when missing (2, 4, 0, 0, 1);
// the defaults without a drawing.
UnitsValues units_values(const doc::Header* header);

// The options of the five lists; the precision labels follow the chosen type.
std::vector<PickOption> length_types();
std::vector<PickOption> angle_types();
std::vector<PickOption> insertion_units();
std::vector<PickOption> length_precisions(std::int64_t lunits);
std::vector<PickOption> angle_precisions(std::int64_t aunits);
// The sample lines: "1.5,2.0039,0" and π/4 in the working formats.
std::string length_sample(std::int64_t lunits, std::int64_t luprec);
std::string angle_sample(std::int64_t aunits, std::int64_t auprec);

// One frame of the dialog.
void units(CadApp& app, bool& open);

}  // namespace kavrel::ui::dialogs
