// The entity stream: a run of DXF records (the ENTITIES section, or the
// contents of one block definition) becomes entities with handles, owners
// and paper-space flags; polylines with their vertices, inserts with their
// attributes and meshes with their faces are grouped here.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/drawing.hpp"
#include "dxf/tag.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

// Handles: a usable handle of the file is kept (the seed stays above it); a
// missing, zero or unusable one takes a fresh handle; a handle repeated in
// this list is given a fresh one at the end (the first keeps it).
// A long list is decoded in several runs at once (`Rx::entity_runs`); the
// result is the same whatever the runs.
// `rising`, when given, tells whether the handles of the list rise from each
// entity to the next.
std::vector<PendingEntity> parse_entities(std::span<const dxf::Section> records, HandleSource& handles, Rx& rx,
                                          bool* rising = nullptr);

// The same stream given in parts: the records of one list, part by part in
// list order, each part but the first starting with a record that
// `may_begin_part` allows (one no record before it takes along). The
// entities are those parse_entities gives for the whole list.
class EntityStream {
 public:
  // The owner texts the entities give are kept in the run's tails, so the
  // records' groups may go once their part is added.
  EntityStream(HandleSource& handles, Rx& rx);
  ~EntityStream();
  EntityStream(const EntityStream&) = delete;
  EntityStream& operator=(const EntityStream&) = delete;

  // Whether a part may begin with a record of this type.
  static bool may_begin_part(std::string_view type);
  // Room for about n entities more.
  void reserve(std::size_t n);
  void add(std::span<const dxf::Section> records);
  // The entities of every part; `rising` as parse_entities gives it.
  std::vector<PendingEntity> finish(bool* rising = nullptr);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Files of releases 13 and 14 know no decimal separator setting, yet their
// dimension pictures may show a decimal comma: a dimension of model space or
// a layout whose picture states its measurement with a comma, where its
// style gives a point, takes the comma as its own override.
void keep_picture_decimal_commas(doc::Drawing& d);

// Text that moves with a leader (text movement 1) stands where the file
// puts it, and other programs' files do not always flag such text as
// placed: a linear or aligned dimension whose file point and picture both
// hold its text off the dimension line has its text placed there. So has a
// radius or diameter dimension whose file point and picture both hold its
// text inside the circle (its automatic place is outside).
void keep_picture_text_leaders(doc::Drawing& d);

}  // namespace kavrel::io::dxf_read
