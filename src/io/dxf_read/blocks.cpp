// Reading block definitions into pending blocks.
#include "io/dxf_read/blocks.hpp"

#include <array>

#include "base/ascii.hpp"
#include "io/dxf_read/cursor.hpp"
#include "io/dxf_read/entities.hpp"

namespace kavrel::io::dxf_read {

bool is_arrowhead_block(std::string_view name) noexcept {
  static constexpr std::array<std::string_view, 20> kNames = {
      "_ClosedFilled", "_ClosedBlank", "_Closed", "_Dot",     "_DotSmall", "_DotBlank",    "_Oblique",
      "_ArchTick",     "_Open",        "_Open90", "_Open30",  "_Origin",   "_Origin2",     "_Small",
      "_BoxFilled",    "_BoxBlank",    "_DatumFilled", "_DatumBlank", "_Integral", "_None"};
  for (const std::string_view n : kNames) {
    if (ascii_iequals(n, name)) return true;
  }
  return false;
}

void read_blocks(std::span<const dxf::Tag> section, HandleSource& handles, Rx& rx, std::vector<PendingBlock>& out) {
  const std::vector<dxf::Section> records = dxf::records(section);

  // This pass runs over every record before the second loop, so rx.xref_paths is already complete
  // when parse_entities first receives rx, even for a block defined later in the section.
  for (const dxf::Section& rec : records) {
    if (rec.name != "BLOCK" || rec.tags.empty()) continue;
    const T r(rec.tags);
    if (!r.has(70)) continue;
    if ((r.i64(70) & 4) == 0) continue;
    // The upper-cased key makes names differing only in ASCII case share one entry, and the last
    // definition wins.
    rx.xref_paths.insert_or_assign(ascii_uppercase(r.str(2)), r.str(1));
  }

  std::size_t i = 0;
  while (i < records.size()) {
    const dxf::Section& rec = records[i++];
    if (rec.name != "BLOCK") continue;
    const T r(rec.tags);
    PendingBlock b;
    b.name = r.str(2);
    b.base = r.p(10);
    b.description = r.str(4);
    // Keeps only bits 4 and 8 of the flags: 70 = 44 (32 + 8 + 4) gives 12, and 70 = 1 gives 0.
    b.ref_flags = static_cast<std::uint8_t>(static_cast<std::uint64_t>(r.i64(70)) & 12u);
    // The body is the half-open range [i, end); without an ENDBLK it runs to the last record.
    std::size_t end = i;
    while (end < records.size() && records[end].name != "ENDBLK") ++end;
    b.entities = parse_entities(std::span(records).subspan(i, end - i), handles, rx);
    out.push_back(std::move(b));
    // Steps past the ENDBLK, or stops at the size when none was found.
    i = end < records.size() ? end + 1 : end;
  }
}

}  // namespace kavrel::io::dxf_read
