// Drawing comparison: the objects of one space of the active drawing and of
// another drawing (an open document, a file or base64 bytes) paired by
// handle and by content signatures, kept in the session with the areas of
// change for stepping through them and for the canvas overlay.
//
// run_compare: other_drawing ─► objects (sign both spaces) ─► diff
//              ─► regions ─► listed ─► Session::comparison
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::compare {

inline constexpr std::size_t kMaxObjects = 200'000;
inline constexpr std::uint64_t kMaxNested = 1'000'000;
inline constexpr unsigned kMaxBlockDepth = 15;
inline constexpr std::size_t kMaxListed = 1000;
inline constexpr int kCells = 32;

std::span<const CommandSpec> specs();

// SipHash-1-3 with a zero key, fed incrementally.
class Sip13 {
 public:
  void bytes(const void* data, std::size_t n);
  void text(std::string_view s);  // the bytes, then 0xFF
  void u64(std::uint64_t v);      // 8 bytes, little-endian
  std::uint64_t finish() const;

 private:
  std::uint64_t v0_ = 0x736f6d6570736575ull, v1_ = 0x646f72616e646f6dull, v2_ = 0x6c7967656e657261ull,
                v3_ = 0x7465646279746573ull;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

// Numbers rounded to six decimals (half away from zero; -0 becomes 0; not
// finite becomes null); integers unchanged. Nothing below depth 64.
void round(JsonValue& v, unsigned depth = 0);

struct Obj {
  const doc::Entity* item = nullptr;
  std::uint64_t geometry_sig = 0;
  std::uint64_t props_sig = 0;
};

class Signer {
 public:
  explicit Signer(const doc::Drawing& source) : source_(source) {}
  std::uint64_t geometry(const doc::EntityKind& kind, unsigned depth);

 private:
  const doc::Drawing& source_;
  std::unordered_map<std::string, std::uint64_t> memo_;
  std::uint64_t nested_ = 0;
};

std::uint64_t properties(const doc::Entity& e);

// The signed objects of the space (none: model space); at most 200,000,
// setting `truncated` when there were more.
std::vector<Obj> objects(const doc::Drawing& d, const std::optional<std::string>& space, bool& truncated);

struct Changed {
  doc::Handle mine;
  doc::Handle theirs;
  bool geometry = false;
  bool props = false;
};
struct Diff {
  std::vector<doc::Handle> added;
  std::vector<doc::Handle> removed;
  std::vector<Changed> changed;
  std::uint64_t common = 0;
};
Diff diff(const std::vector<Obj>& a, const std::vector<Obj>& b);

[[nodiscard]] std::expected<JsonValue, EngineError> run_compare(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> step(Session& s, int direction);
JsonValue run_close(Session& s);

}  // namespace kavrel::commands::compare
