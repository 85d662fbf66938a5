// Pieces the entity writers of every kind share: the common groups, the
// degree conversion, and text guarded against the reader's escapes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/styles.hpp"
#include "io/dxf_write/ctx.hpp"
#include "io/dxf_write/w.hpp"

namespace kavrel::io::dxf_write {

inline constexpr double kRadToDeg = 57.29577951308232;

// The extrusion a file gets for `n`: (0, 0, 1) for a zero or non-finite
// one, which names no plane (other readers repair it so), else `n`.
geom::Vec3 written_extrusion(geom::Vec3 n) noexcept;
// Whether `n` is written as the default extrusion (0, 0, 1), which files
// leave out.
bool default_extrusion(geom::Vec3 n) noexcept;
// World to the object coordinates of the plane with normal `n`.
geom::Vec3 to_ocs(geom::Vec3 n, geom::Vec3 p) noexcept;

// The longest prefix of at most 255 bytes that ends on a character boundary.
inline std::string cut_255(const std::string& s) {
  if (s.size() <= 255) return s;
  std::size_t n = 255;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Degrees that the reader turns back into exactly `rad`.
double degrees(double rad) noexcept;

// 0, 5, 330, 100 "AcDbEntity", 67 when on paper, then the layer and property
// groups, 48, 60 and 440.
void common(W& w, std::string_view type, const doc::Entity& e, std::string_view owner, bool paper);

// 8, 6, 62 (and 420) and 370 of `c`; with a parent (an attribute's
// definition), a ByLayer value the parent does not share is spelled out.
void layer_and_props(W& w, const doc::Common& c, const doc::Common* parent);

// A text as the file must carry it: a backslash that starts something the
// reader would decode as a "\U+" or "\M+" escape is itself written as an
// escape, so the text reads back as it was.
std::string guarded(std::string_view text);

// The writers of the annotation kinds; each writes the whole record set.
void text(W& w, const doc::Entity& e, const doc::Text& t, std::string_view owner, bool paper);
void attdef(W& w, const doc::Entity& e, const doc::Attrib& a, std::string_view owner, bool paper);
// MTEXT with columns is written before 2018 as linked MTEXTs, the first
// listing the others.
void mtext(W& w, const doc::Entity& e, const doc::MText& m, std::string_view owner, bool paper, const Ctx& ctx);
void insert(W& w, const doc::Entity& e, const doc::Insert& ins, std::string_view owner, bool paper, const Ctx& ctx);
void tolerance(W& w, const doc::Entity& e, const doc::Tolerance& t, std::string_view owner, bool paper);
void leader(W& w, const doc::Entity& e, const doc::Leader& l, std::string_view owner, bool paper, const Ctx& ctx);
void hatch(W& w, const doc::Entity& e, const doc::Hatch& h, std::string_view owner, bool paper, const Ctx& ctx);
void dimension(W& w, const doc::Entity& e, const doc::Dimension& d, std::string_view owner, bool paper,
               const Ctx& ctx);
// Whether the entity is written as an ARC_DIMENSION record in that version.
bool arc_dimension_record(const doc::Entity& e, dxf::Version version);

void helix(W& w, const doc::Entity& e, const doc::Helix& h, std::string_view owner, bool paper);
void wipeout(W& w, const doc::Entity& e, const doc::Wipeout& wo, std::string_view owner, bool paper);
void viewport(W& w, const doc::Entity& e, const doc::Viewport& vp, std::string_view owner, bool paper, const Ctx& ctx);

// A table as an ACAD_TABLE record with its cells and private data; a table
// without a planned block writes nothing (false).
bool table(W& w, const doc::Entity& e, const doc::Table& t, std::string_view owner, bool paper, const Ctx& ctx);
// The ACAD_TABLESTYLE dictionary and one TABLESTYLE object per style of
// `ctx.table_styles`.
void table_styles(W& w, const doc::Drawing& d, const std::string& dict, const std::string& root, const Ctx& ctx);

// The kinds whose bodies come from the complex-object codecs. An image the
// image plan does not know writes nothing (false).
bool image(W& w, const doc::Entity& e, const doc::Image& im, std::string_view owner, bool paper, const Ctx& ctx);
void mline(W& w, const doc::Entity& e, const doc::MLine& ml, std::string_view owner, bool paper, const Ctx& ctx);
void region(W& w, const doc::Entity& e, const doc::Region& r, std::string_view owner, bool paper);
void mleader(W& w, const doc::Entity& e, const doc::MLeader& m, std::string_view owner, bool paper, const Ctx& ctx);

// Per-viewport layer colours as other programs keep them, planned before the
// tables: each layer of the table that has any gets an extension dictionary
// holding one XRECORD of (viewport handle, raw colour) pairs.
struct LayerColorPlan {
  // Another program's other per-viewport overrides of the layer (lineweight,
  // linetype, transparency), kept from the file read, that go into the same
  // dictionary under a new handle.
  struct Kept {
    std::string name;
    std::string handle;
    const doc::ForeignObject* xrecord = nullptr;
  };
  struct Entry {
    std::string dict;
    std::string xrecord;
    std::vector<std::pair<std::string, std::int64_t>> colors;
    std::vector<Kept> kept;
  };
  std::map<std::string, Entry> layers;  // ASCII-upper-cased layer name
};
LayerColorPlan plan_layer_colors(W& w, const doc::Drawing& d);
// The extension dictionary group of the layer record that opens at `start`.
void layer_color_xdict(W& w, std::size_t start, const LayerColorPlan& plan, std::string_view layer);
// The dictionaries and XRECORDs, each dictionary owned by its layer's record.
void layer_color_objects(W& w, const LayerColorPlan& plan, const Ctx& ctx);

// The first viewport of each layout without a viewport 1 gets the sheet's
// overall viewport written before it.
void plan_viewports(const doc::Drawing& d, Ctx& ctx);

// The extended data that marks a style annotative.
void annotative_xdata(W& w);

}  // namespace kavrel::io::dxf_write

namespace kavrel::io::dxf_write {

// A block the writer makes itself: the picture of a dimension or a built-in
// arrowhead.
struct GenBlock {
  std::string name;
  std::string record;  // BLOCK_RECORD handle
  std::vector<doc::Entity> entities;
  int flags = 0;
};

struct GenPlan {
  // Upper-cased names of old dimension pictures that are not written as
  // drawing blocks (regenerated or dropped).
  std::set<std::string> dropped;
  // Dimension handle -> its old picture, regenerated under the old name.
  std::unordered_map<std::uint64_t, const doc::Block*> reuse;
  std::vector<GenBlock> dims;
  std::vector<GenBlock> arrows;
  std::vector<GenBlock> tables;
};

// Which old dimension pictures are dropped or reused; runs before the
// drawing blocks take their handles.
GenPlan dim_block_plan(const doc::Drawing& d, const KindsHeld& kinds);

// Plans the dimension pictures and the arrow blocks, with their record
// handles; the block-record map of `ctx` must hold the drawing blocks.
void plan_generated(W& w, const doc::Drawing& d, Ctx& ctx, GenPlan& plan);

// Plans a "*T" block of the table's graphics for every table of the spaces
// and blocks, with its record handle.
void plan_tables(W& w, const doc::Drawing& d, Ctx& ctx, std::vector<GenBlock>& out);

// The DIMSTYLE table: the drawing's styles, then `extra` (styles named but
// missing), with text styles, linetypes and blocks resolved through `ctx`.
void dimstyle_table(W& w, const doc::Drawing& d, const std::vector<doc::DimStyle>& extra, const Ctx& ctx);

}  // namespace kavrel::io::dxf_write
