// The controls the program paints record themselves each frame, so the
// control channel can list them ("ui.elements") and report the interface
// ("ui.inspect"). The list lives with the GUI context for one frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::control {

inline constexpr std::size_t kMaxWidgets = 2048;
inline constexpr std::size_t kMaxLabel = 512;  // characters

struct Widget {
  std::string label;
  std::uint64_t id = 0;
  std::string_view role;  // "button" or "tab"
  float x = 0, y = 0, width = 0, height = 0;
  bool enabled = true;
  bool visible = true;
  std::optional<bool> selected;
  // Text fields, check boxes, selectables, combo boxes, links and window
  // titles: listed only when "ui.elements" asks for "all".
  bool detail = false;
};

// The current GUI context's list (each context has its own).
class WidgetList {
 public:
  void clear() { widgets_.clear(); }
  // Replaces an entry of the same non-zero id in place, else appends (up to
  // the cap).
  void record(Widget w);
  const std::vector<Widget>& widgets() const noexcept { return widgets_; }

 private:
  std::vector<Widget> widgets_;
};

// Attaches `list` to the current GUI context (null detaches).
void attach_widget_list(WidgetList* list);
// Empties the current context's list; the first step of drawing a frame.
void begin_frame();
// Records the last laid-out item of the current window; nothing when its
// rectangle is empty or not finite.
void record_widget(std::string_view label, std::string_view role, std::optional<bool> selected = std::nullopt);
// Records the last item as a detail control ("field", "checkbox",
// "selectable", "combo", "link"); the label is shown text, never parsed.
void record_detail(std::string_view label, std::string_view role, std::optional<bool> selected = std::nullopt);
// Records an area the program senses by hand over its painting (no toolkit
// item): `id` is the current window's id combined with `key` and `part`, the
// rectangle [x0, x1] by [y0, y1] is cut to the window's clip; nothing when it
// is empty or not finite.
void record_area(std::string_view label, std::string_view role, std::string_view key, std::uint64_t part, float x0,
                 float y0, float x1, float y1);
// Records the current window's title bar as a "window" detail entry with the
// window's id.
void record_window(std::string_view title);
// A copy of the current context's list.
std::vector<Widget> widgets();

// The toolkit's focused control (a text field being edited, else the
// keyboard navigation's), if any.
std::optional<std::uint64_t> focused_id();

JsonValue widget_json(const Widget& w, std::optional<std::uint64_t> focused);
// "ui.elements": the recorded widgets that pass the "label", "role" and
// "focused" filters of params; the detail controls only with "all": true.
JsonValue elements(const JsonValue& params);
// "ui.inspect".
JsonValue inspect(const CadApp& app);

}  // namespace kavrel::ui::control
