// The properties every entity has whatever its kind: layer, colour,
// linetype, lineweight, transparency and the rest, with the annotation scales
// of annotative objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "color/color.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

using color::Color;

class Lineweight {
 public:
  enum class Kind : std::uint8_t { ByLayer, ByBlock, Default, Mm100 };

  // ByLayer.
  constexpr Lineweight() noexcept = default;
  static constexpr Lineweight by_layer() noexcept { return Lineweight(Kind::ByLayer, 0); }
  static constexpr Lineweight by_block() noexcept { return Lineweight(Kind::ByBlock, 0); }
  // The drawing's default lineweight.
  static constexpr Lineweight default_weight() noexcept { return Lineweight(Kind::Default, 0); }
  // A width in hundredths of a millimetre.
  static constexpr Lineweight mm100(std::uint16_t w) noexcept { return Lineweight(Kind::Mm100, w); }

  constexpr Kind kind() const noexcept { return kind_; }
  // The width of an Mm100 value (0 for the other kinds).
  constexpr std::uint16_t width() const noexcept { return width_; }

  constexpr bool operator==(const Lineweight&) const noexcept = default;

  // "ByLayer", "ByBlock", "Default" or millimetres with two decimals: "0.25 mm".
  std::string name() const;

 private:
  constexpr Lineweight(Kind k, std::uint16_t w) noexcept : kind_(k), width_(w) {}
  // The factories keep the payload 0 for the kinds without one, so the
  // defaulted equality compares only what the kind carries.
  Kind kind_ = Kind::ByLayer;
  std::uint16_t width_ = 0;
};

class Transparency {
 public:
  enum class Kind : std::uint8_t { ByLayer, ByBlock, Percent };

  // ByLayer.
  constexpr Transparency() noexcept = default;
  static constexpr Transparency by_layer() noexcept { return Transparency(Kind::ByLayer, 0); }
  static constexpr Transparency by_block() noexcept { return Transparency(Kind::ByBlock, 0); }
  // 0 is opaque.
  static constexpr Transparency percent(std::uint8_t p) noexcept { return Transparency(Kind::Percent, p); }

  constexpr Kind kind() const noexcept { return kind_; }
  // The percentage of a Percent value (0 for the other kinds).
  constexpr std::uint8_t value() const noexcept { return value_; }

  constexpr bool operator==(const Transparency&) const noexcept = default;

  // "ByLayer", "ByBlock" or the plain number: "50".
  std::string name() const;

 private:
  constexpr Transparency(Kind k, std::uint8_t p) noexcept : kind_(k), value_(p) {}
  Kind kind_ = Kind::ByLayer;
  std::uint8_t value_ = 0;
};

// One annotation scale: an annotation sized for paper is drawn
// drawing_units / paper_units times larger in the drawing.
struct AnnoScale {
  std::string name;  // compared ignoring ASCII case where scales are looked up
  double paper_units = 1;
  double drawing_units = 1;

  AnnoScale() = default;
  // Stores the values as given; nothing is refused.
  AnnoScale(std::string n, double paper, double drawing)
      : name(std::move(n)), paper_units(paper), drawing_units(drawing) {}

  bool operator==(const AnnoScale&) const = default;

  // drawing_units / paper_units, or 1 when that is not finite and above 0.
  double factor() const noexcept;
};

// Default construction gives the defaults new objects start from.
struct Common {
  std::string layer = "0";
  Color color;  // by layer
  std::string linetype = "ByLayer";
  Lineweight lineweight;  // by layer
  double ltscale = 1.0;
  Transparency transparency;  // by layer
  bool visible = true;
  double thickness = 0.0;
  geom::Vec3 extrusion{0, 0, 1};
  std::string plot_style = "ByLayer";
  std::vector<AnnoScale> anno_scales;  // empty: not annotative

  bool operator==(const Common&) const = default;
};

}  // namespace kavrel::doc
