// The reading driver: tokenize, cut sections, walk them in file order, then
// run the finishing passes.
#include "io/dxf_read/read.hpp"

#include <utility>
#include <vector>

#include "dxf/tokenizer.hpp"
#include "io/dxf_read/blocks.hpp"
#include "io/dxf_read/entities.hpp"
#include "io/dxf_read/finish.hpp"
#include "io/dxf_read/header.hpp"
#include "io/dxf_read/objects.hpp"
#include "io/dxf_read/rx.hpp"
#include "io/dxf_read/tables.hpp"

namespace kavrel::io::dxf_read {

std::expected<doc::Drawing, std::string> read(std::string_view bytes) {
  auto tags = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
  if (!tags) return std::unexpected(tags.error().display());
  // Sections are views into the one tag list, which lives to the end.
  const std::vector<dxf::Section> sections = dxf::sections(*tags);
  if (sections.empty()) return std::unexpected(std::string("no sections found"));

  doc::Drawing d = doc::Drawing::new_imperial();
  d.layouts.mut().clear();
  Rx rx;
  HandleSource handles(d.handseed);
  Gathered g;

  // Layers and entities name plot styles by handle, and OBJECTS usually
  // comes last: its plot style names are read first.
  for (const dxf::Section& s : sections) {
    if (s.name != "OBJECTS") continue;
    plot_style_names(s.tags, rx);
    break;
  }

  for (const dxf::Section& s : sections) {
    if (s.name == "HEADER") {
      read_header(s.tags, d);
    } else if (s.name == "TABLES") {
      tables(s.tags, d, rx);
    } else if (s.name == "BLOCKS") {
      read_blocks(s.tags, handles, rx, g.blocks);
    } else if (s.name == "OBJECTS") {
      collect_objects(s.tags, g.objects, g.layouts);
    } else if (s.name == "ENTITIES") {
      const std::vector<dxf::Section> records = dxf::records(s.tags);
      g.entities = parse_entities(records, handles, rx);
    }
    // CLASSES and the other sections are for the foreign-record keeper.
  }

  finish(d, rx, handles, std::move(g), sections);
  return d;
}

}  // namespace kavrel::io::dxf_read
