// Payloads of dimensions, classic leaders and multileaders. Coordinates are
// world coordinates in drawing units, angles radians counter-clockwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "doc/handle.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// The alternatives of DimKind and AssocSnap, declared apart so that they are
// complete (with their member defaults) where the variants need them.
namespace dimkind {
struct Linear {
  double rotation = 0;  // angle of the dimension line
  bool operator==(const Linear&) const = default;
};
struct Aligned {
  bool operator==(const Aligned&) const = default;
};
struct Angular {
  bool operator==(const Angular&) const = default;
};
struct Angular3P {
  bool operator==(const Angular3P&) const = default;
};
struct Diameter {
  bool operator==(const Diameter&) const = default;
};
struct Radius {
  bool operator==(const Radius&) const = default;
};
struct Ordinate {
  bool x_type = false;  // true measures X, false Y
  bool operator==(const Ordinate&) const = default;
};
struct ArcLength {
  bool operator==(const ArcLength&) const = default;
};
}  // namespace dimkind

namespace assocsnap {
struct Start {
  bool operator==(const Start&) const = default;
};
struct End {
  bool operator==(const End&) const = default;
};
struct Mid {
  bool operator==(const Mid&) const = default;
};
struct Center {
  bool operator==(const Center&) const = default;
};
struct OnCircle {
  double angle = 0;  // seen from the centre
  bool operator==(const OnCircle&) const = default;
};
struct Intersection {
  Handle other;
  bool operator==(const Intersection&) const = default;
};
struct Vertex {
  std::uint64_t index = 0;
  bool operator==(const Vertex&) const = default;
};
}  // namespace assocsnap

// The dimension type; `linear` and `ordinate` carry data. Definition points
// by kind: linear and aligned p13, p14 (extension line origins) and defpt (on
// the dimension line); angular the lines p13-p14 and defpt-p15, p16 on the
// arc; angular3P vertex p15, legs p13 and p14, defpt on the arc; diameter
// defpt and p15 opposite on the curve; radius centre defpt, p15 on the curve;
// ordinate origin defpt, feature p13, leader end p14; arc length ends p13
// and p14, centre p15, defpt on the dimension arc.
struct DimKind {
  using Linear = dimkind::Linear;
  using Aligned = dimkind::Aligned;
  using Angular = dimkind::Angular;
  using Angular3P = dimkind::Angular3P;
  using Diameter = dimkind::Diameter;
  using Radius = dimkind::Radius;
  using Ordinate = dimkind::Ordinate;
  using ArcLength = dimkind::ArcLength;

  std::variant<Linear, Aligned, Angular, Angular3P, Diameter, Radius, Ordinate, ArcLength> v;

  bool operator==(const DimKind&) const = default;
};

// Which point of the followed entity a definition point keeps to.
struct AssocSnap {
  using Start = assocsnap::Start;
  using End = assocsnap::End;
  using Mid = assocsnap::Mid;
  using Center = assocsnap::Center;
  using OnCircle = assocsnap::OnCircle;
  using Intersection = assocsnap::Intersection;
  using Vertex = assocsnap::Vertex;

  std::variant<Start, End, Mid, Center, OnCircle, Intersection, Vertex> v;

  bool operator==(const AssocSnap&) const = default;
};

struct DimAssoc {
  std::string point;  // "defpt", "p13", "p14" or "p15"
  Handle handle;      // the entity followed
  AssocSnap snap;

  bool operator==(const DimAssoc&) const = default;
};

// A point reference of a file's association that names a vertex of a 3D
// polyline. The drawing holds no record of its own for the vertex: the
// reference names the polyline and keeps the vertex's place among its
// points, and a save names the vertex record it writes.
struct FileAssocVertex {
  std::size_t at = 0;       // the reference's entity group (331) in `file_assoc`
  std::uint64_t index = 0;  // the vertex's place among the polyline's points
  bool operator==(const FileAssocVertex&) const = default;
};

struct JoggedRadius {
  Vec3 center;  // override centre the dimension line starts from
  Vec3 jog;
  bool operator==(const JoggedRadius&) const = default;
};

struct DimBreak {
  Vec3 at;
  double size = 0;
  bool automatic = false;  // made where an object crosses, not placed by hand
  bool operator==(const DimBreak&) const = default;
};

struct Inspection {
  std::uint8_t shape = 0;  // 0 round, 1 angular, 2 none
  std::string label;
  std::string rate = "100%";
  bool operator==(const Inspection&) const = default;
};

struct DimMarks {
  std::optional<double> oblique;  // extension line angle
  std::optional<Vec3> jog_line;
  std::optional<JoggedRadius> jogged;
  std::vector<DimBreak> breaks;
  std::optional<Inspection> inspect;

  bool operator==(const DimMarks&) const = default;
};

// Dimension-variable overrides by style field name. Numbers keep their kind:
// 1 and 1.0 differ.
using DimOverrides = std::map<std::string, JsonValue, std::less<>>;

struct Dimension {
  DimKind kind;
  Vec3 defpt;
  Vec3 text_mid;
  Vec3 p13;
  Vec3 p14;
  Vec3 p15;
  Vec3 p16;
  // Empty shows the measurement, blanks only show nothing, anything else
  // shows with each "<>" replaced by the measurement.
  std::string text;
  std::string style = "Standard";
  double measurement = 0;
  double text_rotation = 0;
  bool user_text_pos = false;
  std::optional<std::string> block;  // picture block; dropped by a transform
  DimOverrides overrides;
  std::vector<DimAssoc> assoc;
  // Associations another program's file gives in a form the program does
  // not follow (a polyline's vertex by its subentity marker, say): the
  // groups of its DIMASSOC record after the dimension's handle, written back
  // as given while the program's own `assoc` is empty.
  std::vector<RawTag> file_assoc;
  std::vector<FileAssocVertex> file_assoc_vertices;
  DimMarks marks;

  bool operator==(const Dimension&) const = default;
};

// What a file says of the annotation a leader ends at. The program draws a
// leader by its vertices alone; this is kept for other programs, which
// place the leader by its annotation.
struct LeaderLink {
  std::int64_t kind = 3;                 // 0 text, 1 tolerance, 2 block reference, 3 none
  std::optional<Handle> annotation;      // the annotation entity
  double text_height = 0;
  double text_width = 0;
  std::int64_t hook_direction = 0;       // 0 against the horizontal direction, 1 along it
  std::int64_t hook_line = 0;            // 1 when the leader has a hook line
  std::optional<Vec3> horizontal;        // the horizontal direction of the annotation
  std::optional<Vec3> block_offset;      // of a block reference annotation from its insertion point
  std::optional<Vec3> annotation_offset; // of the last vertex from the annotation's placement

  bool operator==(const LeaderLink&) const = default;
};

struct Leader {
  std::vector<Vec3> vertices;  // from the arrowhead end
  bool arrow = true;
  bool spline = false;
  std::string style = "Standard";
  std::optional<LeaderLink> link;  // as the file gave it; transformed with the leader

  bool operator==(const Leader&) const = default;
};

struct MLeader {
  std::vector<std::vector<Vec3>> leaders;  // each from its arrowhead end
  Vec3 landing;
  double dogleg = 0;
  std::optional<MText> text;
  std::string style = "Standard";
  double arrow_size = 0;
  bool spline = false;
  std::optional<Insert> block;
  bool text_frame = false;  // a frame drawn around the text
  // The gap between landing and text (and text and frame) the file gives
  // this multileader, over its style's.
  std::optional<double> landing_gap;

  bool operator==(const MLeader&) const = default;
};

}  // namespace kavrel::doc
