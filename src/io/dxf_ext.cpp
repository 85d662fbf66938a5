// Owner links, extended data and handle keys of DXF records.
#include "io/dxf_ext.hpp"

#include <cmath>
#include <limits>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"

namespace kavrel::io::dxf_ext {

namespace {

// A tag whose value is no text reads as an empty view, so the name and brace comparisons built on
// this simply fail for it. The view owns nothing and must not outlive the tag's text.
std::string_view text_of(const dxf::Tag& t) {
  const auto s = t.value.text_if();
  return s ? std::string_view(*s) : std::string_view();
}

dxf::Tag text_tag(std::int32_t code, std::string s) {
  dxf::Tag t;
  t.code = code;
  t.value = dxf::Value::make_text(std::move(s));
  return t;
}
dxf::Tag int_tag(std::int32_t code, std::int64_t v) {
  dxf::Tag t;
  t.code = code;
  t.value = dxf::Value::make_int(v);
  return t;
}
// Reals that are no finite number would make the file unreadable elsewhere.
dxf::Tag real_tag(std::int32_t code, double x) {
  dxf::Tag t;
  t.code = code;
  // NaN and both infinities are written as 0.0.
  t.value = dxf::Value::make_real(std::isfinite(x) ? x : 0.0);
  return t;
}
// X, Y and Z go out as three consecutive groups in this order. read_marks finds them by position,
// so nothing may be put between them.
void point(std::vector<dxf::Tag>& out, geom::Vec3 p) {
  out.push_back(real_tag(1010, p.x));
  out.push_back(real_tag(1020, p.y));
  out.push_back(real_tag(1030, p.z));
}
bool is_brace(const dxf::Tag& t, std::string_view b) {
  return t.code == 1002 && trim_white_space(text_of(t)) == b;
}
// Length of the UTF-8 sequence that starts with this byte (1 for a stray
// continuation byte, so that the walk always advances).
std::size_t seq_len(unsigned char c) {
  // Only the lead byte is examined: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. The
  // text may end before the sequence does, so callers must clamp the result to what is left.
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}
// A span shorter than `n` comes back whole, because std::span::first may not ask for more elements
// than there are.
std::span<const dxf::Tag> first_n(std::span<const dxf::Tag> s, std::size_t n) {
  return s.size() > n ? s.first(n) : s;
}

}  // namespace

std::string json_safe(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    // A backslash that is the very last character has no partner to look at and is copied as it
    // is.
    if (c != '\\' || i + 1 == json.size()) {
      out += c;
      continue;
    }
    if (json[i + 1] == '\\') {
      out += "\\u005c";
    } else {
      out += c;
      out += json[i + 1];
    }
    // Steps over the second half of the pair. Without this, the second backslash of an escaped
    // backslash would be paired with the character after it.
    ++i;
  }
  return out;
}

std::vector<std::string> json_chunks(std::string_view json) {
  // The replacement comes before the cutting because it lengthens the text: an escaped backslash
  // grows from 2 to 6 characters, and the pieces must count the longer form.
  const std::string safe = json_safe(json);
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < safe.size()) {
    const std::size_t from = i;
    // Counts characters, not bytes: 600 ASCII characters give pieces of 250, 250 and 100, while a
    // piece of four-byte characters can reach 1,000 bytes.
    for (std::size_t n = 0; n < 250 && i < safe.size(); ++n) {
      i += seq_len(static_cast<unsigned char>(safe[i]));
      // A sequence cut off at the end of the text would carry `i` past it; the clamp keeps the
      // length given to substr right.
      if (i > safe.size()) i = safe.size();
    }
    out.emplace_back(safe.substr(from, i - from));
  }
  return out;
}

std::vector<dxf::Tag> array_xdata(const doc::ArrayParams& params) {
  const std::string json = json_safe(doc::to_json_text(params));
  if (json.empty()) return {};
  std::vector<dxf::Tag> out;
  out.push_back(text_tag(1000, "ARRAY"));
  out.push_back(text_tag(1002, "{"));
  std::string piece;
  std::size_t weight = 0;
  for (std::size_t i = 0; i < json.size();) {
    const std::size_t n = std::min(seq_len(static_cast<unsigned char>(json[i])), json.size() - i);
    // The weight follows the UTF-8 length: one byte weighs 1, two or three bytes weigh 7, four
    // bytes weigh 14.
    const std::size_t w = n == 1 ? 1 : n == 4 ? 14 : 7;
    // The piece is closed before the character that would pass the limit, so no character is
    // split. For example, 34 three-byte characters weigh 238; one more would make 245, so it
    // starts the next piece.
    if (weight + w > 240) {
      out.push_back(text_tag(1000, std::move(piece)));
      // The string has just been moved from, so it is cleared to a known state before it is filled
      // again.
      piece.clear();
      weight = 0;
    }
    piece.append(json, i, n);
    weight += w;
    i += n;
  }
  // The loop appends a character after every flush and the text is not empty, so this last piece
  // always holds something.
  out.push_back(text_tag(1000, std::move(piece)));
  out.push_back(text_tag(1002, "}"));
  return out;
}

// Each association becomes its own brace pair inside the outer one. The groups after the snap
// number depend on the snap type, and read_assoc drops an entry that lacks the one its type needs.
std::vector<dxf::Tag> assoc_xdata(std::span<const doc::DimAssoc> assoc) {
  std::vector<dxf::Tag> out;
  if (assoc.empty()) return out;
  out.push_back(text_tag(1000, "ASSOC"));
  out.push_back(text_tag(1002, "{"));
  for (const doc::DimAssoc& a : assoc) {
    out.push_back(text_tag(1002, "{"));
    out.push_back(text_tag(1000, a.point));
    out.push_back(text_tag(1005, a.handle.hex()));
    // The stored number is the index of the variant alternative. read_assoc turns 0 to 6 back with
    // a fixed switch, so the order of the alternatives and that switch must stay in step, or saved
    // drawings change meaning.
    out.push_back(int_tag(1070, static_cast<std::int64_t>(a.snap.v.index())));
    if (const auto* c = std::get_if<doc::AssocSnap::OnCircle>(&a.snap.v)) out.push_back(real_tag(1040, c->angle));
    // This is the second 1005 group of the entry. The reader tells the two handles apart by order
    // alone, so it must follow the association's own handle.
    if (const auto* x = std::get_if<doc::AssocSnap::Intersection>(&a.snap.v)) out.push_back(text_tag(1005, x->other.hex()));
    if (const auto* v = std::get_if<doc::AssocSnap::Vertex>(&a.snap.v)) {
      // Group 1071 holds a signed 32-bit integer, so a larger index is written as 2147483647.
      out.push_back(int_tag(1071, static_cast<std::int64_t>(std::min<std::uint64_t>(v->index, 2147483647))));
    }
    out.push_back(text_tag(1002, "}"));
  }
  out.push_back(text_tag(1002, "}"));
  return out;
}

// Within an entry the fields are found by group code, not by position, and the first group of each
// code counts. Only the two handles depend on their order.
std::vector<doc::DimAssoc> read_assoc(std::span<const dxf::Tag> tags) {
  const auto list = xdata_list(xdata(tags, "KAVREL"), "ASSOC");
  std::vector<doc::DimAssoc> out;
  std::size_t i = 0;
  // The limit counts the associations kept, so dropped entries do not use it up.
  while (i < list.size() && out.size() < 4096) {
    if (!is_brace(list[i], "{")) {
      ++i;
      continue;
    }
    const std::size_t from = i + 1;
    std::size_t to = from;
    while (to < list.size() && list[to].code != 1002) ++to;
    // The position moves past the entry before any check, so each `continue` below drops just this
    // entry and goes on with the next.
    i = to + 1;
    const auto entry = list.subspan(from, to - from);
    const dxf::Tag* name = nullptr;
    const dxf::Tag* snap = nullptr;
    const dxf::Tag* angle = nullptr;
    const dxf::Tag* index = nullptr;
    std::vector<doc::Handle> handles;
    for (const dxf::Tag& t : entry) {
      if (t.code == 1000 && !name) name = &t;
      if (t.code == 1070 && !snap) snap = &t;
      if (t.code == 1040 && !angle) angle = &t;
      if (t.code == 1071 && !index) index = &t;
      if (t.code == 1005) {
        // Handles that do not parse are passed over, and those after the second good one are
        // ignored.
        if (const auto h = doc::Handle::parse_hex(t.str()); h && handles.size() < 2) handles.push_back(*h);
      }
    }
    if (!name || !snap || handles.empty()) continue;
    doc::DimAssoc a;
    a.point = std::string(trim_white_space(name->str()));
    // The point name is trimmed but compared with case; any name other than these five drops the
    // entry.
    if (a.point != "defpt" && a.point != "p13" && a.point != "p14" && a.point != "p15" && a.point != "p16") continue;
    a.handle = handles.front();
    // A `continue` inside the switch acts on the enclosing while loop, so a snap with a missing
    // field or an unknown number is dropped instead of being stored half filled.
    switch (snap->value.as_i64()) {
      case 0: a.snap.v = doc::AssocSnap::Start{}; break;
      case 1: a.snap.v = doc::AssocSnap::End{}; break;
      case 2: a.snap.v = doc::AssocSnap::Mid{}; break;
      case 3: a.snap.v = doc::AssocSnap::Center{}; break;
      case 4:
        if (!angle) continue;
        a.snap.v = doc::AssocSnap::OnCircle{angle->f64()};
        break;
      case 5:
        if (handles.size() < 2) continue;
        a.snap.v = doc::AssocSnap::Intersection{handles[1]};
        break;
      case 6: {
        if (!index) continue;
        const std::int64_t k = index->value.as_i64();
        // A negative number would turn into a huge index in the unsigned cast below.
        if (k < 0) continue;
        a.snap.v = doc::AssocSnap::Vertex{static_cast<std::uint64_t>(k)};
        break;
      }
      default: continue;
    }
    out.push_back(std::move(a));
  }
  return out;
}

// The marks follow one another without braces of their own: a name, then its fields in a fixed
// order. read_marks addresses the fields by their distance from the name, so a change of order
// here needs the same change there.
std::vector<dxf::Tag> marks_xdata(const doc::DimMarks& m) {
  std::vector<dxf::Tag> body;
  if (m.jog_line) {
    body.push_back(text_tag(1000, "JOGLINE"));
    point(body, *m.jog_line);
  }
  if (m.jogged) {
    body.push_back(text_tag(1000, "JOGGED"));
    point(body, m.jogged->center);
    point(body, m.jogged->jog);
  }
  // Breaks beyond the first 512 are not written.
  const std::size_t breaks = std::min<std::size_t>(m.breaks.size(), 512);
  for (std::size_t i = 0; i < breaks; ++i) {
    const doc::DimBreak& b = m.breaks[i];
    body.push_back(text_tag(1000, "BREAK"));
    point(body, b.at);
    body.push_back(real_tag(1040, b.size));
    body.push_back(int_tag(1070, b.automatic ? 1 : 0));
  }
  if (m.inspect) {
    body.push_back(text_tag(1000, "INSPECT"));
    body.push_back(int_tag(1070, m.inspect->shape));
    body.push_back(text_tag(1000, m.inspect->label));
    body.push_back(text_tag(1000, m.inspect->rate));
  }
  if (body.empty()) return body;
  std::vector<dxf::Tag> out;
  // The three extra groups are the list name and the two braces.
  out.reserve(body.size() + 3);
  out.push_back(text_tag(1000, "MARKS"));
  out.push_back(text_tag(1002, "{"));
  for (dxf::Tag& t : body) out.push_back(std::move(t));
  out.push_back(text_tag(1002, "}"));
  return out;
}

doc::DimMarks read_marks(std::span<const dxf::Tag> tags) {
  const auto list = first_n(xdata_list(xdata(tags, "KAVREL"), "MARKS"), 4096);
  doc::DimMarks m;
  // Gives the tag only when the position exists and has the expected code, so a list cut short
  // looks the same as a missing field.
  const auto at = [&](std::size_t k, std::int32_t code) -> const dxf::Tag* {
    return k < list.size() && list[k].code == code ? &list[k] : nullptr;
  };
  const auto pt = [&](std::size_t k) -> std::optional<geom::Vec3> {
    const dxf::Tag* x = at(k, 1010);
    const dxf::Tag* y = at(k + 1, 1020);
    const dxf::Tag* z = at(k + 2, 1030);
    if (!x || !y || !z) return std::nullopt;
    return geom::Vec3{x->f64(), y->f64(), z->f64()};
  };
  // The walk advances one tag at a time, even after a mark was read, so a malformed mark does not
  // hide the ones after it. A repeated JOGLINE, JOGGED or INSPECT replaces the earlier one, while
  // breaks add up.
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (list[k].code != 1000) continue;
    const std::string name = list[k].str();
    if (name == "JOGLINE") {
      if (auto p = pt(k + 1)) m.jog_line = *p;
    } else if (name == "JOGGED") {
      auto c = pt(k + 1);
      // The name is at k, the center takes k+1 to k+3 and the jog point k+4 to k+6. Both points
      // are needed.
      auto j = pt(k + 4);
      if (c && j) m.jogged = doc::JoggedRadius{*c, *j};
    } else if (name == "BREAK") {
      auto p = pt(k + 1);
      const dxf::Tag* size = at(k + 4, 1040);
      if (!p || !size) continue;
      const double s = size->f64();
      // Written as a negation so that NaN, for which every comparison is false, is refused along
      // with zero and negative sizes.
      if (!(s > 0) || !std::isfinite(s)) continue;
      // The flag is optional: a break without it is read as not automatic.
      const dxf::Tag* a = at(k + 5, 1070);
      m.breaks.push_back(doc::DimBreak{*p, s, a != nullptr && a->value.as_i64() != 0});
    } else if (name == "INSPECT") {
      const dxf::Tag* shape = at(k + 1, 1070);
      const dxf::Tag* label = at(k + 2, 1000);
      const dxf::Tag* rate = at(k + 3, 1000);
      if (!shape || !label || !rate) continue;
      const std::int64_t v = shape->value.as_i64();
      // Only 0, 1 and 2 are accepted, which also keeps the cast to one byte exact.
      if (v < 0 || v > 2) continue;
      m.inspect = doc::Inspection{static_cast<std::uint8_t>(v), label->str(), rate->str()};
    }
  }
  return m;
}

std::vector<dxf::Tag> arclen_xdata(geom::Vec3 p, const doc::DimOverrides& overrides) {
  std::vector<dxf::Tag> out{text_tag(1000, "ARCLEN"), text_tag(1002, "{")};
  point(out, p);
  if (const auto it = overrides.find("handle"); it != overrides.end() && it->second.if_string() != nullptr) {
    // The override is user data, so it is parsed and written back through hex(). Text that is no
    // handle, or the handle 0, leaves the 1005 group out.
    if (const auto h = doc::Handle::parse_hex(*it->second.if_string()); h && h->value != 0) {
      out.push_back(text_tag(1005, h->hex()));
    }
  }
  out.push_back(text_tag(1002, "}"));
  return out;
}

std::optional<std::string> read_arclen_handle(std::span<const dxf::Tag> tags) {
  for (const dxf::Tag& t : xdata_list(xdata(tags, "KAVREL"), "ARCLEN")) {
    if (t.code != 1005) continue;
    const auto h = doc::Handle::parse_hex(trim_white_space(text_of(t)));
    if (h && h->value != 0) return h->hex();
    // The first 1005 group decides: if it is unusable, later ones are not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<geom::Vec3> read_arclen(std::span<const dxf::Tag> tags) {
  const auto list = xdata_list(xdata(tags, "KAVREL"), "ARCLEN");
  const dxf::Tag* x = nullptr;
  const dxf::Tag* y = nullptr;
  const dxf::Tag* z = nullptr;
  // Takes the first group of each code in whatever order they come, unlike read_marks, which needs
  // them side by side.
  for (const dxf::Tag& t : list) {
    if (t.code == 1010 && !x) x = &t;
    if (t.code == 1020 && !y) y = &t;
    if (t.code == 1030 && !z) z = &t;
  }
  if (!x || !y) return std::nullopt;
  return geom::Vec3{x->f64(), y->f64(), z ? z->f64() : 0.0};
}

std::vector<dxf::Tag> unloaded_xdata() { return {text_tag(1000, "UNLOADED")}; }

bool read_unloaded(std::span<const dxf::Tag> tags) {
  const auto x = xdata(tags, "KAVREL");
  const std::size_t n = x.size() < 4096 ? x.size() : 4096;
  // Only outside lists: the pieces of a list (an ARRAY's JSON text) are
  // 1000 texts too.
  std::size_t depth = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i].code == 1002) {
      const std::string_view b = trim_white_space(text_of(x[i]));
      // A closing brace with no open one is ignored, because the unsigned depth would wrap around
      // below zero.
      if (b == "{") ++depth;
      else if (b == "}" && depth > 0) --depth;
    } else if (depth == 0 && x[i].code == 1000 && ascii_iequals(trim_white_space(text_of(x[i])), "UNLOADED")) {
      return true;
    }
  }
  return false;
}

std::vector<dxf::Tag> dimension_xdata(const doc::Dimension& d) {
  std::vector<dxf::Tag> out;
  if (std::holds_alternative<doc::DimKind::ArcLength>(d.kind.v)) out = arclen_xdata(d.p15, d.overrides);
  for (dxf::Tag& t : assoc_xdata(d.assoc)) out.push_back(std::move(t));
  for (dxf::Tag& t : marks_xdata(d.marks)) out.push_back(std::move(t));
  // The application group goes in front last, when it is known that something follows it; a
  // dimension with nothing to carry gets no empty group.
  if (!out.empty()) out.insert(out.begin(), text_tag(1001, "KAVREL"));
  return out;
}

std::optional<std::string_view> owner(std::span<const dxf::Tag> tags) {
  bool in_group = false;
  for (const dxf::Tag& t : tags) {
    // Codes from 1000 up are extended data, where a 330 would not be an owner link, so the search
    // ends here.
    if (t.code >= 1000) break;
    if (t.code == 102) {
      // "{NAME" opens an application group; any other 102 closes it.
      in_group = trim_white_space_start(text_of(t)).starts_with('{');
      continue;
    }
    if (t.code == 330 && !in_group) {
      if (const auto s = t.value.text_if()) return std::string_view(*s);
      // The first 330 outside a group decides, even when it holds no text.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Only the first group of the application is returned. The result is a view into `tags`, which
// must outlive it; an absent group and one without content look the same.
std::span<const dxf::Tag> xdata(std::span<const dxf::Tag> tags, std::string_view app) {
  std::size_t i = 0;
  for (; i < tags.size(); ++i) {
    if (tags[i].code == 1001 && ascii_iequals(trim_white_space(text_of(tags[i])), app)) break;
  }
  if (i == tags.size()) return {};
  const std::size_t from = i + 1;
  std::size_t to = from;
  while (to < tags.size() && tags[to].code != 1001) ++to;
  return tags.subspan(from, to - from);
}

std::span<const dxf::Tag> xdata_list(std::span<const dxf::Tag> xdata, std::string_view name) {
  std::size_t i = 0;
  while (i < xdata.size() && !(xdata[i].code == 1000 && ascii_iequals(trim_white_space(text_of(xdata[i])), name))) ++i;
  if (i + 1 >= xdata.size()) return {};
  // Only the first group with this name is tried. If no opening brace follows it, the result is
  // empty and no later one is looked for.
  if (xdata[i + 1].code != 1002 || trim_white_space(text_of(xdata[i + 1])) != "{") return {};
  const std::size_t from = i + 2;
  // Counts the braces opened inside the list. An ASSOC entry raises it to 1 and its own "}" lowers
  // it to 0, so only the next "}" ends the list.
  std::size_t depth = 0;
  for (std::size_t j = from; j < xdata.size(); ++j) {
    if (xdata[j].code != 1002) continue;
    const std::string_view b = trim_white_space(text_of(xdata[j]));
    if (b == "{") {
      ++depth;
    } else if (b == "}") {
      if (depth == 0) return xdata.subspan(from, j - from);
      --depth;
    }
  }
  return xdata.subspan(from);
}

std::optional<doc::ArrayParams> read_array(std::span<const dxf::Tag> tags) {
  const auto list = xdata_list(xdata(tags, "KAVREL"), "ARRAY");
  std::string json;
  const std::size_t n = list.size() < 4096 ? list.size() : 4096;
  for (std::size_t i = 0; i < n; ++i) {
    // The pieces are joined untrimmed before parsing: a cut can fall inside a JSON token or next
    // to a space that belongs to a string.
    if (list[i].code == 1000) json += text_of(list[i]);
  }
  if (json.empty()) return std::nullopt;
  auto params = read_json_text(json, [](JsonReader& r) { return doc::read_array_params(r); });
  // Text that parses can still describe an impossible array, so validity is a separate check.
  if (!params || !params->is_valid()) return std::nullopt;
  return std::move(*params);
}

std::string handle_key(std::string_view text) {
  // Handles are plain hexadecimal: the Unicode trim is needed only when an
  // end is not ASCII.
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 || static_cast<unsigned char>(text.back()) >= 0x80)) {
    text = trim_white_space(text);
  }
  // Leading zeros stay, so "01f" and "1F" give the different keys "01F" and "1F".
  return ascii_uppercase(text);
}

}  // namespace kavrel::io::dxf_ext
