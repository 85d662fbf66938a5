// The file entry points: format by content or name, the bounded file read,
// DWG through the bridge, and the save-as seam by file type.
#include "io/io.hpp"

#include <fmt/core.h>

#include <set>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "dwg/bridge.hpp"
#include "dxf/emitter.hpp"
#include "io/dxf_read/read.hpp"
#include "io/dxf_write/entity.hpp"
#include "io/dxf_write/write.hpp"
#include "io/plot/plotter.hpp"

namespace kavrel::io {

std::string IoError::display() const {
  switch (kind_) {
    case Kind::Message:
      return text_;
    case Kind::Unsupported:
      return fmt::format("unsupported file type `{}`", text_);
  }
  return text_;
}

std::string ext(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return ascii_lowercase(utf8_lossy(name.substr(dot + 1)));
}

bool looks_like_dwg(std::string_view bytes) noexcept {
  if (bytes.size() < 7 || bytes.substr(0, 4) != "AC10") return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return digit(bytes[4]) && digit(bytes[5]);
}

std::string_view old_dwg_version(std::string_view bytes) noexcept {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (bytes.size() < 5 || bytes.substr(0, 2) != "AC") return {};
  // R1.2 to R2.6 write "AC1.2", "AC1.40", "AC2.10" and the like; R9 to R12
  // "AC1004" to "AC1009" (R13 is AC1012).
  if (digit(bytes[2]) && bytes[3] == '.' && digit(bytes[4])) {
    return bytes.size() > 5 && digit(bytes[5]) ? bytes.substr(0, 6) : bytes.substr(0, 5);
  }
  if (bytes.size() >= 6 && bytes.substr(0, 4) == "AC10" && digit(bytes[4]) && digit(bytes[5]) &&
      bytes.substr(0, 6) < "AC1012") {
    return bytes.substr(0, 6);
  }
  return {};
}

std::expected<doc::Drawing, IoError> read(std::string_view bytes, std::string_view path) {
  if (const std::string_view old = old_dwg_version(bytes); !old.empty()) {
    return std::unexpected(IoError::message(fmt::format(
        "DWG: this drawing is of a release before R13 (version {}), too old to open; Kavrel opens DWG files from R13 "
        "on: save it as DXF, or as a newer DWG, in a program that reads it",
        old)));
  }
  if (looks_like_dwg(bytes)) return read_dwg(bytes, dwg::Converter::installed());
  const std::string e = ext(path);
  if (e.empty() || e == "dxf") {
    auto d = dxf_read::read(bytes);
    if (!d) return std::unexpected(IoError::message(std::move(d.error())));
    return std::move(*d);
  }
  if (bytes.size() >= 5) {
    auto d = dxf_read::read(bytes);
    if (d) return std::move(*d);
  }
  return std::unexpected(IoError::unsupported(e));
}

std::expected<doc::Drawing, IoError> read_dwg(std::string_view bytes, const dwg::Converter& converter,
                                              const std::atomic<bool>* cancel) {
  auto converted = dwg::convert_dwg(bytes, kMaxDwgBytes, kMaxDrawingFileBytes, converter, cancel);
  if (!converted) return std::unexpected(IoError::message(std::move(converted.error())));
  auto d = dxf_read::read(converted->text);
  if (!d) return std::unexpected(IoError::message(fmt::format("{} (in the DXF converted from this DWG)", d.error())));
  if (!converted->notes.empty()) {
    auto& notes = d->read_notes.mut();
    notes.insert(notes.begin(), converted->notes.begin(), converted->notes.end());
  }
  return std::move(*d);
}

namespace {

std::expected<FileBytes, IoError> drawing_file_bytes(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path, kMaxDrawingFileBytes);
  if (!bytes) {
    return std::unexpected(
        IoError::message(fmt::format("cannot open {}: {}", path.string(), bytes.error().message(kMaxDrawingFileBytes))));
  }
  return std::move(*bytes);
}

struct GiveBack final : dxf_read::SpentBytes {
  explicit GiveBack(FileBytes& b) : bytes(b) {}
  void spent(std::size_t from, std::size_t to) noexcept override { bytes.give_back(from, to); }
  FileBytes& bytes;
};

}  // namespace

std::expected<doc::Drawing, IoError> read_file(const std::filesystem::path& path) {
  auto bytes = drawing_file_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return read_from(*bytes, path, path.string());
}

std::expected<doc::Drawing, IoError> read_from(FileBytes& bytes, const std::filesystem::path& path,
                                               std::string_view name) {
  const std::string_view text = bytes.text();
  const std::string e = ext(name);
  // What `read` reads as DXF by its name; anything else goes there as it is.
  if (!old_dwg_version(text).empty() || looks_like_dwg(text) || !(e.empty() || e == "dxf")) return read(text, name);
  GiveBack give(bytes);
  if (auto d = dxf_read::read(text, give)) {
    if (!*d) return std::unexpected(IoError::message(std::move(d->error())));
    return std::move(**d);
  }
  auto again = drawing_file_bytes(path);
  if (!again) return std::unexpected(std::move(again.error()));
  bytes = std::move(*again);
  return read(bytes.text(), name);
}

namespace {

// The record types of the entities a DXF save would leave out, sorted and
// comma-separated; empty when the writer carries everything.
std::string unwritten_types(const doc::Drawing& drawing) {
  std::set<std::string> types;
  const auto scan = [&types](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) {
      if (dxf_write::writes(*e)) continue;
      if (const auto* u = e->kind.get_if<doc::Unknown>()) {
        types.insert(u->dxf_type);
      } else {
        types.insert(ascii_uppercase(doc::EntityKind::type_name(e->kind.id())));
      }
    }
  };
  scan(*drawing.model);
  for (const doc::Layout& l : *drawing.layouts) scan(l.entities);
  for (const auto& [name, block] : *drawing.blocks) scan(block->entities);
  std::string out;
  for (const std::string& t : types) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

// The drawing's own $ACADVER when it names a version the writers know, else 2018.
dxf::Version own_version(const doc::Drawing& drawing) {
  if (const doc::HVal* own = drawing.header->get("ACADVER"); own && own->if_str()) {
    return dxf::version::for_acadver(*own->if_str()).value_or(dxf::Version::R2018);
  }
  return dxf::Version::R2018;
}

}  // namespace

std::expected<std::string, IoError> write_with(const doc::Drawing& drawing, std::string_view path,
                                               const SaveAs& options) {
  const std::string e = ext(path);
  if (options.binary && !e.empty() && e != "dxf") {
    return std::unexpected(IoError::message(fmt::format("binary output is for DXF files, not `{}`", e)));
  }
  if (e.empty() || e == "dxf") {
    // A save that silently dropped objects would lose the user's work the
    // moment the drawing is closed: refuse until the writer carries them all.
    if (const std::string missing = unwritten_types(drawing); !missing.empty()) {
      return std::unexpected(IoError::message(
          fmt::format("this drawing holds objects the DXF writer cannot save yet ({}); nothing was saved", missing)));
    }
    return dxf_write::bytes(drawing, options.version.value_or(own_version(drawing)), options.binary);
  }
  if (e == "dwg" || e == "dwt") {
    // A drawing whose own version is 2000 is saved as a 2004 DWG unless 2000
    // is asked for explicitly.
    dxf::Version target = own_version(drawing);
    if (options.version) {
      target = *options.version;
    } else if (target == dxf::Version::R2000) {
      target = dxf::Version::R2004;
    }
    // The DXF text is rendered only for a build that can write DWG at all:
    // otherwise the answer is known without it.
    const std::string text =
        dwg::written_versions().empty() ? std::string() : dxf_write::bytes(drawing, dxf::Version::R2000, false);
    auto out = dwg::dxf_to_dwg_as(text, dxf::version::acadver(target));
    if (!out) return std::unexpected(IoError::message(std::move(out.error())));
    return std::move(*out);
  }
  // Pictures are written by framed export; other names end there as unsupported.
  return write_framed(drawing, path, std::nullopt);
}

}  // namespace kavrel::io
