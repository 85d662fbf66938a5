// The canvas frame: layout, view gestures, the cached display list and the
// painting of background, grid, list, inactive tiles and labels.
#include "ui/canvas/canvas.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

#include "base/log.hpp"
#include "engine/assoc.hpp"
#include "engine/chunk_memo.hpp"
#include "engine/select/spatial.hpp"
#include "engine/space_extents.hpp"
#include "render/paper.hpp"
#include "render/patch.hpp"
#include "render/space.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/canvas/compare_overlay.hpp"
#include "ui/canvas/cursor_marks.hpp"
#include "ui/canvas/draw_util.hpp"
#include "ui/canvas/dyninput.hpp"
#include "ui/canvas/grid.hpp"
#include "ui/canvas/grip_dyn.hpp"
#include "ui/canvas/grips.hpp"
#include "ui/canvas/highlight.hpp"
#include "ui/canvas/paint.hpp"
#include "ui/canvas/pointer.hpp"
#include "ui/canvas/view_control.hpp"
#include "ui/canvas/viewcube.hpp"
#include "ui/gpu/canvas_gpu.hpp"
#include "ui/gpu/mesh.hpp"
#include "ui/parametric/overlay.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::canvas {

namespace {

constexpr const char* kViewLabel = "+  |  Top  |  2D Wireframe";
// How soon the next frame looks again for a list built beside the canvas.
constexpr std::int64_t kPendingRepaintMs = 15;

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Wheel, middle-button pan and middle double-click; a click in an inactive
// tile activates it and ends the frame (true).
// When a layout is shown with another paper than it was last shown with
// (PAGESETUP), the whole sheet is fitted into the canvas again, with the
// margin a layout is first shown with.
void refit_changed_sheet(engine::Session& session, CanvasState& state, const ScreenRect& active) {
  const engine::DocState* doc = session.state();
  if (!doc || !doc->layout || !doc->drawing) return;
  const std::optional<render::Sheet> sheet = render::paper::sheet(*doc->drawing, *doc->layout);
  if (!sheet) return;
  std::vector<CanvasState::ShownSheet>& shown = state.shown_sheets;
  const auto it = std::find_if(shown.begin(), shown.end(), [&](const CanvasState::ShownSheet& s) {
    return s.doc_uid == doc->uid && s.layout == *doc->layout;
  });
  if (it == shown.end()) {
    // Layouts are few; a drawing with a great many is remembered in part.
    if (shown.size() < 4096) shown.push_back({doc->uid, *doc->layout, sheet->width, sheet->height});
    return;
  }
  if (it->width == sheet->width && it->height == sheet->height) return;
  it->width = sheet->width;
  it->height = sheet->height;
  const double aspect = active.height() >= 1 && active.width() >= 1 ? active.width() / active.height() : 1.0;
  const engine::View fitted{{sheet->width / 2, sheet->height / 2},
                            std::max(sheet->height, sheet->width / aspect) * 1.15};
  if (!engine::usable_view(fitted)) return;
  const std::string layout = *doc->layout;
  if (auto d = session.state_mut(); d) (*d)->store_view(doc::Space::paper(layout), fitted);
}

bool run_gestures(engine::Session& session, CanvasState& state, const ScreenView& view, bool hovered, bool dragged,
                  const std::vector<std::pair<ScreenRect, engine::ModelTile>>& layout) {
  const ImGuiIO& io = ImGui::GetIO();
  const engine::DocState* doc = session.state();
  const ScreenPt mouse{io.MousePos.x, io.MousePos.y};
  const bool mouse_known = ImGui::IsMousePosValid();
  const ScreenRect& active = view.rect;
  const bool over = hovered && mouse_known && active.contains(mouse);
  if (over && io.MouseWheel != 0) {
    const geom::Vec2 at = view.to_world(mouse);
    const double factor = wheel_zoom_factor(io.MouseWheel * kPointsPerWheelLine, session.settings.zoomfactor);
    (void)session.zoom_about(factor, at.x, at.y);
  }
  if (io.MouseDown[ImGuiMouseButton_Middle]) {
    if (state.pan_anchor && mouse_known) {
      const engine::View v = doc->view();
      const geom::Vec2 c = panned_center(v.center, mouse.x - state.pan_anchor->x, mouse.y - state.pan_anchor->y,
                                         view.scale);
      if (engine::usable_view({c, v.height})) {
        if (auto d = session.state_mut(); d) (*d)->store_view(engine::View{c, v.height});
      }
      state.pan_anchor = mouse;
    } else if (!state.pan_anchor && over && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) {
      state.pan_anchor = mouse;
    }
  } else {
    state.pan_anchor.reset();
  }
  if (over && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Middle)) (void)session.zoom_extents();
  // Real-time ZOOM: dragging up zooms in.
  if (dragged && io.MouseDown[ImGuiMouseButton_Left] && io.MouseDelta.y != 0 && session.realtime_zoom_active()) {
    (void)session.realtime_zoom(io.MouseDelta.y);
  }
  if (!layout.empty() && mouse_known && !active.contains(mouse) && hovered &&
      ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
      if (!layout[i].first.contains(mouse)) continue;
      if (auto r = session.click_tile(i); !r) session.echo(r.error().display());
      return true;
    }
  }
  return false;
}

// Everything the toolkit draws beneath the mesh: the ground, and the grid or
// the sheet (never 0, which stands for nothing kept).
std::uint64_t underlay_key(ScreenRect active, const ScreenView& view, const CanvasState& state, bool sheet,
                           const std::vector<GridSegment>& grid) {
  std::vector<std::uint8_t> b;
  const auto put = [&b](const auto& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof v);
  };
  put(active.min.x);
  put(active.min.y);
  put(active.max.x);
  put(active.max.y);
  const CanvasColors& c = state.colors;
  for (const color::Rgb& rgb : {c.background, c.grid_minor, c.grid_major, c.axis_x, c.axis_y, c.paper}) {
    b.insert(b.end(), {rgb.r, rgb.g, rgb.b});
  }
  if (sheet) {
    const render::Sheet& s = *state.list->sheet;
    for (double v : {s.width, s.height, s.printable.min.x, s.printable.min.y, s.printable.max.x, s.printable.max.y,
                     view.scale, view.center.x, view.center.y}) {
      put(v);
    }
    for (float v : {view.rect.min.x, view.rect.min.y, view.rect.max.x, view.rect.max.y}) put(v);
    b.push_back(s.printable.is_valid() ? 1 : 0);
  }
  for (const GridSegment& g : grid) {
    put(g.a.x);
    put(g.a.y);
    put(g.b.x);
    put(g.b.y);
    b.push_back(static_cast<std::uint8_t>(g.ink));
  }
  return gpu::siphash13(b) | 1;
}

void paint_label(ImDrawList& painter, ScreenRect r, const CanvasColors& colors) {
  painter.AddText(nullptr, 11.5f, {r.min.x + 10, r.min.y + 8}, packed(colors.label), kViewLabel);
}

// The running command's rubber band at the cursor; the drawing is not touched.
void paint_preview(ImDrawList& painter, const engine::Session& session, const ScreenView& view, geom::Vec2 cursor,
                   color::Rgb background) {
  const doc::Drawing* drawing = session.drawing();
  if (drawing == nullptr) return;
  const std::vector<doc::Entity> entities = session.preview(cursor);
  if (entities.empty()) return;
  render::BuildOptions o;
  o.tolerance = 0.5 / view.scale;
  o.min_pattern = 2 / view.scale;
  o.point_height = 0;
  o.text = true;
  o.fill = true;
  o.lineweights = false;
  const render::DisplayList list = render::build_entities(*drawing, entities, o);
  draw_list(painter, view, list, background, Wide::Off);
}

void frame(engine::Session& session, CanvasState& state, CadApp* app);

// The worker's nice value: behind the window's frames and commands.
constexpr int kWarmupNice = 10;

// Once a large drawing's first list is shown, its model space's spatial
// index is built on a worker (what looking for the object under the pointer
// needs first), and the after-command pass takes its first look at every
// entity there too (else the first edit would). So again after every edit
// of its model space: the index is then to be measured anew too (its
// unchanged chunks kept), and is, once the frame that showed the edit is
// done.
void warm_index(const engine::Session& session, CanvasState& state) {
  const engine::DocState* doc = session.state();
  if (doc == nullptr || !doc->drawing || !state.list_stamp || state.list_stamp->doc_uid != doc->uid) return;
  const bool first = state.index_warmup_uid != doc->uid;
  if (!first && !state.index_after_edit) return;
  state.index_after_edit = false;
  const doc::EntityStore* store = doc->drawing->space(doc::Space::model());
  if (store == nullptr || store->size() < kPartFrom) return;
  if (state.index_warmup.valid()) {
    // Another edit's, still under way: the pick waits for it, then measures
    // what is left in its frame.
    if (!first && state.index_warmup.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    state.index_warmup.wait();
  }
  state.index_warmup_uid = doc->uid;
  // Told to stop when the drawing closes: it holds the drawing, whose
  // memory goes back only once it is done.
  state.index_warmup_stop = std::make_shared<std::atomic<bool>>(false);
  try {
    state.index_warmup = std::async(std::launch::async, [drawing = doc->drawing, stop = state.index_warmup_stop] {
      // Behind the frames: on a busy or single processor the window's own
      // drawing and the next command go first (the look under the pointer
      // waits for this meanwhile, it does not block). The thread is this
      // call's own and ends with it.
      (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWarmupNice);
      try {
        (void)engine::spatial::index(*drawing, doc::Space::model(), *stop);
        if (!stop->load(std::memory_order_relaxed)) engine::assoc::warm_after_command(*drawing);
      } catch (...) {
        // The pick (or the first command) does it when it is needed.
      }
    });
  } catch (...) {
    state.index_warmup = {};  // no thread to spare: the pick builds it
  }
}

// The pointer is over an ornament or a constraint chip or bar of last frame.
bool ornament_hit(const CadApp& app, const ScreenRect& active) {
  if (!ImGui::IsMousePosValid()) return false;
  const ScreenPt p{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
  const bool sheet = app.canvas.list && app.canvas.list->sheet.has_value();
  if (viewcube::ornament_at(app, active, sheet, p)) return true;
  return !sheet && app.canvas.parametric && app.canvas.parametric->painted.hit(p);
}

}  // namespace

doc::Space display_space(const engine::Session& session) {
  const engine::DocState* doc = session.state();
  if (doc && doc->layout) return doc::Space::paper(*doc->layout);
  return doc::Space::model();
}

render::BuildOptions list_options(const engine::Session& session, double scale) {
  render::BuildOptions o;
  o.tolerance = list_tolerance(zoom_level(scale));
  o.min_pattern = 2 / scale;
  const engine::DocState* doc = session.state();
  const engine::View* stored = doc ? doc->stored_view(display_space(session)) : nullptr;
  o.point_height = stored ? stored->height : 10;
  o.text = true;
  o.fill = true;
  o.lineweights = session.settings.lwdisplay;
  return o;
}

ListStamp current_stamp(const engine::Session& session, double scale) {
  const engine::DocState* doc = session.state();
  ListStamp s;
  if (!doc) return s;
  s.doc_uid = doc->uid;
  s.revision = doc->revision;
  s.zoom_level = zoom_level(scale);
  s.lwdisplay = session.settings.lwdisplay ? 1 : 0;
  s.drawing_id = reinterpret_cast<std::uintptr_t>(doc->drawing.get());
  s.layout = doc->layout;
  return s;
}

std::optional<std::string> limit_notice(const render::DisplayList& list) {
  std::string out;
  if (list.truncated) out = "Display limit reached: part of the drawing is not shown.";
  if (list.omitted_copies > 0) {
    if (!out.empty()) out += ' ';
    out += "Block arrays shown in part: " + std::to_string(list.omitted_copies) + " copies not drawn.";
  }
  if (list.cut_texts > 0) {
    if (!out.empty()) out += ' ';
    out += "Long texts shown in part: " + std::to_string(list.cut_texts) + " cut to " +
           std::to_string(render::kMaxTextChars) + " characters.";
  }
  if (out.empty()) return std::nullopt;
  return out;
}

namespace {

bool holds(const geom::Bounds2& outer, const geom::Bounds2& inner) noexcept {
  return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && inner.max.x <= outer.max.x &&
         inner.max.y <= outer.max.y;
}

// The entities of a large model space whose boxes touch `region`, in draw
// order; none when the whole space is to be drawn (a small space, no index,
// or a region that holds all of it).
std::optional<std::vector<const doc::Entity*>> part_near(const doc::Drawing& d, const geom::Bounds2& region) {
  const doc::EntityStore* store = d.space(doc::Space::model());
  if (store == nullptr || store->size() < kPartFrom) return std::nullopt;
  const engine::spatial::IndexRef ix = engine::spatial::index(d, doc::Space::model());
  if (!ix) return std::nullopt;
  geom::Bounds2 all;
  for (const auto& c : ix->chunks) {
    if (!c.ix->envelope.is_valid()) continue;
    all.extend(c.ix->envelope.min);
    all.extend(c.ix->envelope.max);
  }
  if (!all.is_valid() || holds(region, all)) return std::nullopt;
  auto positions = ix->query(region, /*with_unbounded=*/true);
  if (!positions) return std::nullopt;
  // Curves on a tilted plane may have boxes the tree does not answer for
  // exactly: they are always drawn (they are rare).
  for (const auto& c : ix->chunks) {
    for (const std::uint32_t p : c.ix->off_plane) positions->push_back(c.base + p);
  }
  std::sort(positions->begin(), positions->end());
  positions->erase(std::unique(positions->begin(), positions->end()), positions->end());
  std::vector<const doc::Entity*> out;
  out.reserve(positions->size());
  for (const std::uint32_t p : *positions) {
    if (const doc::Entity* e = ix->at(p)) out.push_back(e);
  }
  return out;
}

// `shown` grown by the part margin on each side; none when it is not a
// usable box.
std::optional<geom::Bounds2> part_region(const geom::Bounds2& shown) {
  if (!shown.is_valid() || !shown.min.is_finite() || !shown.max.is_finite()) return std::nullopt;
  const double dx = (shown.max.x - shown.min.x) * kPartMargin, dy = (shown.max.y - shown.min.y) * kPartMargin;
  const geom::Bounds2 out{{shown.min.x - dx, shown.min.y - dy}, {shown.max.x + dx, shown.max.y + dy}};
  if (!out.min.is_finite() || !out.max.is_finite()) return std::nullopt;
  return out;
}

PendingList::Built build_for(const doc::Drawing& d, const doc::Space& space, const render::BuildOptions& options,
                             const std::optional<geom::Bounds2>& region, render::DisplayList reuse) {
  const auto started = std::chrono::steady_clock::now();
  PendingList::Built out;
  out.list = std::move(reuse);
  const auto part = region ? part_near(d, *region) : std::nullopt;
  // Long polylines are cut to the region too: a view close in on one of ten
  // million points would otherwise make the mesh of all of them.
  render::BuildOptions cut = options;
  if (region && space.is_model()) cut.cut_region = region;
  if (part) {
    render::build_model_part(out.list, d, *part, cut);
    out.region = region;
  } else {
    render::build_space(out.list, d, space, cut, /*plot=*/false);
    if (out.list.cut_polylines > 0) out.region = region;
  }
  out.ms = elapsed_ms(started);
  return out;
}

void adopt(CanvasState& state, PendingList::Built built, const ListStamp& stamp, std::shared_ptr<const void> drawing) {
  state.premade_mesh = std::move(built.mesh);
  state.premade_origin = built.mesh_origin;
  state.premade_mesh_ms = built.mesh_ms;
  state.premade_generation = state.list_generation + 1;
  state.premade_ground = built.mesh_ground;
  state.premade_wide = built.mesh_wide;
  state.list = std::move(built.list);
  state.list_region = built.region;
  state.list_stamp = stamp;
  state.list_drawing = std::move(drawing);
  ++state.list_generation;
  state.list_ms = built.ms;
  state.list_patched_vertices = 0;
  state.list_edit.reset();
}

// The stretch of primitives patched, after any patched since the mesh last
// saw the list: one stretch holding both.
void note_list_edit(CanvasState& state, const render::Patched& p) {
  const std::uint64_t to = state.list_generation;
  std::optional<ListEdit>& e = state.list_edit;
  if (!e || e->to + 1 != to) {
    e = ListEdit{to - 1, to, p.first, p.was, p.now};
    return;
  }
  // The first stretch, [first, first + now) of the list between, and the
  // second one's old primitives there overlap or not: the span of both,
  // in the first list's and in the last one's primitives.
  const std::size_t first = std::min(e->first, p.first);
  const std::size_t end_between = std::max(e->first + e->now, p.first + p.was);
  e = ListEdit{e->from, to, first, end_between - e->now + e->was - first, end_between - p.was + p.now - first};
}

// An edit of the drawing shown, as a whole model-space list: only the
// entities it changed are drawn again, while their vertices are not most of
// the arrays (the old ones stay there until the next whole build). The list
// stays whole, so it serves wherever the view goes.
bool patch(CanvasState& state, const engine::DocState& doc, const ListStamp& stamp, const render::BuildOptions& options,
           const doc::Space& space) {
  if (!state.list || !state.list_stamp || state.list_region || !space.is_model() || !state.list_drawing) {
    return false;
  }
  ListStamp was = *state.list_stamp;
  was.revision = stamp.revision;
  was.drawing_id = stamp.drawing_id;
  if (was != stamp || state.list_stamp->drawing_id == stamp.drawing_id) return false;
  // Past half the arrays, the edit builds the whole list again.
  if (2 * state.list_patched_vertices > state.list->vertex_count()) return false;
  const auto started = std::chrono::steady_clock::now();
  const auto before = std::static_pointer_cast<const doc::Drawing>(state.list_drawing);
  const std::size_t most = static_cast<std::size_t>(doc.drawing->model->size() / 4 + 64);
  const auto patched = render::patch_model_list(*state.list, *before, *doc.drawing, options, most);
  if (!patched) return false;
  state.list_patched_vertices += patched.vertices;
  state.list_stamp = stamp;
  state.list_drawing = doc.drawing;
  state.premade_mesh.reset();
  ++state.list_generation;
  note_list_edit(state, patched);
  state.list_ms = elapsed_ms(started);
  return true;
}

// Whether two stamps differ in nothing but their zoom level.
bool same_but_zoom(const ListStamp& a, const ListStamp& b) {
  ListStamp kept = a;
  kept.zoom_level = b.zoom_level;
  return kept == b;
}

// `whole`: the view shows the whole drawing, so no part is looked for.
bool refresh(const engine::Session& session, CanvasState& state, double scale, const geom::Bounds2* shown,
             bool whole = false) {
  const engine::DocState* doc = session.state();
  if (!doc || !doc->drawing) return false;
  const ListStamp stamp = current_stamp(session, scale);
  // A view change alone keeps a list while its detail still serves and its
  // part (if it is one) still holds what is shown: the camera moves, the
  // list and the mesh stay.
  const auto serves = [&](const ListStamp& built, const std::optional<geom::Bounds2>& region) {
    const bool part_holds = !region || (shown != nullptr && holds(*region, *shown));
    return same_but_zoom(stamp, built) && level_serves(built.zoom_level, stamp.zoom_level) && part_holds;
  };
  // A finished background build of what is still shown (the same drawing
  // and settings) is taken even when the view has moved on since it began:
  // it is nearer than the list on the screen, and the next one starts below
  // (during a long drag the screen would otherwise never catch up).
  bool changed = false;
  if (state.pending && state.pending->built.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    const std::shared_ptr<PendingList> done = std::move(state.pending);
    std::optional<PendingList::Built> built;
    try {
      built = done->built.get();
    } catch (const std::bad_alloc&) {
      // The view goes on showing the list it has.
      state.list_failed = done->stamp;
      log_warn("kavrel::ui", "not enough memory to draw this view; the last picture stays");
    }
    if (built && same_but_zoom(stamp, done->stamp)) {
      adopt(state, std::move(*built), done->stamp, done->drawing);
      changed = true;
    }
  }
  if (state.list && state.list_stamp && serves(*state.list_stamp, state.list_region)) return changed;
  if (state.list_failed == stamp) return changed;
  const doc::Space space = display_space(session);
  std::optional<geom::Bounds2> region =
      shown != nullptr && space.is_model() && !whole ? part_region(*shown) : std::nullopt;
  // A region holding the drawing's known extents draws all of it: the
  // spatial index is not built only to learn that.
  if (region) {
    const auto all = engine::known_space_extents(*doc, space);
    if (all && all->is_valid() && holds(*region, *all)) region.reset();
  }
  const render::BuildOptions options = list_options(session, scale);
  // The very drawing shown, seen anew: built on the worker; the old list
  // stays until the new one is done (one build at a time).
  const bool same_drawing = state.list && state.list_stamp && state.list_stamp->doc_uid == stamp.doc_uid &&
                            state.list_stamp->drawing_id == stamp.drawing_id &&
                            state.list_stamp->layout == stamp.layout;
  if (state.background_builds && same_drawing && shown != nullptr) {
    if (state.pending) return changed;
    auto pending = std::make_shared<PendingList>();
    pending->stamp = stamp;
    pending->drawing = doc->drawing;
    // The mesh too, for the view of `shown` (the list's ground and flag).
    const color::Rgb paper = state.colors.paper, background = state.colors.background;
    const bool wide = session.settings.lwdisplay;
    const geom::Vec2 centre{(shown->min.x + shown->max.x) / 2, (shown->min.y + shown->max.y) / 2};
    const double height = shown->max.y - shown->min.y;
    pending->built = std::async(std::launch::async, [=, drawing = doc->drawing] {
      PendingList::Built b = build_for(*drawing, space, options, region, render::DisplayList{});
      const color::Rgb ground = b.list.sheet ? paper : background;
      b.mesh_ground = ground;
      b.mesh_wide = wide;
      b.mesh_origin = gpu::mesh_origin(b.list.extents, height, centre);
      const auto meshing = std::chrono::steady_clock::now();
      b.mesh = std::make_shared<gpu::MeshData>(
          gpu::build_mesh(b.list, ground, wide ? gpu::Wide::On : gpu::Wide::Off, b.mesh_origin,
                          gpu::kMeshParallelFrom, {}, options.tolerance));
      b.mesh_ms = elapsed_ms(meshing);
      return b;
    });
    state.pending = std::move(pending);
    return changed;
  }
  try {
    const bool edited = state.list_stamp && state.list_stamp->doc_uid == stamp.doc_uid &&
                        state.list_stamp->drawing_id != stamp.drawing_id && space.is_model();
    if (!patch(state, *doc, stamp, options, space)) {
      // An edit too large to patch a whole list into leaves it whole at the
      // same detail, as a patch would have: looking for a part first would
      // measure the edited drawing's spatial index in this frame (a fifth of
      // a second at 200,000 entities moved) only to learn that the view holds
      // it all.
      if (edited && state.list && !state.list_region && state.list_stamp->zoom_level == stamp.zoom_level &&
          state.list_stamp->layout == stamp.layout) {
        region.reset();
      }
      render::DisplayList reuse = state.list ? std::move(*state.list) : render::DisplayList{};
      adopt(state, build_for(*doc->drawing, space, options, region, std::move(reuse)), stamp, doc->drawing);
    }
    // Patched or built whole, the edit has changed the index too: where it
    // touched every chunk (an ERASE of every twentieth entity), measuring it
    // again takes a second at a million entities, which the object under the
    // pointer would otherwise wait for in a frame.
    state.index_after_edit = state.index_after_edit || edited;
  } catch (const std::bad_alloc&) {
    state.list_failed = stamp;
    log_warn("kavrel::ui", "not enough memory to draw this view");
    return changed;
  }
  return true;
}

}  // namespace

bool refresh_list(const engine::Session& session, CanvasState& state, double scale) {
  return refresh(session, state, scale, nullptr);
}

bool refresh_list(const engine::Session& session, CanvasState& state, double scale, const geom::Bounds2& shown) {
  return refresh(session, state, scale, &shown);
}

void let_go(CanvasState& state) {
  if (!state.list && !state.list_drawing && !state.mesh_key && !state.parametric && !state.pending &&
      !state.index_warmup.valid()) {
    return;
  }
  // An index under way is told to stop and waited for: finished after the
  // cache is emptied, it would keep the closed drawing's entities.
  if (state.index_warmup_stop) state.index_warmup_stop->store(true, std::memory_order_relaxed);
  state.pending.reset();  // waits for a build under way
  state.index_warmup = {};
  state.index_warmup_stop.reset();
  state.index_warmup_uid = 0;
  state.index_after_edit = false;
  state.list.reset();
  state.list_stamp.reset();
  state.list_drawing.reset();
  state.list_region.reset();
  state.prim_index = PrimIndex{};
  state.selected = SelectionPrims{};
  state.parametric.reset();  // its cache holds the drawing it solved
  gpu::release_mesh(state);
  // The spatial indexes and the after-command pass hold the closed
  // drawing's entities.
  engine::spatial::clear_cache();
  engine::ChunkMemo::forget_all();
}

void show(engine::Session& session, CanvasState& state) { frame(session, state, nullptr); }

void show(CadApp& app) { frame(app.session, app.canvas, &app); }

namespace {

void frame(engine::Session& session, CanvasState& state, CadApp* app) {
  if (app) note_pointer_events(state, app->frame_events);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImVec2 size = ImGui::GetContentRegionAvail();
  size.x = std::max(size.x, 1.0f);
  size.y = std::max(size.y, 1.0f);
  const ScreenRect canvas{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
  const auto layout = tile_rects(canvas, session.model_tiles());
  const ScreenRect active = active_rect(canvas, layout);

  ImGui::InvisibleButton("canvas", size,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  // Not where a region drawn before it (the command line) has the pointer.
  const bool over_canvas = ImGui::IsItemHovered() && (GImGui->HoveredId == 0 || GImGui->HoveredId == ImGui::GetItemID());
  // The ornaments and the constraint chips take the pointer from the canvas.
  const bool hovered = over_canvas && !(app && ornament_hit(*app, active));
  // A press that began on the canvas drags it until the button is released
  // (the command line may take the toolkit's active item meanwhile).
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) state.primary_drag = true;
  if (!ImGui::GetIO().MouseDown[ImGuiMouseButton_Left]) state.primary_drag = false;
  const bool dragged = state.primary_drag;
  state.canvas_rect = active;
  session.canvas_width = static_cast<std::uint32_t>(std::max(active.width(), 1.0f));
  session.canvas_height = static_cast<std::uint32_t>(std::max(active.height(), 0.0f));
  // ZOOM E keeps the drawing clear of the view cube and the command line.
  if (app) {
    const UiState& ui = app->ui_state;
    const bool cube = ui.show_viewcube && session.has_document() && session.space().is_model();
    const float lines = static_cast<float>(std::min<std::uint32_t>(ui.history_lines, 12));
    session.canvas_cover = {cube ? 170.0f : 0.0f, cube ? 180.0f : 0.0f,
                            ui.show_command_line ? 10 + 26 + 16 * lines + 6 : 0.0f};
  }

  // A view just fitted to the drawing's extents shows all of it: its list
  // is built whole, without the spatial index being built (a quarter of a
  // second at a million entities) only to learn the drawing's extent.
  std::optional<engine::View> fitted;
  if (state.zoom_extents_next) {
    state.zoom_extents_next = false;
    if (session.zoom_extents()) fitted = session.state()->view();
  }
  if (!session.has_document()) {
    let_go(state);
    return;
  }
  refit_changed_sheet(session, state, active);
  if (!state.gpu_probed) {
    state.gpu_probed = true;
    state.renderer = gpu::install();
  }
  // From the frame after the first list on: the first frame's own drawing
  // is not slowed by the worker.
  if (app) warm_index(session, state);

  const auto view_now = [&] {
    const engine::View v = session.state()->view();
    return ScreenView::fit(active, v.center, v.height);
  };
  if (run_gestures(session, state, view_now(), hovered, dragged, layout)) return;
  state.view = view_now();
  state.view_made_from = {session.state()->view().center, session.state()->view().height};
  PointerFrame pointer;
  bool open_grip_menu = false;
  if (app) {
    pointer = read_pointer(state, hovered, active);
    compute_cursor(*app, pointer);
    open_grip_menu = handle_clicks(*app, pointer, active);
    update_hover_pick(*app, pointer);
  }
  // While model space is edited through a layout viewport the list, sheet
  // and grid are drawn in the layout's own view.
  ScreenView view = *state.view;
  if (const engine::DocState* doc = session.state(); doc->edit_space()) {
    const engine::View* stored = doc->stored_view(doc::Space::paper(*doc->edit_space()));
    const engine::View paper = stored ? *stored : engine::kDefaultView;
    view = ScreenView::fit(active, paper.center, paper.height);
  }

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.PushClipRect(im(active.min), im(active.max), /*intersect_with_current_clip_rect=*/true);
  const auto started = std::chrono::steady_clock::now();
  {
    // Inactive tiles draw the same list: their views are shown too.
    geom::Bounds2 shown = view.visible();
    for (const auto& [r, tile] : layout) {
      if (tile.active || r.width() < 1 || r.height() < 1) continue;
      const geom::Bounds2 b = ScreenView::fit(r, tile.center, tile.height).visible();
      shown.extend(b.min);
      shown.extend(b.max);
    }
    // The windowed canvas (with its GPU renderer) keeps painting while a
    // list is built beside it.
    state.background_builds = app != nullptr && state.renderer != nullptr;
    const engine::DocState* doc = session.state();
    const bool whole = fitted && !doc->edit_space() && doc->view() == *fitted;
    refresh(session, state, view.scale, &shown, whole);
    if (app && state.pending) {
      app->repaint_request_ms = std::min<std::int64_t>(app->repaint_request_ms.value_or(kPendingRepaintMs), kPendingRepaintMs);
    }
  }

  const engine::Settings settings = session.drafting_settings();
  const doc::Drawing* drawing = session.drawing();
  const engine::snap::GridFrame frame = drawing ? engine::snap::grid_frame(*drawing) : engine::snap::GridFrame{};
  const bool sheet = state.list && state.list->sheet.has_value();
  state.grid_left_out = false;
  GridPicture grid;
  if (!sheet) {
    grid = grid_picture(view, settings, frame);
    state.grid_left_out = grid.left_out;
  }
  const Wide wide = session.settings.lwdisplay ? Wide::On : Wide::Off;
  const bool gpu_list = state.list && state.renderer;
  std::span<const std::uint32_t> painted;
  bool put_back = false;
  if (state.list) {
    if (gpu_list) {
      gpu::prepare_frame(state, view, wide == Wide::On ? gpu::Wide::On : gpu::Wide::Off,
                         underlay_key(active, view, state, sheet, grid.segments));
    }
    (void)state.selected.update(state.prim_index, state.list_generation, state.list->prims, session.state()->selection);
    // The GPU draws the selection's outline with the mesh; the painter only
    // what depends on the screen.
    painted = gpu_list ? gpu::refresh_outline(state, state.colors.selection) : std::span<const std::uint32_t>(state.selected.prims);
    put_back = gpu_list && gpu::image_holds_frame(painter, state);
  }
  state.image_put_back = put_back;
  // Beneath the mesh; the kept image holds it when it holds the mesh.
  if (!put_back) {
    painter.AddRectFilled(im(active.min), im(active.max), packed(state.colors.background));
    if (sheet) {
      draw_sheet(painter, view, *state.list->sheet, state.colors.paper);
    } else {
      draw_grid(painter, grid.segments, state.colors);
    }
  }
  if (state.list) {
    if (gpu_list) {
      gpu::add_paint(painter, state, put_back);
      draw_infinite(painter, view, *state.list, state.infinite_prims, ink_ground(state));
    } else {
      draw_list(painter, view, *state.list, ink_ground(state), wide);
    }
    // Hover first, then the selection over it; a hovered object that is
    // selected keeps only its dashes.
    const std::vector<doc::Handle>& chosen = session.state()->selection;
    if (app && state.hover_pick && std::find(chosen.begin(), chosen.end(), *state.hover_pick) == chosen.end()) {
      const std::uint64_t hover[] = {state.hover_pick->value};
      const auto hp = state.prim_index.prims(state.list_generation, state.list->prims, hover);
      draw_highlight(painter, view, *state.list, hp, 2.0f, state.colors.hover, Dashed::No);
    }
    draw_highlight(painter, view, *state.list, painted, 1.5f, state.colors.selection, Dashed::Yes);
  }
  const auto ask = compare_overlay::paint(session, painter, view, active, state.colors.background);
  if (ask) (void)session.execute(*ask, JsonValue(JsonObject{}));
  if (app && !sheet) {
    if (!state.parametric) state.parametric = std::make_shared<parametric::Cache>();
    parametric::draw_overlay(*app, *state.parametric, painter, view, over_canvas);
  }
  state.paint_ms = elapsed_ms(started);
  if (app) {
    const ScreenView& model = *state.view;
    paint_grips(*app, painter, model, pointer.mouse);
    if (session.running && state.cursor) paint_preview(painter, session, model, *state.cursor, ink_ground(state));
    if (app->ui_state.show_ucs_icon) viewcube::ucs_icon(*app, painter, active, over_canvas);
    if (app->ui_state.show_viewcube && !sheet) viewcube::show(*app, painter, viewcube::cube_layout(active), over_canvas);
    if (session.implied_window && pointer.over) {
      selection_window(painter, model, session.implied_window->corner, model.to_world(*pointer.mouse));
    }
    if (state.cursor) {
      draw_tracking(*app, painter, model);
      if (state.snap) snap_marker(painter, model, *state.snap, theme::canvas().snap_marker_size);
    }
  }
  painter.PopClipRect();

  // Inactive tiles show the same list in their own views.
  for (const auto& [r, tile] : layout) {
    if (tile.active || r.width() < 1 || r.height() < 1) continue;
    painter.PushClipRect(im(r.min), im(r.max), true);
    painter.AddRectFilled(im(r.min), im(r.max), packed(state.colors.background));
    const ScreenView tv = ScreenView::fit(r, tile.center, tile.height);
    if (!sheet) draw_grid(painter, grid_segments(tv, settings, frame), state.colors);
    if (state.list) draw_list(painter, tv, *state.list, state.colors.background, wide);
    paint_label(painter, r, state.colors);
    painter.PopClipRect();
  }
  for (const auto& [r, tile] : layout) {
    painter.AddRect(im(r.min), im(r.max), packed(tile.active ? state.colors.tile_border_active : state.colors.tile_border),
                    0, 0, tile.active ? 2.0f : 1.0f);
  }
  painter.PushClipRect(im(active.min), im(active.max), true);
  paint_label(painter, active, state.colors);
  painter.PopClipRect();
  if (!app) return;
  grip_menu(*app, open_grip_menu);
  if (pointer.hovered) {
    ImGui::SetMouseCursor(app->ui_state.system_cursor ? ImGuiMouseCursor_Arrow : ImGuiMouseCursor_None);
    if (pointer.mouse) {
      crosshair(*app, painter, *pointer.mouse, active.height());
      if (session.settings.dynmode && !grip_dyn::draw(*app, painter)) {
        dynamic_input(*app, painter, pointer.mouse->x, pointer.mouse->y);
      }
    }
  }
}

}  // namespace

}  // namespace kavrel::ui::canvas
