// Payloads of text, multiline text, attributes and block references.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/common.hpp"
#include "geom/mat.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

using geom::Vec2;
using geom::Vec3;

// Positions are the file's group 72 values.
enum class HAlign : std::uint8_t { Left, Center, Right, Aligned, Middle, Fit };
// Positions are the file's group 73 values.
enum class VAlign : std::uint8_t { Baseline, Bottom, Middle, Top };

struct Text {
  Vec3 insert;                   // first alignment point
  std::optional<Vec3> align_pt;  // second alignment point of justified text
  double height = 0;
  std::string value;
  double rotation = 0;
  double width_factor = 1;
  double oblique = 0;
  std::string style = "Standard";
  HAlign halign = HAlign::Left;
  VAlign valign = VAlign::Baseline;
  bool backward = false;     // mirrored left to right
  bool upside_down = false;  // mirrored top to bottom

  bool operator==(const Text&) const = default;
};

enum class MTextColumnType : std::uint8_t { Static, Dynamic };

struct MTextColumns {
  MTextColumnType type = MTextColumnType::Static;
  std::uint16_t count = 1;
  double gutter = 0;
  double height = 0;
  bool auto_height = false;
  std::vector<double> heights;  // dynamic columns with manual heights
  bool flow_reversed = false;

  bool operator==(const MTextColumns&) const = default;
};

struct MText {
  Vec3 insert;
  double height = 0;
  double width = 0;  // wrapping width of the reference rectangle
  // 1 top left, 2 top centre, 3 top right, 4-6 middle, 7-9 bottom.
  std::uint8_t attach = 1;
  double rotation = 0;
  std::string style = "Standard";
  std::string contents;  // with inline formatting codes
  double line_spacing = 1;
  bool line_spacing_exact = false;  // false: at least this spacing
  std::optional<MTextColumns> columns;  // absent: one column

  bool operator==(const MText&) const = default;
};

// An optional text held behind one pointer: a block reference's attributes
// carry override names that are nearly always absent, and an absent one
// costs a pointer instead of a whole string. Reads and writes as
// std::optional<std::string> does.
class OptText {
 public:
  OptText() = default;
  explicit OptText(std::string s) : p_(std::make_unique<std::string>(std::move(s))) {}
  OptText(const OptText& o) : p_(o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr) {}
  OptText(OptText&&) noexcept = default;
  OptText& operator=(const OptText& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr;
    return *this;
  }
  OptText& operator=(OptText&&) noexcept = default;
  OptText& operator=(std::string s) {
    emplace(std::move(s));
    return *this;
  }
  OptText& operator=(const char* s) { return *this = std::string(s); }
  OptText& operator=(std::nullopt_t) noexcept {
    p_.reset();
    return *this;
  }
  OptText& operator=(const std::optional<std::string>& o) {
    if (o) return *this = *o;
    return *this = std::nullopt;
  }
  ~OptText() = default;

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const std::string& operator*() const noexcept { return *p_; }
  std::string& operator*() noexcept { return *p_; }
  const std::string* operator->() const noexcept { return p_.get(); }
  std::string* operator->() noexcept { return p_.get(); }
  std::string value_or(std::string_view absent) const { return p_ ? *p_ : std::string(absent); }
  template <class... A>
  std::string& emplace(A&&... args) {
    p_ = std::make_unique<std::string>(std::forward<A>(args)...);
    return *p_;
  }
  void reset() noexcept { p_.reset(); }

  friend bool operator==(const OptText& a, const OptText& b) noexcept {
    return a.p_ ? (b.p_ && *a.p_ == *b.p_) : !b.p_;
  }
  // Exact overloads, so a literal or a text never reads as an optional.
  friend bool operator==(const OptText& a, const std::optional<std::string>& b) noexcept {
    return a.p_ ? (b && *a.p_ == *b) : !b;
  }
  friend bool operator==(const OptText& a, const std::string& b) noexcept { return a.p_ && *a.p_ == b; }
  friend bool operator==(const OptText& a, const char* b) noexcept { return a.p_ && *a.p_ == b; }
  friend bool operator==(const OptText& a, std::nullopt_t) noexcept { return !a.p_; }

 private:
  std::unique_ptr<std::string> p_;
};

// The properties in which an attribute differs from its block reference;
// absent fields take the reference's value.
struct AttribProps {
  OptText layer;
  std::optional<Color> color;
  OptText linetype;
  std::optional<Lineweight> lineweight;

  bool operator==(const AttribProps&) const = default;

  // The common properties an attribute is drawn and written with: layer,
  // colour, linetype and lineweight overridden where present, everything else
  // the owner's.
  Common over(const Common& owner) const;
};

// An attribute definition (a kind of its own) or an attribute value of a
// block reference.
struct Attrib {
  std::string tag;
  Text text;  // for a block reference's attribute, in drawing coordinates
  bool invisible = false;
  bool constant = false;
  std::string prompt;
  AttribProps props;
  // The plane a block reference's attribute lies in (its text is in that
  // plane's coordinates); an attribute definition takes its entity's.
  Vec3 extrusion{0, 0, 1};

  bool operator==(const Attrib&) const = default;
};

// A block reference, or an array of it when cols or rows is 2 or more.
struct Insert {
  std::string block;
  Vec3 insert;  // where the block's base point goes
  Vec3 scale{1, 1, 1};
  double rotation = 0;
  std::vector<Attrib> attribs;
  std::uint32_t cols = 1;
  std::uint32_t rows = 1;
  double col_spacing = 0;
  double row_spacing = 0;

  bool operator==(const Insert&) const = default;

  // Two or more columns or rows; spacings mean nothing otherwise.
  bool is_array() const noexcept { return cols >= 2 || rows >= 2; }

  // Block to world: q -> insert + R(rotation)·S(sx, sy)·(q - base). The z
  // factor and z of the insertion point take no part.
  geom::Mat3 transform(Vec2 base) const noexcept;
};

}  // namespace kavrel::doc
