// The cached scan of the layers objects use.
#include "commands/layer/used.hpp"

#include "base/ascii.hpp"
#include "commands/layer/layer.hpp"

namespace kavrel::commands::layer {

// The set holds lower-cased names, so the query is lowered the same way before the lookup.
bool UsedLayerScan::uses(std::string_view layer) const { return names.contains(ascii_lowercase(layer)); }

std::shared_ptr<const UsedLayerScan> used_layer_scan(const DocState& doc) {
  if (!doc.drawing) return nullptr;
  const auto& cached = doc.used_layers;
  // Both the held drawing and the revision must match; a change in either forces a new scan.
  if (cached && cached->drawing == doc.drawing && cached->revision == doc.revision) return cached;
  auto scan = std::make_shared<UsedLayerScan>();
  scan->drawing = doc.drawing;
  scan->revision = doc.revision;
  scan->names = used_layers(*doc.drawing);
  // Stored through the const document, so even a read-only query can replace its cached scan.
  doc.used_layers = scan;
  return scan;
}

bool layer_in_use(const DocState& doc, std::string_view layer) {
  const auto scan = used_layer_scan(doc);
  return scan != nullptr && scan->uses(layer);
}

}  // namespace kavrel::commands::layer
