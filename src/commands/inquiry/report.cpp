// TIME (the document's revision and recorded edits) and STATUS (object
// count, limits, extents and the current layer, colour and linetype).
#include "base/json.hpp"
#include "color/color.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "doc/header.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::inquiry {

namespace {

std::string current_color(const doc::Header& h) {
  const doc::HVal* v = h.get("CECOLOR");
  if (v == nullptr) return doc::Color::by_layer().name();
  // A value that cannot be read as an integer counts as 256, which the tests below turn into
  // ByLayer, the same answer as for a missing variable.
  const std::int64_t raw = v->as_i64().value_or(256);
  // Only the low 16 bits choose the colour. Going through an unsigned type keeps negative values
  // defined: -1 gives 0xFFFF and so ByLayer, while 0x10007 gives 7.
  const auto low = static_cast<std::uint64_t>(raw) & 0xFFFFu;
  if (low == 0) return doc::Color::by_block().name();
  if (low >= 256) return doc::Color::by_layer().name();
  // The two tests above leave 1 to 255 here, so the narrowing cast loses nothing.
  return doc::Color::from_index(static_cast<std::uint8_t>(low)).name();
}

}  // namespace

std::expected<JsonValue, EngineError> run_time(Session& s, const JsonValue& /*params*/) {
  // The whole document state is fetched rather than just the drawing, because the revision and the
  // undo list live beside the drawing, not in it.
  const DocState* st = s.state();
  if (st == nullptr) return std::unexpected(EngineError::no_document());
  const std::string text = "Drawing revision: " + std::to_string(st->revision) +
                           "\nEdits recorded: " + std::to_string(st->undo.size());
  return JsonValue(JsonObject{{"message", JsonValue(text)}});
}

std::expected<JsonValue, EngineError> run_status(Session& s, const JsonValue& /*params*/) {
  const DocState* st = s.state();
  if (st == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Drawing& d = *st->drawing;
  std::uint64_t objects = d.model->size();
  // The count is model space plus each layout's own objects; objects inside block definitions are
  // not added.
  for (const doc::Layout& l : *d.layouts) objects += l.entities.size();
  geom::Vec2 limits{0, 0};
  // A missing variable, or one that holds something other than a point, leaves the limits at 0,0.
  // The layer and linetype below fall back to their defaults in the same way.
  if (const doc::HVal* v = d.header->get("LIMMIN"); v != nullptr && v->if_point() != nullptr) {
    limits = {v->if_point()->x, v->if_point()->y};
  }
  const geom::Bounds2 ext = d.extents(doc::Space::model());
  std::string layer = "0";
  if (const doc::HVal* v = d.header->get("CLAYER"); v != nullptr && v->if_str() != nullptr) layer = *v->if_str();
  std::string linetype = "ByLayer";
  if (const doc::HVal* v = d.header->get("CELTYPE"); v != nullptr && v->if_str() != nullptr) linetype = *v->if_str();
  // The 17 spaces are the length of "Model space uses ", so the X of the upper corner stands under
  // the X of the lower one.
  const std::string text = std::to_string(objects) + " objects in " + st->title + "\nModel space limits are X: " +
                           fmt_d(s, limits.x) + "  Y: " + fmt_d(s, limits.y) + "  (Off)\nModel space uses X: " +
                           fmt_d(s, ext.min.x) + "  Y: " + fmt_d(s, ext.min.y) + "\n" + std::string(17, ' ') +
                           "X: " + fmt_d(s, ext.max.x) + "  Y: " + fmt_d(s, ext.max.y) + "\nCurrent layer: " + layer +
                           "\nCurrent color: " + current_color(*d.header) + "\nCurrent linetype: " + linetype;
  return JsonValue(JsonObject{{"message", JsonValue(text)}});
}

}  // namespace kavrel::commands::inquiry
