/*
 * Tests extractListings, writeCsvHeader and ValueFilter against a MemoryWindow. Each test builds
 * an Extraction with fields, title columns, titles, the filter picker and the CSV header. It then
 * feeds answer pages written in UTF-8, which are converted to GBK on the way in and back to UTF-8
 * for comparison. treeLines flattens the result tree, and page wraps listing objects in the
 * answer's "searchResultInfo" array. The last test checks, on random input, that a reused
 * ValueFilter gives exactly what a fresh filterValue gives.
 */
#include "collect/listing_extraction.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/gbk_literal.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

using namespace literals;

// The result tree as text: one line per node, children indented by a tab.
std::string treeLines(MemoryWindow& w) {
  // Any node with a parent gets a single tab whatever its depth; that is enough here because
  // extraction makes only listing nodes and their children.
  std::string out;
  for (const auto& node : w.treeNodes(Control::树型框_JSON_search)) {
    out += (node.parent == kNoTreeNode ? "" : "\t") + gbkToUtf8(node.text) + "\n";
  }
  return out;
}

// A window and state set up as a fresh start leaves them: working fields, title fields, titles
// and the filter picker ("不过滤", then one item per title).
struct Extraction {
  MemoryWindow window;
  ProgramState state;
  ExtractionCache cache;

  Extraction(std::vector<std::string> paths, std::vector<int32_t> titleColumns,
             std::vector<std::string> titles) {
    for (const auto& p : paths) state.g_fieldPaths.push_back(utf8ToGbk(p));
    state.g_titleColumns = std::move(titleColumns);
    // The titles fill the first slots and the rest stay empty, so a field beyond the given titles
    // reads an empty title.
    std::vector<Text> slots(99);
    for (std::size_t i = 0; i < titles.size(); ++i) slots[i] = utf8ToGbk(titles[i]);
    state.g_columnTitles.replace(slots);
    // Item 0 means no filter, and item i+1 is field i+1, matching how extraction compares the
    // picker's item value with a field's position.
    window.addItem(Control::组合框_正则过滤, "不过滤"_gbk, 0);
    for (std::size_t i = 0; i < titles.size(); ++i) {
      window.addItem(Control::组合框_正则过滤, utf8ToGbk(titles[i]), static_cast<int32_t>(i + 1));
    }
    window.selectItem(Control::组合框_正则过滤, 0);
    // With a target of 1 the progress is listings / 40, which DefaultLayoutOfTreeAndCsv checks.
    state.g_pageTarget = 1;
    // The header is written as a fresh start writes it, so csv() always begins with the header
    // line.
    writeCsvHeader(state);
  }

  void filterColumn(int32_t value, const std::string& pattern) {
    // Here each item's index equals its value, so the value can double as the index to select.
    window.selectItem(Control::组合框_正则过滤, value);
    window.setText(Control::编辑框_过滤条件, utf8ToGbk(pattern));
  }

  void extract(const std::string& pageUtf8, bool showName = true, bool skipBlank = false) {
    extractListings(window, state, utf8ToGbk(pageUtf8), showName, skipBlank, cache);
  }

  std::string csv() const { return gbkToUtf8(state.g_csvText); }
};

std::string page(const std::string& listings) {
  return R"({"searchResultfoAllNum":"2","searchResultInfo":[)" + listings + "]}";
}

TEST(ListingExtraction, DefaultLayoutOfTreeAndCsv) {
  Extraction e({"searchResultfoTitle", "searchResultfoZone", "searchResultfoAddress"}, {1},
               {"名称", "地区", "地址"});
  e.extract(page(R"({"searchResultfoTitle":"五金厂","searchResultfoZone":"云南省 昆明市",)"
                 R"("searchResultfoAddress":"a,b"},{"searchResultfoTitle":"Two"})"));
  // Each row starts with CR LF, so nothing follows the last row. The second listing lacks two
  // fields and gets empty cells. The comma in "a,b" becomes "." in the CSV but stays in the tree.
  EXPECT_EQ(e.csv(),
            "名称,地区,地址\r\n"
            "五金厂,云南省 昆明市,a.b\r\n"
            "Two,,");
  EXPECT_EQ(treeLines(e.window),
            "{1} 五金厂\n\t名称:五金厂\n\t地区:云南省 昆明市\n\t地址:a,b\n"
            "{2} Two\n\t名称:Two\n\t地区:\n\t地址:\n");
  EXPECT_EQ(e.state.g_listingCount, 2);
  // 2 listings / (1 × 40) = 0.05, and 0.05 of 555 pixels is 27.75, which shows as 27.
  EXPECT_EQ(e.window.width(Control::标签_进度), 27) << "2 of 40 listings: 0.05 of 555 pixels";
}

TEST(ListingExtraction, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<int32_t> titleColumns;
    std::vector<std::string> titles;
    std::string listings;
    bool showName, skipBlank;
    int32_t compact;
    int32_t filterColumn;
    std::string pattern;
    std::string csvRows;  // after the header
    std::string tree;
  };
  const std::string twoNumbers = R"({"a":"x","b":"手机 13812345678 或 13987654321"})";
  // With two missing title fields, the title joins two empty values with one space, giving "{1}"
  // followed by two spaces.
  const Case cases[] = {
      {"all fields missing", {1, 2}, {"A", "B"}, "{}", true, false, 0, 0, "",
       "\r\n,", "{1}  \n\tA:\n\tB:\n"},
      {"no title fields", {}, {"A", "B"}, R"({"a":"1","b":"2"})", false, false, 0, 0, "",
       "\r\n1,2", "{1} \n\t1\n\t2\n"},
      {"compact mode keeps the CSV", {1}, {"A", "B"}, R"({"a":"1","b":"2"})", true, false, 1, 0,
       "", "\r\n1,2", "{1} 1\n"},
      {"empty title gives a leading colon", {}, {"A", ""}, R"({"a":"1","b":"2"})", true, false, 0,
       0, "", "\r\n1,2", "{1} \n\tA:1\n\t:2\n"},
      {"skip blank: a value of spaces of both widths is left out", {}, {"A", "B"},
       "{\"a\":\" \u3000 \",\"b\":\"k\"}", true, true, 0, 0, "", "\r\n,k",
       "{1} \n\tB:k\n"},
      {"two mobile numbers joined by a backslash", {}, {"A", "B"}, twoNumbers, false, false, 0, 2,
       "(1\\d{10})", "\r\nx,13812345678\\13987654321", "{1} \n\tx\n\t13812345678\\13987654321\n"},
      {"only the selected column is filtered", {}, {"A", "B"}, R"({"a":"12ab","b":"34cd"})",
       false, false, 0, 1, "\\d+", "\r\n12,34cd", "{1} \n\t12\n\t34cd\n"},
      {"the skip test looks at the filtered value", {}, {"A", "B"}, R"({"a":"x","b":"no digits"})",
       false, true, 0, 2, "\\d+", "\r\nx,", "{1} \n\tx\n"},
      {"blanks are removed from the pattern", {}, {"A", "B"}, R"({"a":"x","b":"a1b22"})", false,
       false, 0, 2, " \\d + ", "\r\nx,1\\22", "{1} \n\tx\n\t1\\22\n"},
      {"an empty pattern is no filter", {}, {"A", "B"}, R"({"a":"x","b":"a1,b2"})", false, false,
       0, 2, " \u3000 ", "\r\nx,a1.b2", "{1} \n\tx\n\ta1,b2\n"},
      {"an invalid pattern empties the value", {}, {"A", "B"}, R"({"a":"x","b":"a1"})", false,
       false, 0, 2, "(", "\r\nx,", "{1} \n\tx\n\t\n"},
      {"a quote or line break quotes the cell", {}, {"A", "B"},
       "{\"a\":\"say 'hi' \\\"x\\\"\",\"b\":\"l1\r\nl2\"}", false, false, 0, 0, "",
       "\r\n\"say 'hi' \\\"\"x\\\"\"\",\"l1\r\nl2\"", "{1} \n\tsay 'hi' \\\"x\\\"\n\tl1\r\nl2\n"},
  };
  // Each case starts from a fresh Extraction, so listing numbers restart at {1}.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extraction e({"a", "b"}, c.titleColumns, c.titles);
    e.state.g_compactMode = c.compact;
    // A column of 0 selects "不过滤", so the case's pattern is ignored.
    e.filterColumn(c.filterColumn, c.pattern);
    const std::string header = e.csv();
    e.extract(page(c.listings), c.showName, c.skipBlank);
    // Only what the page appended after the header is compared.
    EXPECT_EQ(e.csv().substr(header.size()), c.csvRows);
    EXPECT_EQ(treeLines(e.window), c.tree);
  }
}

TEST(ListingExtraction, HeaderTakesTitlesOrPathsAndQuotesWhatWouldBreakIt) {
  // "a,b" keeps its title with "\" for the comma. The title of blanks (a fullwidth space counts as
  // blank) and the empty title both fall back to their paths. The quoted title gets an enclosed
  // cell with doubled quotes.
  Extraction e({"p1", "p2", "p3", "p4"}, {}, {"a,b", " \u3000", "say \"x\"", ""});
  EXPECT_EQ(e.csv(), "a\\b,p2,\"say \"\"x\"\"\",p4");
}

TEST(ListingExtraction, PagesWithoutListingsAddNothing) {
  // Empty text, non-JSON text, an answer without the array and a cut-off array all give no
  // listings, so the count stays 0.
  for (const std::string& text : {std::string(), std::string("not json"),
                                  std::string(R"({"searchResultfoAllNum":"0"})"),
                                  std::string(R"({"searchResultInfo":[)")}) {
    SCOPED_TRACE(text);
    Extraction e({"a"}, {}, {"A"});
    e.extract(text);
    EXPECT_EQ(e.csv(), "A");
    EXPECT_TRUE(e.window.treeNodes(Control::树型框_JSON_search).empty());
    EXPECT_EQ(e.state.g_listingCount, 0);
  }
}

TEST(ListingExtraction, DeepNestingIsHarmless) {
  // A hostile answer nested 300 levels deep inside a listing, and one made only of brackets.
  std::string deep = R"({"a":"x","b":)";
  // Field b holds 300 nested objects and arrays, yet the listing is still counted and field a
  // read.
  for (int i = 0; i < 300; ++i) deep += R"({"c":[)";
  deep += "1";
  for (int i = 0; i < 300; ++i) deep += "]}";
  deep += "}";
  Extraction e({"a", "b"}, {}, {"A", "B"});
  e.extract(page(deep), false);
  EXPECT_EQ(e.state.g_listingCount, 1);
  // The substring ends one character past the CR LF, covering the header, the break and the first
  // cell's "x".
  EXPECT_EQ(e.csv().substr(0, e.csv().find("\r\n") + 3), "A,B\r\nx");
  // A page made only of brackets holds no listings, so the count stays at 1.
  e.extract(std::string(10000, '[') + std::string(10000, ']'));
  EXPECT_EQ(e.state.g_listingCount, 1);
}

TEST(ListingExtraction, FieldPathsReachIntoNestedValues) {
  // Nested and quoted paths, a path naming a container, and a title column that names no field
  // (which only a damaged saved run could hold) reading nothing.
  Extraction e({"b.c", "\"d.e\"", "b", "x"}, {1, 9}, {"C", "D", "B", "X"});
  e.extract(page(R"({"b":{"c":"1"},"d.e":"2"},{"b":{"c":"3"}})"), false);
  EXPECT_EQ(treeLines(e.window),
            "{1} 1 \n\t1\n\t2\n\t{\"c\":\"1\"}\n\t\n{2} 3 \n\t3\n\t\n\t{\"c\":\"3\"}\n\t\n");
  EXPECT_EQ(e.csv(), R"(C,D,B,X)" "\r\n" R"(1,2,"{""c"":""1""}",)" "\r\n" R"(3,,"{""c"":""3""}",)");
}

TEST(ListingExtraction, NumberingContinuesAcrossPages) {
  Extraction e({"a"}, {1}, {"A"});
  e.extract(page(R"({"a":"1"},{"a":"2"})"), false);
  // g_listingCount is not reset between pages, so the second page's listing is {3}.
  e.extract(page(R"({"a":"3"})"), false);
  EXPECT_EQ(treeLines(e.window), "{1} 1\n\t1\n{2} 2\n\t2\n{3} 3\n\t3\n");
}

TEST(ValueFilter, GivesWhatAFreshMatcherGives) {
  // One compiled pattern serves many values while its text stays the same, and runs of a class of
  // digits and punctuation are found without the engine; the results must be the engine's, and
  // must not depend on what the pattern searched before.
  const std::vector<std::string> patterns = {
      "([\\d+\\-]+)", "[\\d+\\-]+", "([0-9.]+)", "([\\d\\(\\)]+)", "([+]+)", "([\\d-]+)",
      "([\\d+\\-]*)", "([\\d+\\-]+?)", "([^\\d]+)", "([\\w]+)", "(1\\d{10})",
      "(\\d{3,4}\\-\\d{7,8})", "^\\d*", "(a|B)+", "[", "\\s$", "."};
  std::vector<Text> pieces;
  for (const char* piece : {"1", "0871-", "13812345678", "-", "+", " ", "\r\n", "\n", "电话：", "ab",
                            "B", "", "\u3000", "（0871）", "１２", ".", "(", ")"}) {
    pieces.push_back(utf8ToGbk(piece));
  }
  // Malformed byte sequences check that the byte scan and the engine still find the same runs.
  pieces.push_back("\x81" "1");  // a lead byte without its trail byte, then a digit
  pieces.push_back("\xFF");
  // A fixed seed makes every run of the test draw the same values.
  std::mt19937 random(7);
  ValueFilter reused;
  for (int round = 0; round < 4000; ++round) {
    const Text pattern = utf8ToGbk(patterns[random() % patterns.size()]);
    Text value;
    // Every 50th round builds a value of 1200 pieces, so long inputs are compared as well as short
    // ones.
    const int count = round % 50 == 0 ? 1200 : static_cast<int>(random() % 8);  // some long ones
    for (int i = count; i > 0; --i) value += pieces[random() % pieces.size()];
    // An empty separator in about a quarter of the rounds exercises the default "\".
    const Text separator = random() % 4 == 0 ? Text() : Text("/");
    // `reused` keeps its compiled pattern across rounds while filterValue compiles afresh, so
    // equality shows that neither reuse nor the byte scan changes the result.
    ASSERT_EQ(reused(value, pattern, separator), filterValue(value, pattern, separator))
        << gbkToUtf8(pattern) << " on " << gbkToUtf8(value);
  }
}

}  // namespace
}  // namespace vellox
