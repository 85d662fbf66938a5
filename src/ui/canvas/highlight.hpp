// Outlines of chosen primitives over the painted list (the selection
// highlight), the index that finds an object's primitives in the cached
// list, and the paper sheet of a layout.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "color/color.hpp"
#include "doc/handle.hpp"
#include "render/display_list.hpp"

struct ImDrawList;

namespace kavrel::ui::canvas {
struct ScreenView;
}

namespace kavrel::ui::canvas {

// Handle-to-primitive index of one generation of the cached list.
struct PrimIndex {
  bool built = false;
  std::uint64_t generation = 0;
  // A list whose owners never decrease (a drawing as read lists its objects
  // in handle order) is its own index: it is searched as it is, and `pairs`
  // stays empty rather than copy every primitive's owner (5 MB for 200,000
  // objects).
  bool list_is_index = false;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;  // (owner, primitive), sorted

  // The primitives owned by the handles, ascending, without repeats; the
  // index is rebuilt first when it belongs to another generation.
  std::vector<std::uint32_t> prims(std::uint64_t list_generation, std::span<const render::DPrim> list,
                                   std::span<const std::uint64_t> handles);
};

// The selection's primitives in the cached list, looked up again only when
// the selection or the list changed: every frame would otherwise search
// the index once per selected handle (200,000 searches with everything
// selected).
struct SelectionPrims {
  bool built = false;
  std::uint64_t list_generation = 0;
  std::vector<doc::Handle> selection;  // what `prims` was found for
  std::vector<std::uint32_t> prims;    // ascending, without repeats
  // Counts the changes of `prims`: what is made from them (the GPU's
  // outline) is made again when it moves.
  std::uint64_t version = 0;

  // Brings `prims` up to date; true when it changed.
  bool update(PrimIndex& index, std::uint64_t list_generation, std::span<const render::DPrim> list,
              std::span<const doc::Handle> selection);
};

// The same without an index, in list order (lists built on the fly).
std::vector<std::uint32_t> prims_of(std::span<const render::DPrim> list, std::span<const std::uint64_t> handles);

enum class Dashed : bool { No, Yes };

void draw_highlight(ImDrawList& painter, const ScreenView& view, const render::DisplayList& list,
                    std::span<const std::uint32_t> indices, float width, color::Rgb color, Dashed dashed);

// The sheet with its shadow and the dashed printable area over a grey view.
void draw_sheet(ImDrawList& painter, const ScreenView& view, const render::Sheet& sheet, color::Rgb paper);

}  // namespace kavrel::ui::canvas
