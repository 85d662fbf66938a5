// Header variables: names normalised, values typed by their group count and
// kind, with the few variables that need their own rule.
#include "io/dxf_read/header.hpp"

#include <cmath>
#include <string>
#include <unordered_set>

#include "base/saturate.hpp"
#include "base/utf8.hpp"

namespace kavrel::io::dxf_read {

namespace {

constexpr double kRadToDeg = 57.29577951308232;

std::optional<doc::HVal> unit_point(std::span<const dxf::Tag> v, bool grid) {
  const dxf::Tag* x = nullptr;
  const dxf::Tag* y = nullptr;
  for (const dxf::Tag& t : v) {
    if (t.code == 10 && !x) x = &t;
    if (t.code == 20 && !y) y = &t;
  }
  if (!x || !y) return std::nullopt;
  const double px = x->f64();
  const double py = y->f64();
  const bool ok = grid ? (px >= 0 && py >= 0) : (px > 0 && py > 0);
  if (!ok) return std::nullopt;
  return doc::HVal::from_point({px, py, 0});
}

std::optional<doc::HVal> single_value(std::string_view name, const dxf::Tag& t) {
  switch (t.value.kind()) {
    case dxf::Value::Kind::Real: {
      const double v = t.value.real();
      // A value that is no finite number would poison every computation that
      // reads it: the variable keeps its preset (or stays absent).
      if (!std::isfinite(v)) return std::nullopt;
      if (name == "DIMJOGANG") {
        const double deg = v * kRadToDeg * 1e9;
        if (!std::isfinite(deg)) return std::nullopt;
        return doc::HVal::from_real(std::round(deg) / 1e9);
      }
      return doc::HVal::from_real(v);
    }
    case dxf::Value::Kind::Int:
    case dxf::Value::Kind::Bool: {
      const std::int64_t i = t.value.as_i64();
      if (name == "DIMDSEP") {
        if (i < 0 || i >= 0x110000 || (i >= 0xD800 && i <= 0xDFFF) || i <= 31 || (i >= 127 && i <= 159)) {
          return std::nullopt;
        }
        std::string s;
        utf8_append(s, static_cast<char32_t>(i));
        return doc::HVal::from_str(std::move(s));
      }
      return doc::HVal::from_int(i);
    }
    case dxf::Value::Kind::Text:
    case dxf::Value::Kind::Binary:
      return doc::HVal::from_str(t.value.as_str());
  }
  return std::nullopt;
}

std::optional<doc::HVal> value_of(std::string_view name, std::span<const dxf::Tag> v) {
  if (name == "SNAPUNIT") return unit_point(v, /*grid=*/false);
  if (name == "GRIDUNIT") return unit_point(v, /*grid=*/true);
  switch (v.size()) {
    case 1:
      return single_value(name, v[0]);
    case 2:
      if (v[0].code != 10) return std::nullopt;
      return doc::HVal::from_point({v[0].f64(), v[1].f64(), 0});
    case 3:
      if (v[0].code != 10) return std::nullopt;
      return doc::HVal::from_point({v[0].f64(), v[1].f64(), v[2].f64()});
    default:
      return std::nullopt;
  }
}

}  // namespace

void read_header(std::span<const dxf::Tag> tags, doc::Drawing& drawing) {
  std::size_t i = 0;
  while (i < tags.size() && tags[i].code != 9) ++i;
  doc::Header* header = nullptr;
  std::unordered_set<std::string> carried;
  std::vector<std::string> names;
  while (i < tags.size()) {
    const std::size_t name_at = i++;
    const std::size_t from = i;
    while (i < tags.size() && tags[i].code != 9) ++i;
    const std::string name = doc::Header::normalize(tags[name_at].str());
    auto value = value_of(name, tags.subspan(from, i - from));
    if (!value) continue;
    if (!header) header = &drawing.header.mut();
    header->set(name, std::move(*value));
    if (carried.insert(name).second) names.push_back(name);
  }
  if (!names.empty()) drawing.foreign.mut().header_vars = std::move(names);
  // The drawing starts from the imperial preset. A metric file has no
  // reason to carry the variables that only that preset has (a new metric
  // drawing has none of them): those it does not carry go, so that a
  // drawing read back holds what was written and its save gains nothing.
  const doc::HVal* measurement = drawing.header->get("MEASUREMENT");
  if (!measurement || measurement->as_i64() != 1) return;
  const doc::Header metric = doc::Header::metric();
  const doc::Header imperial = doc::Header::imperial();
  for (const auto& [name, value] : imperial.vars()) {
    if (metric.get(name) || carried.contains(name) || !drawing.header->get(name)) continue;
    drawing.header.mut().remove(name);
  }
}

}  // namespace kavrel::io::dxf_read
