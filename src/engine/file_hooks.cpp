// The process-wide file hook slots.
#include "engine/file_hooks.hpp"

#include <atomic>
#include <mutex>

#include "base/file_io.hpp"
#include "engine/file_hooks_swap.hpp"
#include "base/json.hpp"

namespace kavrel::engine {

namespace {

// Written once under the mutex before the flag is published; read without
// locking afterwards.
struct Slots {
  // Keeps the process-wide file hooks and sends each read, write and plot call to them, or answers
  // a "not available" text when the needed hook is absent. Installing takes the mutex, fills a
  // slot and then raises its flag; the calls check the flag and use the slot without the mutex.
  // The optional hooks are tried first, and without them the work falls back to the plain hook
  // with the bytes held whole.
  std::mutex install;
  IoHooks io;
  WriteAsHook write_as = nullptr;
  std::atomic<bool> io_set{false};
  std::atomic<bool> write_as_set{false};
};

// The slots are built on the first call, so hooks can be installed even while other static objects
// are still being set up.
Slots& slots() {
  static Slots s;
  return s;
}

// The acquire load pairs with the release store at installation: whoever sees the flag raised also
// sees the complete IoHooks. The pointer stays valid because the slots are static.
const IoHooks* io() noexcept {
  Slots& s = slots();
  return s.io_set.load(std::memory_order_acquire) ? &s.io : nullptr;
}

}  // namespace

bool install_io_hooks(const IoHooks& hooks) noexcept {
  Slots& s = slots();
  std::lock_guard lock(s.install);
  // Relaxed is enough here, as the mutex already orders the installers among themselves.
  if (s.io_set.load(std::memory_order_relaxed)) return false;
  s.io = hooks;
  s.io_set.store(true, std::memory_order_release);
  return true;
}

bool install_write_as_hook(WriteAsHook hook) noexcept {
  Slots& s = slots();
  std::lock_guard lock(s.install);
  if (s.write_as_set.load(std::memory_order_relaxed)) return false;
  s.write_as = hook;
  s.write_as_set.store(true, std::memory_order_release);
  return true;
}

// Swaps both slots and returns what they held; passing that result back restores them. An empty
// member clears its slot. Since readers take no lock, no other thread may be using the hooks
// during the swap.
test_only::FileHookSlots test_only::exchange_file_hooks(FileHookSlots next) noexcept {
  Slots& s = slots();
  std::lock_guard lock(s.install);
  FileHookSlots held;
  if (s.io_set.load(std::memory_order_relaxed)) held.io = s.io;
  if (s.write_as_set.load(std::memory_order_relaxed)) held.write_as = s.write_as;
  s.io = next.io.value_or(IoHooks{});
  s.write_as = next.write_as.value_or(nullptr);
  s.io_set.store(next.io.has_value(), std::memory_order_release);
  s.write_as_set.store(next.write_as.has_value(), std::memory_order_release);
  return held;
}

bool io_hooks_installed() noexcept { return io() != nullptr; }

// A null hook can be installed and then occupies the slot, so the flag alone does not prove that
// there is something to call.
bool write_as_hook_installed() noexcept {
  Slots& s = slots();
  return s.write_as_set.load(std::memory_order_acquire) && s.write_as != nullptr;
}

std::expected<doc::Drawing, std::string> read_drawing(std::span<const std::uint8_t> bytes, std::string_view name) {
  const IoHooks* h = io();
  if (!h || !h->read) return std::unexpected(std::string(kNoFileFormats));
  return h->read(bytes, name);
}

std::expected<doc::Drawing, std::string> read_drawing_from(FileBytes& bytes, const std::filesystem::path& path,
                                                           std::string_view name) {
  const IoHooks* h = io();
  if (h && h->read_from) return h->read_from(bytes, path, name);
  return read_drawing(bytes.bytes(), name);
}

std::expected<Bytes, std::string> write_drawing(const doc::Drawing& drawing, std::string_view name) {
  const IoHooks* h = io();
  if (!h || !h->write) return std::unexpected(std::string(kNoFileFormats));
  return h->write(drawing, name);
}

std::expected<Bytes, std::string> write_drawing_as(const doc::Drawing& drawing, std::string_view name,
                                                   SaveAs options) {
  Slots& s = slots();
  if (!s.write_as_set.load(std::memory_order_acquire) || !s.write_as) {
    return std::unexpected(std::string(kNoFileFormats));
  }
  return s.write_as(drawing, name, std::move(options));
}

std::expected<Bytes, std::string> plot_drawing(const doc::Drawing& drawing, const doc::Space& space,
                                               const JsonValue& options) {
  const IoHooks* h = io();
  if (!h || !h->plot) return std::unexpected(std::string(kNoPlotting));
  return h->plot(drawing, space, options);
}

namespace {

// Passes an error on without touching the sink. Otherwise the sink is called exactly once, even
// for zero bytes, and the count is returned only if it accepted them.
std::expected<std::uint64_t, std::string> hand_on(std::expected<Bytes, std::string> bytes, const ByteSink& sink) {
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!sink(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
    return std::unexpected(std::string("the file could not be written"));
  }
  return bytes->size();
}

}  // namespace

std::expected<std::uint64_t, std::string> write_drawing_to(const doc::Drawing& drawing, std::string_view name,
                                                           const ByteSink& sink) {
  const IoHooks* h = io();
  // A write_to without a plain write is not used: the call then falls through to write_drawing,
  // which answers kNoFileFormats.
  if (h && h->write && h->write_to) return h->write_to(drawing, name, sink);
  return hand_on(write_drawing(drawing, name), sink);
}

std::expected<std::uint64_t, std::string> plot_drawing_to(const doc::Drawing& drawing, const doc::Space& space,
                                                          const JsonValue& options, const ByteSink& sink) {
  const IoHooks* h = io();
  // As with writing, plot_to counts only beside a plain plot; otherwise the result is kNoPlotting
  // and the sink is never called.
  if (h && h->plot && h->plot_to) return h->plot_to(drawing, space, options, sink);
  return hand_on(plot_drawing(drawing, space, options), sink);
}

}  // namespace kavrel::engine
