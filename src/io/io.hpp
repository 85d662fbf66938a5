// The file entry points: open a drawing from the bytes of any supported file
// (DWG detected by content, everything else by its name), read a drawing
// file from disk safely, and save a drawing by the format its name asks for.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "doc/drawing.hpp"
#include "dwg/converter.hpp"
#include "dxf/version.hpp"

namespace kavrel {
class FileBytes;
}

namespace kavrel::io {

// The error of opening, saving, exporting and plotting; its display text is
// what the user sees.
class IoError {
 public:
  enum class Kind : std::uint8_t { Message, Unsupported };

  static IoError message(std::string text) { return IoError(Kind::Message, std::move(text)); }
  // An extension no reader or writer knows.
  static IoError unsupported(std::string ext) { return IoError(Kind::Unsupported, std::move(ext)); }

  Kind kind() const noexcept { return kind_; }
  // The message, or the extension of Unsupported.
  const std::string& text() const noexcept { return text_; }
  // The message unchanged, or "unsupported file type `ext`".
  std::string display() const;

  bool operator==(const IoError&) const = default;

 private:
  IoError(Kind k, std::string text) : kind_(k), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

// The save-as options.
struct SaveAs {
  bool binary = false;                  // binary DXF (DXF only)
  std::optional<dxf::Version> version;  // none: the drawing's own $ACADVER, else 2018
};

// The largest drawing file read from disk (and the largest DXF text the DWG
// bridge may produce).
inline constexpr std::uint64_t kMaxDrawingFileBytes = 1ull << 30;
// The largest DWG file handed to the bridge.
inline constexpr std::uint64_t kMaxDwgBytes = 1ull << 29;

// The format key of a file name: the text after the last '.' of its last
// component, ASCII lower-cased; empty when there is none (".dxf" and ".."
// have none).
std::string ext(std::string_view path);

// True when the bytes start like a DWG file: "AC10" and two ASCII digits.
bool looks_like_dwg(std::string_view bytes) noexcept;
// The version code of a DWG file from before R13 ("AC1.2" to "AC2.22", and
// "AC1001" to "AC1011"), which no converter here reads; empty for any other
// bytes.
std::string_view old_dwg_version(std::string_view bytes) noexcept;

// A drawing from the bytes of a file: DWG by content whatever the name; DXF
// for the empty extension and "dxf"; any other extension is tried as DXF and
// refused as unsupported when that fails. No partial drawing on failure.
[[nodiscard]] std::expected<doc::Drawing, IoError> read(std::string_view bytes, std::string_view path);

// A drawing from DWG bytes through the converter (tests give a stand-in):
// the bridge's message when the conversion fails, the DXF reader's with
// " (in the DXF converted from this DWG)" when its text does not read.
// What the converter left out (damaged records) is added to the drawing's
// read notes. `cancel`, when given, stops the conversion once set.
[[nodiscard]] std::expected<doc::Drawing, IoError> read_dwg(std::string_view bytes, const dwg::Converter& converter,
                                                            const std::atomic<bool>* cancel = nullptr);

// Reads the file (regular files only, at most kMaxDrawingFileBytes) and
// opens it as `read` does. Messages name the path, never the file's bytes.
[[nodiscard]] std::expected<doc::Drawing, IoError> read_file(const std::filesystem::path& path);

// As `read` of the bytes read from the file at `path` (`name` chooses the
// format), their memory given back as the DXF reader is done with it, so
// that a large drawing is made on pages already backed rather than fresh
// ones: the bytes are left zeroed in part. When the reader then needs them
// whole after all, the file is read again into `bytes`.
[[nodiscard]] std::expected<doc::Drawing, IoError> read_from(FileBytes& bytes, const std::filesystem::path& path,
                                                             std::string_view name);

// The bytes of the drawing saved under `path` with the options: DXF (ASCII or
// binary, any version) for the empty extension and "dxf"; DWG (and a DWT
// template, written in DWG form) through the bridge, which names the versions
// this build writes; pictures by framed export; the refused combinations
// with their messages.
[[nodiscard]] std::expected<std::string, IoError> write_with(const doc::Drawing& drawing, std::string_view path,
                                                             const SaveAs& options);

}  // namespace kavrel::io
