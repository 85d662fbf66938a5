// Solid-modeler records written in the form of their version: SAT inline up
// to 2010, SAB in ACDSDATA from 2013, translated where the data came in the
// other form.
#include "io/acis_records.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "io/acis_data.hpp"

namespace kavrel::io::acis_dxf {
namespace {

// Bytes of SAB per 310 group, as the files of other programs have them.
constexpr std::size_t kChunkBytes = 127;
// SAT lines longer than this go on in 3 groups.
constexpr std::size_t kLineChars = 255;

dxf::Tag text_group(std::int32_t code, std::string_view s) { return dxf::Tag{code, dxf::Value::make_text(s)}; }
dxf::Tag int_group(std::int32_t code, std::int64_t v) { return dxf::Tag{code, dxf::Value::make_int(v)}; }
dxf::Tag bool_group(std::int32_t code, bool v) { return dxf::Tag{code, dxf::Value::make_bool(v)}; }

// Group 100 opens a subclass of an entity; its name is compared without the white space around it.
bool is_marker(const dxf::Tag& t, std::string_view name) {
  return t.code == 100 && trim_white_space(t.str()) == name;
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// All or nothing: an odd number of digits or one character that is no hex digit gives nullopt.
// "4A" becomes 4 * 16 + 10 = 74, and an empty text gives empty bytes.
std::optional<std::string> unhex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int a = hex_value(hex[i]);
    const int b = hex_value(hex[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out.push_back(static_cast<char>(a * 16 + b));
  }
  return out;
}

std::string hex_of(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Through unsigned char, since a plain char may be negative and the shift would then give an
    // index outside the digits.
    const auto u = static_cast<unsigned char>(c);
    out.push_back(kDigits[u >> 4]);
    out.push_back(kDigits[u & 15]);
  }
  return out;
}

// 64-bit FNV-1a. `h` is the start value or the result of an earlier call, so calls can be chained
// over several texts. The product wraps modulo 2^64, as unsigned arithmetic does.
std::uint64_t fnv(std::string_view s, std::uint64_t h) {
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// The record's identifier: the same for the same entity and data, so that
// saving twice gives the same file.
std::string guid_for(std::string_view handle, std::string_view data) {
  const std::uint64_t a = fnv(data, fnv(handle, 14695981039346656037ULL));
  // The second half goes on from the first and takes data and handle in the other order, so that
  // the two halves differ.
  const std::uint64_t b = fnv(handle, fnv(data, a));
  // `a` fills the first three groups with 32, 16 and 16 bits, `b` the last two with 16 and 48. The
  // tripled braces print one literal brace around the identifier.
  return fmt::format("{{{:08X}-{:04X}-{:04X}-{:04X}-{:012X}}}", a >> 32, (a >> 16) & 0xFFFF, a & 0xFFFF, b >> 48,
                     b & 0xFFFFFFFFFFFFULL);
}

// Solid data waiting for the ACDSDATA section: the raw bytes, and the upper-case handle that ties
// them to their entity.
struct Sab {
  std::string handle;
  std::string bytes;
};

// Shared by all records of one save: rewrite_record reads the form wanted and adds data and notes,
// and write_for_version writes them out at the end.
struct Rewrite {
  bool sab_form = false;
  std::string from;  // the version name of the other form, for notes
  std::vector<Sab> data;
  std::vector<std::string> notes;
};

// One record (its code-0 group first) in the form wanted.
std::vector<dxf::Tag> rewrite_record(std::span<const dxf::Tag> rec, Rewrite& rw) {
  const std::size_t n = rec.size();
  // Extended data starts at the first 1001 group. Groups from there on are neither searched nor
  // dropped, even where their codes are the same.
  std::size_t xd = 0;
  while (xd < n && rec[xd].code != 1001) ++xd;
  std::size_t a = 0;
  while (a < xd && !is_marker(rec[a], "AcDbModelerGeometry")) ++a;
  // A record without the modeler subclass is returned as it came.
  if (a == xd) return {rec.begin(), rec.end()};
  // The subclass's own groups lie between `a` and `b`, both excluded; `b` is the next 100 group or
  // the start of the extended data.
  std::size_t b = a + 1;
  while (b < xd && rec[b].code != 100) ++b;
  std::string handle;
  std::string hex;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < xd; ++i) {
    const dxf::Tag& t = rec[i];
    if (t.code == 5 && handle.empty()) handle = ascii_uppercase(trim_white_space(t.str()));
    // Binary groups count wherever they stand before the extended data, whereas text lines count
    // only inside the subclass, because codes 1 and 3 can mean something else in other parts of
    // the record.
    if (t.code == 310) hex += t.str();
    if (i <= a || i >= b) continue;
    if (t.code == 1) lines.push_back(acis::decode_line(t.str()));
    // A 3 group goes on with the line opened by the last 1 group. Each group is decoded by itself,
    // which works only if no caret escape is split between two.
    if (t.code == 3 && !lines.empty()) lines.back() += acis::decode_line(t.str());
  }
  const std::string type = rec.front().str();
  // The groups of the record but the data and the subclass's own, with
  // `subclass` put right after its marker.
  const auto rebuilt = [&](std::vector<dxf::Tag> subclass, bool drop_inline, bool drop_guid) {
    std::vector<dxf::Tag> out;
    out.reserve(n + subclass.size());
    for (std::size_t i = 0; i < n; ++i) {
      const dxf::Tag& t = rec[i];
      // The binary groups go in either form: SAB belongs in the ACDSDATA section, and SAT takes
      // the place of the bytes it came from.
      if (i < xd && t.code == 310) continue;
      if (i > a && i < b) {
        if (drop_inline && (t.code == 70 || t.code == 1 || t.code == 3)) continue;
        if (drop_guid && (t.code == 290 || t.code == 2)) continue;
      }
      out.push_back(t);
      if (i == a) out.insert(out.end(), subclass.begin(), subclass.end());
    }
    return out;
  };

  if (rw.sab_form) {
    if (!hex.empty()) {
      // Data that is already SAB is moved without translation, so its record kinds need no known
      // layout here.
      if (auto bytes = unhex(hex)) {
        rw.data.push_back({handle, std::move(*bytes)});
      } else {
        rw.notes.push_back(fmt::format("{} {}: damaged solid data left out", type, handle));
      }
      return rebuilt({}, false, false);
    }
    // An entity with neither bytes nor text has nothing to translate and stays as it is.
    if (lines.empty()) return {rec.begin(), rec.end()};
    std::string sat;
    // sat_to_sab takes the lines joined by newlines, each closed by one.
    for (const std::string& l : lines) (sat += l) += '\n';
    auto sab = acis::sat_to_sab(sat);
    // The usual cause is a record kind without a layout. The entity then keeps its text inline,
    // and the note says why.
    if (!sab) {
      rw.notes.push_back(fmt::format("{} {}: solid data kept in its {} form ({})", type, handle, rw.from, sab.error()));
      return {rec.begin(), rec.end()};
    }
    std::vector<dxf::Tag> sub{bool_group(290, true), text_group(2, guid_for(handle, *sab))};
    // The identifier above is computed from the bytes, so they may be moved away only after it.
    rw.data.push_back({handle, std::move(*sab)});
    return rebuilt(std::move(sub), true, true);
  }
  if (hex.empty()) return {rec.begin(), rec.end()};
  const auto bytes = unhex(hex);
  // Hex digits that cannot be read take the same path as a failed translation.
  auto sat = bytes ? acis::sab_to_sat(*bytes) : std::expected<std::string, std::string>(std::unexpected("damaged data"));
  if (!sat) {
    // Kept as it came, in ACDSDATA, where the file's readers of 2013 and
    // later find it.
    rw.notes.push_back(fmt::format("{} {}: solid data kept in its {} form ({})", type, handle, rw.from, sat.error()));
    if (bytes) rw.data.push_back({handle, *bytes});
    return rebuilt({}, false, false);
  }
  std::vector<dxf::Tag> sub{int_group(70, 1)};
  std::string_view rest = *sat;
  // One group 1 per line of the text. The newlines are dropped, and the one at the end adds no
  // empty line.
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    const std::string stored = acis::encode_line(line);
    std::string_view s = stored;
    // A caret escape is never split across groups.
    std::int32_t code = 1;
    // Runs at least once, so an empty line still gets its group 1.
    do {
      std::size_t take = std::min(s.size(), kLineChars);
      // If character 255 is a caret and more text follows, only 254 go out and the caret opens the
      // next group together with its blank. A line of 300 is then split into 254 and 46.
      if (take < s.size() && take > 0 && s[take - 1] == '^') --take;
      sub.push_back(text_group(code, s.substr(0, take)));
      s.remove_prefix(take);
      code = 3;
    } while (!s.empty());
  }
  // The 290 and 2 groups are dropped as well, since they belong to the SAB form.
  return rebuilt(std::move(sub), true, true);
}

void acdsdata(const std::vector<Sab>& data, std::vector<dxf::Tag>& out) {
  out.push_back(text_group(0, "SECTION"));
  out.push_back(text_group(2, "ACDSDATA"));
  out.push_back(int_group(70, 2));
  out.push_back(int_group(71, 2));
  // The schemas readers expect, in the order that makes the modeler data
  // schema number 1.
  const auto schema = [&](std::int64_t number, std::string_view name) {
    out.push_back(text_group(0, "ACDSSCHEMA"));
    out.push_back(int_group(90, number));
    out.push_back(text_group(1, name));
  };
  // The body that schemas 0 and 1 share: the ID column, the data column under its own name, and
  // four attribute records.
  const auto id_and = [&](std::int64_t schema_no, std::string_view data_name) {
    out.push_back(text_group(2, "AcDbDs::ID"));
    out.push_back(int_group(280, 10));
    out.push_back(int_group(91, 8));
    out.push_back(text_group(2, data_name));
    out.push_back(int_group(280, 15));
    out.push_back(int_group(91, 0));
    // `with_id` chooses how a record names its owner: by the ID column, or by the schema's number
    // in group 95. Code 291 takes a logical value; another code gets the integer 1.
    const auto rec = [&](bool with_id, std::int64_t k, std::string_view name, std::int32_t c, std::int64_t kind,
                         std::int32_t code2) {
      out.push_back(text_group(101, "ACDSRECORD"));
      if (with_id) {
        out.push_back(text_group(1, "AcDbDs::ID"));
      } else {
        out.push_back(int_group(95, schema_no));
      }
      out.push_back(int_group(90, k));
      out.push_back(text_group(2, name));
      out.push_back(int_group(c, kind));
      if (code2 == 291) out.push_back(bool_group(291, true));
      else out.push_back(int_group(code2, 1));
    };
    rec(false, 2, "AcDbDs::TreatedAsObjectData", 280, 1, 291);
    rec(false, 3, "AcDbDs::Legacy", 280, 1, 291);
    rec(true, 4, "AcDs:Indexable", 280, 1, 291);
    rec(true, 5, "AcDbDs::HandleAttribute", 280, 7, 282);
  };
  schema(0, "AcDb_Thumbnail_Schema");
  id_and(0, "Thumbnail_Data");
  schema(1, "AcDb3DSolid_ASM_Data");
  id_and(1, "ASM_Data");
  // Schemas 2 to 5 have one column each and no attribute records.
  const auto plain = [&](std::int64_t number, std::string_view name, std::string_view data_name,
                         std::int64_t kind, std::int64_t count) {
    schema(number, name);
    out.push_back(text_group(2, data_name));
    out.push_back(int_group(280, kind));
    out.push_back(int_group(91, count));
  };
  plain(2, "AcDbDs::TreatedAsObjectDataSchema", "AcDbDs::TreatedAsObjectData", 1, 0);
  plain(3, "AcDbDs::LegacySchema", "AcDbDs::Legacy", 1, 0);
  plain(4, "AcDbDs::IndexedPropertySchema", "AcDs:Indexable", 1, 0);
  plain(5, "AcDbDs::HandleAttributeSchema", "AcDbDs::HandleAttribute", 7, 1);
  out.push_back(bool_group(284, true));
  for (const Sab& s : data) {
    out.push_back(text_group(0, "ACDSRECORD"));
    // Refers to schema 1 above, the modeler data; renumbering the schemas means changing this too.
    out.push_back(int_group(90, 1));
    out.push_back(text_group(2, "AcDbDs::ID"));
    out.push_back(int_group(280, 10));
    // The link back to the entity: sab_records reads the handle from this same group.
    out.push_back(text_group(320, s.handle));
    out.push_back(text_group(2, "ASM_Data"));
    out.push_back(int_group(280, 15));
    // Counts bytes, not hex digits. 300 bytes give 300 here and then three 310 groups of 127, 127
    // and 46 bytes, which are 254, 254 and 92 digits.
    out.push_back(int_group(94, static_cast<std::int64_t>(s.bytes.size())));
    for (std::size_t i = 0; i < s.bytes.size(); i += kChunkBytes) {
      const std::string_view chunk = std::string_view(s.bytes).substr(i, kChunkBytes);
      out.push_back(dxf::Tag{310, dxf::Value::make_binary(hex_of(chunk))});
    }
  }
  out.push_back(text_group(0, "ENDSEC"));
}

std::optional<std::string> version_of(std::span<const dxf::Tag> tags) {
  // Stops one short of the end, because the value is the group after the name. The first ENDSEC
  // ends the search, so the variable is found only in the first section.
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    if (tags[i].code == 0 && tags[i].value.str_equals("ENDSEC")) return std::nullopt;
    if (tags[i].code == 9 && trim_white_space(tags[i].str()) == "$ACADVER") {
      return ascii_uppercase(trim_white_space(tags[i + 1].str()));
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_modeler_type(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"3DSOLID",        "REGION",          "BODY",
                                                "SURFACE",        "PLANESURFACE",    "EXTRUDEDSURFACE",
                                                "LOFTEDSURFACE",  "REVOLVEDSURFACE", "SWEPTSURFACE"};
  // White space around the name and the case of its letters do not matter: " 3dsolid" matches
  // "3DSOLID".
  const std::string_view u = trim_white_space(type);
  for (const std::string_view t : kTypes) {
    if (ascii_iequals(u, t)) return true;
  }
  return false;
}

std::vector<std::pair<std::string, std::vector<std::string>>> sab_records(std::span<const dxf::Tag> section) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  std::optional<std::string> handle;
  bool in_data = false;
  std::vector<std::string> chunks;
  // Closes the record in hand at each 0 group and once more at the end of the section. It is kept
  // only if it had both a handle and data, so schemas and thumbnails drop out here.
  const auto flush = [&] {
    if (handle && !chunks.empty()) out.emplace_back(*handle, std::move(chunks));
    handle.reset();
    // The chunks may just have been moved from, so they are cleared before the next record uses
    // them.
    chunks.clear();
    in_data = false;
  };
  for (std::size_t i = 0; i < section.size(); ++i) {
    const dxf::Tag& t = section[i];
    if (t.code == 0) {
      flush();
      continue;
    }
    // Each 2 group switches this on or off: 310 groups count only while the latest name was
    // "ASM_Data". The chunks are passed on as they stand, in order and not joined.
    if (t.code == 2) in_data = trim_white_space(t.str()) == "ASM_Data";
    if (t.code == 320 && !handle) handle = ascii_uppercase(trim_white_space(t.str()));
    if (t.code == 310 && in_data) chunks.push_back(t.str());
  }
  flush();
  return out;
}

std::vector<std::string> write_for_version(std::vector<dxf::Tag>& tags, std::span<std::vector<dxf::Tag>* const> held,
                                           std::size_t* cut) {
  const std::optional<std::string> version = version_of(tags);
  // Without a version the form wanted is unknown, so the tags stay untouched and there are no
  // notes.
  if (!version) return {};
  Rewrite rw;
  // The names are compared as text, which works because they have the same length and rising
  // digits: "AC1024" gives SAT, "AC1027" and "AC1032" give SAB.
  rw.sab_form = *version >= "AC1027";
  rw.from = rw.sab_form ? "2010" : "2013";

  // Looked at for every record of the file: no text is built.
  const auto is_solid_at = [&](std::span<const dxf::Tag> list, std::size_t i) {
    if (list[i].code != 0) return false;
    const std::optional<std::string_view> type = list[i].value.text_if();
    return type && is_modeler_type(*type);
  };
  const auto pass = [&](std::vector<dxf::Tag>& list, std::size_t* at) {
    bool any = false;
    for (std::size_t i = 0; i < list.size() && !any; ++i) any = is_solid_at(list, i);
    // A list without solids is left alone, and an index into it stays right.
    if (!any) return;
    std::vector<dxf::Tag> out;
    out.reserve(list.size());
    std::optional<std::size_t> new_at;
    std::size_t i = 0;
    while (i < list.size()) {
      // Carries the index over to the new list. With *at = 10 and a solid at 4 to 8 that shrinks
      // from five groups to three, the new index is 8. An index inside a solid moves to the end of
      // the rewritten record.
      if (at && !new_at && i >= *at) new_at = out.size();
      if (!is_solid_at(list, i)) {
        out.push_back(std::move(list[i]));
        ++i;
        continue;
      }
      // A record runs up to the next 0 group or the end of the list.
      std::size_t j = i + 1;
      while (j < list.size() && list[j].code != 0) ++j;
      std::vector<dxf::Tag> r = rewrite_record(std::span<const dxf::Tag>(list).subspan(i, j - i), rw);
      out.insert(out.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
      i = j;
    }
    // An index at or past the old end becomes the new end.
    if (at) *at = new_at.value_or(out.size());
    list = std::move(out);
  };
  pass(tags, cut);
  // Solids in the other lists add to the same Rewrite, so their bytes end up in the one section
  // put into `tags`.
  for (std::vector<dxf::Tag>* h : held) pass(*h, nullptr);

  // Also reached when SAT was wanted, if some data could not be translated and has to stay SAB.
  if (!rw.data.empty()) {
    std::size_t eof = tags.size();
    // Searched from the back, since EOF is expected last; without it the section goes at the very
    // end.
    for (std::size_t i = tags.size(); i-- > 0;) {
      if (tags[i].code == 0 && tags[i].value.str_equals("EOF")) {
        eof = i;
        break;
      }
    }
    std::vector<dxf::Tag> section;
    acdsdata(rw.data, section);
    // Only an index behind the insertion point shifts. One equal to `eof` stays and then points at
    // the start of the new section.
    if (cut && *cut > eof) *cut += section.size();
    tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(eof), std::make_move_iterator(section.begin()),
                std::make_move_iterator(section.end()));
  }
  for (const std::string& note : rw.notes) log_warn("kavrel::io", "{}", note);
  return std::move(rw.notes);
}

}  // namespace kavrel::io::acis_dxf
