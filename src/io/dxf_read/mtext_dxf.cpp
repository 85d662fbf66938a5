// MTEXT records, the caret codec of their contents and the column codec.
#include "io/dxf_read/mtext_dxf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "doc/ocs.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::dxf_read {

namespace {


std::size_t index_of(std::span<const dxf::Tag> tags, std::int32_t code, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (tags[i].code == code) return i;
  }
  return to;
}

bool is_control(char32_t c) noexcept { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

dxf::Tag int_tag(std::int32_t code, std::int64_t v) { return {code, dxf::Value::make_int(v)}; }
dxf::Tag real_tag(std::int32_t code, double v) { return {code, dxf::Value::make_real(std::isfinite(v) ? v : 0.0)}; }

}  // namespace

namespace mtext_dxf {

std::string decode_contents(std::string_view s) {
  if (s.find('^') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '^' || i + 1 >= s.size()) {
      out += s[i++];
      continue;
    }
    const char n = s[i + 1];
    if (n == 'I') {
      out += '\t';
      i += 2;
    } else if (n == 'J') {
      out += '\n';
      i += 2;
    } else if (n == ' ') {
      out += '^';
      i += 2;
    } else {
      // Another caret starts a pair of its own; any other character is kept
      // with the caret (copied on the next turns, byte by byte, unchanged).
      out += '^';
      ++i;
    }
  }
  return out;
}

std::string encode_contents(std::string_view s) {
  bool needed = false;
  for (std::size_t i = 0; i < s.size() && !needed;) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '^' || c <= 0x1F || c == 0x7F) needed = true;
    if (c == 0xC2 && i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0x80 && d <= 0x9F) needed = true;
    }
    ++i;
  }
  if (!needed) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const auto c = utf8_next(s, pos);
    if (!c) {
      // Bytes that are no character pass through as they came.
      out.append(s.substr(start, pos - start));
      continue;
    }
    if (*c == '\t') {
      out += "^I";
    } else if (*c == '\n') {
      out += "^J";
    } else if (*c == '^') {
      out += "^ ";
    } else if (!is_control(*c)) {
      out.append(s.substr(start, pos - start));
    }
  }
  return out;
}

std::span<const dxf::Tag> before_columns(std::span<const dxf::Tag> tags) {
  const std::size_t i = index_of(tags, 101, 0, tags.size());
  const std::size_t c75 = index_of(tags, 75, 0, i);
  return tags.first(c75 < i ? c75 : i);
}

namespace {

// Where one form of column data keeps each setting. The record's own groups
// (75 type, 76 count, 48 width, 49 gutter, 79 auto height, 78 flow
// reversed, 50 the height of each column) come from older writers; newer
// files carry the columns in the embedded object after the 101 group (71,
// 72, 44, 45, 73, 74, 46, with 41 the defined height and 42 the extents
// width).
struct ColumnCodes {
  std::int32_t type;
  std::int32_t count;
  std::int32_t width;
  std::int32_t gutter;
  std::int32_t auto_height;
  std::int32_t flow_reversed;
  std::int32_t column_height;
  std::int32_t defined_height;  // 0: the first column's height stands for it
  std::int32_t extents_width;   // 0: a missing count is not derived
};

constexpr ColumnCodes kRecordCodes{75, 76, 48, 49, 79, 78, 50, 0, 0};
constexpr ColumnCodes kEmbeddedCodes{71, 72, 44, 45, 73, 74, 46, 41, 42};

// The settings and the column width from the column data `r`; `head` is the
// record before the embedded object (its 46 is the height fallback).
std::optional<std::pair<doc::MTextColumns, double>> columns_from(const T& r, const T& head, const ColumnCodes& codes) {
  doc::MTextColumns cols;
  const std::int64_t type = r.i64(codes.type);
  if (type == 1) {
    cols.type = doc::MTextColumnType::Static;
  } else if (type == 2) {
    cols.type = doc::MTextColumnType::Dynamic;
  } else {
    return std::nullopt;
  }
  std::vector<double> heights;
  for (const dxf::Tag& t : r.tags()) {
    if (t.code != codes.column_height) continue;
    if (heights.size() >= 1000) break;
    const double h = t.f64();
    heights.push_back(h < 0 ? 0.0 : h);
  }
  const auto listed = static_cast<std::int64_t>(heights.size());
  std::int64_t count = r.has(codes.count) ? r.i64(codes.count) : listed;
  cols.auto_height = r.i64(codes.auto_height) != 0;
  cols.flow_reversed = r.i64(codes.flow_reversed) != 0;
  cols.gutter = std::max(r.f64(codes.gutter), 0.0);
  const double width = std::max(r.f64(codes.width), 0.0);
  if (codes.extents_width != 0 && count <= 0) {
    count = listed;
    // Dynamic columns of automatic height leave the count to the layout;
    // the extents width spans them with their gutters.
    const double pitch = width + cols.gutter;
    const double n = (r.f64(codes.extents_width) + cols.gutter) / pitch;
    if (count <= 0 && pitch > 0 && std::isfinite(n)) count = saturating_round<std::int64_t>(n);
  }
  cols.count = static_cast<std::uint16_t>(std::clamp<std::int64_t>(count, 1, 1000));
  const double fallback = std::max(head.f64(46), 0.0);
  const bool manual = cols.type == doc::MTextColumnType::Dynamic && !cols.auto_height;
  if (manual) {
    cols.height = heights.empty() ? 0.0 : *std::max_element(heights.begin(), heights.end());
    cols.heights = std::move(heights);
  } else if (codes.defined_height != 0) {
    const double defined = r.f64(codes.defined_height);
    cols.height = defined > 0 ? defined : fallback;
  } else {
    cols.height = !heights.empty() && heights.front() > 0 ? heights.front() : fallback;
  }
  return std::pair{std::move(cols), width};
}

}  // namespace

std::optional<std::pair<doc::MTextColumns, double>> read_columns(std::span<const dxf::Tag> tags) {
  const std::size_t at101 = index_of(tags, 101, 0, tags.size());
  const T head(tags.first(at101));
  const std::size_t from = index_of(tags, 75, 0, at101);
  if (from < at101) return columns_from(T(tags.subspan(from, at101 - from)), head, kRecordCodes);
  if (at101 == tags.size()) return std::nullopt;
  // The embedded object ends where the extended data begins.
  std::size_t end = at101 + 1;
  while (end < tags.size() && tags[end].code < 1000) ++end;
  return columns_from(T(tags.subspan(at101 + 1, end - at101 - 1)), head, kEmbeddedCodes);
}

std::vector<dxf::Tag> column_tags(const doc::MText& m) {
  std::vector<dxf::Tag> out;
  if (!m.columns) return out;
  const doc::MTextColumns& c = *m.columns;
  const bool dynamic = c.type == doc::MTextColumnType::Dynamic;
  std::vector<double> heights;
  if (dynamic && !c.auto_height) {
    heights = c.heights;
  } else {
    heights.assign(std::max<std::size_t>(c.count, 1), c.height);
  }
  const std::size_t count = std::max<std::size_t>(heights.size(), 1);
  out.reserve(6 + heights.size());
  out.push_back(int_tag(75, dynamic ? 2 : 1));
  out.push_back(int_tag(76, static_cast<std::int64_t>(count)));
  out.push_back(int_tag(78, c.flow_reversed ? 1 : 0));
  out.push_back(int_tag(79, c.auto_height ? 1 : 0));
  out.push_back(real_tag(48, m.width));
  out.push_back(real_tag(49, c.gutter));
  for (const double h : heights) out.push_back(real_tag(50, h));
  return out;
}

}  // namespace mtext_dxf

doc::MText mtext(std::span<const dxf::Tag> tags, const doc::Common& c) {
  const T r(tags);
  doc::MText m;
  std::string raw;
  for (const dxf::Tag& t : tags) {
    if (t.code == 3) raw += t.str();
  }
  if (const dxf::Tag* one = r.first(1)) raw += one->str();
  m.contents = mtext_dxf::decode_contents(raw);

  auto columns = mtext_dxf::read_columns(tags);
  // The text's own groups stand before the embedded object, which reuses
  // their codes for other things: 11 and 21 are its insertion point, 40 and
  // 44 a column width, 73 a flag.
  const T own(tags.first(index_of(tags, 101, 0, tags.size())));
  const dxf::Tag* dx = own.first(11);
  const dxf::Tag* dy = own.first(21);
  const geom::Vec3 n = c.extrusion();
  const bool flat = n.x == 0 && n.y == 0 && n.z > 0;
  std::optional<geom::Vec3> dir;
  const T before(mtext_dxf::before_columns(tags));
  if (dx && dy && !(dx->f64() == 0 && dy->f64() == 0)) {
    dir = geom::Vec3{dx->f64(), dy->f64(), 0};
  } else if (before.has(50)) {
    const double a = before.f64(50) * kDegToRad;
    // The angle is measured in the text's own plane, from the plane's x axis.
    if (flat) {
      m.rotation = a;
    } else {
      dir = ocs_n(n, geom::Vec3{std::cos(a), std::sin(a), 0});
    }
  } else if (!flat) {
    // With neither, the direction is the default of 11, the world's x axis
    // (a file that mirrors text about that axis names no direction).
    dir = geom::Vec3{1, 0, 0};
  }
  if (dir) m.rotation = doc::ocs::mtext_rotation(*dir, n);
  m.attach = static_cast<std::uint8_t>(std::clamp<std::int64_t>(own.i64(71, 1), 1, 9));
  if (n.z < 0) {
    const int col = (m.attach - 1) % 3;
    if (col == 0) m.attach = static_cast<std::uint8_t>(m.attach + 2);
    if (col == 2) m.attach = static_cast<std::uint8_t>(m.attach - 2);
  }
  m.insert = own.p(10);
  const double h = own.f64(40, 0.2);
  m.height = h > 1e-9 ? h : 1e-9;
  const double w = own.f64(41);
  if (w > 0) {
    m.width = w;
  } else if (columns) {
    m.width = columns->second;
  }
  m.style = own.str(7, "Standard");
  m.line_spacing = own.f64(44, 1.0);
  m.line_spacing_exact = own.has(73) && own.i64(73) == 2;
  if (columns) m.columns = std::move(columns->first);
  return m;
}

}  // namespace kavrel::io::dxf_read
