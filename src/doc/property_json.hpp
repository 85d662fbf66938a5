// JSON forms of the small property values every record carries: lineweight
// ("byLayer", "byBlock", "default" or {"mm100": n}), transparency ("byLayer",
// "byBlock" or {"percent": n}) and annotation scales ({"name", "paperUnits",
// "drawingUnits"}), with their readers, the diagnostic texts of colours and
// lineweights, and the list of annotative objects the drawing file's private
// annotation payload carries. Colours are color/color_json.hpp.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/common.hpp"

namespace kavrel::doc {

class EntityStore;

// [SECTION] Writers (JSON text and value tree give the same JSON)

void write_json(JsonWriter& w, Lineweight lw);
void write_json(JsonWriter& w, Transparency t);
void write_json(JsonWriter& w, const AnnoScale& s);
JsonValue to_json_value(Lineweight lw);
JsonValue to_json_value(Transparency t);
JsonValue to_json_value(const AnnoScale& s);

// [SECTION] Readers (messages as the record readers give them)

// "byLayer", "byBlock", "default", or an object with one member naming the
// variant: {"mm100": 0..65535} or {"byLayer": null} and the like.
[[nodiscard]] JsonResult<Lineweight> read_lineweight(JsonReader& r);
// An object (members in any order, unknown ones skipped, no defaults) or the
// array [name, paperUnits, drawingUnits].
[[nodiscard]] JsonResult<AnnoScale> read_anno_scale(JsonReader& r);
// An array of annotation scales; the first bad element fails the list.
[[nodiscard]] JsonResult<std::vector<AnnoScale>> read_anno_scales(JsonReader& r);

// For field tables (found by argument-dependent lookup).
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, Lineweight& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, AnnoScale& out);
[[nodiscard]] JsonResult<void> read_json_into(JsonReader& r, std::vector<AnnoScale>& out);

// [SECTION] Diagnostic texts

// "ByLayer", "ByBlock", "Index(7)", "True(Rgb(255, 128, 0))".
std::string debug_text(const Color& c);
// "ByLayer", "ByBlock", "Default", "Mm100(25)".
std::string debug_text(Lineweight lw);

// [SECTION] Annotative objects

// One record of the private annotation payload.
struct AnnoObject {
  std::string handle;  // upper-case hexadecimal
  std::vector<AnnoScale> scales;

  bool operator==(const AnnoObject&) const = default;
};

void write_json(JsonWriter& w, const AnnoObject& o);

// The texts, multiline texts, block references, dimensions, multileaders and
// hatches with at least one annotation scale, space by space in the order
// given (model space first, then the layouts in layout order), each in draw
// order.
std::vector<AnnoObject> anno_objects(std::span<const EntityStore* const> spaces);

}  // namespace kavrel::doc
