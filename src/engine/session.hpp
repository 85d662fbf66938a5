// The editing session of one window: the open documents, the running command
// (and one suspended under a transparent command), the command-line history,
// and the runner that starts, feeds, finishes and cancels commands and runs
// their scripted forms.
//
// Call flow of a typed line:
//   cmdline ─► input_line ─► (JSON form ─► execute)
//                          └► per word: start | typed ─► input ─► feed
//   feed ─► machine begin/input (behind the guard) ─► Continue | Done/Cancelled
//        ─► finish (non-finite check, passes, undo step) ─► resume_suspended
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/common.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/clipboard/state.hpp"
#include "engine/mleader_options.hpp"
#include "engine/comparison.hpp"
#include "engine/doc_state.hpp"
#include "engine/drafting.hpp"
#include "engine/error.hpp"
#include "engine/guard.hpp"
#include "engine/prompt.hpp"
#include "engine/registry.hpp"
#include "engine/select/select.hpp"
#include "engine/select/selection_state.hpp"
#include "engine/snap/cursor.hpp"
#include "engine/snap/pointmod.hpp"
#include "engine/snap/tracking.hpp"
#include "engine/units.hpp"
#include "engine/view.hpp"
#include "geom/bounds.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {

// One command in progress.
struct Running {
  std::string id;  // registry id, lower case
  std::vector<doc::Handle> selection_before;
  std::unique_ptr<guard::Guarded> machine;
  SharedDrawing before;  // the drawing when the command started
  // The document the command started on: it finishes there, whatever
  // document is active by then.
  std::uint64_t doc_uid = 0;
};

using Result = std::expected<void, EngineError>;

class Session {
 public:
  static constexpr std::size_t kMaxHistory = 5000;

  explicit Session(commands::Registry registry = commands::Registry::global());

  // [SECTION] Fields
  commands::Registry registry;
  std::optional<std::pair<geom::Vec2, geom::Vec2>> last_segment;
  std::vector<DocState> documents;
  std::vector<std::string> history;
  std::optional<Running> running;
  std::optional<Running> suspended;
  std::optional<std::string> last_command;
  std::size_t active = 0;
  geom::Vec2 last_point;
  geom::Vec2 cursor;
  bool single_select = false;
  // POLYGON's remembered placement: the last polygon was circumscribed.
  bool last_polygon_circumscribed = false;
  // HATCH's and GRADIENT's remembered way of finding boundaries: by
  // selected objects rather than internal points.
  bool hatch_picks_objects = false;
  // ROTATE's and SCALE's defaults: the last angle (radians) and factor used.
  double last_rotation = 0;
  double last_scale = 1;
  // MATCHPROP's switches turned off, one bit each in the switch order (0:
  // everything is copied); kept from one MATCHPROP to the next.
  std::uint16_t matchprop_off = 0;
  std::uint32_t new_drawings = 0;
  // The dimension DIMCONTINUE and DIMBASELINE build on; not part of the drawing.
  std::optional<doc::Handle> last_dimension;
  // MLEADER's remembered options; not part of the drawing.
  commands::annotate::MLeaderOptions mleader_options;
  std::uint32_t canvas_width = 1200;
  std::uint32_t canvas_height = 800;
  // What the interface draws over the canvas's corners and bottom edge (the
  // view cube, the command line), in pixels; fitting the extents keeps the
  // drawing clear of it.
  struct CanvasCover {
    float top_right_width = 0, top_right_height = 0, bottom = 0;
  };
  CanvasCover canvas_cover;
  // [SECTION] Selection state (select/selection_set.cpp)
  std::optional<select::SelectMode> select_mode;
  std::optional<select::ImpliedWindow> implied_window;
  // [SECTION] Point modifiers and tracking (snap/pointmod_session.cpp)
  std::vector<pointmod::Frame> frames;
  snap::tracking::Tracker tracker;
  // The viewport a point being delivered was snapped through.
  std::optional<ViewportVia> via;
  std::optional<snap::tracking::Track> pick_track;
  Settings settings;
  // [SECTION] The session clipboard (clipboard/clipboard.cpp)
  std::vector<doc::Entity> clip;
  geom::Vec2 clip_base;
  std::optional<clipboard::ClipMeta> clip_meta;
  // The drawing comparison, at most one (commands/compare/compare.cpp).
  std::optional<compare::Comparison> comparison;

  // [SECTION] Documents and undo
  bool has_document() const noexcept { return active < documents.size(); }
  const DocState* state() const noexcept { return has_document() ? &documents[active] : nullptr; }
  [[nodiscard]] std::expected<DocState*, EngineError> state_mut();
  DocState* document_by_uid(std::uint64_t uid);
  // The active drawing, or null.
  const doc::Drawing* drawing() const noexcept;
  void touch();

  std::size_t new_drawing(bool metric);
  std::size_t open_drawing(doc::Drawing drawing, std::string title, std::optional<std::string> path);
  // The active drawing made unique for writing.
  [[nodiscard]] std::expected<doc::Drawing*, EngineError> doc_mut();
  doc::Common current_common() const;
  [[nodiscard]] std::expected<doc::Handle, EngineError> add_entity(doc::EntityKind kind);
  doc::Space space() const;
  std::optional<std::string> layout_space() const;
  [[nodiscard]] std::expected<std::optional<std::string>, EngineError> undo();
  [[nodiscard]] std::expected<std::optional<std::string>, EngineError> redo();

  // The active document's selection (empty without one).
  std::vector<doc::Handle> selection() const;
  // Repeated handles are dropped (the first stays).
  void set_selection(std::vector<doc::Handle> handles);

  // [SECTION] Selection (select/selection_set.cpp)
  void remember_selection(std::vector<doc::Handle> handles);
  // pixel size × max(PICKBOX, 1) × 1.5.
  double pick_tolerance() const;
  // Objects found, followed by the other members of their groups when
  // group selection is on.
  std::vector<doc::Handle> expand_groups(std::vector<doc::Handle> handles) const;
  bool picking_objects() const;
  bool begin_window(geom::Vec2 p);
  [[nodiscard]] Result idle_click(bool shift, double x, double y);
  // None: the input was consumed.
  [[nodiscard]] std::expected<std::optional<Input>, EngineError> preprocess_selection(Input in);

  // [SECTION] Cursor snapping (snap/cursor_session.cpp)
  // The point a canvas cursor stands for: object snap, else tracking, else
  // grid and ortho. Changes only the tracker.
  CursorSnap snap_cursor(const CursorContext& context, geom::Vec2 cursor);
  // Delivers a canvas pick with its snap result; the tracking record is
  // kept in pick_track while the point is handled.
  [[nodiscard]] Result input_snapped(const CursorSnap& snap);

  // [SECTION] Point modifiers (snap/pointmod_session.cpp)
  // Passes a point through the pending modifiers; the final one goes to
  // the command.
  [[nodiscard]] Result modifier_point(geom::Vec2 p);
  // A typed word at a point prompt that is a modifier or is taken by a
  // pending one; none when it is ordinary input.
  [[nodiscard]] std::optional<Result> typed_modifier(std::string_view text, const Prompt& prompt);
  // An input while modifiers are pending; none when it goes on to the
  // command (possibly changed).
  [[nodiscard]] std::optional<Result> modifier_input(Input& in);
  // [SECTION] Drafting settings (drafting.cpp)
  // A copy of `settings` with the active drawing's snap and grid spacing.
  Settings drafting_settings() const;
  // The active drawing's angle form; degrees from east, counter-clockwise
  // without a document.
  AngleSettings angle_settings() const;

  // [SECTION] Views and zoom (view.cpp)
  // Drawing units per canvas pixel of the current view.
  double pixel_size() const;
  // Zooms by `factor` (above 1 zooms in) keeping (x, y) in place on screen.
  [[nodiscard]] Result zoom_about(double factor, double x, double y);
  bool realtime_zoom_active() const;
  // Dragging up (dy < 0) by half the canvas height halves the view height.
  [[nodiscard]] Result realtime_zoom(double dy);
  // The sheet of a current paper space, else LIMMIN to LIMMAX.
  [[nodiscard]] std::expected<geom::Bounds2, EngineError> zoom_limits() const;
  [[nodiscard]] Result zoom_extents();
  std::optional<View> fit_clear_of_cover(double w, double h, geom::Vec2 centre) const;
  // The tiles of the Model tab's active multi-tile configuration, or none.
  std::vector<ModelTile> model_tiles() const;
  [[nodiscard]] Result activate_tile(std::size_t index);
  // Answers a viewport-choosing prompt with the tile's number, else activates it.
  [[nodiscard]] Result click_tile(std::size_t index);

  // [SECTION] Summary and grips (summary.cpp)
  JsonValue summary() const;
  [[nodiscard]] std::expected<std::vector<geom::Vec2>, EngineError> grips_of(doc::Handle handle) const;

  // [SECTION] The runner
  [[nodiscard]] Result cmdline(std::string_view text);
  [[nodiscard]] Result input_line(std::string_view text, bool script);
  [[nodiscard]] Result script(std::string_view text);
  [[nodiscard]] Result typed(std::string_view text);
  [[nodiscard]] Result start(std::string_view text);
  [[nodiscard]] std::expected<JsonValue, EngineError> execute(std::string_view id, const JsonValue& params);
  [[nodiscard]] Result input(Input in);
  [[nodiscard]] Result feed(std::optional<Input> in);
  void finish(Running command);
  void cancel();
  void resume_suspended();

  std::optional<Prompt> current_prompt() const;
  std::string prompt_text() const;
  std::vector<doc::Entity> preview(geom::Vec2 cursor_point) const;
  std::vector<std::string> recent_commands(std::size_t n) const;
  void echo(std::string line);

  // Refuses a result with a non-finite coordinate: the document (by uid, or
  // the active one) gets its starting drawing and selection back.
  [[nodiscard]] Result refuse_non_finite(std::optional<std::uint64_t> uid, const SharedDrawing& start,
                                         const std::vector<doc::Handle>& start_selection, std::string_view id);

 private:
  // A command that ran short of memory: the document (by uid) gets its
  // starting drawing and selection back; the error says why it failed.
  EngineError short_of_memory(std::uint64_t uid, const std::optional<SharedDrawing>& start_drawing,
                              const std::vector<doc::Handle>& start_selection, std::string_view id);

  // A command is in progress: installed, suspended, or inside a machine call
  // (where the session looks idle).
  bool command_in_progress() const noexcept { return running || suspended || machine_calls_ > 0; }
  void restore_start(const Running& command);

  int machine_calls_ = 0;
};

}  // namespace kavrel::engine
