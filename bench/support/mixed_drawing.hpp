// The generated "mixed" drawings that large-drawing figures are measured on:
// seeded and deterministic, `count` model-space entities spread at a constant
// density (lines, circles, arcs, lightweight polylines, 15 % single-line
// texts, block references with two attributes each) on eight layers, saved as
// 2018 DXF through the program's own writer when a file is wanted.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "base/file_io.hpp"
#include "doc/block.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "io/io.hpp"

namespace kavrel::bench {

inline constexpr const char* kMixedBlock = "PART";

// The block every reference shows: a framed circle with two attribute
// definitions.
inline doc::Block mixed_block(doc::Drawing& d) {
  doc::Block b = doc::Block::named(kMixedBlock);
  const auto member = [&](doc::EntityKind kind) {
    doc::Entity e;
    e.handle = d.take_handle().value();
    e.common.layer = "0";
    e.kind = std::move(kind);
    b.entities.push(std::move(e));
  };
  member(doc::Line{{-2, -2, 0}, {2, -2, 0}});
  member(doc::Line{{2, -2, 0}, {2, 2, 0}});
  member(doc::Line{{2, 2, 0}, {-2, 2, 0}});
  member(doc::Line{{-2, 2, 0}, {-2, -2, 0}});
  member(doc::Circle{{0, 0, 0}, 1.5});
  for (const char* tag : {"NO", "NAME"}) {
    doc::Attrib a;
    a.tag = tag;
    a.prompt = tag;
    a.text.height = 0.8;
    a.text.insert = {-2, tag[1] == 'O' ? 2.4 : -3.2, 0};
    a.text.value = tag;
    member(a);
  }
  return b;
}

// `count` entities from `seed`: the same arguments give the same drawing.
inline doc::Drawing mixed_drawing(std::uint64_t count, std::uint64_t seed = 63) {
  doc::Drawing d = doc::Drawing::new_metric();
  std::mt19937_64 rng(seed);
  d.blocks.mut().insert_or_assign(kMixedBlock, make_cow<doc::Block>(mixed_block(d)));
  // About 400 square units per entity, whatever the count.
  const double side = std::sqrt(static_cast<double>(std::max<std::uint64_t>(count, 1)) * 400.0);
  std::uniform_real_distribution<double> at(0.0, side);
  std::uniform_real_distribution<double> size(0.5, 12.0);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> layer(0, 7);
  const auto round4 = [](double v) { return std::round(v * 1e4) / 1e4; };
  for (std::uint64_t i = 0; i < count; ++i) {
    const double x = round4(at(rng)), y = round4(at(rng)), s = round4(size(rng)), a = angle(rng);
    const int p = pick(rng);
    doc::Common c;
    c.layer = "L" + std::to_string(layer(rng));
    doc::EntityKind kind = doc::Line{};
    if (p < 35) {
      kind = doc::Line{{x, y, 0}, {round4(x + s * std::cos(a)), round4(y + s * std::sin(a)), 0}};
    } else if (p < 47) {
      kind = doc::Circle{{x, y, 0}, s / 2};
    } else if (p < 59) {
      kind = doc::Arc{{x, y, 0}, s / 2, a, a + 2.0};
    } else if (p < 75) {
      doc::LwPolyline pl;
      for (int k = 0; k < 5; ++k) pl.vertices.push_back({{round4(x + k * s / 4), round4(y + (k % 2) * s / 3)}});
      pl.closed = p % 2 == 0;
      kind = pl;
    } else if (p < 90) {
      doc::Text t;
      t.insert = {x, y, 0};
      t.height = 2.5;
      t.value = "Room " + std::to_string(i % 10000) + " B";
      t.rotation = p % 3 == 0 ? a : 0;
      kind = t;
    } else {
      doc::Insert ins;
      ins.block = kMixedBlock;
      ins.insert = {x, y, 0};
      ins.rotation = a;
      for (const char* tag : {"NO", "NAME"}) {
        doc::Attrib at_;
        at_.tag = tag;
        at_.text.height = 0.8;
        at_.text.insert = {x - 2, y + (tag[1] == 'O' ? 2.4 : -3.2), 0};
        at_.text.value = tag[1] == 'O' ? std::to_string(i) : std::string("Valve");
        ins.attribs.push_back(at_);
      }
      kind = ins;
    }
    (void)d.add(doc::Space::model(), c, std::move(kind)).value();
  }
  return d;
}

// Saves the drawing as 2018 ASCII DXF; the error text on failure.
inline std::expected<void, std::string> save_mixed(const doc::Drawing& d, const std::filesystem::path& path) {
  io::SaveAs as;
  as.version = dxf::Version::R2018;
  auto bytes = io::write_with(d, path.string(), as);
  if (!bytes) return std::unexpected(bytes.error().display());
  return write_file_atomic(path, *bytes);
}

}  // namespace kavrel::bench
