// The Parameters Manager (the named parameters of the drawing's parametric
// model, filtered, edited in place, user parameters created and deleted) and
// the Constraint Settings window (inference, bar and dimension display,
// transparency, AutoConstrain types and tolerances).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "ui/parametric/records.hpp"

namespace kavrel::ui {
class CadApp;
namespace managers {
class TempStore;
}
}  // namespace kavrel::ui

namespace kavrel::ui::parametric {

// One frame of the Parameters Manager; closing it clears `open`.
void parameters_dialog(CadApp& app, bool& open);

// The rows of the current drawing, read through the non-modifying inspection
// once per drawing state; an engine failure gives no rows.
const std::vector<Row>& parameter_rows(CadApp& app);
// Forgets the rows and the drawing they were read from (the window may be
// shut while its last drawing closes).
void drop_rows(managers::TempStore& store);

// "user" followed by the smallest n from 1 no row is named.
std::string next_user_name(const std::vector<Row>& rows);
// ASCII-lower-cased filter contained in the ASCII-lower-cased name.
bool passes_filter(std::string_view name, std::string_view filter);

}  // namespace kavrel::ui::parametric

namespace kavrel::ui::managers {

// One frame of the Constraint Settings window; the request its one change
// produced (the last of the frame wins).
std::optional<std::pair<std::string, JsonValue>> constraint_settings(CadApp& app, bool& open);

// The nine types in their fixed order with `toggled` set to `on` and every
// other one kept when `current` holds it (ASCII case ignored).
std::vector<std::string> toggled_types(const std::vector<std::string>& current, std::string_view toggled, bool on);

}  // namespace kavrel::ui::managers
