// Block references: the nested context that carries a reference's
// properties down to its block's entities, the cells of reference arrays,
// and the attributes of a reference.
#pragma once

#include "doc/entity.hpp"
#include "doc/text.hpp"
#include "render/builder.hpp"

namespace kavrel::render {

// The context for the contents of a reference (or dimension block) placed
// by `matrix` under `parent`.
Ctx sub_ctx(const Builder& b, const Ctx& parent, const doc::Common& reference, const Mat3& matrix);

// The transform of one array cell: block point p goes to
// t + R·(S·(p − base) + (col × col spacing, row × row spacing)).
Mat3 cell_transform(const doc::Insert& ins, Vec2 base, std::uint32_t col, std::uint32_t row) noexcept;

// The reach (see render::reach) of a top-level reference of one cell drawn
// from the build's kept list of its block, with attributes whose reach
// text_reach() tells; none for any other. Keeps the block's list for the
// build.
std::optional<Reach> insert_reach(Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::Insert& ins);

// Draws a block reference: its cells (within the depth and expansion
// limits), then its attributes.
void insert(Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::Insert& ins, const Ink& ink);

}  // namespace kavrel::render
