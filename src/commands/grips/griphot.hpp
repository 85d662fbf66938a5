// The hot-grip machine: runs while grips are hot, cycling the stretch, move,
// rotate, scale and mirror modes from a base point (optionally as copies),
// and offering the multifunction actions of a single hot grip.
//
// Call flow:
//   start (clicked grips) | factory ("grip": Select grip ─► add_hot)* ─► Enter
//   Mode ─► point ─► edit ─► Done (or, copying, Continue with an undo entry)
//        ├► Enter: next mode (before any copy) │ Base point ─► BasePoint
//        ├► Reference ─► ReferenceFirst ─► [ReferenceSecond] ─► ReferenceSet ─► edit
//        └► action keyword ─► act (at once) | Option ─► point/value ─► act ─► Done
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/grips/gripcmds.hpp"
#include "doc/handle.hpp"
#include "engine/doc_state.hpp"
#include "engine/error.hpp"
#include "engine/grips/grips.hpp"
#include "engine/prompt.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::commands::griphot {

using geom::Vec2;
using gripcmds::GripRef;
using grips::GripAction;
using grips::GripMode;

// What the machine waits for.
struct GripEditState {
  enum class Kind : std::uint8_t { Mode, BasePoint, ReferenceFirst, ReferenceSecond, ReferenceSet, Option };
  Kind kind = Kind::Mode;
  Vec2 first;              // ReferenceSecond: the first reference point
  double reference = 0;    // ReferenceSet: radians or a length
  GripAction action = GripAction::AddVertex;  // Option

  bool operator==(const GripEditState&) const = default;
};

class GripEdit final : public Interactive {
 public:
  static constexpr std::size_t kMaxHot = 1000;
  static constexpr std::size_t kMaxPickObjects = 1000;
  static constexpr std::size_t kMaxPreview = 500;

  // An empty machine to which each pair is added in order.
  [[nodiscard]] static std::expected<std::unique_ptr<GripEdit>, EngineError> make(const Session& session,
                                                                                  std::span<const GripRef> grips);
  [[nodiscard]] std::expected<void, EngineError> add_hot(const Session& session, doc::Handle handle,
                                                         std::size_t grip);

  std::string name() const override { return "GRIP"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override;
  std::vector<doc::EntityKind> preview(const Session& session, Vec2 cursor) const override;

  [[nodiscard]] std::expected<Step, EngineError> edit(Session& session, std::optional<geom::Mat3> m, Vec2 p);
  [[nodiscard]] std::expected<Step, EngineError> act(Session& session, GripAction action, std::optional<Vec2> point,
                                                     std::optional<double> value);
  std::optional<geom::Mat3> matrix(Vec2 p) const;

  std::vector<GripRef> hot_grips;
  std::vector<doc::Handle> objects;
  std::vector<SharedDrawing> copy_undo;
  GripEditState state;
  Vec2 base_pt;
  bool selecting = false;
  bool copy_mode = false;
  GripMode grip_mode = GripMode::Stretch;

 private:
  [[nodiscard]] std::expected<Step, EngineError> select_input(Session& session, const Input& in);
  [[nodiscard]] std::expected<Step, EngineError> mode_input(Session& session, const Input& in);
  [[nodiscard]] std::expected<double, EngineError> reference_input(const Session& session,
                                                                   std::string_view text) const;
  [[nodiscard]] std::expected<Step, EngineError> undo_copy(Session& session);
  // The actions the single hot grip offers in stretch mode; empty otherwise.
  std::vector<GripAction> offered(const Session& session) const;
};

// The machine of the "grip" command: no hot grips, asking "Select grip".
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> factory(const Session& session);
// Makes the clicked grips hot and runs the machine as the session's command.
[[nodiscard]] std::expected<void, EngineError> start_grip_edit(Session& session, std::span<const GripRef> grips);
// x, or "Requires a positive number." unless x is finite and above 1e-12.
[[nodiscard]] std::expected<double, EngineError> positive(double x);
EngineError other(std::string text);

}  // namespace kavrel::commands::griphot
