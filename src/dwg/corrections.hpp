// What the converter's DXF text gets before the DXF reader sees it, for three
// kinds of data the converter carries over badly: solid-modeller data that it
// re-encoded from the binary form of files from 2007 on, the merged cell
// ranges of tables that it leaves as a separate list, and the title and
// column-heading switches of table styles from 2010 on, which such files keep
// only in the style's flag word. Each correction changes only the groups it
// names, only in records that carry such data; any other text comes back
// byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kavrel::dwg {

// A colour in DXF terms: the index of group 62 (256 by layer, 0 by block,
// 1 to 255 an index, or for a true colour the nearest index) and the RGB of
// group 420 for a true colour.
struct DxfColor {
  std::int16_t index = 256;
  std::optional<std::uint32_t> rgb;
  bool operator==(const DxfColor&) const = default;
};

// A colour as a DWG file stores it: the index word (negative for a layer
// that is off, before 2004) and, from 2004 on, a method byte over 24 bits.
// Method 0xC0 is by layer, 0xC1 by block, 0xC2 a true colour (the 24 bits
// are its RGB), 0xC3 an index in the low byte (0xC3000007: colour 7; the
// palette RGB of an index, as some writers store it, gives the index word);
// without a method the index word holds: 256 by layer, 0 by block, 1 to 255
// (or their negatives) an index. Anything else (colour-book methods, "none")
// gives no colour.
std::optional<DxfColor> dxf_color_of(std::int64_t index, std::uint64_t method_rgb);

// What the drawing holds for records the converter's DXF writer gets wrong,
// as the converter's reader found it, by handle.
struct LayerFacts {
  bool off = false;
  bool frozen = false;
  bool frozen_in_new = false;
  bool locked = false;
  std::int16_t color = 7;            // 1 to 255
  std::optional<std::uint32_t> rgb;  // a true colour, `color` its nearest index
};
// A dimension style's line, extension-line and text colours (176 to 178).
struct DimStyleColors {
  DxfColor line;
  DxfColor ext;
  DxfColor text;
};
struct RecordFacts {
  std::unordered_map<std::uint64_t, LayerFacts> layers;
  std::unordered_map<std::uint64_t, DxfColor> colors;           // entities
  std::unordered_map<std::uint64_t, DimStyleColors> dimstyles;
  std::optional<DxfColor> current_color;                        // $CECOLOR
  std::unordered_map<std::uint64_t, std::int16_t> text_valign;  // 1 to 3
};

// The converter's record lines ("LAYER handle off frozen frozen-in-new locked
// index method-rgb", "COLOR handle index method-rgb", "DIMSTYLE handle" and
// three index and method-rgb pairs, "CECOLOR index method-rgb", "TEXT handle
// vertical-alignment"); lines that do not read, or whose values are out of
// range (a layer colour that is no index or true colour), are left out.
RecordFacts parse_record_facts(std::string_view text);

// The version string ("AC1015" to "AC1032") a DWG file starts with, or empty
// when its first bytes are not one.
std::string_view dwg_version_of(std::string_view dwg) noexcept;

// The converter's DXF text (ASCII, one group per two lines) with the
// corrections applied for a DWG file of the given version string:
// - from AC1021 on, every entity's modeller data (the 1 and 3 groups of its
//   AcDbModelerGeometry subclass) is removed; the rest of the entity stays;
// - an ACAD_TABLE whose cells carry no column or row span above 1 but whose
//   AcDbFormattedTableData lists merged ranges gets those ranges applied to
//   its cells (173 merged flag, 175 column span, 176 row span);
// - from AC1024 on, every TABLESTYLE's 280 (title suppressed) and 281 (column
//   heading suppressed) take bits 0 and 1 of its 71 flag word;
// - a LAYER named in `facts` gets its colour (62, negative when off, and 420
//   for a true colour) and the frozen, frozen-in-new and locked bits of its
//   flags (70) from there; before AC1015, whose layers have no plot flag,
//   the layer Defpoints gets a 290 of 0 (not plotted) when it has none;
// - any other record named in the colours of `facts` gets its 62 and 420
//   from there, added after its layer (8) when the writer left them out;
// - a DIMSTYLE named in `facts` gets its 176, 177 and 178 colour indexes, and
//   the header's $CECOLOR its 62, from there;
// - a TEXT named in `facts` gets its vertical alignment (73) from there,
//   added after its second AcDbText marker when the writer left it out.
// A record whose groups do not have the expected form is left as it is.
std::string correct_converted(std::string text, std::string_view dwg_version, const RecordFacts& facts = {});

}  // namespace kavrel::dwg
