// The records every text shaper hands over: shaped runs of lines and filled
// outlines, glyph records for real font text, and the resolved font handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "geom/vec.hpp"

namespace kavrel::fonts {

using geom::Vec2;

// A font file's bytes: held in memory, or the file on disk mapped read-only,
// so that a font of many megabytes is neither copied nor given fresh memory
// of its own (the pages are the system's file cache, read as they are used).
// A font replaced the way installers do it (a new file renamed over the old)
// leaves a mapping whole.
class FontFile {
 public:
  FontFile() noexcept = default;
  explicit FontFile(std::vector<std::uint8_t> bytes) noexcept
      : held_(std::move(bytes)), data_(held_.data()), size_(held_.size()) {}
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;
  ~FontFile();

  // The regular file at `path` mapped read-only when it holds at most `limit`
  // bytes; null otherwise (no file, no permission, a folder or FIFO, too
  // large). Never blocks on a FIFO.
  static std::shared_ptr<const FontFile> map(const char* path, std::uint64_t limit);

  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const std::uint8_t* begin() const noexcept { return data_; }
  const std::uint8_t* end() const noexcept { return data_ + size_; }
  std::uint8_t operator[](std::size_t i) const noexcept { return data_[i]; }
  std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }
  // Whether the bytes are the file's pages rather than a copy.
  bool mapped() const noexcept { return mapped_; }

 private:
  std::vector<std::uint8_t> held_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

// A font file's bytes, shared by every face, glyph record and cache entry
// that refers to the file; never changed once read.
using FontBytes = std::shared_ptr<const FontFile>;

using Polyline = std::vector<Vec2>;
using Contour = std::vector<Vec2>;

// A forward iterator over a list whose elements are views it makes by index.
template <class List, class Value>
class IndexIterator {
 public:
  using value_type = Value;
  using difference_type = std::ptrdiff_t;

  IndexIterator() = default;
  IndexIterator(const List* list, std::size_t i) : list_(list), i_(i) {}
  Value operator*() const { return (*list_)[i_]; }
  IndexIterator& operator++() {
    ++i_;
    return *this;
  }
  IndexIterator operator++(int) {
    IndexIterator was = *this;
    ++i_;
    return was;
  }
  bool operator==(const IndexIterator& o) const noexcept { return i_ == o.i_; }

 private:
  const List* list_ = nullptr;
  std::size_t i_ = 0;
};

// An iterator over the points make(0), make(1), ... made as they are read.
template <class Make>
struct MadePoint {
  using iterator_category = std::forward_iterator_tag;
  using value_type = Vec2;
  using difference_type = std::ptrdiff_t;
  using pointer = const Vec2*;
  using reference = Vec2;
  Make* make = nullptr;
  std::size_t i = 0;
  Vec2 operator*() const { return (*make)(i); }
  MadePoint& operator++() {
    ++i;
    return *this;
  }
  MadePoint operator++(int) { return {make, i++}; }
  bool operator==(const MadePoint& o) const { return i == o.i; }
};

// Polylines laid end to end in one point buffer, each one a span of it: a
// run of text holds two blocks however many strokes it has, where a list of
// point lists held one per stroke.
class PolylineList {
 public:
  using const_iterator = IndexIterator<PolylineList, std::span<const Vec2>>;

  std::size_t size() const noexcept { return ends_.size(); }
  bool empty() const noexcept { return ends_.empty(); }
  std::span<const Vec2> operator[](std::size_t i) const noexcept {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return {points_.data() + from, ends_[i] - from};
  }
  std::span<const Vec2> front() const noexcept { return (*this)[0]; }
  std::span<const Vec2> back() const noexcept { return (*this)[ends_.size() - 1]; }
  const_iterator begin() const noexcept { return {this, 0}; }
  const_iterator end() const noexcept { return {this, ends_.size()}; }

  // Every point of every polyline, in order (maps move them all at once).
  std::span<const Vec2> points() const noexcept { return points_; }
  std::span<Vec2> points() noexcept { return points_; }

  void reserve(std::size_t polylines, std::size_t points) {
    ends_.reserve(polylines);
    points_.reserve(points);
  }
  void clear() noexcept {
    points_.clear();
    ends_.clear();
  }

  void push_back(std::span<const Vec2> polyline);
  void push_back(std::initializer_list<Vec2> polyline) {
    push_back(std::span<const Vec2>(polyline.begin(), polyline.size()));
  }
  // Built in place: the points added since the last polyline was closed
  // become the next polyline when it is closed.
  void add_point(Vec2 p) { points_.push_back(p); }
  // Adds n points (zero) for the caller to fill.
  std::span<Vec2> add_points(std::size_t n) {
    points_.resize(points_.size() + n);
    return std::span<Vec2>(points_).last(n);
  }
  // Adds the n points make(0) ... make(n - 1), written once (not zeroed
  // first, as room for the caller to fill is).
  template <class Make>
  void add_points_made(std::size_t n, Make&& make) {
    // Inserted through iterators that make each point: the list's end is
    // set once, not after every point.
    const std::size_t size = points_.size();
    if (points_.capacity() - size < n) points_.reserve(size + (n > size ? n : size));
    points_.insert(points_.end(), MadePoint<Make>{&make, 0}, MadePoint<Make>{&make, n});
  }
  std::size_t open_points() const noexcept {
    return points_.size() - (ends_.empty() ? 0 : ends_.back());
  }
  void close_polyline() { ends_.push_back(points_.size()); }
  // Room for `polylines` more polylines of `points` points in all, for a
  // caller that knows their sizes to write at once: every point, and each
  // polyline's end as the index in points() past its last point (`base`
  // is where the first new point lies), so that the last end is the new
  // size of points().
  struct Room {
    std::span<Vec2> points;
    std::span<std::size_t> ends;
    std::size_t base = 0;
  };
  Room add_room(std::size_t polylines, std::size_t points) {
    const std::size_t base = points_.size();
    points_.resize(base + points);
    ends_.resize(ends_.size() + polylines);
    return {std::span<Vec2>(points_).last(points), std::span<std::size_t>(ends_).last(polylines), base};
  }
  // Appends another list's polylines after these.
  void append(const PolylineList& other);

  bool operator==(const PolylineList&) const = default;

 private:
  std::vector<Vec2> points_;
  std::vector<std::size_t> ends_;  // one past each polyline's last point
};
// The closed contours of one glyph, filled together as one shape.
using ContourGroup = std::vector<Contour>;

// The contour groups of a run laid end to end: every contour in one point
// buffer, each group a run of consecutive contours. A run of outline text
// holds a few blocks, where a list of groups held one per glyph and contour.
class ContourGroups {
 public:
  // One group: its contours, as spans.
  class Group {
   public:
    Group(const PolylineList* contours, std::size_t first, std::size_t count)
        : contours_(contours), first_(first), count_(count) {}
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    std::span<const Vec2> operator[](std::size_t j) const noexcept { return (*contours_)[first_ + j]; }
    std::span<const Vec2> front() const noexcept { return (*this)[0]; }
    PolylineList::const_iterator begin() const noexcept { return {contours_, first_}; }
    PolylineList::const_iterator end() const noexcept { return {contours_, first_ + count_}; }
    // The group as lists of points.
    ContourGroup copy() const;

   private:
    const PolylineList* contours_;
    std::size_t first_;
    std::size_t count_;
  };

  using const_iterator = IndexIterator<ContourGroups, Group>;

  std::size_t size() const noexcept { return ends_.size(); }
  bool empty() const noexcept { return ends_.empty(); }
  Group operator[](std::size_t i) const noexcept {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return Group(&contours_, from, ends_[i] - from);
  }
  Group back() const noexcept { return (*this)[ends_.size() - 1]; }
  const_iterator begin() const noexcept { return {this, 0}; }
  const_iterator end() const noexcept { return {this, ends_.size()}; }

  // Every contour of every group, in order.
  const PolylineList& contours() const noexcept { return contours_; }
  // Every point, in order (maps move them all at once).
  std::span<const Vec2> points() const noexcept { return contours_.points(); }
  std::span<Vec2> points() noexcept { return contours_.points(); }

  void reserve(std::size_t groups, std::size_t contours, std::size_t points) {
    ends_.reserve(groups);
    contours_.reserve(contours, points);
  }
  void clear() noexcept {
    contours_.clear();
    ends_.clear();
  }

  // Appends a group (an empty one too).
  void push_back(const ContourGroup& group) {
    for (const Contour& c : group) contours_.push_back(c);
    close_group();
  }
  // Built in place: contours added to the list since the last group was
  // closed become the next group when it is closed.
  PolylineList& open_group() noexcept { return contours_; }
  void close_group() { ends_.push_back(contours_.size()); }
  // Appends another list's groups after these.
  void append(const ContourGroups& other);

  bool operator==(const ContourGroups&) const = default;

 private:
  PolylineList contours_;
  std::vector<std::size_t> ends_;  // one past each group's last contour
};

// A resolved font: one face of a font file, or no data for the built-in
// stroke font.
struct TextFont {
  FontBytes data;
  std::uint32_t face_index = 0;

  bool is_stroke() const noexcept { return data == nullptr; }

  // The font of a text style's font name: the matched face, else FONTALT's
  // face, else the stroke font.
  static TextFont resolve(std::string_view name);
};

// One glyph of an outline font, kept so that text output can write real font
// text. A point (u, v) in em units lands at origin + u·x_axis + v·y_axis.
struct TextGlyph {
  FontBytes font;
  std::uint32_t face_index = 0;
  std::size_t contour = 0;  // index of the glyph's group in Shaped::contours
  Vec2 origin;
  Vec2 x_axis;
  Vec2 y_axis;
  char32_t ch = 0;
  std::uint16_t glyph_id = 0;
};

// Carries a glyph's frame through a point map: its axes become the images
// of their ends less the image of its origin.
template <class F>
void map_frame(TextGlyph& g, F&& f) {
  const Vec2 o = f(g.origin);
  const Vec2 xa = f(g.origin + g.x_axis) - o;
  const Vec2 ya = f(g.origin + g.y_axis) - o;
  g.origin = o;
  g.x_axis = xa;
  g.y_axis = ya;
}

// A shaped run of text. Closed polylines repeat their first point at the end.
struct Shaped {
  PolylineList polylines;
  ContourGroups contours;
  std::vector<TextGlyph> glyphs;
  double advance = 0.0;

  // Appends one outline glyph; the record (when given) points at the group.
  void push_glyph(const ContourGroup& group, std::optional<TextGlyph> glyph);

  // Appends another run, renumbering its glyph records past this run's groups.
  // The advance is left as it is: callers laying runs end to end set it.
  void extend(Shaped&& other);

  // Applies a point map to glyph frames, polylines and contours in place.
  template <class F>
  void map(F&& f) {
    for (TextGlyph& g : glyphs) map_frame(g, f);
    for (Vec2& p : polylines.points()) p = f(p);
    for (Vec2& p : contours.points()) p = f(p);
  }
};

}  // namespace kavrel::fonts
