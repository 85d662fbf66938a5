// The External References panel: its rows built from the drawing's reference
// blocks, the panel body the dock draws, and the routing of the bare "xref"
// and "xattach" requests (the panel, and the file dialog before XATTACH).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"

namespace kavrel::doc {
struct Block;
class Drawing;
}  // namespace kavrel::doc

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::xrefs {

// One reference as the panel lists it; `status` is the English text,
// translated only where it is shown.
struct Row {
  std::string name;
  std::string status;
  std::string path;  // empty when the block has none
  std::uint64_t references = 0;
  bool overlay = false;

  friend bool operator==(const Row&, const Row&) = default;
};

// The row of one reference block inserted `references` times.
Row make_row(const doc::Block& block, std::uint64_t references);

// The references of a drawing in block-table order (dependent definitions,
// whose names hold "|", left out), each with the inserts that use it.
std::vector<Row> build_rows(const doc::Drawing& drawing);

// The rows of the current document, rebuilt only when the document or its
// revision changed since the last frame; none without a document.
std::vector<Row> rows(CadApp& app);

// `chosen` relative to the folder of `host_path` when it lies inside it
// (compared component by component, byte for byte), else unchanged; without
// a host path, unchanged.
std::string relative_path(std::optional<std::string_view> host_path, std::string_view chosen);
// The same against the current document's file.
std::string relative_to_host(const CadApp& app, std::string_view chosen);

// The bare (null-parameter) "xref" and "xattach" and their aliases; none when
// the request is not one of them, so the caller goes on as usual.
std::optional<std::expected<JsonValue, std::string>> route(CadApp& app, std::string_view name,
                                                           const JsonValue& params);

// The menu's entry for "xref" toggles the panel: with the panel open it is
// closed and true is returned; otherwise false, and the entry runs as typed.
bool close_from_menu(CadApp& app, std::string_view command);

// The panel body for one frame, inside the dock's scroll area.
void section(CadApp& app);

}  // namespace kavrel::ui::xrefs
