// Robustness sweep over the complex-object codecs: every group of a record
// the writer makes is in turn cut off, turned into text, into a huge or
// non-finite number or an extreme integer, and the record (and a whole file
// holding it) is read again. Nothing may crash, hang or grow past the
// limits; the sanitizer build runs this too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "codecs_samples.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/region.hpp"
#include "doc/table.hpp"
#include "doc/table_style.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tag.hpp"
#include "dxf_test_util.hpp"
#include "io/codecs/codecs.hpp"
#include "io/codecs/dxf_table.hpp"
#include "io/dxf_read/read.hpp"
#include "io/dxf_write/write.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

// The values each group is replaced by in turn.
std::vector<dxf::Value> hostile_values() {
  // Replacing a group changes its value and its type while its code stays, so text can land where
  // a real belongs and the reverse. The padded 1e400 is too large for a double, -1e308 is finite
  // but overflows when multiplied by ten, and the two int64 limits overflow under addition or
  // negation.
  return {dxf::Value::make_text("x"),
          dxf::Value::make_text(""),
          dxf::Value::make_text(" 1e400 "),
          dxf::Value::make_real(std::numeric_limits<double>::quiet_NaN()),
          dxf::Value::make_real(std::numeric_limits<double>::infinity()),
          dxf::Value::make_real(-1e308),
          dxf::Value::make_int(std::numeric_limits<std::int64_t>::max()),
          dxf::Value::make_int(std::numeric_limits<std::int64_t>::min()),
          dxf::Value::make_int(-1)};
}

// Calls `read` on every cut and every single-group replacement of `tags`.
void sweep(const std::vector<dxf::Tag>& tags, const std::function<void(std::span<const dxf::Tag>)>& read) {
  const std::vector<dxf::Value> values = hostile_values();
  // The bound is inclusive: the reader gets the empty span first and the whole, undamaged record
  // last.
  for (std::size_t i = 0; i <= tags.size(); ++i) read(std::span(tags).first(i));
  std::vector<dxf::Tag> copy = tags;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    for (const dxf::Value& v : values) {
      copy[i].value = v;
      read(copy);
    }
    // Restoring the tag keeps the damage to one group per read. With the cuts, a record of n
    // groups is read n + 1 + 9n times.
    copy[i] = tags[i];
  }
}

std::vector<dxf::Tag> with_marker(std::string marker, std::vector<dxf::Tag> body) {
  // The marker goes in at index 0, so the sweep cuts and damages it like any other group.
  body.insert(body.begin(), test::S(100, std::move(marker)));
  return body;
}

TEST(CodecsSweep, EntityRecordsNeverFailOrGrow) {
  sweep(with_marker("AcDbRasterImage", dxf_image::entity_tags(doc::Image{}, "2A", "2B")),
        [](std::span<const dxf::Tag> t) {
          const doc::Image im = dxf_image::read_entity(t);
          EXPECT_LE(im.clip.size(), 100000u);
          EXPECT_LE(im.brightness, 100);
        });
  sweep(with_marker("AcDbMline", dxf_mline::entity_tags(test::sample_mline(), "2C")), [](std::span<const dxf::Tag> t) {
    const doc::MLine ml = dxf_mline::read_entity(t);
    EXPECT_LE(ml.def.elements.size(), 16u);
    EXPECT_TRUE(std::isfinite(ml.scale));
    // The reader builds these elements from the entity record alone, so a damaged parameter there
    // could reach an offset as NaN or infinity.
    for (const doc::MLineElement& e : ml.def.elements) EXPECT_TRUE(std::isfinite(e.offset));
  });
  const doc::Drawing d = doc::Drawing::new_imperial();
  for (const bool block : {false, true}) {
    // The strings 11 and 2E are the keys of the two maps below, so an undamaged record finds its
    // style and block while a damaged one may miss them.
    dxf_mleader::Refs refs{"2D", std::string("11"), block ? std::optional<std::string>("2E") : std::nullopt};
    const dxf_mleader::NameMap styles{{"11", "Standard"}};
    const dxf_mleader::NameMap blocks{{"2E", "MARK"}};
    sweep(with_marker("AcDbMLeader", dxf_mleader::entity_tags(d, test::sample_mleader(block), refs)),
          [&](std::span<const dxf::Tag> t) {
            doc::MLeader m = dxf_mleader::read(t);
            // resolve works on the same damaged tags and on the object read just filled, so it has
            // to cope with whatever that step let through.
            const dxf_mleader::Pending p = dxf_mleader::resolve(t, m, styles, blocks);
            EXPECT_LE(p.attribs.size(), 4096u);
            EXPECT_GT(m.arrow_size, 0);
            EXPECT_GE(m.dogleg, 0);
          });
  }
  const auto lists = dxf_region::polylines(test::sample_region());
  // One list per loop of the sample: the outer one and the hole.
  ASSERT_EQ(lists.size(), 2u);
  for (const auto& list : lists) {
    sweep(with_marker("AcDbPolyline", list), [](std::span<const dxf::Tag> t) {
      doc::LwPolyline pl;
      // A sound polyline stands for what the reader has already parsed, so the damage reaches
      // from_polyline through the tags alone.
      pl.vertices = {{{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}};
      const auto k = dxf_region::from_polyline(t, pl);
      // No value is a valid answer here: a list whose loop already travels with another one gives
      // nothing.
      if (!k) return;
      if (const auto* r = k->get_if<doc::Region>()) {
        for (const doc::HatchLoop& l : r->loops) {
          EXPECT_GE(l.vertices.size(), 2u);
          for (const auto& v : l.vertices) EXPECT_TRUE(std::isfinite(v.p.x) && std::isfinite(v.p.y));
        }
      }
    });
  }
}

TEST(CodecsSweep, TablePayloadsNeverFail) {
  std::vector<dxf::Tag> table{test::S(100, "AcDbTable"), test::S(1001, "KAVREL"), test::S(1000, "TABLE"),
                              test::I(1070, 1), test::I(1070, 0), test::R(1040, 0.18), test::S(1000, "Standard")};
  for (std::string& s : dxf_table::table_xdata(test::sample_extras_table())) table.push_back(test::S(1000, std::move(s)));
  sweep(table, [](std::span<const dxf::Tag> t) {
    // The target starts as a filled table of two rows and two row styles, so the bound must hold
    // whether the payload is applied or ignored.
    doc::Table got = test::sample_extras_table();
    dxf_table::read_table_xdata(t, got);
    EXPECT_LE(got.row_styles.size(), got.cells.size());
  });

  const doc::TableStyle st = test::sample_table_style();
  std::vector<dxf::Tag> style{test::S(100, "AcDbTableStyle"), test::S(3, ""), test::I(70, 0), test::I(71, 0),
                              test::R(40, 0.06), test::R(41, 0.06), test::I(280, 0), test::I(281, 0)};
  for (const char* n : {"Data", "Header", "Title"}) {
    auto block = dxf_table::cell_type_tags(st.cell_style(n), "Standard");
    style.insert(style.end(), block.begin(), block.end());
  }
  // Extended data closes a record, so the 1001 group comes after the cell type blocks.
  style.push_back(test::S(1001, "KAVREL"));
  for (std::string& s : dxf_table::cell_styles_xdata(st)) style.push_back(test::S(1000, std::move(s)));
  sweep(style, [](std::span<const dxf::Tag> t) {
    const doc::TableStyle got = dxf_table::read_table_style("Plain", t);
    EXPECT_TRUE(std::isfinite(got.text_height) && got.text_height > 0);
    EXPECT_TRUE(std::isfinite(got.margin) && got.margin >= 0);
    EXPECT_LE(got.cell_styles.size(), 64u);
  });
}

bool codec_record(std::string_view type) {
  // LWPOLYLINE is in the list because regions are written as marked polylines.
  for (const std::string_view t : {"IMAGE", "MLINE", "MULTILEADER", "LWPOLYLINE", "ACAD_TABLE", "IMAGEDEF",
                                   "IMAGEDEF_REACTOR", "RASTERVARIABLES", "MLINESTYLE", "TABLESTYLE",
                                   "MLEADERSTYLE"}) {
    if (type == t) return true;
  }
  return false;
}

TEST(CodecsSweep, FilesWithDamagedCodecRecordsStillOpen) {
  const auto tags = dxf_write::tags(test::every_codec_kind(), dxf::Version::R2018);
  // The groups of the codecs' records, past each record's 0 group.
  std::vector<std::size_t> at;
  bool in = false;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    // Groups with code 0 are never collected, so the sequence of records stays whole and the
    // damage falls inside them.
    if (tags[i].code == 0) {
      const auto s = tags[i].value.text_if();
      in = s && codec_record(*s);
      continue;
    }
    if (in) at.push_back(i);
  }
  // Without this a list left empty would let the loop below pass with nothing damaged.
  ASSERT_GT(at.size(), 200u);
  const dxf::Value values[] = {dxf::Value::make_text("x"), dxf::Value::make_real(-1e308),
                               dxf::Value::make_int(std::numeric_limits<std::int64_t>::min())};
  // One hostile value per group, in turn, keeps the sanitizer run short.
  std::vector<dxf::Tag> copy = tags;
  for (std::size_t n = 0; n < at.size(); ++n) {
    const std::size_t i = at[n];
    // Group 0 gets the text, 1 the real, 2 the integer and 3 the text again.
    copy[i].value = values[n % std::size(values)];
    const auto r = dxf_read::read(dxf::write_ascii_as(copy, dxf::TextEncoding::Utf8));
    // The number printed is the index into the tags, not the count n, and the first failure ends
    // the test.
    ASSERT_TRUE(r.has_value()) << "group " << i;
    copy[i] = tags[i];
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
