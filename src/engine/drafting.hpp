// The session's drafting preferences: running snaps, ortho, polar and
// object-snap tracking, snap and grid, dynamic input, selection, grips and
// display switches, with their JSON record form.
#pragma once

#include <cstdint>
#include <vector>

#include "base/json_fwd.hpp"
#include "engine/grid_snap.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {

// Fields in declaration order, which is the order of the JSON keys; each
// field is written under its own name.
struct Settings {
  std::uint32_t osmode = 4133;  // Endpoint, Center, Intersection, Extension
  bool orthomode = false;
  bool polarmode = true;
  double polarang = 1.5707963267948966;  // radians
  bool gridmode = true;
  bool snapmode = false;
  geom::Vec2 snapunit{0.5, 0.5};  // only while no drawing is open
  bool osnaphatch = false;
  geom::Vec2 gridunit{0.5, 0.5};  // only while no drawing is open
  std::uint32_t gridmajor = 5;
  std::uint32_t zoomfactor = 60;
  bool viewLayerSnapshot = true;
  bool dynmode = true;
  std::uint32_t dyndigrip = 31;
  std::uint8_t dyndivis = 1;  // 0 to 2
  bool dynpiCartesian = false;
  bool dynpiAbsolute = false;
  bool dynprompt = true;
  bool lwdisplay = false;
  bool transparencyDisplay = false;
  bool selectionCycling = false;
  std::uint32_t selectsimilarmode = 130;
  bool otrack = true;
  double pickbox = 3;    // pixels
  double aperture = 10;  // pixels
  bool pickfirst = true;
  bool pickadd = true;
  std::uint8_t pickstyle = 1;  // 0 to 3
  double gripsize = 5;         // pixels
  double cursorsize = 5;       // 1 to 100
  std::uint64_t maxarray = 100000;
  bool isodraft = false;
  IsoPlane isoplane = IsoPlane::Left;
  bool annoallvisible = true;
  bool annoautoscale = false;
  bool qpmode = false;
  std::uint32_t polarFlags = 0;
  std::vector<double> polaraddang;  // radians, at most kMaxPolarAddAng
  bool polarsnap = false;
  double polardist = 0;  // 0: the X snap spacing

  static constexpr std::size_t kMaxPolarAddAng = 10;

  // The 40 keys in declaration order; reals that are not finite are null.
  JsonValue serialize() const;

  bool operator==(const Settings&) const = default;
};

// The record form: keys in any order, unknown keys skipped, a key given twice
// refused, missing keys taking their defaults; values of the wrong type or
// outside a field's range (dyndivis, pickstyle, more than 10 extra polar
// angles, reals that are not finite) refused.
[[nodiscard]] JsonResult<Settings> read_settings(JsonReader& r);

}  // namespace kavrel::engine
