// Drafting settings: the record's JSON form and the session's snapshot with
// the active drawing's snap and grid spacing.
#include "engine/drafting.hpp"

#include <cmath>
#include <string>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "geom/vec_json.hpp"

namespace kavrel::engine {

// Turns a Settings record into a JSON object and back, and works out the settings that apply to
// the open drawing. Writing and reading name the same 40 keys in two separate lists, so a new
// field has to be added to both to survive a round trip. Reading goes through a table of field
// descriptors that write straight into a local Settings, so a failed read hands back only the
// error. The two Session methods look at the drawing's header anew on every call and leave the
// session unchanged.
JsonValue Settings::serialize() const {
  JsonArray added;
  added.reserve(polaraddang.size());
  for (double a : polaraddang) added.emplace_back(a);
  JsonObject o;
  // The order of these calls is the key order the header promises, so a new key goes where its
  // field is declared.
  o.push_back("osmode", osmode);
  o.push_back("orthomode", orthomode);
  o.push_back("polarmode", polarmode);
  o.push_back("polarang", polarang);
  o.push_back("gridmode", gridmode);
  o.push_back("snapmode", snapmode);
  o.push_back("snapunit", geom::to_json_value(snapunit));
  o.push_back("osnaphatch", osnaphatch);
  o.push_back("gridunit", geom::to_json_value(gridunit));
  o.push_back("gridmajor", gridmajor);
  o.push_back("zoomfactor", zoomfactor);
  o.push_back("viewLayerSnapshot", viewLayerSnapshot);
  o.push_back("dynmode", dynmode);
  o.push_back("dyndigrip", dyndigrip);
  o.push_back("dyndivis", dyndivis);
  o.push_back("dynpiCartesian", dynpiCartesian);
  o.push_back("dynpiAbsolute", dynpiAbsolute);
  o.push_back("dynprompt", dynprompt);
  o.push_back("lwdisplay", lwdisplay);
  o.push_back("transparencyDisplay", transparencyDisplay);
  o.push_back("selectionCycling", selectionCycling);
  o.push_back("selectsimilarmode", selectsimilarmode);
  o.push_back("otrack", otrack);
  o.push_back("pickbox", pickbox);
  o.push_back("aperture", aperture);
  o.push_back("pickfirst", pickfirst);
  o.push_back("pickadd", pickadd);
  o.push_back("pickstyle", pickstyle);
  o.push_back("gripsize", gripsize);
  o.push_back("cursorsize", cursorsize);
  o.push_back("maxarray", maxarray);
  o.push_back("isodraft", isodraft);
  // Written as a word, not a number; the word has to be one of kPlaneNames for the record to be
  // read back.
  o.push_back("isoplane", std::string(iso_plane_name(isoplane)));
  o.push_back("annoallvisible", annoallvisible);
  o.push_back("annoautoscale", annoautoscale);
  o.push_back("qpmode", qpmode);
  o.push_back("polarFlags", polarFlags);
  o.push_back("polaraddang", std::move(added));
  o.push_back("polarsnap", polarsnap);
  o.push_back("polardist", polardist);
  return JsonValue(std::move(o));
}

namespace {

// The reader gets no other mapping than this list, so the names have to stay in the order of the
// IsoPlane enumerators.
constexpr std::string_view kPlaneNames[] = {"left", "top", "right"};

// The lambda keeps a reference to `out`, so the descriptor must not outlive the Settings it fills.
// `out` is assigned only after a name was recognised; on an error it keeps its former value.
JsonField plane_field(std::string_view name, IsoPlane& out) {
  return JsonField{name, JsonPresence::Default, [&out](JsonReader& r) -> JsonResult<void> {
                     auto p = read_unit_enum<IsoPlane>(r, kPlaneNames);
                     if (!p) return std::unexpected(std::move(p.error()));
                     out = *p;
                     return {};
                   }};
}

// Reads a small integer and refuses one above `max`, which is itself allowed. `expected` is
// captured as a view, not a copy, so the text behind it must live as long as the descriptor; the
// callers pass literals.
JsonField bounded_u8(std::string_view name, std::uint8_t& out, std::uint8_t max, std::string_view expected) {
  return JsonField{name, JsonPresence::Default, [&out, max, expected](JsonReader& r) -> JsonResult<void> {
                     auto v = r.read_u8();
                     if (!v) return std::unexpected(std::move(v.error()));
                     // With dyndivis (max 2), 2 passes and 3 is refused with "invalid value:
                     // integer `3`, expected 0 to 2".
                     if (*v > max) {
                       return std::unexpected(r.value_error("invalid value: integer `" + std::to_string(*v) +
                                                            "`, expected " + std::string(expected)));
                     }
                     out = *v;
                     return {};
                   }};
}

// Reads the extra polar angles into a list of its own first, so `out` is replaced as a whole or
// not at all.
JsonField angles_field(std::string_view name, std::vector<double>& out) {
  return JsonField{name, JsonPresence::Default, [&out](JsonReader& r) -> JsonResult<void> {
                     auto list = read_json_list<double>(r, [](JsonReader& rr) { return rr.read_f64(); });
                     if (!list) return std::unexpected(std::move(list.error()));
                     // The length is checked once the list has been read: 10 angles pass, 11 give
                     // "invalid length 11, expected at most 10 angles". The 10 in the text is
                     // typed out, so it has to change together with kMaxPolarAddAng.
                     if (list->size() > Settings::kMaxPolarAddAng) {
                       return std::unexpected(r.value_error("invalid length " + std::to_string(list->size()) +
                                                            ", expected at most 10 angles"));
                     }
                     out = std::move(*list);
                     return {};
                   }};
}

}  // namespace

// Starts from a Settings holding the declared defaults and lets read_struct overwrite the fields
// whose keys occur; a missing key therefore leaves its default standing.
JsonResult<Settings> read_settings(JsonReader& r) {
  Settings s;
  constexpr auto D = JsonPresence::Default;
  // Each entry refers to a member of `s`, so `s` has to be declared before the table and stay in
  // place until read_struct is done.
  const JsonField fields[] = {
      json_field("osmode", s.osmode, D),
      json_field("orthomode", s.orthomode, D),
      json_field("polarmode", s.polarmode, D),
      json_field("polarang", s.polarang, D),
      json_field("gridmode", s.gridmode, D),
      json_field("snapmode", s.snapmode, D),
      json_field("snapunit", s.snapunit, D),
      json_field("osnaphatch", s.osnaphatch, D),
      json_field("gridunit", s.gridunit, D),
      json_field("gridmajor", s.gridmajor, D),
      json_field("zoomfactor", s.zoomfactor, D),
      json_field("viewLayerSnapshot", s.viewLayerSnapshot, D),
      json_field("dynmode", s.dynmode, D),
      json_field("dyndigrip", s.dyndigrip, D),
      bounded_u8("dyndivis", s.dyndivis, 2, "0 to 2"),
      json_field("dynpiCartesian", s.dynpiCartesian, D),
      json_field("dynpiAbsolute", s.dynpiAbsolute, D),
      json_field("dynprompt", s.dynprompt, D),
      json_field("lwdisplay", s.lwdisplay, D),
      json_field("transparencyDisplay", s.transparencyDisplay, D),
      json_field("selectionCycling", s.selectionCycling, D),
      json_field("selectsimilarmode", s.selectsimilarmode, D),
      json_field("otrack", s.otrack, D),
      json_field("pickbox", s.pickbox, D),
      json_field("aperture", s.aperture, D),
      json_field("pickfirst", s.pickfirst, D),
      json_field("pickadd", s.pickadd, D),
      bounded_u8("pickstyle", s.pickstyle, 3, "0 to 3"),
      json_field("gripsize", s.gripsize, D),
      json_field("cursorsize", s.cursorsize, D),
      json_field("maxarray", s.maxarray, D),
      json_field("isodraft", s.isodraft, D),
      plane_field("isoplane", s.isoplane),
      json_field("annoallvisible", s.annoallvisible, D),
      json_field("annoautoscale", s.annoautoscale, D),
      json_field("qpmode", s.qpmode, D),
      json_field("polarFlags", s.polarFlags, D),
      angles_field("polaraddang", s.polaraddang),
      json_field("polarsnap", s.polarsnap, D),
      json_field("polardist", s.polardist, D),
  };
  // On an error the partly filled `s` is dropped, so callers never see a mix of read and default
  // values.
  if (auto ok = read_struct(r, "Settings", fields); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

// [SECTION] The session's snapshot

namespace {

// Gives the X and Y of a header point, or nothing when the variable is absent, is not a point or
// is out of range. Z is ignored.
std::optional<geom::Vec2> header_spacing(const doc::Header& h, std::string_view name, bool allow_zero) {
  const doc::HVal* v = h.get(name);
  if (v == nullptr || v->if_point() == nullptr) return std::nullopt;
  const geom::Vec3 p = *v->if_point();
  // The range test below would let infinity through, since it is greater than 0, so it has to be
  // caught here.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  // Both axes must pass: without allow_zero, (0, 0.5) is refused whole and the caller's fallback
  // replaces the good Y as well.
  const bool ok = allow_zero ? (p.x >= 0 && p.y >= 0) : (p.x > 0 && p.y > 0);
  if (!ok) return std::nullopt;
  return geom::Vec2{p.x, p.y};
}

}  // namespace

// Works on a copy. With a drawing open, both spacings come from its header or the 0.5 fallback,
// never from the session's own snapunit and gridunit; those show only when no drawing is open.
Settings Session::drafting_settings() const {
  Settings s = settings;
  const doc::Drawing* d = drawing();
  if (d == nullptr) return s;
  // Snap spacing 0 would make every point snap to the base; grid spacing 0
  // only hides the grid.
  s.snapunit = header_spacing(*d->header, "SNAPUNIT", /*allow_zero=*/false).value_or(geom::Vec2{0.5, 0.5});
  // A GRIDUNIT of (0, 10) is kept as it stands, while (-1, 10) becomes (0.5, 0.5).
  s.gridunit = header_spacing(*d->header, "GRIDUNIT", /*allow_zero=*/true).value_or(geom::Vec2{0.5, 0.5});
  return s;
}

// Without a drawing there is no header to read, so the default AngleSettings stand in.
AngleSettings Session::angle_settings() const {
  const doc::Drawing* d = drawing();
  return d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};
}

}  // namespace kavrel::engine
