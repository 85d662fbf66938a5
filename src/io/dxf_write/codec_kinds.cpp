// The records whose bodies the complex-object codecs build: images,
// multilines and regions (one closed polyline per loop).
#include "base/ascii.hpp"
#include "io/codecs/codecs.hpp"
#include "io/dxf_write/parts.hpp"

namespace kavrel::io::dxf_write {

// False means nothing was written. Both look-ups in the image plan come before common(), so a
// refused image leaves no half record in w.
bool image(W& w, const doc::Entity& e, const doc::Image& im, std::string_view owner, bool paper, const Ctx& ctx) {
  if (!ctx.images) return false;
  const auto it = ctx.images->by_image.find(e.handle.value);
  if (it == ctx.images->by_image.end()) return false;
  common(w, "IMAGE", e, owner, paper);
  w.s(100, "AcDbRasterImage");
  w.append(dxf_image::entity_tags(im, it->second.first, it->second.second));
  return true;
}

void mline(W& w, const doc::Entity& e, const doc::MLine& ml, std::string_view owner, bool paper, const Ctx& ctx) {
  common(w, "MLINE", e, owner, paper);
  w.s(100, "AcDbMline");
  // Without a plan of multiline styles the style handle is "0".
  w.append(dxf_mline::entity_tags(ml, ctx.mlines ? ctx.mlines->handle(ml.style) : std::string("0"),
                                  e.common.extrusion()));
}

// A region of three loops gives three LWPOLYLINE records, the first under the region's own handle
// and two under handles taken from w. With no loops nothing is written, not even the common
// groups.
void region(W& w, const doc::Entity& e, const doc::Region& r, std::string_view owner, bool paper) {
  std::vector<std::vector<dxf::Tag>> lists = dxf_region::polylines(r);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i == 0) {
      common(w, "LWPOLYLINE", e, owner, paper);
    } else {
      // Later loops are records of their own with the region's properties.
      doc::Entity part;
      part.common = e.common;
      // The handle has to be new, or two records of the file would carry the same one.
      part.handle = doc::Handle(w.take_value());
      common(w, "LWPOLYLINE", part, owner, paper);
    }
    w.s(100, "AcDbPolyline");
    w.append(std::move(lists[i]));
  }
}

void mleader(W& w, const doc::Entity& e, const doc::MLeader& m, std::string_view owner, bool paper, const Ctx& ctx) {
  common(w, "MULTILEADER", e, owner, paper);
  w.s(100, "AcDbMLeader");
  dxf_mleader::Refs refs;
  // A leader whose style name matches none falls back to the first style of the drawing, and to
  // "0" when there are no styles.
  refs.style_handle = ctx.mleader_styles.empty() ? std::string("0") : ctx.mleader_styles.front().second;
  for (const auto& [name, h] : ctx.mleader_styles) {
    if (ascii_iequals(name, m.style)) {
      refs.style_handle = h;
      break;
    }
  }
  if (m.text) {
    // A name that is not found leaves the reference as Refs was built, and the same holds for the
    // block below.
    if (std::string h = Ctx::find(ctx.text_styles, m.text->style); !h.empty()) refs.text_style_handle = std::move(h);
  }
  if (m.block) {
    if (std::string h = Ctx::find(ctx.block_records, m.block->block); !h.empty()) refs.block_handle = std::move(h);
  }
  w.append(dxf_mleader::entity_tags(*ctx.drawing, m, refs));
}

}  // namespace kavrel::io::dxf_write
