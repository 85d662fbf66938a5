// Owner links, application data, named lists and the array parameters
// carried in block records' extended data.
#include "io/dxf_ext.hpp"

#include <gtest/gtest.h>

#include "dxf_test_util.hpp"

namespace kavrel::io::dxf_ext {
namespace {

using test::I;
using test::S;
using Tags = std::vector<dxf::Tag>;

TEST(DxfExt, OwnerOutsideApplicationGroupsAndBeforeExtendedData) {
  EXPECT_EQ(owner(Tags{S(102, "{ACAD_REACTORS"), S(330, "A"), S(102, "}"), S(330, " B ")}),
            std::optional<std::string_view>(" B "));
  EXPECT_EQ(owner(Tags{S(102, " {X"), S(330, "A"), S(102, "{Y"), S(330, "B"), S(102, "}"), S(330, "C")}),
            std::optional<std::string_view>("C"));
  EXPECT_EQ(owner(Tags{S(1001, "APP"), S(330, "A")}), std::nullopt);
}

TEST(DxfExt, ApplicationDataAndNamedLists) {
  const Tags tags = {S(8, "0"),       S(1001, " kavrel "), S(1000, "x"), S(1000, "List"), S(1002, "{"),
                     S(1002, "{"),    S(1000, "in"),       S(1002, "}"), S(1000, "last"), S(1002, "}"),
                     S(1000, "tail"), S(1001, "OTHER"),    S(1000, "y")};
  const auto x = xdata(tags, "KAVREL");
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
  for (std::size_t i = 0; i < json.size(); i += 40) tags.push_back(S(1000, json.substr(i, 40)));
  tags.push_back(S(1002, "}"));
  const auto p = read_array(tags);
  ASSERT_TRUE(p.has_value()) << json;
  EXPECT_EQ(*p, params);
  EXPECT_FALSE(read_array(Tags{S(1001, "KAVREL"), S(1000, "ARRAY"), S(1002, "{"), S(1000, "{not json"), S(1002, "}")}));
}

}  // namespace
}  // namespace kavrel::io::dxf_ext
