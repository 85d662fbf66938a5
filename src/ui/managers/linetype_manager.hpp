// The Linetype Manager window body: the drawing's linetypes with a preview
// of each dash pattern, the current one marked, loading from the library or
// from a definition file, and the global linetype scale.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.hpp"  // the request's arguments are held by value
#include "ui/chrome/rect.hpp"
#include "ui/managers/lists.hpp"

struct ImDrawList;

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::ui::managers {

class TempStore;

// A request a manager window made this frame (the last one of a frame wins).
struct ManagerRequest {
  std::string name;
  JsonValue args;
};

struct LinetypeInputs {
  std::string current = "ByLayer";  // CELTYPE
  double scale = 1.0;               // LTSCALE
  std::vector<LinetypeRow> rows;    // ByLayer, ByBlock, then the drawing's
  std::vector<std::string> loadable;
};
// The window's rows and values from the drawing.
LinetypeInputs linetype_inputs(const doc::Drawing& drawing);

struct Stroke {
  float width = 1.5f;
  std::uint32_t colour = 0xFFFFFFFF;
};
// The pattern twice across the rectangle: dashes as lines, dots as discs of
// the stroke's width, gaps empty; at most 400 elements; a pattern that is
// empty or has no length is one solid line.
void draw_pattern(ImDrawList& painter, const chrome::Rect& rect, std::span<const double> pattern, Stroke stroke);

// The rows the Linetype Manager needs in view: its Load/Current row, the
// current linetype and a separator, a list of at least kLinetypeListRows,
// a separator and the global scale row.
inline constexpr float kLinetypeListRows = 4;
inline constexpr float kLinetypeManagerRows = 2.5f + kLinetypeListRows + 1.5f;

// The body inside the "Linetype Manager" window. `selection` is read and
// written; `from_file` (none without a file-open provider) is called when
// "From File..." is chosen. The frame's request, if any.
std::optional<ManagerRequest> linetype(TempStore& store, const LinetypeInputs& in, std::string& selection,
                                       const std::function<void()>& from_file);

}  // namespace kavrel::ui::managers
