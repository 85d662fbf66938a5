// Which layers objects use: one complete scan of every object in model
// space, the layouts and the block definitions, kept on the document for the
// drawing version it read, so that the layer list, PURGE and the layer
// deletions ask once per change. The scan never stops early: a layer it did
// not reach would pass for unused and could be purged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/doc_state.hpp"

namespace kavrel::commands::layer {

struct UsedLayerScan {
  // The version scanned, held: while held it can be neither freed nor
  // written in place, so comparing it with the document's drawing is exact.
  engine::SharedDrawing drawing;
  std::uint64_t revision = 0;
  // ASCII lower-cased layer names of every object.
  std::unordered_set<std::string> names;

  bool uses(std::string_view layer) const;
};

// The scan of the document's current drawing, reused while the drawing and
// the document's revision are the ones it read; null without a drawing.
std::shared_ptr<const UsedLayerScan> used_layer_scan(const engine::DocState& doc);
// Whether anything in the document's drawing uses the layer (ASCII case
// ignored), by the rule of used_layers (layer.hpp).
bool layer_in_use(const engine::DocState& doc, std::string_view layer);

}  // namespace kavrel::commands::layer
