// The entity stream: record grouping (POLYLINE/VERTEX/SEQEND, INSERT/ATTRIB),
// polyface and polygon meshes, plot style names, handles and the follow-up
// work some kinds need from the reader state. A long stream is decoded in
// runs on several threads; handles and the reader state are then given in
// list order, so the result never depends on the runs.
#include "io/dxf_read/entities.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/ascii.hpp"
#include "doc/arena.hpp"
#include "doc/record_make.hpp"
#include "doc/dimension.hpp"
#include "base/parallel.hpp"
#include "base/utf8.hpp"
#include "doc/hatch.hpp"
#include "doc/layout.hpp"
#include "doc/styles.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "geom/spline.hpp"
#include "io/codecs/dxf_mline.hpp"
#include "io/codecs/dxf_region.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"
#include "io/dxf_read/dimstyle.hpp"
#include "io/dxf_read/table.hpp"
#include "io/dxf_read/entity.hpp"
#include "io/dxf_read/text.hpp"
#include "render/dim.hpp"

namespace kavrel::io::dxf_read {

// The columns of an MTEXT written before 2018: the first column carries the
// settings and the handles of the MTEXTs that hold the other columns.
// (Outside the file's private names: the entity stream keeps a list of them.)
struct LinkedColumns {
  std::size_t first = 0;  // index in the entity list
  doc::MTextColumns columns;
  std::optional<double> width;
  std::vector<Handle> others;
  bool has_info = false;  // the column settings: only the first column has them
};

// Makes records side by side in record arenas of its own, a new one each
// time the last is full, for one thread at a time: a long stream makes its
// entities long before a store takes them, and each would otherwise be a
// heap block of its own (16 bytes larger, fresh memory, and an allocator
// call apiece). A record made here lives as long as the last reference to
// it, whatever becomes of the maker. Records go to the heap when no arena
// can be had. (Outside the file's private names: the stream keeps one.)
class RecordArenas {
 public:
  RecordArenas() = default;
  RecordArenas(const RecordArenas&) = delete;
  RecordArenas& operator=(const RecordArenas&) = delete;
  RecordArenas(RecordArenas&& o) noexcept
      : arena_(std::exchange(o.arena_, nullptr)), failed_(std::exchange(o.failed_, false)) {}
  RecordArenas& operator=(RecordArenas&& o) noexcept {
    if (this == &o) return *this;
    if (arena_ != nullptr) arena_->release();
    arena_ = std::exchange(o.arena_, nullptr);
    failed_ = std::exchange(o.failed_, false);
    return *this;
  }
  ~RecordArenas() {
    if (arena_ != nullptr) arena_->release();
  }

  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) {
    if (doc::EntityArena* a = room(doc::record_room<T>())) return doc::make_record<T>(*a, std::forward<Args>(args)...);
    return std::make_shared<T>(std::forward<Args>(args)...);
  }

 private:
  // The arena with room for `bytes` more, or null.
  doc::EntityArena* room(std::size_t bytes) {
    if (failed_) return nullptr;
    if (arena_ != nullptr && arena_->room() >= bytes) return arena_;
    doc::EntityArena* fresh = doc::EntityArena::make(doc::EntityArena::kRecordArena);
    if (!fresh->finds_records()) {
      fresh->release();
      failed_ = true;
      return nullptr;
    }
    fresh->back_now();
    if (arena_ != nullptr) arena_->release();
    arena_ = fresh;
    return arena_;
  }

  doc::EntityArena* arena_ = nullptr;
  bool failed_ = false;
};

namespace {

// The plot style named by the first 390 group of the AcDbEntity subclass.
std::optional<std::string> plot_style(std::span<const dxf::Tag> tags, const Rx& rx) {
  if (rx.plot_style_handles.empty()) return std::nullopt;
  bool inside = false;
  for (const dxf::Tag& t : tags) {
    if (t.code == 100) {
      if (inside) return std::nullopt;
      inside = text_of(t) == "AcDbEntity";
      continue;
    }
    if (t.code == 390 && inside) {
      const auto it = rx.plot_style_handles.find(dxf_ext::handle_key(t.str()));
      if (it == rx.plot_style_handles.end()) return std::nullopt;
      return it->second;
    }
  }
  return std::nullopt;
}

// What the stream needs from the head of a record: the handle (first 5),
// the paper-space flag (first 67) and the owner (first 330 outside
// application groups, before the extended data).
struct Head {
  std::optional<Handle> handle;
  bool paper = false;
  std::optional<std::string_view> owner;
};

std::optional<Handle> parse_handle(const dxf::Tag& t) {
  const auto s = t.value.text_if();
  if (!s) return Handle::parse_hex(t.str());
  // Plain hexadecimal digits (the form every writer uses) are read inline;
  // anything else goes through the full rule (blanks, a '+').
  if (!s->empty() && s->size() <= 16) {
    std::uint64_t v = 0;
    bool plain = true;
    for (const char c : *s) {
      unsigned d = 0;
      if (c >= '0' && c <= '9') {
        d = static_cast<unsigned>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<unsigned>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<unsigned>(c - 'a' + 10);
      } else {
        plain = false;
        break;
      }
      v = (v << 4) | d;
    }
    if (plain) return Handle(v);
  }
  return Handle::parse_hex(*s);
}

// The paper-space flag: the first 67 group, which may stand anywhere.
bool paper_flag(const dxf::Tag* first_67) { return first_67 != nullptr && first_67->value.as_i64() == 1; }

// The handle and the owner; the paper-space flag is left to the walk for
// the common properties (common()), which reads every group anyway.
Head read_head(std::span<const dxf::Tag> tags) {
  Head h;
  // The owner follows its own rule (dxf_ext::owner); the first 5 may stand
  // anywhere, so the walk goes on after the extended data for it.
  h.owner = dxf_ext::owner(tags);
  for (const dxf::Tag& t : tags) {
    if (t.code == 5) {
      h.handle = parse_handle(t);
      break;
    }
  }
  return h;
}

struct Vertex {
  geom::Vec3 p;
  double bulge = 0;
  double start_width = 0;
  double end_width = 0;
};

// What one POLYLINE run becomes: one kind (the record's entity) and, for
// meshes, further faces.
struct PolylineResult {
  std::vector<doc::EntityKind> kinds;  // empty: the POLYLINE yields nothing
};

std::uint64_t magnitude(std::int64_t v) noexcept {
  // |v| without overflow for the most negative value.
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

std::vector<doc::EntityKind> polyface_faces(const std::vector<geom::Vec3>& pts,
                                            const std::vector<std::array<std::int64_t, 4>>& faces) {
  std::vector<doc::EntityKind> out;
  for (const auto& idx : faces) {
    std::array<geom::Vec3, 4> corners{};
    std::uint8_t bits = 0;
    std::size_t n = 0;
    bool dropped = false;
    for (const std::int64_t v : idx) {
      if (v == 0) continue;
      const std::uint64_t m = magnitude(v);
      if (m > pts.size()) {
        dropped = true;
        break;
      }
      if (v < 0) bits = static_cast<std::uint8_t>(bits | (1u << n));
      corners[n++] = pts[m - 1];
    }
    if (dropped || n < 3) continue;
    doc::Face3d f;
    f.corners = corners;
    if (n == 3) {
      f.corners[3] = corners[2];
      if (bits & 4) bits = static_cast<std::uint8_t>(bits | 8);
    }
    f.hidden_edges = bits;
    out.emplace_back(std::move(f));
  }
  return out;
}

// The grid of a polygon mesh, or none.
std::optional<std::pair<std::uint64_t, std::uint64_t>> mesh_grid(const T& r, std::uint64_t count) {
  const auto pair_of = [&r](std::int32_t cm, std::int32_t cn) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    if (!r.has(cm) || !r.has(cn)) return std::nullopt;
    const std::int64_t m = r.i64(cm);
    const std::int64_t n = r.i64(cn);
    if (m < 2 || n < 2) return std::nullopt;
    return std::pair{static_cast<std::uint64_t>(m), static_cast<std::uint64_t>(n)};
  };
  const auto product = [](std::pair<std::uint64_t, std::uint64_t> g) -> std::optional<std::uint64_t> {
    std::uint64_t p = 0;
    if (__builtin_mul_overflow(g.first, g.second, &p)) return std::nullopt;
    return p;
  };
  if (auto g = pair_of(71, 72); g && product(*g) == count) return g;
  if (auto g = pair_of(73, 74); g && product(*g) == count) return g;
  if (auto g = pair_of(71, 72)) {
    const auto p = product(*g);
    if (p && *p <= count) return g;
  }
  return std::nullopt;
}

std::vector<doc::EntityKind> mesh_faces(const std::vector<geom::Vec3>& pts, std::uint64_t m, std::uint64_t n,
                                        bool closed_m, bool closed_n) {
  std::vector<doc::EntityKind> out;
  const auto at = [&](std::uint64_t row, std::uint64_t col) -> const geom::Vec3* {
    const std::uint64_t i = row * n + col;  // m·n is known to fit and to be at most the point count
    return i < pts.size() ? &pts[i] : nullptr;
  };
  const std::uint64_t rows = closed_m ? m : m - 1;
  const std::uint64_t cols = closed_n ? n : n - 1;
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint64_t i1 = (i + 1) % m;
    for (std::uint64_t j = 0; j < cols; ++j) {
      const std::uint64_t j1 = (j + 1) % n;
      const geom::Vec3* a = at(i, j);
      const geom::Vec3* b = at(i, j1);
      const geom::Vec3* c = at(i1, j1);
      const geom::Vec3* d = at(i1, j);
      if (!a || !b || !c || !d) continue;
      doc::Face3d f;
      f.corners = {*a, *b, *c, *d};
      out.emplace_back(std::move(f));
    }
  }
  return out;
}

// Consumes the VERTEX records after a POLYLINE (and its SEQEND) from `pos`.
// The vertices of a 2D or 3D polyline that associations name (`named`) go
// to `vertices` by (file handle, place among the polyline's vertices).
std::vector<doc::EntityKind> read_polyline(const T& head, const doc::Common& c,
                                           std::span<const dxf::Section> records, std::size_t& pos,
                                           const std::unordered_set<std::uint64_t>& named,
                                           std::vector<std::pair<std::uint64_t, std::size_t>>& vertices) {
  const std::int64_t flags = head.i64(70);
  const bool look = !named.empty() && (flags & (16 | 64)) == 0;
  std::vector<Vertex> verts;
  std::vector<std::array<std::int64_t, 4>> faces;
  // A vertex without widths of its own takes the polyline's defaults.
  const double start_default = head.f64(40);
  const double end_default = head.f64(41);
  bool own_widths = false;
  while (pos < records.size()) {
    const dxf::Section& rec = records[pos];
    if (rec.name == "SEQEND") {
      ++pos;
      break;
    }
    if (rec.name != "VERTEX") break;
    ++pos;
    const T v(rec.tags);
    const std::int64_t vf = v.i64(70);
    if ((vf & 192) == 128) {
      faces.push_back({v.i64(71), v.i64(72), v.i64(73), v.i64(74)});
    } else if ((vf & 16) == 0) {
      own_widths |= v.has(40) || v.has(41);
      if (look) {
        const dxf::Tag* h = v.first(5);
        const auto vh = h ? Handle::parse_hex(trim_white_space(h->str())) : std::nullopt;
        if (vh && named.contains(vh->value)) vertices.emplace_back(vh->value, verts.size());
      }
      verts.push_back({v.p(10), v.f64(42), v.has(40) ? v.f64(40) : start_default,
                       v.has(41) ? v.f64(41) : end_default});
    }
  }

  std::vector<doc::EntityKind> out;
  if (flags & 64) {
    std::vector<geom::Vec3> pts;
    pts.reserve(verts.size());
    for (const Vertex& v : verts) pts.push_back(v.p);
    return polyface_faces(pts, faces);
  }
  if (flags & 16) {
    std::vector<geom::Vec3> pts;
    pts.reserve(verts.size());
    for (const Vertex& v : verts) pts.push_back(v.p);
    const auto grid = mesh_grid(head, pts.size());
    if (!grid) return out;
    return mesh_faces(pts, grid->first, grid->second, (flags & 1) != 0, (flags & 32) != 0);
  }
  if (flags & 8) {
    doc::Polyline3d p;
    p.points.reserve(verts.size());
    for (const Vertex& v : verts) p.points.push_back(v.p);
    p.closed = (flags & 1) != 0;
    out.emplace_back(std::move(p));
    return out;
  }
  const double s = c.extrusion().z < 0 ? -1.0 : 1.0;
  doc::LwPolyline pl;
  pl.closed = (flags & 1) != 0;
  pl.plinegen = (flags & 128) != 0;
  pl.elevation = head.f64(30);
  // One width everywhere is the constant width; anything else stays with
  // the vertices.
  const bool constant = !own_widths && start_default == end_default && start_default > 0;
  if (constant) pl.const_width = start_default;
  pl.vertices.reserve(verts.size());
  for (const Vertex& v : verts) {
    pl.vertices.push_back({{s * v.p.x, v.p.y}, s * v.bulge, constant ? 0.0 : v.start_width,
                           constant ? 0.0 : v.end_width});
  }
  out.emplace_back(std::move(pl));
  return out;
}

// Consumes the ATTRIB records after an INSERT (and its SEQEND) from `pos`.
std::vector<doc::Attrib> read_attribs(std::span<const dxf::Section> records, std::size_t& pos,
                                      std::string_view insert_layer) {
  std::vector<doc::Attrib> out;
  while (pos < records.size()) {
    const dxf::Section& rec = records[pos];
    if (rec.name == "SEQEND") {
      ++pos;
      break;
    }
    if (rec.name != "ATTRIB") break;
    ++pos;
    out.push_back(attrib(rec.tags, insert_layer));
  }
  return out;
}

// A table's graphics block, and its table style by handle unless the
// program's own table header names the style.
void table_follow_up(const T& r, const std::shared_ptr<doc::Entity>& table, Rx& rx) {
  if (r.has(2)) rx.table_blocks.insert(ascii_uppercase(r.str(2)));
  for (const dxf::Tag& t : dxf_ext::xdata(r.tags(), "KAVREL")) {
    if (t.code == 1000 && text_of(t) == "TABLE") return;
  }
  if (r.has(342)) rx.table_style_refs.emplace_back(table, dxf_ext::handle_key(r.str(342)));
}

// What a dimension's record says beyond its own groups: its style
// overrides (another application's extended data), the extension lines'
// obliquing angle, given relative to the dimension line, whether it names a
// style, and where it moves its picture.
void dimension_follow_up(const T& r, const doc::Common& common, doc::Dimension& dim, Rx& rx) {
  if (!r.has(3)) rx.unstyled_dimensions = true;
  // Other readers insert the picture at group 12 (in the dimension's plane):
  // release 12 plans keep their pictures moved away by it.
  if (dim.block && r.has(12)) {
    const geom::Vec3 n = common.extrusion();
    const geom::Vec3 at = ocs_n(n, r.p(12));
    const bool flat = std::fabs(std::fabs(n.z) - 1) < 1e-12 && std::fabs(n.x) < 1e-12 && std::fabs(n.y) < 1e-12;
    if (flat && at.xy().is_finite() && (at.x != 0 || at.y != 0)) {
      rx.picture_offsets.emplace_back(ascii_uppercase(*dim.block), at.xy());
    }
  }
  dim.overrides.clear();
  const auto list = dxf_ext::xdata_list(dxf_ext::xdata(r.tags(), "ACAD"), "DSTYLE");
  for (const auto& m : read_dimvar_list(list, rx)) dim.overrides.insert_or_assign(m.key, m.value);
  if (std::holds_alternative<doc::DimKind::ArcLength>(dim.kind.v)) {
    if (auto h = dxf_ext::read_arclen_handle(r.tags())) dim.overrides.insert_or_assign("handle", JsonValue(std::move(*h)));
  }

  const auto* linear = std::get_if<doc::DimKind::Linear>(&dim.kind.v);
  if (!linear && !std::holds_alternative<doc::DimKind::Aligned>(dim.kind.v)) return;
  const dxf::Tag* g52 = r.first(52);
  if (g52 == nullptr) return;
  const double deg = g52->f64();
  double rest = std::fmod(deg, 180.0);
  if (rest < 0) rest += 180.0;
  // Upright extension lines (0 or a multiple of 180) are no obliquing.
  if (!std::isfinite(rest) || rest == 0 || !(rest < 180.0)) return;
  const double base = linear ? linear->rotation
                             : normalize_angle(std::atan2(dim.p14.y - dim.p13.y, dim.p14.x - dim.p13.x));
  dim.marks.oblique = normalize_angle(base + deg * kDegToRad);
}

// The layers a viewport freezes as other programs name them, by the handles
// of their records (331), joined to the names the program's own list gave.
void frozen_by_handle(std::span<const dxf::Tag> tags, doc::Viewport& vp, const Rx& rx) {
  constexpr std::size_t kMaxFrozen = 4096;
  std::size_t seen = 0;
  std::unordered_set<std::string> have;
  bool listed = false;
  for (const dxf::Tag& t : tags) {
    if (t.code >= 1000) break;  // extended data
    if (t.code != 331) continue;
    if (++seen > kMaxFrozen) break;
    const auto it = rx.layer_handles.find(dxf_ext::handle_key(t.str()));
    if (it == rx.layer_handles.end()) continue;
    if (!listed) {
      for (const std::string& n : vp.frozen_layers) have.insert(ascii_uppercase(n));
      listed = true;
    }
    if (have.insert(ascii_uppercase(it->second)).second) vp.frozen_layers.push_back(it->second);
  }
}

// Entity types are letters, digits and underscores; the section,
// table and block markers are structure, never entities.
bool entity_type_name(std::string_view type) {
  if (type.empty() || type.size() > 64) return false;
  static constexpr auto kNameChar = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
      t[static_cast<std::size_t>(c)] =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
    return t;
  }();
  for (const char c : type) {
    if (!kNameChar[static_cast<unsigned char>(c)]) return false;
  }
  // The markers are all of 3 to 7 letters.
  if (type.size() < 3 || type.size() > 7) return true;
  return !(type_is(type, "SECTION") || type_is(type, "ENDSEC") || type_is(type, "EOF") || type_is(type, "TABLE") ||
           type_is(type, "ENDTAB") || type_is(type, "BLOCK") || type_is(type, "ENDBLK"));
}

std::optional<LinkedColumns> linked_columns(std::span<const dxf::Tag> tags) {
  std::size_t i = 0;
  while (i < tags.size() && !(tags[i].code == 1001 && tags[i].str() == "ACAD")) ++i;
  if (i == tags.size()) return std::nullopt;
  LinkedColumns out;
  bool any = false;
  out.columns.height = std::numeric_limits<double>::quiet_NaN();  // none given
  enum class Block { None, Info, Columns, Height } block = Block::None;
  // The 1070 code of the value that follows, while one is pending.
  std::int64_t key = 0;
  bool keyed = false;
  std::size_t expected = 0;
  for (++i; i < tags.size() && tags[i].code != 1001; ++i) {
    const dxf::Tag& t = tags[i];
    if (t.code == 1000) {
      const std::string v = t.str();
      block = v == "ACAD_MTEXT_COLUMN_INFO_BEGIN" ? Block::Info
              : v == "ACAD_MTEXT_COLUMNS_BEGIN"   ? Block::Columns
              : v == "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN" ? Block::Height
                                                    : Block::None;
      keyed = false;
      continue;
    }
    if (block == Block::Columns && t.code == 1005) {
      if (out.others.size() < expected) {
        if (const auto h = Handle::parse_hex(t.str())) out.others.push_back(*h);
      }
      continue;
    }
    if (!keyed) {
      if (t.code == 1070) {
        key = t.value.as_i64();
        keyed = true;
      }
      continue;
    }
    const std::int64_t k = key;
    keyed = false;
    if (block == Block::Columns && k == 47) {
      expected = static_cast<std::size_t>(std::clamp<std::int64_t>(t.value.as_i64(), 0, 1000));
    } else if (block == Block::Height && k == 46) {
      out.columns.height = t.f64();
    } else if (block == Block::Info) {
      any = true;
      const std::int64_t n = t.value.as_i64();
      if (k == 75) out.columns.type = n == 2 ? doc::MTextColumnType::Dynamic : doc::MTextColumnType::Static;
      if (k == 76) out.columns.count = static_cast<std::uint16_t>(std::clamp<std::int64_t>(n, 1, 1000));
      if (k == 78) out.columns.flow_reversed = n != 0;
      if (k == 79) out.columns.auto_height = n != 0;
      if (k == 48) out.width = t.f64();
      if (k == 49) out.columns.gutter = t.f64();
    }
  }
  out.has_info = any;
  return out;
}

// Takes the linked columns into their first MTEXT, as a 2018 file keeps
// them, and drops the MTEXTs that held them.
void join_linked_columns(std::vector<PendingEntity>& out, std::vector<LinkedColumns>& linked,
                         const std::unordered_map<std::uint64_t, std::size_t>& by_file_handle,
                         const std::unordered_map<std::size_t, double>& heights) {
  if (linked.empty()) return;
  std::vector<bool> drop(out.size(), false);
  const auto height_of = [&heights](std::size_t i) {
    const auto it = heights.find(i);
    return it == heights.end() ? 0.0 : it->second;
  };
  for (LinkedColumns& l : linked) {
    auto* first = out[l.first].entity->kind.get_if<doc::MText>();
    if (!first || drop[l.first]) continue;
    // Dynamic columns of manual height keep each column's own height.
    std::vector<double> column_heights{height_of(l.first)};
    for (const Handle h : l.others) {
      const auto it = by_file_handle.find(h.value);
      if (it == by_file_handle.end() || it->second == l.first || drop[it->second]) continue;
      const auto* column = out[it->second].entity->kind.get_if<doc::MText>();
      if (!column) continue;
      first->contents += column->contents;
      column_heights.push_back(height_of(it->second));
      drop[it->second] = true;
    }
    if (l.width && std::isfinite(*l.width) && *l.width > 0) first->width = *l.width;
    if (!std::isfinite(l.columns.height)) l.columns.height = 0;
    if (l.columns.type == doc::MTextColumnType::Dynamic && !l.columns.auto_height) {
      // As in the 2018 form, the text is as high as its highest column.
      l.columns.height = *std::max_element(column_heights.begin(), column_heights.end());
      l.columns.heights = std::move(column_heights);
    }
    first->columns = l.columns;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!drop[i]) out[kept++] = std::move(out[i]);
  }
  out.resize(kept);
}

}  // namespace

namespace {

// What one record of the stream (with the records it takes along: a
// polyline's vertices, an insert's attributes) becomes before handles are
// given and the reader's state is told of it. Decoding reads nothing the
// stream changes, so runs of records can be decoded apart.
struct Decoded {
  enum class Fate : std::uint8_t {
    Stray,    // a VERTEX, SEQEND or ATTRIB of no polyline or insert: nothing
    LeftOut,  // a repetition marker: counted by type
    Damaged,  // no entity type name: counted
    Nothing,  // read, but it yields no entity (its owner still counts as the last one)
    Entity,
  };
  Fate fate = Fate::Stray;
  // Whether the owner text was compared with that of the record read before
  // it in its run (while both were at hand), and found alike.
  bool owner_compared = false;
  bool owner_as_before = false;
  // The entity already holds the file's handle, which is usable.
  bool handle_set = false;
  // Its kind is one the stream tells the reader's lookups about (beyond an
  // insert's block): placing then looks at the entity again.
  bool follow_up = false;
  // The record is the program's own arc-length dimension, read as a
  // DIMENSION; its type is the record's name otherwise.
  bool as_dimension = false;
  std::size_t rec = 0;  // the record's position in the list
  Head head;
  std::shared_ptr<doc::Entity> entity;
  // Further faces of a mesh, and the vertices of a 2D polyline that
  // associations name: rare, so the list of every record's results (fresh
  // memory, which costs as much to back as to fill) holds a pointer.
  struct Extras {
    std::vector<doc::EntityKind> kinds;
    std::vector<std::pair<std::uint64_t, std::size_t>> named_vertices;  // (file handle, index)
  };
  std::unique_ptr<Extras> extras;

  std::string_view type(std::span<const dxf::Section> records) const {
    return as_dimension ? std::string_view("DIMENSION") : std::string_view(records[rec].name);
  }
};

// The kinds the stream follows up after an entity is made (see below).
bool followed_up(const doc::EntityKind& k) noexcept {
  switch (k.id()) {
    case doc::KindId::Table:
    case doc::KindId::MLeader:
    case doc::KindId::Image:
    case doc::KindId::Dimension:
    case doc::KindId::Viewport:
    case doc::KindId::MLine:
      return true;
    default:
      return false;
  }
}

// Decodes the record at `pos` and moves `pos` past the records it takes.
// With `arenas`, the entity is made there.
Decoded decode(std::span<const dxf::Section> records, std::size_t& pos, dxf_region::Run& regions, const Rx& rx,
               RecordArenas* arenas) {
  Decoded out;
  out.rec = pos;
  const dxf::Section& rec = records[pos++];
  // The program's own arc-length dimensions are ARC_DIMENSION records from
  // 2004 on; other programs' ones are kept as they are.
  out.as_dimension = type_is(rec.name, "ARC_DIMENSION") && dxf_ext::read_arclen(rec.tags);
  const std::string_view type = out.type(records);
  if (type_is(type, "VERTEX") || type_is(type, "SEQEND") || type_is(type, "ATTRIB")) return out;  // stray
  // Repetition markers of very old files: other programs remove them, so a
  // save must not write them back.
  if (type_is(type, "REPEAT") || type_is(type, "ENDREP")) {
    out.fate = Decoded::Fate::LeftOut;
    return out;
  }
  // Kept as an unknown entity, such a record would be written back as
  // structure (a SECTION inside the entities) or as bytes no reader takes.
  if (!entity_type_name(type)) {
    out.fate = Decoded::Fate::Damaged;
    return out;
  }
  out.fate = Decoded::Fate::Nothing;
  out.head = read_head(rec.tags);

  auto entity = arenas ? arenas->make<doc::Entity>() : std::make_shared<doc::Entity>();
  doc::Entity& e = *entity;
  if (!type_is(type, "LWPOLYLINE")) regions.parts = 0;
  CommonWalk walk;
  if (type_is(type, "POLYLINE")) {
    const T r(rec.tags);
    e.common = common(rec.tags, &walk);
    std::vector<std::pair<std::uint64_t, std::size_t>> named;
    std::vector<doc::EntityKind> kinds = read_polyline(r, e.common, records, pos, rx.assoc_named, named);
    if (kinds.empty()) return out;
    e.kind = std::move(kinds.front());
    kinds.erase(kinds.begin());
    if (!kinds.empty() || !named.empty()) {
      out.extras = std::make_unique<Decoded::Extras>(Decoded::Extras{std::move(kinds), std::move(named)});
    }
  } else {
    const bool made = entity_into(type, rec.tags, e, &regions, &walk);
    if (type_is(type, "INSERT") && T(rec.tags).i64(66) == 1) {
      std::vector<doc::Attrib> attribs = read_attribs(records, pos, made ? e.common.layer : std::string());
      if (auto* ins = e.kind.get_if<doc::Insert>(); ins && made) ins->attribs = std::move(attribs);
    }
    if (!made) return out;
  }
  // A spline with neither two fit points nor two control points gives no
  // curve, and the writer leaves it out: it is left out here, counted with
  // the damaged records the open reports, not lost on the save.
  if (const auto* sp = e.kind.get_if<geom::Spline>(); sp && sp->fit.size() < 2 && sp->control.size() < 2) {
    out.fate = Decoded::Fate::Damaged;
    return out;
  }
  if (auto ps = plot_style(rec.tags, rx)) e.common.set_plot_style(std::move(*ps));
  // What placing needs from the entity is noted while it is at hand.
  if (out.head.handle && HandleSource::usable(*out.head.handle)) {
    e.handle = *out.head.handle;
    out.handle_set = true;
  }
  if (!type_is(type, "INSERT")) out.follow_up = followed_up(e.kind);
  // Every entity made here had its common properties read, on that walk.
  out.head.paper = paper_flag(walk.paper);
  out.fate = Decoded::Fate::Entity;
  out.entity = std::move(entity);
  return out;
}

// Where a run decoded apart may begin: at a record that is always read as
// one of its own (never taken along by the record before) and that ends any
// region run, as the stream itself would at that point.
bool run_may_begin(const dxf::Section& rec) {
  const std::string_view n = rec.name;
  if (type_is(n, "VERTEX") || type_is(n, "SEQEND") || type_is(n, "ATTRIB") || type_is(n, "LWPOLYLINE") ||
      type_is(n, "REPEAT") || type_is(n, "ENDREP")) {
    return false;
  }
  return entity_type_name(n);
}

// Records a run of a long list at least holds, and the most runs at once.
constexpr std::size_t kRecordsPerRun = 4096;
constexpr std::size_t kMaxRuns = 8;

std::size_t runs_for(std::size_t records, std::size_t asked, std::size_t cpus) {
  if (asked > 0) return asked;
  return std::min({cpus, kMaxRuns, std::max<std::size_t>(1, records / kRecordsPerRun)});
}

// Decodes the whole list, in `runs` runs at once when it is long; the runs'
// results, one after the other, stand in list order exactly as one run
// gives them.
// `regions` is where the region run stands before the first record, and
// where it stands after the last one when done. With `arenas`, a list read
// in one run makes its entities there.
std::vector<std::vector<Decoded>> decode_all(std::span<const dxf::Section> records, const Rx& rx, std::size_t runs,
                                             dxf_region::Run& regions_at, RecordArenas* arenas) {
  // Run starts: evenly spaced, each moved on to where a run may begin.
  std::vector<std::size_t> starts{0};
  for (std::size_t k = 1; k < runs; ++k) {
    std::size_t at = std::max(starts.back() + 1, records.size() * k / runs);
    while (at < records.size() && !run_may_begin(records[at])) ++at;
    if (at >= records.size()) break;
    starts.push_back(at);
  }
  const dxf_region::Run first = regions_at;
  dxf_region::Run last;
  if (starts.size() > 1) arenas = nullptr;  // one maker serves one thread
  const auto run = [&](std::size_t k, std::vector<Decoded>& out) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : records.size();
    reserve_fresh(out, end - starts[k]);
    // Every run but the first begins where no region run goes on.
    dxf_region::Run regions = k == 0 ? first : dxf_region::Run{};
    std::size_t pos = starts[k];
    // The last record of the run that named an owner (or none), by position.
    std::optional<std::size_t> before;
    while (pos < end) {
      Decoded& d = out.emplace_back(decode(records.first(end), pos, regions, rx, arenas));
      if (d.fate != Decoded::Fate::Nothing && d.fate != Decoded::Fate::Entity) continue;
      if (before) {
        const std::optional<std::string_view>& was = out[*before].head.owner;
        d.owner_compared = true;
        d.owner_as_before = d.head.owner && was && *d.head.owner == *was;
      }
      before = out.size() - 1;
    }
    if (k + 1 == starts.size()) last = regions;
  };
  std::vector<std::vector<Decoded>> parts(starts.size());
  run_parts(starts.size(), [&](std::size_t k) { run(k, parts[k]); });
  regions_at = last;
  return parts;
}

}  // namespace

struct EntityStream::State {
  HandleSource& handles;
  Rx& rx;
  std::vector<PendingEntity> out;
  std::vector<LinkedColumns> linked;
  std::unordered_map<std::uint64_t, std::size_t> mtext_by_handle;  // file handle → index, MTEXTs only
  std::unordered_map<std::size_t, double> mtext_heights;            // index → defined height, where given
  // Whether every handle so far rose above the one before, noted while each
  // entity is at hand.
  bool rising = true;
  std::uint64_t last_handle = 0;
  // The owner of the record before (a view of its tail's text) and the
  // tail that holds it.
  std::optional<std::string_view> last_owner;
  std::uint32_t last_tail = 0;
  // Where the region run stands after the records given so far.
  dxf_region::Run regions;
  // Asked once: a stream is given its records a stretch at a time.
  std::size_t cpus = 1;
  // A long stream read in one run makes its entities side by side here
  // (see reserve).
  bool in_arenas = false;
  RecordArenas arenas;
};

EntityStream::EntityStream(HandleSource& handles, Rx& rx)
    : s_(std::make_unique<State>(
          State{handles, rx, {}, {}, {}, {}, true, 0, std::nullopt, 0, {}, usable_cpus(), false, {}})) {}

EntityStream::~EntityStream() = default;

bool EntityStream::may_begin_part(std::string_view type) {
  // The records a polyline or an insert takes along; a region run goes on
  // across parts (the stream carries where it stands).
  return type != "VERTEX" && type != "SEQEND" && type != "ATTRIB";
}

// A stream of this many entities or more makes them in arenas of its own
// when it reads in one run: a huge page of them each, where a short one (a
// block's few) would leave most of its page unused.
constexpr std::size_t kArenasFrom = std::size_t{1} << 15;

void EntityStream::reserve(std::size_t n) {
  reserve_fresh(s_->out, s_->out.size() + n);
  if (n >= kArenasFrom) s_->in_arenas = true;
}

void EntityStream::add(std::span<const dxf::Section> records) {
  State& s = *s_;
  HandleSource& handles = s.handles;
  Rx& rx = s.rx;
  std::vector<PendingEntity>& out = s.out;
  std::vector<std::vector<Decoded>> decoded =
      decode_all(records, rx, runs_for(records.size(), rx.entity_runs, s.cpus), s.regions,
                 s.in_arenas ? &s.arenas : nullptr);
  if (out.capacity() - out.size() < records.size()) reserve_fresh(out, std::max(out.size() + records.size(), out.size() * 2));
  for (Decoded& dec : decoded | std::views::join) {
    const std::string_view type = dec.type(records);
    switch (dec.fate) {
      case Decoded::Fate::Stray:
        continue;
      case Decoded::Fate::LeftOut:
        ++rx.left_out[std::string(type)];
        continue;
      case Decoded::Fate::Damaged:
        ++rx.damaged_records;
        continue;
      case Decoded::Fate::Nothing:
      case Decoded::Fate::Entity:
        break;
    }
    const dxf::Section& rec = records[dec.rec];
    Head& head = dec.head;
    // An owner written like the one before shares its tail, so that placing
    // compares the two without reading the texts; each other one is copied
    // into a tail of its own, so the records' groups may go.
    const bool as_before = dec.owner_compared ? dec.owner_as_before
                                              : head.owner && s.last_owner && *head.owner == *s.last_owner;
    if (!as_before) {
      s.last_tail = head.owner ? rx.tails.add(PendingTail{std::string(*head.owner), std::nullopt}) : 0;
      s.last_owner = head.owner ? std::optional<std::string_view>(*rx.tails[s.last_tail].owner) : std::nullopt;
    }
    if (dec.fate == Decoded::Fate::Nothing) continue;
    const std::uint32_t owner_tail = s.last_tail;
    const bool paper = head.paper;
    const std::optional<Handle>& read = head.handle;
    const T r(rec.tags);

    PendingEntity pe;
    pe.entity = std::move(dec.entity);
    doc::Entity& e = *pe.entity;
    pe.tail = owner_tail;
    pe.paper = paper;
    // The entity was made on another thread and has left the caches: it is
    // looked at again only where something is left to do.
    std::uint64_t handle = 0;
    if (read && handles.accept(*read)) {
      handle = read->value;
      if (!dec.handle_set) e.handle = *read;
    } else {
      e.handle = handles.fresh();
      handle = e.handle.value;
      if (read) pe.set_file_handle(*read, rx.tails);
    }
    if (type == "INSERT") {
      if (const auto* ins = e.kind.get_if<doc::Insert>()) rx.used_blocks.insert(ascii_uppercase(ins->block));
    } else if (type == "ACAD_TABLE" && e.kind.get_if<doc::Unknown>()) {
      if (const auto fault = table_fault(rec.tags)) ++rx.unusable_tables[std::string(*fault)];
    } else if (!dec.follow_up) {
      // Nothing to tell the lookups.
    } else if (type == "ACAD_TABLE" && e.kind.get_if<doc::Table>()) {
      table_follow_up(r, pe.entity, rx);
    } else if (auto* ml = e.kind.get_if<doc::MLeader>()) {
      auto refs = dxf_mleader::resolve(rec.tags, *ml, rx.style_handles, rx.block_record_handles);
      if (ml->block) rx.used_blocks.insert(ascii_uppercase(ml->block->block));
      rx.mleader_refs.emplace_back(pe.entity, std::move(refs));
    } else if (e.kind.get_if<doc::Image>()) {
      if (const dxf::Tag* def = r.first(340)) rx.image_refs.emplace_back(pe.entity, dxf_ext::handle_key(def->str()));
    } else if (auto* dim = e.kind.get_if<doc::Dimension>(); dim && type == "DIMENSION") {
      dimension_follow_up(r, e.common, *dim, rx);
    } else if (auto* vp = e.kind.get_if<doc::Viewport>()) {
      frozen_by_handle(rec.tags, *vp, rx);
    } else if (auto* mline = e.kind.get_if<doc::MLine>(); mline && rx.mline_styles) {
      rx.mline_styles->apply(*mline);
    }
    if (type == "MTEXT") {
      if (read) s.mtext_by_handle.try_emplace(read->value, out.size());
      if (auto l = linked_columns(rec.tags)) {
        if (std::isfinite(l->columns.height)) s.mtext_heights.emplace(out.size(), l->columns.height);
        l->first = out.size();
        if (l->has_info) s.linked.push_back(std::move(*l));
      }
    }
    s.rising = s.rising && (out.empty() || s.last_handle < handle);
    s.last_handle = handle;
    out.push_back(std::move(pe));
    if (!dec.extras) continue;
    for (const auto& [file_handle, index] : dec.extras->named_vertices) {
      rx.assoc_vertices.try_emplace(file_handle, Rx::AssocVertex{out.back().entity, index});
    }
    const doc::Common& c = out.back().entity->common;
    for (doc::EntityKind& k : dec.extras->kinds) {
      PendingEntity extra;
      extra.entity = s.in_arenas ? s.arenas.make<doc::Entity>() : std::make_shared<doc::Entity>();
      extra.tail = owner_tail;
      extra.paper = paper;
      extra.entity->common = c;
      extra.entity->handle = handles.fresh();
      extra.entity->kind = std::move(k);
      s.rising = s.rising && s.last_handle < extra.entity->handle.value;
      s.last_handle = extra.entity->handle.value;
      out.push_back(std::move(extra));
    }
  }
  // Each run's records are given back where they were made, at once.
  run_parts(decoded.size(), [&decoded](std::size_t k) { std::vector<Decoded>().swap(decoded[k]); });
}

std::vector<PendingEntity> EntityStream::finish(bool* rising_out) {
  State& s = *s_;
  std::vector<PendingEntity> out = std::move(s.out);
  join_linked_columns(out, s.linked, s.mtext_by_handle, s.mtext_heights);

  // A handle repeated in this list: the first keeps it. Handles that only
  // rose while the list was made (as writers give them) cannot repeat;
  // dropping joined columns keeps them rising.
  if (rising_out != nullptr) *rising_out = s.rising;
  if (s.rising) return out;
  HandleSet seen;
  seen.reserve(out.size());
  for (PendingEntity& pe : out) {
    if (seen.insert(pe.entity->handle.value)) continue;
    ++s.rx.repeated_handles;
    const Handle old = pe.entity->handle;
    Handle h = s.handles.fresh();
    while (!seen.insert(h.value)) h = s.handles.fresh();
    if (!pe.file_handle(s.rx.tails)) pe.set_file_handle(old, s.rx.tails);
    pe.entity->handle = h;
  }
  return out;
}

std::vector<PendingEntity> parse_entities(std::span<const dxf::Section> records, HandleSource& handles, Rx& rx,
                                          bool* rising_out) {
  EntityStream stream(handles, rx);
  stream.reserve(records.size());
  stream.add(records);
  return stream.finish(rising_out);
}

namespace {

// The text a dimension picture shows (its first TEXT or MTEXT).
const std::string* picture_text(const doc::Drawing& d, const doc::Dimension& dim) {
  if (!dim.block) return nullptr;
  const auto b = d.block(*dim.block);
  if (!b) return nullptr;
  for (const doc::EntityRef& e : b->entities.iter()) {
    if (const auto* m = e->kind.get_if<doc::MText>()) return &m->contents;
    if (const auto* t = e->kind.get_if<doc::Text>()) return &t->value;
  }
  return nullptr;
}

// Where a dimension picture shows its text (its first TEXT or MTEXT).
std::optional<geom::Vec2> picture_text_at(const doc::Drawing& d, const doc::Dimension& dim) {
  if (!dim.block) return std::nullopt;
  const auto b = d.block(*dim.block);
  if (!b) return std::nullopt;
  for (const doc::EntityRef& e : b->entities.iter()) {
    if (const auto* m = e->kind.get_if<doc::MText>()) return m->insert.xy();
    if (const auto* t = e->kind.get_if<doc::Text>()) return t->insert.xy();
  }
  return std::nullopt;
}

// Whether the picture's text states the measurement as the program's own
// text does, each decimal point a comma.
bool states_with_comma(std::string_view picture, std::string own) {
  if (own.find('.') == std::string::npos) return false;
  std::replace(own.begin(), own.end(), '.', ',');
  return picture.find(own) != std::string_view::npos;
}

// A radius or diameter dimension whose file point and picture both hold the
// text inside the circle: the program that drew it placed it there, though
// the file does not flag it (the automatic place is outside).
bool radial_text_inside(const doc::Drawing& d, const doc::Dimension& dim) {
  const bool diameter = std::holds_alternative<doc::DimKind::Diameter>(dim.kind.v);
  if (!diameter && !std::holds_alternative<doc::DimKind::Radius>(dim.kind.v)) return false;
  if (dim.marks.jogged) return false;
  const geom::Vec2 c = diameter ? (dim.defpt.xy() + dim.p15.xy()) * 0.5 : dim.defpt.xy();
  const double r = diameter ? dim.defpt.xy().dist(dim.p15.xy()) / 2 : dim.p15.xy().dist(c);
  const geom::Vec2 at = dim.text_mid.xy();
  if (!(r > 0) || !std::isfinite(r) || !(at.dist(c) < r)) return false;
  const std::optional<geom::Vec2> shown = picture_text_at(d, dim);
  return shown && shown->dist(at) <= 1e-9 * std::max(r, 1.0);
}

}  // namespace

void keep_picture_decimal_commas(doc::Drawing& d) {
  const doc::HVal* ver = d.header->get("ACADVER");
  const auto* v = ver ? ver->if_str() : nullptr;
  if (!v || (ascii_uppercase(*v) != "AC1012" && ascii_uppercase(*v) != "AC1014")) return;
  const auto fix = [&d](doc::EntityStore& store) {
    std::vector<doc::Handle> found;
    for (const doc::EntityRef& e : store.iter()) {
      const auto* dim = e->kind.get_if<doc::Dimension>();
      if (!dim) continue;
      const std::string* text = picture_text(d, *dim);
      if (!text || text->find(',') == std::string::npos) continue;
      const doc::DimStyle* st = d.dim_style(dim->style);
      if ((st ? *st : doc::DimStyle{}).with_overrides(dim->overrides).decimal_separator != ".") continue;
      if (!states_with_comma(*text, render::dimension_in(d, *dim).plain)) continue;
      found.push_back(e->handle);
    }
    for (const doc::Handle h : found) {
      store.modify(h, [](doc::Entity& e) {
        e.kind.get_if<doc::Dimension>()->overrides.insert_or_assign("decimalSeparator", JsonValue(","));
      });
    }
  };
  fix(d.model.mut());
  for (doc::Layout& l : d.layouts.mut()) fix(l.entities);
}

void keep_picture_text_leaders(doc::Drawing& d) {
  const auto placed = [&d](const doc::EntityStore& store) {
    std::vector<doc::Handle> found;
    for (const doc::EntityRef& e : store.iter()) {
      const auto* dim = e->kind.get_if<doc::Dimension>();
      if (!dim || dim->user_text_pos) continue;
      if (radial_text_inside(d, *dim)) {
        found.push_back(e->handle);
        continue;
      }
      const auto* linear = std::get_if<doc::DimKind::Linear>(&dim->kind.v);
      if (!linear && !std::holds_alternative<doc::DimKind::Aligned>(dim->kind.v)) continue;
      const doc::DimStyle* st = d.dim_style(dim->style);
      std::int64_t move = st ? st->text_move : 0;
      if (const auto it = dim->overrides.find("textMove"); it != dim->overrides.end()) {
        move = it->second.as_i64().value_or(move);
      }
      if (move != 1) continue;
      const std::optional<geom::Vec2> shown = picture_text_at(d, *dim);
      if (!shown) continue;
      const geom::Vec2 along = linear ? geom::Vec2{std::cos(linear->rotation), std::sin(linear->rotation)}
                                      : dim->p14.xy() - dim->p13.xy();
      const double len = along.length();
      if (!(len > 1e-12) || !std::isfinite(len)) continue;
      const geom::Vec2 u = along * (1 / len);
      // Text that still touches the dimension line is in its own place.
      const doc::DimStyle eff = (st ? *st : doc::DimStyle{}).with_overrides(dim->overrides);
      const double h = render::dimension_in(d, *dim).text_height;
      const double room = h / 2 + std::fabs(eff.text_gap) * (eff.text_height > 0 ? h / eff.text_height : 1.0);
      const auto off = [&](geom::Vec2 p) { return std::fabs((p - dim->defpt.xy()).cross(u)); };
      if (off(dim->text_mid.xy()) > room && off(*shown) > room) found.push_back(e->handle);
    }
    return found;
  };
  const auto mark = [](doc::EntityStore& store, const std::vector<doc::Handle>& found) {
    for (const doc::Handle h : found) {
      store.modify(h, [](doc::Entity& e) { e.kind.get_if<doc::Dimension>()->user_text_pos = true; });
    }
  };
  if (const auto found = placed(*d.model); !found.empty()) mark(d.model.mut(), found);
  for (std::size_t i = 0; i < d.layouts->size(); ++i) {
    if (const auto found = placed((*d.layouts)[i].entities); !found.empty()) mark(d.layouts.mut()[i].entities, found);
  }
}

}  // namespace kavrel::io::dxf_read
