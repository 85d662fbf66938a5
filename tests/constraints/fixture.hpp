// Small drawings for the constraint tests: entities added to model space by
// value, constraints appended with the next id.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/text.hpp"
#include "geom/spline.hpp"

namespace kavrel::constraints::testing {

using doc::Constraint;
using doc::ConstraintKind;
using doc::DistAxis;
using doc::GeomRef;
using doc::Handle;
using doc::Sub;
using geom::Vec2;
using geom::Vec3;
using Tag = doc::ConstraintKind::Tag;
using SK = doc::Sub::Kind;

// Holds one drawing that a test fills through the helpers and then reads back by handle. Each test
// makes its own, so handles and constraint ids do not carry over.
struct Fixture {
  doc::Drawing d = doc::Drawing::bare();

  // A failed add is recorded as a test failure and yields an empty handle; the fatal ASSERT macros
  // cannot be used in a function that returns a value.
  Handle add(doc::EntityKind k) {
    auto h = d.add(doc::Space::model(), doc::Common{}, std::move(k));
    EXPECT_TRUE(h.has_value());
    return h.value_or(Handle{});
  }
  Handle line(double ax, double ay, double bx, double by) { return add(doc::Line{{ax, ay, 0}, {bx, by, 0}}); }
  Handle point(double x, double y) { return add(doc::Point{{x, y, 0}}); }
  Handle circle(double cx, double cy, double r) { return add(doc::Circle{{cx, cy, 0}, r}); }
  Handle arc(double cx, double cy, double r, double s, double e) { return add(doc::Arc{{cx, cy, 0}, r, s, e}); }
  // Without s and e the sweep runs from 0 to kTau, the full ellipse.
  Handle ellipse(double cx, double cy, double mx, double my, double ratio, double s = 0, double e = geom::kTau) {
    return add(doc::Ellipse{{cx, cy, 0}, {mx, my, 0}, ratio, s, e});
  }
  // An open polyline of n points has n - 1 segments: three points give segments 0 and 1.
  Handle poly(std::vector<Vec2> pts, bool closed = false) {
    doc::LwPolyline pl;
    for (const Vec2 p : pts) pl.vertices.push_back(geom::PolyVertex{p, 0, 0, 0});
    pl.closed = closed;
    return add(std::move(pl));
  }

  // Appends a constraint with the next id (as stored, no solve).
  std::uint32_t put(ConstraintKind k, std::vector<GeomRef> refs, std::string name = {}, std::string expr = {}) {
    Constraint c;
    // Ids start at 1 and follow the list's size, so they stay unique only while nothing is removed
    // from it.
    c.id = static_cast<std::uint32_t>(d.constraints->size() + 1);
    c.kind = k;
    c.refs = std::move(refs);
    c.name = std::move(name);
    c.expr = std::move(expr);
    d.constraints.mut().push_back(c);
    return c.id;
  }

  // The handle must exist in the drawing, as the result is dereferenced unchecked. The typed
  // readers below also need the entity to be of their kind, since get_if gives null for another.
  const doc::Entity& get(Handle h) const { return *d.entity(h); }
  const doc::Line& line_of(Handle h) const { return *get(h).kind.get_if<doc::Line>(); }
  const doc::Circle& circle_of(Handle h) const { return *get(h).kind.get_if<doc::Circle>(); }
  const doc::Arc& arc_of(Handle h) const { return *get(h).kind.get_if<doc::Arc>(); }
  const doc::Ellipse& ellipse_of(Handle h) const { return *get(h).kind.get_if<doc::Ellipse>(); }
  const doc::Point& point_of(Handle h) const { return *get(h).kind.get_if<doc::Point>(); }
};

// These helpers build the references that put() takes; a default Sub stands for the object as a
// whole.
inline GeomRef whole(Handle h) { return {h, Sub()}; }
inline GeomRef start(Handle h) { return {h, Sub(SK::Start)}; }
inline GeomRef end(Handle h) { return {h, Sub(SK::End)}; }
inline GeomRef mid(Handle h) { return {h, Sub(SK::Mid)}; }
inline GeomRef center(Handle h) { return {h, Sub(SK::Center)}; }
inline GeomRef vertex(Handle h, std::uint32_t i) { return {h, Sub::vertex(i)}; }
// Segments count from 0: in {0,0}, {4,0}, {4,4}, segment 0 is horizontal and segment 1 vertical.
inline GeomRef segment(Handle h, std::uint32_t i) { return {h, Sub::segment(i)}; }

inline ConstraintKind dist(DistAxis a = DistAxis::Aligned) { return ConstraintKind::distance(a); }

}  // namespace kavrel::constraints::testing
