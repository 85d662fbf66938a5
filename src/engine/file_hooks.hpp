// The slots through which the engine reaches drawing files and the plot
// driver: the application fills them once at start-up, so the engine builds
// and tests without any file format linked in.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"

namespace kavrel {
class FileBytes;
}

namespace kavrel::engine {

// The drawing-file version and encoding a "save as" asks for.
struct SaveAs {
  std::string version;  // e.g. "2018"
  bool binary = false;
};

using Bytes = std::vector<std::uint8_t>;
// Where bytes go piece by piece, in order, as they are made (a file being
// written); a piece refused (false) ends the making.
using ByteSink = std::function<bool(std::string_view)>;

// Each hook answers the file library's message text on failure, unchanged.
struct IoHooks {
  using Read = std::expected<doc::Drawing, std::string> (*)(std::span<const std::uint8_t> bytes,
                                                            std::string_view name);
  // The name's extension chooses the format.
  using Write = std::expected<Bytes, std::string> (*)(const doc::Drawing& drawing, std::string_view name);
  using Plot = std::expected<Bytes, std::string> (*)(const doc::Drawing& drawing, const doc::Space& space,
                                                     const JsonValue& options);
  // Optional: the same bytes handed to a sink as they are made, so a large
  // picture never stands whole in memory; the count of bytes. Without them
  // the bytes are made whole and handed on in one piece.
  using WriteTo = std::expected<std::uint64_t, std::string> (*)(const doc::Drawing& drawing, std::string_view name,
                                                                const ByteSink& sink);
  using PlotTo = std::expected<std::uint64_t, std::string> (*)(const doc::Drawing& drawing, const doc::Space& space,
                                                               const JsonValue& options, const ByteSink& sink);
  // Optional: the bytes of the file at `path`, read as `read` reads them,
  // their memory given back as the reader is done with it (the bytes are
  // left zeroed in part; read again from the file when the reader needs
  // them whole after all). Without it, `read`.
  using ReadFrom = std::expected<doc::Drawing, std::string> (*)(FileBytes& bytes, const std::filesystem::path& path,
                                                                std::string_view name);
  Read read = nullptr;
  Write write = nullptr;
  Plot plot = nullptr;
  WriteTo write_to = nullptr;
  PlotTo plot_to = nullptr;
  ReadFrom read_from = nullptr;
};

using WriteAsHook = std::expected<Bytes, std::string> (*)(const doc::Drawing& drawing, std::string_view name,
                                                          SaveAs options);

inline constexpr std::string_view kNoFileFormats = "file formats are not available in this build";
inline constexpr std::string_view kNoPlotting = "plotting is not available in this build";

// Each slot is set at most once: false (and the first value kept) when it
// was set already (tests swap them: file_hooks_swap.hpp). Call before other threads may use the hooks; afterwards
// the slots are read-only and any thread may call them.
bool install_io_hooks(const IoHooks& hooks) noexcept;
bool install_write_as_hook(WriteAsHook hook) noexcept;
bool io_hooks_installed() noexcept;
// The write-as slot holds a hook.
bool write_as_hook_installed() noexcept;

// The hooks, or the "not available" message while a slot is empty.
[[nodiscard]] std::expected<doc::Drawing, std::string> read_drawing(std::span<const std::uint8_t> bytes,
                                                                    std::string_view name);
// The bytes of the file at `path` (see IoHooks::ReadFrom).
[[nodiscard]] std::expected<doc::Drawing, std::string> read_drawing_from(FileBytes& bytes,
                                                                         const std::filesystem::path& path,
                                                                         std::string_view name);
[[nodiscard]] std::expected<Bytes, std::string> write_drawing(const doc::Drawing& drawing, std::string_view name);
[[nodiscard]] std::expected<Bytes, std::string> write_drawing_as(const doc::Drawing& drawing, std::string_view name,
                                                                 SaveAs options);
[[nodiscard]] std::expected<Bytes, std::string> plot_drawing(const doc::Drawing& drawing, const doc::Space& space,
                                                             const JsonValue& options);
// The same bytes handed to the sink (see IoHooks::WriteTo); the count.
[[nodiscard]] std::expected<std::uint64_t, std::string> write_drawing_to(const doc::Drawing& drawing,
                                                                        std::string_view name, const ByteSink& sink);
[[nodiscard]] std::expected<std::uint64_t, std::string> plot_drawing_to(const doc::Drawing& drawing,
                                                                       const doc::Space& space,
                                                                       const JsonValue& options, const ByteSink& sink);

}  // namespace kavrel::engine
