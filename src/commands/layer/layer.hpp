// The layer commands: listing the layer table, creating, changing, renaming,
// making current and deleting layers from JSON, the typed -LAYER machine, and
// the helpers other commands share (name rules, lineweight reading, linetype
// check, record editing, re-pointing objects, layers in use, snapshots).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/layer.hpp"
#include "doc/text.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::layer {

// The family's registry rows.
std::span<const CommandSpec> specs();

// [SECTION] Scripted commands

[[nodiscard]] std::expected<JsonValue, EngineError> run_list(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_new(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_set(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_current(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_delete(Session& session, const JsonValue& params);

// [SECTION] Layer tools (tools.cpp)

// What the object-layer tools do to each layer of the picked objects.
enum class LayerChange : std::uint8_t { Freeze, Off, Lock, Unlock };

// The `layer` of each target object of model space and the layouts, sorted
// by bytes without exact repeats.
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> obj_layers(const Session& session,
                                                                              const JsonValue& params);
// Records the previous layer state, changes the first layer matching each
// object layer and clears the selection; {"layers": [names]}.
[[nodiscard]] std::expected<JsonValue, EngineError> set_obj_layers(Session& session, const JsonValue& params,
                                                                   LayerChange change);
[[nodiscard]] std::expected<JsonValue, EngineError> run_layfrz(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_layoff(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_laylck(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_layulk(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_layon(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_laythw(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_layiso(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_layuniso(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_layerp(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_laymch(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_laycur(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_laymcur(Session& session, const JsonValue& params);

// [SECTION] Layer states (states.cpp); state names compare exactly

[[nodiscard]] std::expected<JsonValue, EngineError> run_state_save(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_state_restore(Session& session, const JsonValue& params);
// {"message", "states": [{"layers": n, "name"}]}
[[nodiscard]] std::expected<JsonValue, EngineError> run_state_list(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_state_delete(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_state_rename(Session& session, const JsonValue& params);

// [SECTION] Helpers

// The layer as panels and scripts see it; keys in byte order.
JsonValue layer_json(const doc::Layer& layer, bool current);
// Not blank, shorter than 256 bytes, none of < > / \ " : ; ? * | , = `.
bool valid_name(std::string_view name);
// "ByLayer", "ByBlock", "Default", or millimetres as a number or a text with
// any number of trailing "mm"; rounded to hundredths and clamped to 0..2.11.
std::optional<doc::Lineweight> parse_lw(const JsonValue& value);
// The table's spelling of the `linetype` parameter; none when not given.
[[nodiscard]] std::expected<std::optional<std::string>, EngineError> loaded_linetype(
    std::span<const doc::Linetype> linetypes, std::string_view id, const JsonValue& params);
// Applies the record's parameters in a fixed order; the first bad one fails.
[[nodiscard]] std::expected<void, EngineError> apply(doc::Layer& layer, const JsonValue& params);
// Moves the store's objects on `from` (ASCII case ignored) to `to`, and the
// attributes that name `from` on their own.
void repoint(doc::EntityStore& store, std::string_view from, std::string_view to);
// Whether an attribute of the object names on its own a layer `named`
// accepts: an attribute of a block reference, or an attribute definition.
// Other objects are answered by their kind alone.
template <class Named>
bool attribute_layer_in(const doc::Entity& e, Named&& named) {
  const auto names = [&](const doc::Attrib& a) { return a.props.layer && named(std::string_view(*a.props.layer)); };
  if (e.kind.id() == doc::KindId::Insert) return std::ranges::any_of(e.kind.get_if<doc::Insert>()->attribs, names);
  if (e.kind.id() == doc::KindId::AttDef) return names(*e.kind.get_if<doc::Attrib>());
  return false;
}
// Treats the attribute layers `named` accepts as objects on those layers:
// with `to` they move there; without (the layer goes with its objects) a
// reference's attribute is erased and a definition's own entry is cleared
// (the definition itself lies on its object layer). Whether any changed.
template <class Named>
bool retarget_attribute_layers(doc::Entity& e, Named&& named, std::optional<std::string_view> to) {
  const auto hit = [&](const doc::Attrib& a) { return a.props.layer && named(std::string_view(*a.props.layer)); };
  const auto edit = [&](doc::Attrib& a) {
    if (to) {
      a.props.layer.emplace(*to);
    } else {
      a.props.layer.reset();
    }
  };
  if (auto* ins = e.kind.get_if<doc::Insert>()) {
    if (!to) return std::erase_if(ins->attribs, hit) > 0;
    bool changed = false;
    for (doc::Attrib& a : ins->attribs) {
      if (hit(a)) {
        edit(a);
        changed = true;
      }
    }
    return changed;
  }
  if (e.kind.id() != doc::KindId::AttDef) return false;
  doc::Attrib& def = *e.kind.get_if<doc::Attrib>();
  if (!hit(def)) return false;
  edit(def);
  return true;
}

// A layer name as a scan of a million objects meets it: a name of up to 16
// bytes is held as two words (the bytes past its end zero), so that it is
// compared and hashed without a call or a walk over its bytes; a longer one
// by a view, which must outlive the key.
struct SpellingKey {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  std::size_t size = 0;
  std::string_view long_name;

  SpellingKey() = default;
  explicit SpellingKey(std::string_view s) noexcept : size(s.size()) {
    if (size > kShort) {
      long_name = s;
      return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    // Overlapping loads of the first and the last bytes cover every length.
    const auto load = [&](std::size_t at, std::size_t bytes) {
      std::uint64_t v = 0;
      for (std::size_t i = 0; i < bytes; ++i) v |= std::uint64_t{p[at + i]} << (8 * i);
      return v;
    };
    if (size >= 8) {
      lo = load(0, 8);
      if (size > 8) hi = load(size - 8, 8) >> (8 * (16 - size));
    } else if (size >= 4) {
      lo = load(0, 4) | (load(size - 4, 4) << (8 * (size - 4)));
    } else if (size > 0) {
      lo = std::uint64_t{p[0]} | (std::uint64_t{p[size / 2]} << (8 * (size / 2))) |
           (std::uint64_t{p[size - 1]} << (8 * (size - 1)));
    }
  }
  static constexpr std::size_t kShort = 16;
  bool is_short() const noexcept { return size <= kShort; }
  std::size_t hash() const noexcept {
    if (!is_short()) return std::hash<std::string_view>{}(long_name);
    // Every byte reaches the low bits a table's mask keeps: the names of a
    // drawing often differ only past their eighth byte ("Layer 12", "Layer
    // 13"), which a product alone carries to its high bits only.
    std::uint64_t h = (lo * 0x9E3779B97F4A7C15ull) ^ (hi * 0xC2B2AE3D27D4EB4Full) ^ size;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  // The spelling itself.
  std::string text() const {
    if (!is_short()) return std::string(long_name);
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      out[i] = static_cast<char>((i < 8 ? lo >> (8 * i) : hi >> (8 * (i - 8))) & 0xFF);
    }
    return out;
  }
  friend bool operator==(const SpellingKey& a, const SpellingKey& b) noexcept {
    if (a.size != b.size) return false;
    if (a.is_short()) return a.lo == b.lo && a.hi == b.hi;
    return a.long_name == b.long_name;
  }
};

// Distinct exact spellings with a small value each, in an open table of a
// power of two slots kept at most half full: a million objects taking turns
// among thousands of layers ask it without a division, a chain of nodes or
// a byte-wise compare each, and its slots (24 bytes) are small enough to
// stay in cache beside the objects read. Long names are copied in, so the
// table (and the keys it gives back) never view the objects asked about.
template <class Value>
class SpellingTable {
  static_assert(std::is_trivially_copyable_v<Value> && sizeof(Value) <= 4);

 public:
  SpellingTable() : slots_(64) {}
  struct Found {
    SpellingKey key;  // the table's own
    Value value;
  };
  // The spelling's value, made by make(name) when the spelling is new.
  template <class Make>
  Found get(const SpellingKey& key, std::string_view name, Make&& make) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key.hash() & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.used()) break;
      if (holds(slot, key)) return Found{key_of(slot), slot.value};
    }
    Slot fresh{key.lo, key.hi, tag_of(key), make(name)};
    if (!key.is_short()) {
      fresh.lo = long_names_.size();
      long_names_.emplace_back(name);
    }
    if (++count_ * 2 > slots_.size()) grow();
    place(fresh);
    return Found{key_of(fresh), fresh.value};
  }
  template <class F>
  void each(F&& f) const {
    for (const Slot& slot : slots_) {
      if (slot.used()) f(key_of(slot).text(), slot.value);
    }
  }

 private:
  // 24 bytes: a short name's words, or a long name's place among the copies
  // (in `lo`); `tag` is a short name's size + 1, kLong for a long one, 0 for
  // a free slot.
  static constexpr std::uint32_t kLong = SpellingKey::kShort + 2;
  struct Slot {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    std::uint32_t tag = 0;
    Value value{};
    bool used() const noexcept { return tag != 0; }
  };
  static_assert(sizeof(Slot) == 24);
  static std::uint32_t tag_of(const SpellingKey& key) noexcept {
    return key.is_short() ? static_cast<std::uint32_t>(key.size + 1) : kLong;
  }
  bool holds(const Slot& slot, const SpellingKey& key) const noexcept {
    if (slot.tag != tag_of(key)) return false;
    if (key.is_short()) return slot.lo == key.lo && slot.hi == key.hi;
    return long_names_[slot.lo] == key.long_name;
  }
  SpellingKey key_of(const Slot& slot) const {
    SpellingKey k;
    if (slot.tag != kLong) {
      k.size = slot.tag - 1;
      k.lo = slot.lo;
      k.hi = slot.hi;
    } else {
      k.long_name = long_names_[slot.lo];
      k.size = k.long_name.size();
    }
    return k;
  }
  void place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = key_of(slot).hash() & mask;
    while (slots_[i].used()) i = (i + 1) & mask;
    slots_[i] = slot;
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.used()) place(slot);
    }
  }
  std::vector<Slot> slots_;
  std::deque<std::string> long_names_;
  std::size_t count_ = 0;
};

// A small value kept per layer name objects hold, keyed by the address of
// the name's shared text (doc::SharedName): while the objects asked about
// are held unchanged, one address is one spelling, so a million objects are
// answered without reading a byte of their names. Not for a pass that
// rewrites the objects: a text freed on the way may come back at the same
// address for another spelling. Open addressing in a power of two slots
// kept at most half full.
template <class Value>
class NameTextTable {
  static_assert(std::is_trivially_copyable_v<Value> && sizeof(Value) <= 8);

 public:
  NameTextTable() : slots_(std::size_t{1} << kFirstBits) {}
  // The text's value, made by make(text) when the text is new.
  template <class Make>
  Value get(const std::string* text, Make&& make) {
    for (std::size_t i = slot_of(text);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].text == text) return slots_[i].value;
      if (slots_[i].text != nullptr) continue;
      const Value value = make(*text);
      slots_[i] = Slot{text, value};
      if (++count_ * 2 > slots_.size()) grow();
      return value;
    }
  }
  template <class F>
  void each(F&& f) const {
    for (const Slot& slot : slots_) {
      if (slot.text != nullptr) f(*slot.text, slot.value);
    }
  }

 private:
  static constexpr unsigned kFirstBits = 8;
  struct Slot {
    const std::string* text = nullptr;
    Value value{};
  };
  // The high bits of a multiple: an address's low bits are alike (alignment).
  std::size_t slot_of(const std::string* text) const noexcept {
    const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
    return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    ++bits_;
    for (const Slot& slot : old) {
      if (slot.text == nullptr) continue;
      std::size_t i = slot_of(slot.text);
      while (slots_[i].text != nullptr) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }
  std::vector<Slot> slots_;
  unsigned bits_ = kFirstBits;
  std::size_t count_ = 0;
};

// Whether the name is of a layer an external reference brought in (it holds
// "|"). The objects of a reference's definition are the reference's: they
// stay on its own layers, so they count and follow only for these; the
// host's layers are neither used nor renamed, merged or deleted through them.
bool reference_layer(std::string_view name);
// What uses a layer, the one rule of the layer list, layer.delete, PURGE,
// rename, LAYMRG and LAYDEL: the ASCII-lower-cased layers of every object
// (model space, layouts, block definitions; an external reference's objects
// for its own layers only, as reference_layer says) and the layers
// attributes name on their own (those of a reference and attribute
// definitions).
std::unordered_set<std::string> used_layers(const doc::Drawing& drawing);
// The whole table into KAVREL_LAYERP, the previous layer state.
void prev_push(doc::Drawing& drawing);
// CLAYER when it is a text, else "0".
std::string current_name(const doc::Drawing& drawing);

// Takes the named (lower-cased) layers out of the table and out of every
// viewport's entries, in one pass whatever the number of names; the objects
// are not looked at.
void drop_layer_records(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_names);
// Drops per-viewport entries (frozen layers, colour overrides) of the named
// (lower-cased) layers in every layout's viewports.
void forget_in_viewports(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_names);
// Renames a layer in every layout viewport's per-viewport entries.
void rename_in_viewports(doc::Drawing& drawing, std::string_view from, std::string_view to);
// Renames the (lower-cased) layers to `to` in every saved copy of the layer
// table: the layer states (named views' snapshots among them) and the
// previous and isolation records, so that restoring one later finds its
// layers. A copy that has a layer `to` of its own keeps that one and drops
// the renamed entries (a merge); otherwise the first renamed entry becomes
// `to` and the others go.
void rename_in_records(doc::Drawing& drawing, const std::unordered_set<std::string>& lower_from, std::string_view to);

// Case-insensitive pattern match: "*" any run, "?" one character, "#" one
// digit; at most 1024 pattern and 4096 text characters are read.
bool wildcard(std::string_view pattern, std::string_view text);

// commands::bad as a failed result.
std::unexpected<EngineError> bad(std::string_view id, std::string message);
// The open drawing; "no document" without one.
[[nodiscard]] std::expected<const doc::Drawing*, EngineError> drawing_of(const Session& s);
// The checked drawing becomes the document's drawing; the command's result is null.
[[nodiscard]] std::expected<JsonValue, EngineError> commit(Session& s, doc::Drawing next);

}  // namespace kavrel::commands::layer
