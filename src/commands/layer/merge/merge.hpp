// Layer merge and layer delete: the scripted forms, the whole-drawing pass
// they share, and the typed machine that gathers layers by pick or by name,
// asks for confirmation and then runs the scripted form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::commands::layer {

enum class RemoveMode : std::uint8_t { Merge, Delete };

// {from: [names] | name, to} → {merged, into, moved, message}.
[[nodiscard]] std::expected<JsonValue, EngineError> run_laymrg(Session& session, const JsonValue& params);
// {names, name} → {deleted, erased, message}.
[[nodiscard]] std::expected<JsonValue, EngineError> run_laydel(Session& session, const JsonValue& params);

// The texts under `key`: a string alone, or an array's strings (at most 10,000).
std::vector<std::string> names_param(const JsonValue& params, std::string_view key);
// The stored names of the given layers in order without case repeats, or the
// first refusal as an invalid-parameters error of `id`.
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> resolve_sources(
    const doc::Drawing& drawing, std::string_view id, std::span<const std::string> given, RemoveMode mode);
// Why the stored layer cannot be merged or deleted; none when it can.
std::optional<std::string> source_refusal(const doc::Drawing& drawing, std::string_view name, RemoveMode mode);
// What is done to one store: the handles of its objects on a source layer,
// then those of its objects elsewhere whose attributes name one, each in
// draw order.
using StoreAction =
    std::function<void(doc::EntityStore&, std::span<const doc::Handle>, std::span<const doc::Handle>)>;
// Applies `action` once to each store holding objects on a source layer or
// attributes naming one: model space, the layouts and the block definitions
// that are not external references (a definition is copied only when it
// holds one); returns how many objects on a source layer there were.
std::size_t for_each_store(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_set,
                           const StoreAction& action);
// "1 object", "0 objects", "7 objects".
std::string plural(std::size_t count);
// `layer "A"` or `layers "A", "B"`.
std::string quoted(std::span<const std::string> names);

class LayerRemove final : public Interactive {
 public:
  enum class Stage : std::uint8_t { PickSources, TypeSources, PickTarget, TypeTarget, Confirm };

  explicit LayerRemove(RemoveMode mode) : mode_(mode) {}

  std::string name() const override { return mode_ == RemoveMode::Merge ? "LAYMRG" : "LAYDEL"; }
  Prompt prompt(const Session& session) const override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& session) override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& session, Input in) override;

  void add_source(Session& session, std::string_view typed);
  // True when the target was taken (and the confirm stage began).
  bool set_target(Session& session, std::string_view typed);
  void confirm(Session& session);
  [[nodiscard]] std::expected<Step, EngineError> apply(Session& session);
  // The distinct layers (case ignored, first kept) of the objects found.
  static std::vector<std::string> layers_of(const Session& session, std::span<const doc::Handle> handles);

  const std::vector<std::string>& sources() const { return sources_; }
  Stage stage() const { return stage_; }

 private:
  void echo_sources(Session& session) const;

  RemoveMode mode_;
  Stage stage_ = Stage::PickSources;
  std::vector<std::string> sources_;
  std::optional<std::string> target_;
};

}  // namespace kavrel::commands::layer
