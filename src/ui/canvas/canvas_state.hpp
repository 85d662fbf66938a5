// The canvas's state between frames and the transform between drawing units
// and screen points that everything painted on or hit-tested in the canvas uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "color/color.hpp"
#include "doc/handle.hpp"
#include "engine/snap/tracking.hpp"
#include "engine/snap_hit.hpp"
#include "geom/bounds.hpp"
#include "geom/vec.hpp"
#include "render/display_list.hpp"
#include "ui/canvas/highlight.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::gpu {
struct LineTable;
struct MeshData;
struct MeshEdit;
class Renderer;
}

namespace kavrel::ui::parametric {
struct Cache;
}

namespace kavrel::ui::canvas {

// A point on the screen, in points (the toolkit's logical pixels).
struct ScreenPt {
  float x = 0;
  float y = 0;
  bool operator==(const ScreenPt&) const = default;
};

// A screen rectangle; y grows downwards.
struct ScreenRect {
  ScreenPt min;
  ScreenPt max;
  float width() const noexcept { return max.x - min.x; }
  float height() const noexcept { return max.y - min.y; }
  ScreenPt center() const noexcept { return {min.x + width() / 2, min.y + height() / 2}; }
  bool contains(ScreenPt p) const noexcept { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  bool operator==(const ScreenRect&) const = default;
};

// Drawing units to screen points: the drawing point `center` sits at the
// rectangle's centre, `scale` points per unit, drawing y up, screen y down.
struct ScreenView {
  ScreenRect rect;
  geom::Vec2 center;
  double scale = 1;

  // The view of a rectangle showing a drawing view of the given height.
  static ScreenView fit(ScreenRect rect, geom::Vec2 center, double view_height);

  ScreenPt to_screen(geom::Vec2 p) const noexcept;
  // The same in double, for shapes cut to the canvas before the painter
  // gets them (float overflows to infinity far out).
  geom::Vec2 to_screen_exact(geom::Vec2 p) const noexcept;
  geom::Vec2 to_world(ScreenPt p) const noexcept;
  // The rectangle's corners mapped back to drawing units.
  geom::Bounds2 visible() const noexcept;
};

// floor(log2(units per point)): the level a display list is built for.
std::int32_t zoom_level(double scale) noexcept;

// The flattening tolerance of a list built at `zoom_level`, drawing units:
// a quarter to half a point where it is built.
double list_tolerance(std::int32_t zoom_level) noexcept;

// Whether a list built at zoom level `built` still serves level `now`.
// Zoomed in by one level its chords stay within a point of the true curve;
// zoomed out, a list finer than needed serves for two levels. Beyond that
// (far past the tessellation's accuracy, or far too fine) it is rebuilt.
bool level_serves(std::int32_t built, std::int32_t now) noexcept;

// What the cached display list was built from; equal stamps, same list.
// What the object under the pointer was looked for with: the pointer on the
// screen, the point and pick box it stands for in the drawing, and the
// drawing's version and space. A still pointer over a view or drawing that
// changed is looked under again.
struct HoverProbe {
  ScreenPt mouse;
  geom::Vec2 at;
  double tolerance = 0;
  std::uint64_t doc_uid = 0;
  std::uint64_t revision = 0;
  std::uint64_t generation = 0;
  std::optional<std::string> layout;  // none: model space
  bool operator==(const HoverProbe&) const = default;
};

struct ListStamp {
  std::uint64_t doc_uid = 0;
  std::uint64_t revision = 0;
  std::int32_t zoom_level = 0;
  std::uint8_t lwdisplay = 0;
  // Identity of the shared drawing: the canvas keeps the drawing alive
  // through `CanvasState::list_drawing`, so the address cannot be reused
  // while the stamp holds it.
  std::uint64_t drawing_id = 0;
  // The layout shown (none: model space): switching tabs changes neither the
  // drawing nor its revision, yet needs another list.
  std::optional<std::string> layout;
  bool operator==(const ListStamp&) const = default;
};

// A list built on a worker thread while the canvas goes on showing the old
// one: what it is built for and, once done, the list and the part's box.
struct PendingList {
  struct Built {
    render::DisplayList list;
    std::optional<geom::Bounds2> region;
    double ms = 0;
    // The GPU mesh made beside the list (windowed canvas), around the origin
    // for the view the build began at, so the frame that takes the list
    // need not make it.
    std::shared_ptr<const gpu::MeshData> mesh;
    geom::Vec2 mesh_origin;
    color::Rgb mesh_ground;  // the colours and flag it was made with
    bool mesh_wide = false;
    double mesh_ms = 0;
  };
  ListStamp stamp;
  std::shared_ptr<const void> drawing;  // keeps the drawing read alive
  std::future<Built> built;
};

// Colours the canvas paints with (the theme's canvas tokens).
struct CanvasColors {
  color::Rgb background{0x22, 0x28, 0x2f};
  color::Rgb grid_minor{0x29, 0x30, 0x3a};
  color::Rgb grid_major{0x31, 0x39, 0x45};
  color::Rgb axis_x{0x56, 0x28, 0x29};
  color::Rgb axis_y{0x28, 0x4a, 0x2e};
  color::Rgb paper{0xff, 0xff, 0xff};
  color::Rgb tile_border{0x23, 0x29, 0x30};
  color::Rgb tile_border_active{0x3d, 0x8b, 0xfd};
  color::Rgb label{0xa3, 0xaa, 0xb4};
  color::Rgb selection{0x4a, 0x8f, 0xff};
  color::Rgb hover{0x9c, 0xc6, 0xff};
};

// The hand-over slot between the canvas and the GPU paint callback: a whole
// mesh, or edits of the mesh the renderer holds, in turn, each from the
// mesh of one key to that of the next.
struct MeshSlot {
  struct Edit {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::shared_ptr<const gpu::MeshEdit> edit;
  };
  std::mutex mutex;
  std::shared_ptr<const gpu::MeshData> mesh;
  std::vector<Edit> edits;
};

// The primitives [first, first + was) of list generation `from` became
// [first, first + now) of generation `to`; the rest are the same.
struct ListEdit {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::size_t first = 0;
  std::size_t was = 0;
  std::size_t now = 0;
};

// A grip: an object and the index of one of its grip points.
using GripKey = std::pair<doc::Handle, std::size_t>;

// The typing state of the grip dimension fields: the grip it belongs to, the
// values fixed with Tab (field index, trimmed text) and the current field.
struct GripDyn {
  bool active = false;
  doc::Handle handle;
  std::size_t grip = 0;
  std::vector<std::pair<std::size_t, std::string>> typed;
  std::size_t current = 0;
  bool operator==(const GripDyn&) const = default;
};

// The keyword popup of the dynamic-input box.
struct OptionsMenu {
  std::vector<std::string> options;
  std::size_t selected = 0;
  // A menu over a copy of the options with the first selected; none for none.
  static std::optional<OptionsMenu> open(const std::vector<std::string>& options);
  bool operator==(const OptionsMenu&) const = default;
};

// What the dynamic-input box keeps between frames: the popup, the rows it
// drew (for clicks), where the box hangs while the popup is open, and the
// input text as it was when Tab locked the second field.
struct DynInputState {
  std::optional<OptionsMenu> menu;
  std::vector<std::pair<ScreenRect, std::string>> rows;
  ScreenPt anchor;
  bool anchor_frozen = false;
  std::optional<std::string> locked_copy;
};

// The grip menu's answer: the plain stretch, or one of the grip's actions.
inline constexpr std::uint8_t kGripMenuStretch = 255;

struct CanvasState {
  std::optional<ScreenView> view;
  // The drawing view (centre, height) `view` was last made from by a frame.
  std::optional<std::pair<geom::Vec2, double>> view_made_from;
  std::optional<render::DisplayList> list;
  std::optional<ListStamp> list_stamp;
  std::shared_ptr<const void> list_drawing;  // keeps the stamped drawing alive
  // Vertices edits have added to the list's arrays since it was built whole
  // (the ones they replaced stay there).
  std::uint64_t list_patched_vertices = 0;
  std::uint64_t list_generation = 0;
  // The model-space box the list's entities were chosen by (a large
  // drawing's part near the view); none when the list holds the whole space.
  std::optional<geom::Bounds2> list_region;
  // Rebuilds of the very drawing already shown (a view far from the list's
  // part or detail, REGEN) run on a worker while the old list stays on the
  // screen: set for the windowed canvas. An edit is always built at once.
  bool background_builds = false;
  std::shared_ptr<PendingList> pending;
  // What a list could not be built for, short of memory: not tried again
  // until the drawing or the view's level changes (the old list stays).
  std::optional<ListStamp> list_failed;
  // A mesh made on the worker for list generation `premade_generation`,
  // with its origin, ground and lineweight flag: taken when they match.
  std::shared_ptr<const gpu::MeshData> premade_mesh;
  std::uint64_t premade_generation = 0;
  geom::Vec2 premade_origin;
  color::Rgb premade_ground;
  bool premade_wide = false;
  double premade_mesh_ms = 0;  // what making it took on the worker
  PrimIndex prim_index;
  // The selection's primitives in the list, and the key of the outline the
  // GPU renderer was handed for them (0: none) with the primitives it left
  // to the painter.
  SelectionPrims selected;
  std::uint64_t outline_key = 0;
  std::vector<std::uint32_t> outline_on_screen;
  // Where the mesh handed over holds each primitive's thin lines.
  std::shared_ptr<const gpu::LineTable> mesh_lines;
  // The spatial index of a large drawing just shown, built on a worker after
  // its first list (for document `index_warmup_uid`): the object under the
  // pointer is looked for once it is done, so the frames after the first
  // one are not held up building it.
  std::future<void> index_warmup;
  std::shared_ptr<std::atomic<bool>> index_warmup_stop;
  std::uint64_t index_warmup_uid = 0;
  // The list shows an edit of model space (patched or built whole): the
  // index is measured on the worker again in the frame after.
  bool index_after_edit = false;
  std::optional<std::uint64_t> mesh_key;
  geom::Vec2 mesh_origin;
  // The list generation the mesh handed over is of, and what the list
  // patches since changed: the mesh is patched there instead of built
  // whole.
  std::uint64_t mesh_generation = 0;
  std::optional<ListEdit> list_edit;
  std::uint64_t meshes_patched = 0;  // meshes brought up to date by a patch, not built whole
  std::shared_ptr<MeshSlot> mesh_slot = std::make_shared<MeshSlot>();
  std::vector<std::uint32_t> infinite_prims;
  double mesh_ms = 0;
  double list_ms = 0;
  double paint_ms = 0;
  // The active view's grid was on but too dense to draw (the status bar
  // says so while it lasts).
  bool grid_left_out = false;
  std::optional<ScreenRect> canvas_rect;
  std::optional<ScreenPt> pan_anchor;
  std::optional<geom::Vec2> cursor;
  // [SECTION] Pointer input, snapping and grips
  std::optional<engine::SnapHit> snap;
  std::optional<engine::snap::tracking::Track> track;
  std::optional<geom::Vec2> raw;  // the pointer in drawing units, over the active view
  std::optional<doc::Handle> hover_pick;
  std::optional<HoverProbe> hover_probe;
  std::optional<geom::Vec2> cycle_anchor;
  std::uint32_t cycle_index = 0;
  std::vector<GripKey> hot_grips;  // the first is the base grip of the edit
  std::optional<GripKey> grip_menu_for;
  GripDyn grip_dyn;
  DynInputState dyn;
  bool grip_edit_seen = false;
  bool window_drag = false;
  bool snap_menu = false;
  bool cycle_request = false;
  // The pointer where its last event put it, to the fraction of a point:
  // the toolkit keeps whole points only, and a drawing point named in window
  // coordinates (a control client's) must land where it was named.
  std::optional<ScreenPt> pointer_exact;
  bool press_on_canvas = false;  // the primary press of the current gesture began on the canvas
  bool drag_seen = false;        // that press has become a drag
  // The GPU renderer; without one the list is painted with the toolkit.
  std::shared_ptr<gpu::Renderer> renderer;
  bool gpu_probed = false;  // installing the renderer was tried
  // This frame's paint callback puts the kept image back: it draws the
  // very pixels it drew in the frame before. Taken by the frame's end.
  bool image_put_back = false;
  bool wheel_is_points = false;
  bool primary_drag = false;  // the primary button went down on the canvas and is held
  bool zoom_extents_next = false;
  // The sheet each layout was last shown with: when it is shown with
  // another paper (page setup), the sheet is fitted into the canvas again.
  struct ShownSheet {
    std::uint64_t doc_uid = 0;
    std::string layout;
    double width = 0;
    double height = 0;
  };
  std::vector<ShownSheet> shown_sheets;
  CanvasColors colors;
  // The parametric overlay's cache of the solver's answers and its editor.
  std::shared_ptr<parametric::Cache> parametric;
};

}  // namespace kavrel::ui::canvas
