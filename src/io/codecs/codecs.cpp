// Stand-ins for the complex-object codecs: the polyline stays a polyline,
// the late resolvers leave the drawing as the entity readers built it.
#include "io/codecs/codecs.hpp"

namespace kavrel::io {

std::optional<doc::EntityKind> dxf_region::from_polyline(std::span<const dxf::Tag> /*tags*/,
                                                         doc::LwPolyline polyline) {
  return doc::EntityKind(std::move(polyline));
}

void dxf_image::resolve(std::span<const dxf::Section> /*sections*/, doc::Drawing& /*drawing*/) {}

void dxf_mline::resolve(std::span<const dxf::Section> /*sections*/, doc::Drawing& /*drawing*/) {}

}  // namespace kavrel::io
