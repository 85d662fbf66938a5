// Layout viewports: the clip region of a viewport, the copy of clipped
// primitives from one list into another, and the viewport step of a layout
// build that draws model space through a viewport onto the sheet.
#pragma once

#include <cstddef>
#include <optional>

#include "doc/drawing.hpp"
#include "render/builder.hpp"
#include "render/clip.hpp"

namespace kavrel::render {

// At most this many viewport entities of a layout are considered.
inline constexpr std::size_t kMaxViewports = 256;

// A rectangle on the sheet, or a prepared region.
struct ClipArea {
  const PolyClip* region = nullptr;
  Bounds2 rect;
};

// The region of the viewport's clip boundary entity; none without one or when
// the boundary is not a closed outline.
std::optional<PolyClip> viewport_clip(const doc::Drawing& drawing, doc::Handle handle, const doc::Viewport& vp);

// Copies the source list's primitives, clipped, into the target.
void append_clipped(Builder& target, const DisplayList& source, const ClipArea& clip);

// One viewport entity of a layout: counted (`seen`), then drawn when
// eligible, its model-space contents copied in clipped.
void layout_viewport(Builder& b, const doc::Entity& e, const doc::Viewport& vp, std::size_t& seen);

}  // namespace kavrel::render
