// Owner links, application data, named lists and the array parameters
// carried in block records' extended data.
#include "io/dxf_ext.hpp"

#include <gtest/gtest.h>

#include "dxf_test_util.hpp"

namespace kavrel::io::dxf_ext {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;
using Tags = std::vector<dxf::Tag>;

// The owner is the first 330 group that stands outside the 102 groups and ahead of the first 1001
// group. The value comes back as it is in the record, so " B " keeps its spaces.
TEST(DxfExt, OwnerOutsideApplicationGroupsAndBeforeExtendedData) {
  EXPECT_EQ(owner(Tags{S(102, "{ACAD_REACTORS"), S(330, "A"), S(102, "}"), S(330, " B ")}),
            std::optional<std::string_view>(" B "));
  // Openings are not counted: the single "}" ends the group although two were opened, so "C" is
  // taken. The space before "{X" does not stop it from opening a group, or "A" would be the
  // answer.
  EXPECT_EQ(owner(Tags{S(102, " {X"), S(330, "A"), S(102, "{Y"), S(330, "B"), S(102, "}"), S(330, "C")}),
            std::optional<std::string_view>("C"));
  EXPECT_EQ(owner(Tags{S(1001, "APP"), S(330, "A")}), std::nullopt);
}

TEST(DxfExt, ApplicationDataAndNamedLists) {
  const Tags tags = {S(8, "0"),       S(1001, " kavrel "), S(1000, "x"), S(1000, "List"), S(1002, "{"),
                     S(1002, "{"),    S(1000, "in"),       S(1002, "}"), S(1000, "last"), S(1002, "}"),
                     S(1000, "tail"), S(1001, "OTHER"),    S(1000, "y")};
  const auto x = xdata(tags, "KAVREL");
  // The application name matches without regard to case or outer spaces. The nine tags run from
  // "x" to "tail": the 1001 line itself is left out, and the next 1001 ends the data.
  ASSERT_EQ(x.size(), 9u);
  const auto list = xdata_list(x, "LIST");
  ASSERT_EQ(list.size(), 4u);  // the nested list and "last"
  EXPECT_EQ(list.back(), S(1000, "last"));
  // The first name counts; without "{" right after it there is no list.
  EXPECT_TRUE(xdata_list(Tags{S(1000, "L"), S(1000, "L"), S(1002, "{"), S(1000, "a"), S(1002, "}")}, "L").empty());
  EXPECT_TRUE(xdata(tags, "MISSING").empty());
}

TEST(DxfExt, ArrayParametersFromJsonChunks) {
  doc::ArrayParams params;
  params.source = "SRC";
  params.kind = doc::RectArray{2, 3, 10, 5, 0, 0};
  const std::string json = doc::to_json_text(params);
  Tags tags = {S(2, "*U1"), S(1001, "KAVREL"), S(1000, "ARRAY"), S(1002, "{")};
  // The pieces are cut at any byte, in the middle of a key or number too, so the reader has to
  // join them with nothing in between before it parses the JSON.
  for (std::size_t i = 0; i < json.size(); i += 40) tags.push_back(S(1000, json.substr(i, 40)));
  tags.push_back(S(1002, "}"));
  const auto p = read_array(tags);
  ASSERT_TRUE(p.has_value()) << json;
  EXPECT_EQ(*p, params);
  EXPECT_FALSE(read_array(Tags{S(1001, "KAVREL"), S(1000, "ARRAY"), S(1002, "{"), S(1000, "{not json"), S(1002, "}")}));
}

// A record holding the given KAVREL list tags.
Tags with_list(const Tags& list) {
  // The list readers look under the KAVREL application name, which assoc_xdata, marks_xdata and
  // arclen_xdata do not write themselves.
  Tags t = {S(0, "DIMENSION"), S(1001, "KAVREL")};
  t.insert(t.end(), list.begin(), list.end());
  return t;
}

TEST(DxfExt, AssociationsRoundTripAndMalformedEntriesDrop) {
  using doc::AssocSnap;
  const std::vector<doc::DimAssoc> all = {
      {"defpt", doc::Handle(0x2A), {AssocSnap::Start{}}},
      {"p13", doc::Handle(0x2B), {AssocSnap::OnCircle{1.25}}},
      {"p14", doc::Handle(0x2C), {AssocSnap::Intersection{doc::Handle(0x2D)}}},
      {"p15", doc::Handle(0x2E), {AssocSnap::Vertex{3}}},
      {"p16", doc::Handle(0x2F), {AssocSnap::Center{}}},
  };
  EXPECT_EQ(read_assoc(with_list(assoc_xdata(all))), all);
  EXPECT_TRUE(assoc_xdata({}).empty());
  // Vertex indices above the 32-bit range are written at its top.
  const std::vector<doc::DimAssoc> big = {{"p13", doc::Handle(1), {AssocSnap::Vertex{1ULL << 40}}}};
  EXPECT_EQ(std::get<AssocSnap::Vertex>(read_assoc(with_list(assoc_xdata(big))).front().snap.v).index, 2147483647u);

  // Wraps one entry in its own braces inside the ASSOC list and tells how many associations
  // survive reading: 1 if the entry is taken, 0 if it is dropped.
  const auto one = [](const Tags& entry) {
    Tags list = {S(1000, "ASSOC"), S(1002, "{"), S(1002, "{")};
    list.insert(list.end(), entry.begin(), entry.end());
    list.push_back(S(1002, "}"));
    list.push_back(S(1002, "}"));
    return read_assoc(with_list(list)).size();
  };
  EXPECT_EQ(one({S(1000, " p13"), S(1005, "2A"), I(1070, 0)}), 1u);   // trimmed, compared with case
  EXPECT_EQ(one({S(1000, "Defpt"), S(1005, "2A"), I(1070, 0)}), 0u);
  EXPECT_EQ(one({S(1000, "p13"), S(1005, "2A"), I(1070, 5)}), 0u);    // intersection with one handle
  // Kind 6 is a vertex and takes its index from the 1071 group; a negative index drops the entry.
  EXPECT_EQ(one({S(1000, "p13"), S(1005, "2A"), I(1070, 6), I(1071, -1)}), 0u);
  EXPECT_EQ(one({S(1000, "p13"), S(1005, "2A"), I(1070, 7)}), 0u);
  // A handle is read as hexadecimal, so "zz" gives none and the entry goes.
  EXPECT_EQ(one({S(1000, "p13"), S(1005, "zz"), I(1070, 0)}), 0u);
  EXPECT_EQ(one({S(1000, "p13"), S(1005, "2A"), I(1070, 4)}), 0u);    // on a circle without its angle
}

TEST(DxfExt, MarksRoundTripAndMalformedEntriesDrop) {
  doc::DimMarks m;
  m.jog_line = geom::Vec3{1, 2, 0};
  m.jogged = doc::JoggedRadius{{3, 4, 0}, {5, 6, 0}};
  m.breaks = {doc::DimBreak{{7, 8, 0}, 0.5, true}, doc::DimBreak{{9, 1, 0}, 2, false}};
  m.inspect = doc::Inspection{1, "A", "50%"};
  EXPECT_EQ(read_marks(with_list(marks_xdata(m))), m);
  EXPECT_TRUE(marks_xdata(doc::DimMarks{}).empty());

  const auto marks = [](const Tags& body) {
    Tags list = {S(1000, "MARKS"), S(1002, "{")};
    list.insert(list.end(), body.begin(), body.end());
    list.push_back(S(1002, "}"));
    return read_marks(with_list(list));
  };
  const Tags at = {R(1010, 1), R(1020, 2), R(1030, 0)};
  Tags zero = {S(1000, "BREAK")};
  zero.insert(zero.end(), at.begin(), at.end());
  zero.push_back(R(1040, 0));
  // A break of size 0 is dropped, though its point is complete.
  EXPECT_TRUE(marks(zero).breaks.empty());
  Tags no_auto = {S(1000, "BREAK")};
  no_auto.insert(no_auto.end(), at.begin(), at.end());
  no_auto.push_back(R(1040, 1));
  ASSERT_EQ(marks(no_auto).breaks.size(), 1u);
  // Without a 1070 group after the size the break is still kept, and counts as not automatic.
  EXPECT_FALSE(marks(no_auto).breaks.front().automatic);
  // The 1070 number is required and has a range: 1 came back in the round trip above, 3 drops the
  // inspection, and so does leaving the number out.
  EXPECT_FALSE(marks({S(1000, "INSPECT"), I(1070, 3), S(1000, "a"), S(1000, "b")}).inspect);
  EXPECT_FALSE(marks({S(1000, "INSPECT"), S(1000, "a"), S(1000, "b")}).inspect);
}

TEST(DxfExt, ArcLengthPoint) {
  EXPECT_EQ(read_arclen(with_list(arclen_xdata({1, 2, 3}))), (geom::Vec3{1, 2, 3}));
  // A missing 1030 gives z = 0, but x and y must both be there: with the 1010 group alone there is
  // no point.
  EXPECT_EQ(read_arclen(with_list({S(1000, "ARCLEN"), S(1002, "{"), R(1010, 1), R(1020, 2), S(1002, "}")})),
            (geom::Vec3{1, 2, 0}));
  EXPECT_EQ(read_arclen(with_list({S(1000, "ARCLEN"), S(1002, "{"), R(1010, 1), S(1002, "}")})), std::nullopt);
}

TEST(DxfExt, ArrayPiecesByWeight) {
  // The JSON text of the parameters, cut by weight: 240 ASCII characters, or
  // 34 characters of the Basic Multilingual Plane outside ASCII.
  doc::ArrayParams params;
  params.kind = doc::RectArray{2, 3, 10, 5, 0, 0};
  std::string accents;
  // Each of these characters weighs 7, so 34 of them make 238 and the 35th would bring the piece
  // to 245, over the limit.
  for (int i = 0; i < 35; ++i) accents += "\xC3\xA9";
  for (const std::string& source : {std::string(300, 's'), accents, std::string("back\\slash")}) {
    params.source = source;
    const Tags list = array_xdata(params);
    ASSERT_GE(list.size(), 4u);
    // The first two tags are the list's name and "{", the last is "}"; the JSON pieces lie between
    // them.
    for (std::size_t i = 2; i + 1 < list.size(); ++i) {
      std::size_t weight = 0;
      const std::string piece = list[i].str();
      for (std::size_t k = 0; k < piece.size();) {
        const unsigned char c = static_cast<unsigned char>(piece[k]);
        // The lead byte gives the length of the UTF-8 character. Two and three bytes weigh 7, four
        // bytes weigh 14, so a piece is measured by weight and not by its bytes.
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        weight += n == 1 ? 1 : n == 4 ? 14 : 7;
        k += n;
      }
      EXPECT_LE(weight, 240u);
      // JSON escapes the one backslash of the third source as two. No piece may hold the two side
      // by side, yet the source must read back unchanged.
      EXPECT_EQ(piece.find("\\\\"), std::string::npos);
    }
    Tags rec = {S(0, "BLOCK_RECORD"), S(1001, "KAVREL")};
    rec.insert(rec.end(), list.begin(), list.end());
    const auto back = read_array(rec);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, params);
  }
  params.source = std::string(241, 'x');
  const std::string json = doc::to_json_text(params);
  const Tags list = array_xdata(params);
  // All of this JSON is ASCII, so weight equals bytes and each piece but the last is full: the
  // division rounds up, 480 bytes giving 2 pieces and 481 giving 3. The other three tags are the
  // name and the two braces.
  EXPECT_EQ(list.size(), 2 + (json.size() + 239) / 240 + 1);
}

TEST(DxfExt, DimensionListsTravelThroughAFile) {
  doc::Dimension d;
  d.kind.v = doc::DimKind::ArcLength{};
  d.p15 = {1, 2, 0};
  d.assoc = {{"p13", doc::Handle(0x2A), {doc::AssocSnap::End{}}}};
  d.marks.breaks = {doc::DimBreak{{1, 1, 0}, 0.25, false}};
  const Tags x = dimension_xdata(d);
  ASSERT_FALSE(x.empty());
  // Unlike the single list writers, dimension_xdata puts the application name first, so its tags
  // go straight after the record's type. Each reader must then find its own list among the three.
  EXPECT_EQ(x.front(), S(1001, "KAVREL"));
  Tags rec = {S(0, "DIMENSION")};
  rec.insert(rec.end(), x.begin(), x.end());
  EXPECT_EQ(read_arclen(rec), d.p15);
  EXPECT_EQ(read_assoc(rec), d.assoc);
  EXPECT_EQ(read_marks(rec), d.marks);
  // A dimension with nothing to store writes no tags at all, not even the application name.
  EXPECT_TRUE(dimension_xdata(doc::Dimension{}).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_ext
