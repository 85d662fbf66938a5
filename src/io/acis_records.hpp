// The solid-modeler records of a DXF file (3DSOLID, REGION, BODY and the
// surface kinds) in the form of the version written: up to 2010 the SAT
// text inline (groups 70, 1 and 3), from 2013 no data inline and the SAB
// bytes in the ACDSDATA section, linked to the entity by its handle.
// The drawing keeps the data as it came, in the record's own groups so
// that it goes with every copy of the entity: inline SAT, or the SAB of a
// 2013+ file as 310 groups.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dxf/tag.hpp"

namespace kavrel::io::acis_dxf {

bool is_modeler_type(std::string_view type);

// (upper-case handle, 310 group texts) of each modeler data record of an
// ACDSDATA section's groups.
std::vector<std::pair<std::string, std::vector<std::string>>> sab_records(std::span<const dxf::Tag> section);

// Puts every modeler record of the writer's list, and of the held records
// written apart from it, in the form of the list's version ($ACADVER), and
// adds the ACDSDATA section that SAB data needs. Data whose translation is
// not certain is kept in the form it came in (SAT inline, or SAB in
// ACDSDATA even up to 2010), with a note in the save's log naming the
// record kind. `cut`, when given, is a position in the list that follows
// the groups before it. Gives the notes.
std::vector<std::string> write_for_version(std::vector<dxf::Tag>& tags, std::span<std::vector<dxf::Tag>* const> held,
                                           std::size_t* cut);

}  // namespace kavrel::io::acis_dxf
