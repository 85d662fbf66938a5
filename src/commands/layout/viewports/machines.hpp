// The typed MVIEW and VPCLIP commands and the point-by-point entry of a
// closed outline with straight and arc segments they share. The machines do
// no geometry of their own: every change is a call of the scripted
// operations with parameters they build. A point picked with an object snap
// counts as a point like any other.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::commands::layout {

// The position of a plain or snapped point input; none for other inputs.
std::optional<geom::Vec2> point_of(const Input& in);
// A keyword's or a text's trimmed, ASCII-lower-cased word; none otherwise.
std::optional<std::string> word_of(const Input& in);

class PolygonInput {
 public:
  using Vertices = std::vector<geom::PolyVertex>;

  Prompt prompt() const;
  // None while more is wanted; the vertices once the outline is closed.
  [[nodiscard]] std::expected<std::optional<Vertices>, EngineError> input(const Input& in);
  [[nodiscard]] std::expected<Vertices, EngineError> close();
  std::vector<doc::EntityKind> preview(geom::Vec2 cursor) const;

  const Vertices& vertices() const noexcept { return vertices_; }
  bool arc() const noexcept { return arc_; }

 private:
  Vertices vertices_;
  bool arc_ = false;
};

class MviewM final : public Interactive {
 public:
  // What the viewports collected at the selection prompt get.
  enum class Purpose : std::uint8_t { Off, On, Lock };
  enum class Stage : std::uint8_t { Corner, Arrangement, OppositeCorner, Polygon, Object, LockChoice, SelectViewports };

  MviewM(std::uint64_t count, bool options, bool polygon = false);

  std::string name() const override { return "MVIEW"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override;
  std::vector<doc::EntityKind> preview(const Session& session, geom::Vec2 cursor) const override;

  Stage stage() const noexcept { return stage_; }

 private:
  [[nodiscard]] std::expected<Step, EngineError> corner(Session& session, const Input& in);
  [[nodiscard]] std::expected<Step, EngineError> select_viewports(Session& session, const Input& in);
  [[nodiscard]] std::expected<Step, EngineError> create(Session& session, std::optional<geom::Vec2> p1,
                                                        std::optional<geom::Vec2> p2);

  std::string arrangement_;
  Stage stage_ = Stage::Corner;
  std::uint64_t count_ = 1;
  bool options_ = true;
  geom::Vec2 first_;
  PolygonInput polygon_;
  Purpose purpose_ = Purpose::On;
  bool lock_value_ = true;
  std::vector<doc::Handle> chosen_;
};

class VpclipM final : public Interactive {
 public:
  enum class Stage : std::uint8_t { SelectViewport, SelectObject, Polygon };

  std::string name() const override { return "VPCLIP"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override;
  std::vector<doc::EntityKind> preview(const Session& session, geom::Vec2 cursor) const override;

  Stage stage() const noexcept { return stage_; }

 private:
  [[nodiscard]] std::expected<Step, EngineError> clip_with(Session& session, JsonValue params);

  Stage stage_ = Stage::SelectViewport;
  doc::Handle viewport_;
  PolygonInput polygon_;
};

}  // namespace kavrel::commands::layout
