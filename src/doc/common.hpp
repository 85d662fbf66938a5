// The properties every entity has whatever its kind: layer, colour,
// linetype, lineweight, transparency and the rest, with the annotation scales
// of annotative objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "color/color.hpp"
#include "doc/shared_name.hpp"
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

// The properties most entities leave at their defaults: thickness,
// extrusion, plot style and annotation scales.
struct CommonRare {
  double thickness = 0.0;
  geom::Vec3 extrusion{0, 0, 1};
  std::string plot_style = "ByLayer";
  std::vector<AnnoScale> anno_scales;  // empty: not annotative

  bool operator==(const CommonRare&) const = default;
  // Exactly the defaults, bit for bit (-0.0 is not 0.0 here), so a record
  // holding them can be dropped without changing any value.
  bool is_default() const noexcept;
};

// Holds a CommonRare only while it differs from the defaults: null reads as
// the defaults, a copy drops a box set back to them, and boxes compare by
// value (null equals a box of defaults).
class RareBox {
 public:
  RareBox() = default;
  RareBox(const RareBox& o);
  RareBox(RareBox&&) noexcept = default;
  RareBox& operator=(const RareBox& o);
  RareBox& operator=(RareBox&&) noexcept = default;
  ~RareBox() = default;

  [[gnu::always_inline]] const CommonRare& get() const noexcept { return p_ ? *p_ : kDefaults; }
  // Makes the box when there is none.
  CommonRare& mut();

  friend bool operator==(const RareBox& a, const RareBox& b) { return (!a.p_ && !b.p_) || a.get() == b.get(); }

 private:
  // Constant-initialised, so values built before main can read it, and
  // placed with the program's data: a function's static lay on a page of
  // its own that the first read of a rare property faulted in (tens of
  // microseconds on a virtual machine).
  static constinit const CommonRare kDefaults;
  std::unique_ptr<CommonRare> p_;
};

inline constinit const CommonRare RareBox::kDefaults{};

// Default construction gives the defaults new objects start from. The rare
// properties are held in one box that stays null while they all have their
// defaults: most entities never set them, and a small record makes the
// store's appends and walks cheaper. Read them through the accessors; write
// them through the setters or the *_mut accessors (which make the box).
struct Common {
  // Shared with every other entity naming the same layer or linetype.
  SharedName layer = "0";
  SharedName linetype = "ByLayer";
  Color color;            // by layer
  Lineweight lineweight;  // by layer
  Transparency transparency;  // by layer
  bool visible = true;
  double ltscale = 1.0;

  double thickness() const noexcept { return rare().thickness; }
  const geom::Vec3& extrusion() const noexcept { return rare().extrusion; }
  const std::string& plot_style() const noexcept { return rare().plot_style; }
  const std::vector<AnnoScale>& anno_scales() const noexcept { return rare().anno_scales; }

  void set_thickness(double t) { rare_mut().thickness = t; }
  void set_extrusion(const geom::Vec3& n) { rare_mut().extrusion = n; }
  void set_plot_style(std::string s) { rare_mut().plot_style = std::move(s); }
  void set_anno_scales(std::vector<AnnoScale> scales) { rare_mut().anno_scales = std::move(scales); }
  geom::Vec3& extrusion_mut() { return rare_mut().extrusion; }
  std::vector<AnnoScale>& anno_scales_mut() { return rare_mut().anno_scales; }

  bool operator==(const Common&) const = default;

 private:
  // The rare properties (the shared defaults while none is set).
  const CommonRare& rare() const noexcept { return rare_.get(); }
  CommonRare& rare_mut() { return rare_.mut(); }

  RareBox rare_;
};

}  // namespace kavrel::doc
