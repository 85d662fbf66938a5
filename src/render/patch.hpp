// Bringing a model-space screen list up to date after an edit by drawing
// again only the entities the edit changed, instead of the whole space.
#pragma once

#include <cstddef>
#include <cstdint>

#include "doc/drawing.hpp"
#include "render/builder.hpp"
#include "render/display_list.hpp"

namespace kavrel::render {

enum class PatchStatus : std::uint8_t {
  Refused,  // the list is left as it was: a whole build makes the new one
  TooMany,  // refused as more entities came or went than allowed, known before any was drawn
  Patched,
};

struct Patched {
  PatchStatus status = PatchStatus::Refused;
  std::size_t compared = 0;       // records of the rewritten chunks compared before the decision
  std::size_t drawn = 0;          // entities drawn again (new or changed)
  std::size_t removed = 0;        // entities whose primitives went (erased, or replaced)
  std::uint64_t vertices = 0;     // vertices the new primitives added to the arrays
  // The primitives [first, first + was) of the old list became those
  // [first, first + now) of the new one; the rest are the same primitives.
  std::size_t first = 0;
  std::size_t was = 0;
  std::size_t now = 0;
  explicit operator bool() const noexcept { return status == PatchStatus::Patched; }
};

// Turns `list`, the whole model-space screen list of `before` built with
// `options`, into the list of `after`: the primitives of every entity the
// two drawings share stay, those of entities `after` changed, added or
// erased are replaced, added or dropped, in draw order. Nothing is done
// (refused) where the result could differ from a build of the whole space:
// anything besides model-space entities differs between the drawings
// (tables, blocks, header, hidden objects), the entities kept are in
// another order, more than `most` entities came or went, points are sized
// by the space's extents, or the list was cut short by a limit. Past `most`
// the walk that compares the rewritten chunks' records stops, before
// anything is drawn: such an edit costs little more than the whole build
// that follows. The arrays keep the old primitives' vertices (the caller
// builds afresh once they weigh); the extents only grow. Only the run of
// primitives of the chunks the edit rewrote is read and checked against
// `before`, so `list` must be its list: the rest is kept unread.
Patched patch_model_list(DisplayList& list, const doc::Drawing& before, const doc::Drawing& after,
                         const BuildOptions& options, std::size_t most);

}  // namespace kavrel::render
