// Multilines and geometric tolerance frames on the display list: element
// strokes with their own colours and linetypes, caps and fills; frame boxes,
// symbols and texts.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "doc/gdt.hpp"
#include "render/builder.hpp"

namespace kavrel::doc {
struct Entity;
struct Linetype;
struct MLine;
struct Tolerance;
}  // namespace kavrel::doc

namespace kavrel::render {

namespace mline {

// One open point list: plain, or cut by the linetype (no linetype texts).
void stroke(Builder& b, const Ctx& ctx, const Ink& ink, const doc::Linetype* lt, std::span<const Vec2> points,
            float width, double lt_scale, double min);

void draw(Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::MLine& ml, const Ink& ink, float width,
          double tolerance);

}  // namespace mline

namespace tolerance {

doc::GdtLayout tolerance_in(const doc::Drawing& drawing, const doc::Tolerance& tol);
std::vector<Vec2> gdt_points(const doc::GdtPrim& prim, double tolerance);
void draw(Builder& b, const Ctx& ctx, const doc::Entity& e, const doc::Tolerance& tol, float width,
          double curve_tolerance);

}  // namespace tolerance
}  // namespace kavrel::render
