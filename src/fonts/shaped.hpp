// The records every text shaper hands over: shaped runs of lines and filled
// outlines, glyph records for real font text, and the resolved font handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "geom/vec.hpp"

namespace kavrel::fonts {

using geom::Vec2;

// A font file's bytes, shared by every face, glyph record and cache entry
// that refers to the file; never changed once read.
using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

using Polyline = std::vector<Vec2>;
using Contour = std::vector<Vec2>;

// Polylines laid end to end in one point buffer, each one a span of it: a
// run of text holds two blocks however many strokes it has, where a list of
// point lists held one per stroke.
class PolylineList {
 public:
  class const_iterator {
   public:
    using value_type = std::span<const Vec2>;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;
    const_iterator(const PolylineList* list, std::size_t i) : list_(list), i_(i) {}
    std::span<const Vec2> operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++i_;
      return was;
    }
    bool operator==(const const_iterator& o) const noexcept { return i_ == o.i_; }

   private:
    const PolylineList* list_ = nullptr;
    std::size_t i_ = 0;
  };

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
  std::size_t open_points() const noexcept {
    return points_.size() - (ends_.empty() ? 0 : ends_.back());
  }
  void close_polyline() { ends_.push_back(points_.size()); }
  // Appends another list's polylines after these.
  void append(const PolylineList& other);

  bool operator==(const PolylineList&) const = default;

 private:
  std::vector<Vec2> points_;
  std::vector<std::size_t> ends_;  // one past each polyline's last point
};
// The closed contours of one glyph, filled together as one shape.
using ContourGroup = std::vector<Contour>;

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

// A shaped run of text. Closed polylines repeat their first point at the end.
struct Shaped {
  PolylineList polylines;
  std::vector<ContourGroup> contours;
  std::vector<TextGlyph> glyphs;
  double advance = 0.0;

  // Appends one outline glyph; the record (when given) points at the group.
  void push_glyph(ContourGroup group, std::optional<TextGlyph> glyph);

  // Appends another run, renumbering its glyph records past this run's groups.
  // The advance is left as it is: callers laying runs end to end set it.
  void extend(Shaped&& other);

  // Applies a point map to glyph frames, polylines and contours in place.
  template <class F>
  void map(F&& f) {
    for (TextGlyph& g : glyphs) {
      const Vec2 o = f(g.origin);
      const Vec2 xa = f(g.origin + g.x_axis) - o;
      const Vec2 ya = f(g.origin + g.y_axis) - o;
      g.origin = o;
      g.x_axis = xa;
      g.y_axis = ya;
    }
    for (Vec2& p : polylines.points()) p = f(p);
    for (ContourGroup& group : contours)
      for (Contour& c : group)
        for (Vec2& p : c) p = f(p);
  }
};

}  // namespace kavrel::fonts
