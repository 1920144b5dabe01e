/*
 * Checks the built-in region table and the two pickers fed from it. The raw table is
 * CRLF-separated province:city rows in GBK. loadRegionTable groups them into per-province entries
 * in g_regions, each holding its cities joined by backslashes with the province's own name first.
 * fillProvincePicker fills Control::组合框_地区 and shows the first entry in both pickers. Picking a
 * province refills Control::组合框_地区1 with that entry's cities.
 */
#include "settings/region_table.h"

#include <gtest/gtest.h>

#include <string>

#include "app/testing/fakes.h"
#include "text/codepage.h"
#include "text/gbk_literal.h"

namespace vellox {
using namespace literals;

namespace {

TEST(RegionTable, TableAndEntries) {
  const std::vector<Text> rows = splitText(kRegionTable, "\r\n");
  // The table has no trailing CRLF (checked below), so splitting yields exactly 401 rows with no
  // empty last element.
  ASSERT_EQ(rows.size(), 401u);
  EXPECT_EQ(rows.front(), "所有地区:所有地区"_gbk);
  EXPECT_EQ(rows[1], "北京市:北京市"_gbk);
  EXPECT_EQ(rows.back(), "黑龙江省:黑龙江省"_gbk);
  EXPECT_FALSE(kRegionTable.ends_with("\r\n"));
  for (const Text& row : rows) {
    // Every row converts without loss, so no city shows as "?".
    Text back;
    EXPECT_TRUE(utf8ToGbkStrict(gbkToUtf8(row), back));
    EXPECT_EQ(back, row);
  }

  ProgramState state;
  // The 401 rows collapse into 35 province entries, and the first entry comes from the first row.
  ASSERT_EQ(loadRegionTable(state), 35);
  EXPECT_EQ(state.g_regions[0].province, "所有地区"_gbk);
  const RegionEntry& yunnan = state.g_regions[5];
  EXPECT_EQ(yunnan.province, "云南省"_gbk);
  EXPECT_TRUE(yunnan.cities.starts_with("云南省\\临沧市\\丽江市"_gbk));
  EXPECT_TRUE(yunnan.cities.ends_with("\\开远市"_gbk));
  // Splitting the joined cities on backslash counts them, with the province's own name as the
  // first part.
  EXPECT_EQ(splitText(yunnan.cities, "\\").size(), 13u) << "12 backslashes";
  struct Count {
    int index;
    const char* province;
    std::size_t rows;
  };
  for (const Count c : {Count{8, "吉林省", 10}, Count{14, "广东省", 22}, Count{33, "香港特别行政区", 2},
                        Count{34, "黑龙江省", 1}}) {
    EXPECT_EQ(state.g_regions[static_cast<std::size_t>(c.index)].province, utf8ToGbk(c.province));
    EXPECT_EQ(splitText(state.g_regions[static_cast<std::size_t>(c.index)].cities, "\\").size(), c.rows);
  }
  // A second load returns 35, not 70, so it replaces g_regions instead of appending to it.
  EXPECT_EQ(loadRegionTable(state), 35) << "loading again rebuilds the same array";
}

TEST(RegionTable, Pickers) {
  fakes::MemoryProgram p;
  MemoryWindow& w = p.window;
  fillCityPicker(w, p.state());
  EXPECT_EQ(w.itemCount(Control::组合框_地区1), 0) << "no table yet";

  fillProvincePicker(w, p.state());
  ASSERT_EQ(w.itemCount(Control::组合框_地区), 35);
  // Item values count from 1: position 0 carries 1 and position 34 carries 35.
  EXPECT_EQ(w.itemValue(Control::组合框_地区, 0), 1);
  EXPECT_EQ(w.itemText(Control::组合框_地区, 34), "黑龙江省"_gbk);
  EXPECT_EQ(w.itemValue(Control::组合框_地区, 34), 35);
  EXPECT_EQ(w.text(Control::组合框_地区), "所有地区"_gbk);
  EXPECT_EQ(w.text(Control::组合框_地区1), "所有地区"_gbk);

  struct Pick {
    const char* province;
    int cities;
    const char* last;
  };
  for (const Pick pick : {Pick{"台湾省", 23, "高雄市"}, Pick{"北京市", 1, "北京市"},
                          Pick{"黑龙江省", 1, "黑龙江省"}, Pick{"香港特别行政区", 2, "香港"}}) {
    SCOPED_TRACE(pick.province);
    int position = -1;
    // Finds the province by its GBK text; position stays -1 if it is absent.
    for (int i = 0; i < 35; ++i) {
      if (w.itemText(Control::组合框_地区, i) == utf8ToGbk(pick.province)) position = i;
    }
    w.userSelects(Control::组合框_地区, position);
    ASSERT_EQ(w.itemCount(Control::组合框_地区1), pick.cities);
    EXPECT_EQ(w.text(Control::组合框_地区1), utf8ToGbk(pick.province)) << "the province itself first";
    EXPECT_EQ(w.itemValue(Control::组合框_地区1, 0), 1);
    EXPECT_EQ(w.itemText(Control::组合框_地区1, pick.cities - 1), utf8ToGbk(pick.last));
    EXPECT_EQ(w.itemValue(Control::组合框_地区1, pick.cities - 1), pick.cities);
  }
}

}  // namespace
}  // namespace vellox
