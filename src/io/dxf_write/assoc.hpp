// Which entities an associative dimension's definition points follow, as the
// file keeps it: an extension dictionary on the dimension holding a DIMASSOC
// object. Planned before the first section (the dimension records name both
// objects), written in the OBJECTS section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "doc/drawing.hpp"
#include "geom/vec.hpp"
#include "io/dxf_write/w.hpp"

namespace kavrel::io::dxf_write {

class KindsHeld;

// One followed definition point.
struct AssocPointRef {
  bool has_second = false;
  doc::Handle second;  // the other entity of an intersection
  std::int64_t snap_type = 1;
  doc::Handle entity;
  double param = 0;
  geom::Vec3 point;
};

// The associativity record of one dimension.
struct AssocObj {
  std::string xdict;
  std::string dimassoc;
  std::vector<AssocPointRef> refs;
  std::int64_t flags = 0;  // bit i: the kind's i-th point has a reference
  // Or the groups another program's file gave, written as given (refs then
  // empty): its point references whose entities are still there.
  std::vector<doc::RawTag> kept;
  // The groups of `kept` that name a 3D polyline for one of its vertices:
  // written as the handle that vertex's record is given.
  struct Vertex {
    std::size_t at = 0;  // in `kept`
    std::uint64_t polyline = 0;
    std::uint64_t index = 0;
  };
  std::vector<Vertex> vertices;
};

// By the dimension's handle value.
using AssocPlan = std::unordered_map<std::uint64_t, AssocObj>;

// The records of the dimensions of model space and the layouts whose
// followed entities still exist, and of the dimensions in blocks that keep
// a file's associations; each takes two handles from `w`.
[[nodiscard]] AssocPlan plan_assoc(W& w, const doc::Drawing& d, const KindsHeld& kinds);

// Every record's extension dictionary and DIMASSOC object, in ascending
// order of the dimensions' handles.
void assoc_objects(W& w, const AssocPlan& plan);

}  // namespace kavrel::io::dxf_write
