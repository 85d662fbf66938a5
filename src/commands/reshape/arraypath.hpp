// The path array: copies of objects spaced along a curve, by count or by
// spacing, turned to follow it. Its machine is public because the ARRAY
// command's path option starts it with objects already chosen.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "engine/select/select_phase.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::reshape {

struct PathArrayParams {
  std::optional<std::uint64_t> count;  // items, the objects themselves included
  std::optional<double> spacing;       // used when finite and above 0
  bool align = true;                   // copies turn with the path
};

// The new copies' handles, item by item; nothing is made on any refusal.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> arraypath(Session& s,
                                                                            std::span<const doc::Handle> handles,
                                                                            doc::Handle path,
                                                                            const PathArrayParams& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_arraypath(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_arraypath(const Session& s);

// Call flow:
//   begin ─► (PICKFIRST and a selection, or with_objects) ─► path
//         └► { input ─► SelectPhase::feed }* ─► path | Cancelled
//   path ─► count (Enter: 6) ─► arraypath ─► Done
class PathArrayM final : public Interactive {
 public:
  // A machine whose objects are chosen: it asks for the path first.
  static std::unique_ptr<PathArrayM> with_objects(std::vector<doc::Handle> handles);

  std::string name() const override { return "ARRAYPATH"; }
  Prompt prompt(const Session& s) const override;
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override;
  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override;

 private:
  std::expected<Step, EngineError> run_count(Session& s, std::uint64_t count);

  std::optional<doc::Handle> path_;
  SelectPhase select_;
  std::vector<doc::Handle> objects_;
};

}  // namespace kavrel::commands::reshape
