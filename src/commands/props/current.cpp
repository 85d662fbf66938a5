// The drawing-wide settings new objects and the display use: current colour
// and lineweight, global linetype scale, units, limits and point style.
// Each writes header variables, and only when a value really changes.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/props/props.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::props {

namespace {

// Sets the variables on a copy and commits only when the header changed.
template <class Edit>
std::expected<void, EngineError> edit_header(Session& s, Edit edit) {
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  // The edit works on a copy, so the session's header is untouched until the commit.
  doc::Header h = *(*d)->header;
  edit(h);
  // The whole header is compared: setting LTSCALE to the value it already has succeeds without a
  // commit.
  if (h == *(*d)->header) return {};
  doc::Drawing next = **d;
  next.header.mut() = std::move(h);
  return commit(s, std::move(next));
}

}  // namespace

std::expected<JsonValue, EngineError> run_color(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "color";
  const JsonValue* v = p.find("color");
  const auto c = v != nullptr ? colour_value(*v) : std::nullopt;
  // A missing colour and one that colour_value cannot read get the same refusal.
  if (!c) return refuse(id, "`color` is required");
  auto ok = edit_header(s, [&](doc::Header& h) {
    // A true colour is stored twice: the nearest indexed colour in CECOLOR and the exact one
    // packed in CECOLOR_RGB. Red 255, green 128, blue 0 packs to 255*65536 + 128*256 + 0 =
    // 16744448.
    if (c->kind() == doc::Color::Kind::True) {
      const color::Rgb rgb = c->rgb();
      h.set("CECOLOR", doc::HVal::from_int(color::nearest_aci(rgb)));
      h.set("CECOLOR_RGB", doc::HVal::from_int(rgb.r * 65536 + rgb.g * 256 + rgb.b));
      return;
    }
    h.set("CECOLOR", doc::HVal::from_int(c->to_aci()));
    // Without this an earlier true colour would stay beside the new indexed one.
    h.remove("CECOLOR_RGB");
  });
  if (!ok) return std::unexpected(ok.error());
  return JsonValue(nullptr);
}

std::expected<JsonValue, EngineError> run_lweight(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "lweight";
  const JsonValue* v = p.find("lineweight");
  if (v == nullptr) return refuse(id, "`lineweight` is required");
  // Holds hundredths, so 0.25 becomes 25; the three words take the negative codes below.
  std::int64_t w = 0;
  if (const auto* t = v->if_string()) {
    const std::string low = ascii_lowercase(*t);
    if (low == "bylayer") {
      w = -1;
    } else if (low == "byblock") {
      w = -2;
    } else if (low == "default") {
      w = -3;
    } else {
      return refuse(id, "bad lineweight");
    }
  } else if (const auto* n = v->if_number()) {
    const double r = std::round(n->as_f64() * 100);  // halves away from zero
    // NaN must go before the clamp, which would let it through to an integer cast with no defined
    // result.
    if (std::isnan(r)) return refuse(id, "bad lineweight");
    // Numbers outside the range are clamped, not refused: 5 gives 500 and then 211. Negative
    // numbers become 0, so a number can never produce one of the word codes.
    w = static_cast<std::int64_t>(std::clamp(r, 0.0, 211.0));
  } else {
    return refuse(id, "bad lineweight");
  }
  auto ok = edit_header(s, [&](doc::Header& h) { h.set("CELWEIGHT", doc::HVal::from_int(w)); });
  if (!ok) return std::unexpected(ok.error());
  return JsonValue(nullptr);
}

std::expected<JsonValue, EngineError> run_ltscale(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "ltscale";
  auto scale = commands::f64_req(id, p, "scale");
  if (!scale) return std::unexpected(scale.error());
  // Written as a negated test so that NaN is refused too; `*scale <= 0` would be false for it.
  if (!(*scale > 0)) return refuse(id, "scale must be positive");
  auto ok = edit_header(s, [&](doc::Header& h) { h.set("LTSCALE", doc::HVal::from_real(*scale)); });
  if (!ok) return std::unexpected(ok.error());
  return JsonValue(JsonObject{{"message", "Regenerating model."}});
}

// Sets whichever of the five variables are given and answers all five, so a call without fields is
// a plain query.
std::expected<JsonValue, EngineError> run_units(Session& s, const JsonValue& p) {
  struct Var {
    std::string_view key, name;
    std::int64_t lo, hi, def;
  };
  // Each row holds the request key, the header variable, the allowed range and the value answered
  // when the header lacks the variable.
  static constexpr Var kVars[] = {{"lunits", "LUNITS", 1, 5, 2},
                                  {"luprec", "LUPREC", 0, 8, 4},
                                  {"aunits", "AUNITS", 0, 4, 0},
                                  {"auprec", "AUPREC", 0, 8, 0},
                                  {"insunits", "INSUNITS", 0, 24, 1}};
  auto ok = edit_header(s, [&](doc::Header& h) {
    if (!p.is_object()) return;
    for (const Var& var : kVars) {
      const JsonValue* v = p.find(var.key);
      const JsonNumber* n = v != nullptr ? v->if_number() : nullptr;
      // A field that is missing or not an integer leaves its variable as it was and does not fail
      // the command.
      if (n == nullptr || !n->is_integer()) continue;
      const auto i = n->as_i64();
      if (!i) continue;  // 2^63 or more
      // Out-of-range values move to the nearest bound: a `luprec` of 12 is stored as 8.
      h.set(var.name, doc::HVal::from_int(std::clamp(*i, var.lo, var.hi)));
    }
  });
  if (!ok) return std::unexpected(ok.error());
  // Read from the session after the edit, so the answer shows the clamped values.
  const doc::Header& h = *s.drawing()->header;
  JsonObject out;
  for (const Var& var : kVars) out.set(std::string(var.key), h.i64(var.name, var.def));
  return JsonValue(std::move(out));
}

std::expected<JsonValue, EngineError> run_limits(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "limits";
  // Both corners are read before the edit, so a bad `max` does not leave a new `min` behind.
  auto lo = commands::point_req(id, p, "min");
  if (!lo) return std::unexpected(lo.error());
  auto hi = commands::point_req(id, p, "max");
  if (!hi) return std::unexpected(hi.error());
  auto ok = edit_header(s, [&](doc::Header& h) {
    // Limits are flat: a z given with either corner is replaced by 0.
    h.set("LIMMIN", doc::HVal::from_point({lo->x, lo->y, 0}));
    h.set("LIMMAX", doc::HVal::from_point({hi->x, hi->y, 0}));
  });
  if (!ok) return std::unexpected(ok.error());
  return JsonValue(nullptr);
}

std::expected<JsonValue, EngineError> run_ptype(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "ddptype";
  std::optional<std::int64_t> mode;
  if (const JsonValue* v = p.find("pdmode"); v != nullptr && !v->is_null()) {
    const JsonNumber* n = v->if_number();
    const auto i = n != nullptr && n->is_integer() ? n->as_i64() : std::nullopt;
    // Masking with ~96 takes off the 32 and 64 flags, and the rest must be 0 to 4. 34 leaves 2 and
    // passes, 37 leaves 5 and is refused. Negative numbers need their own test, since they stay
    // negative under the mask and would pass the last one.
    if (!i || *i < 0 || *i > 100 || (*i & ~std::int64_t{96}) > 4) {
      return refuse(id, "`pdmode` must be 0..4, plus 32 and/or 64");
    }
    mode = *i;
  }
  std::optional<double> size;
  // A `pdsize` that is not a number is ignored, unlike a bad `pdmode`, which is refused. Zero and
  // negative sizes are stored as given.
  if (const JsonValue* v = p.find("pdsize"); v != nullptr && v->is_number()) size = v->as_f64();
  // Both variables go through one edit, so changing the two makes a single commit.
  auto ok = edit_header(s, [&](doc::Header& h) {
    if (mode) h.set("PDMODE", doc::HVal::from_int(*mode));
    if (size) h.set("PDSIZE", doc::HVal::from_real(*size));
  });
  if (!ok) return std::unexpected(ok.error());
  return JsonValue(nullptr);
}

}  // namespace kavrel::commands::props
