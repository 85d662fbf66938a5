// The canvas's navigation ornaments: the view cube (a flat compass with the
// TOP face, a home button and the coordinate-system label) in the top-right
// corner and the UCS icon in the bottom-left corner. Their visibility is the
// persisted interface state; they keep nothing of their own.
#pragma once

#include <cstdint>

#include "ui/canvas/canvas_state.hpp"

struct ImDrawList;

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::viewcube {

using canvas::ScreenPt;
using canvas::ScreenRect;

struct CubeLayout {
  ScreenRect face;
  ScreenRect home;
  ScreenRect label;
  ScreenRect area;
  ScreenPt centre;
  float radius = 58;
};

enum class CubePart : std::uint8_t { None, Face, Home, Compass };

// The cube's geometry in a canvas rectangle.
CubeLayout cube_layout(const ScreenRect& canvas);
// Which part a point is on; edges belong to the part.
CubePart part_at(const CubeLayout& cube, ScreenPt p);
// The UCS icon's origin in a canvas rectangle.
ScreenPt ucs_origin(const ScreenRect& canvas);

// Whether the pointer at `p` is over an ornament shown now (the canvas
// leaves clicks there to them).
bool ornament_at(const CadApp& app, const ScreenRect& canvas, bool sheet, ScreenPt p);

// The UCS icon: the axes and letters, then its hit areas, hover and menu.
void ucs_icon(CadApp& app, ImDrawList& painter, const ScreenRect& canvas, bool hovered);
// The cube with its hover texts, clicks and menus, then its label.
void show(CadApp& app, ImDrawList& painter, const CubeLayout& cube, bool hovered);
// The coordinate-system menu inside a popup the caller opened.
void ucs_menu(CadApp& app);

}  // namespace kavrel::ui::viewcube
