/*
 * Tests JsonDocument's loading and reading against the behaviour the header promises. Each test
 * loads JSON text, then checks either the raw pre-ordered node list through detail::nodeAt or the
 * answers of GetText, GetMemberCount, SplitRelativePath with GetTextBelow, and GetNodePath. The
 * rows below use type 0 for scalars, 1 for objects and 2 for arrays. The last test cross-checks
 * the tree-based query against JsonScanner::QueryText on the same text.
 */
#include "json/json_document.h"

#include <gtest/gtest.h>

#include "json/detail/node_store.h"

namespace vellox {
namespace {

// One expected node, with its fields in the order expectNodes compares them; level and ordinal
// both count from 1.
struct NodeRow {
  Text name;
  int32_t type;
  Text value;
  int32_t level, childCount, ordinal;
};

// Node indices start at 1, so row i is node i + 1. The count is asserted first so that a list of
// the wrong length stops the test before nodeAt reads past the end.
void expectNodes(const JsonNodeTree& tree, const std::vector<NodeRow>& rows) {
  ASSERT_EQ(tree.GetNodeCount(), static_cast<int32_t>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i + 1));
    const JsonNode n = detail::nodeAt(tree, static_cast<int32_t>(i + 1));
    EXPECT_EQ(n.name, rows[i].name);
    EXPECT_EQ(n.type, rows[i].type);
    EXPECT_EQ(n.value, rows[i].value);
    EXPECT_EQ(n.level, rows[i].level);
    EXPECT_EQ(n.childCount, rows[i].childCount);
    EXPECT_EQ(n.ordinal, rows[i].ordinal);
  }
}

// Each container is followed directly by its descendants. Container values below the root lose the
// blanks outside strings, as "b" shows, while the root keeps the text as given. Elements are named
// "[1]", "[2]" and ordinals count siblings from 1.
TEST(JsonDocument, LoadBuildsThePreOrderedList) {
  JsonDocument doc;
  const std::string text = R"({"a": 1, "b": [true, {"c": "x"}]})";
  doc.Load(text);
  expectNodes(doc.tree(), {
                              {"JSON", 1, text, 1, 2, 1},
                              {"a", 0, "1", 2, 0, 1},
                              {"b", 2, R"([true,{"c":"x"}])", 2, 2, 2},
                              {"[1]", 0, "true", 3, 0, 1},
                              {"[2]", 1, R"({"c":"x"})", 3, 1, 2},
                              {"c", 0, R"("x")", 4, 0, 1},
                          });
  // Only the root sits at level 1.
  EXPECT_EQ(doc.tree().topLevelCount(), 1);
}

TEST(JsonDocument, LoadEdgeCases) {
  JsonDocument doc;
  doc.Load("{}");
  expectNodes(doc.tree(), {{"JSON", 1, "{}", 1, 0, 1}});
  doc.Load("[ ]");
  expectNodes(doc.tree(), {{"JSON", 2, "[ ]", 1, 0, 1}});
  doc.Load("[1,2,3]", 1);
  EXPECT_EQ(doc.tree().GetName(2), "[0]");
  EXPECT_EQ(doc.tree().GetName(4), "[2]");
  doc.Load("[1,2,3]");
  EXPECT_EQ(doc.tree().GetName(2), "[1]") << "a second load leaves nothing of the first";
  EXPECT_EQ(detail::nodeAt(doc.tree(), 1).ordinal, 1);
  // Text that is not JSON still gives a tree: the root becomes an array whose single scalar
  // element holds the whole text.
  doc.Load("abc");
  expectNodes(doc.tree(), {{"JSON", 2, "abc", 1, 1, 1}, {"[1]", 0, "abc", 2, 0, 1}});
  doc.Load(R"({"k":"v","k":"w"})");
  EXPECT_EQ(doc.GetText("k"), "v") << "duplicate keys: the first wins";
  // Both duplicate members are kept as nodes (root plus two); lookups stop at the first.
  EXPECT_EQ(doc.tree().GetNodeCount(), 3);
  doc.Load(R"([[[{"a":[1]}]]])");
  // Root, three nested arrays, the object, "a" and its element make 6 nodes, one per level, so the
  // innermost sits at level 6.
  EXPECT_EQ(doc.tree().GetNodeCount(), 6);
  EXPECT_EQ(doc.tree().GetLevel(6), 6);
  EXPECT_EQ(doc.GetText("[1].[1].[1].a.[1]"), "1");
}

TEST(JsonDocument, PathQueries) {
  JsonDocument doc;
  const Text text = R"({"searchResultInfo":[{"t":"A"},{"t":"B"}],"a":{"b.c":{"d":" \"q\" "}}})";
  doc.Load(text);
  EXPECT_EQ(doc.GetMemberCount("searchResultInfo"), 2);
  EXPECT_EQ(doc.GetText("searchResultInfo.[2].t"), "B");
  // With default paths, elements start at [1], so [0] names nothing.
  EXPECT_EQ(doc.GetText("searchResultInfo.[0].t"), "");
  EXPECT_EQ(doc.GetText("a.\"b.c\".d"), "\\\"q\\\"") << "quoted segment; escaped quotes restored";
  EXPECT_EQ(doc.GetText("a.''b.c''.d"), "\\\"q\\\"");
  EXPECT_EQ(doc.GetText("SearchResultInfo.[1].t"), "") << "names keep their letter case";
  EXPECT_EQ(doc.GetText("searchResultInfo.[1]"), R"({"t":"A"})") << "an object gives its text";
  EXPECT_EQ(doc.GetMemberCount("searchResultInfo.[1].t"), 0) << "a scalar has no members";
  EXPECT_EQ(doc.GetMemberCount("nothing"), 0);
  // The empty path is the root, which has two members.
  EXPECT_EQ(doc.GetMemberCount(""), 2);
  int32_t node = 0;
  EXPECT_EQ(doc.GetMemberCount("a", &node), 1);
  EXPECT_EQ(doc.tree().GetName(node), "a");

  // fromNode: the path is still written from the root.
  const int32_t second = doc.tree().FindByName(3, "[2]", 2);
  EXPECT_EQ(doc.GetText("searchResultInfo.[2].t", second), "B");
  // From a level-3 node, the first two segments are taken as leading to it. This path has no
  // segment left, so the search never moves and gives "".
  EXPECT_EQ(doc.GetText("searchResultInfo.[2]", second), "") << "no segment moved the search";

  doc.Load(text, 1);
  EXPECT_EQ(doc.GetText("searchResultInfo[0].t"), "A");
  // Both member names are single raw bytes; the query must pick the member whose name matches the
  // path's byte exactly.
  doc.Load("{\"\xFF\":[5],\"?\":[7]}", 1);
  EXPECT_EQ(doc.GetText("\xFF[0]"), "5") << "a byte outside GBK names its own member, not \"?\"";
  doc.Load(text, 1);
  EXPECT_EQ(doc.GetText("searchResultInfo.[0].t"), "A");
  EXPECT_EQ(doc.GetMemberCount("searchResultInfo.[0]"), 1);
  EXPECT_EQ(doc.GetMemberCount("searchResultInfo[0]"), 0) << "member counts take the dotted form only";
}

// Reading below a node with a path split once gives what the whole path from the root gives,
// whatever the path holds; a path whose split could depend on what comes before it is refused.
TEST(JsonDocument, ReadingBelowANodeMatchesTheWholePath) {
  JsonDocument doc;
  doc.Load(R"({"list":[{"a":"1","b":{"c":" x ","":"e"},"":"empty","a b":"sp"},)"
           R"({"a":"2","b":[7,8]},[9],{"a":"dup","a":"second"}]})");
  const std::vector<Text> paths = {"a", "b", "b.c", "b.", "b.[2]", "", ".", "a.", "x",
                                   " a ", "a b", "b..c", "\u0041", "[1]"};
  // i runs over 0 and 5 as well, which have no element. There listing stays -1, and GetTextBelow
  // must then give the same "" as the full path.
  for (int32_t i = 0; i <= 5; ++i) {
    const Text prefix = "list.[" + intToText(i) + "]";
    int32_t listing = -1;
    doc.GetMemberCount(prefix, &listing);
    for (const Text& path : paths) {
      SCOPED_TRACE(prefix + "." + path);
      const auto segments = doc.SplitRelativePath(path);
      ASSERT_TRUE(segments.has_value());
      EXPECT_EQ(doc.GetTextBelow(listing, *segments), doc.GetText(prefix + "." + path));
    }
  }
  EXPECT_FALSE(doc.SplitRelativePath("\"b.c\"").has_value());
  EXPECT_FALSE(doc.SplitRelativePath("''b''").has_value());
  doc.Load(R"({"list":[{"a":"1"}]})", 1);
  // With standard paths, even a plain path is refused.
  EXPECT_FALSE(doc.SplitRelativePath("a").has_value()) << "standard paths are rewritten whole";
}

TEST(JsonDocument, WholeTextAndCleaning) {
  JsonDocument doc;
  doc.Load("{\r\n  \"a\" : [ 1, 2 ],\r\n  \"s\" : \"  x y  \"\r\n}");
  // The expected text shows the cleaning: line breaks and blanks around members go and the
  // string's edge blanks are trimmed, yet the blanks inside the array stay.
  EXPECT_EQ(doc.GetText(""), "{\"a\":[ 1, 2 ],\"s\":\"x y\"}") << "blanks inside strings go too";
  EXPECT_EQ(doc.GetText("s"), "x y");
  EXPECT_EQ(JsonDocument::CleanValue("\"a\\\\b\\nc\\u4e2d\""), "a\\\\b\\nc\\u4e2d") << "other escapes stay";
  EXPECT_EQ(JsonDocument::CleanValue("true"), "true");
}

TEST(JsonDocument, NodePathsLeadBackToTheirNodes) {
  JsonDocument doc;
  doc.Load(R"({"a":1,"b":[{"x.y":"v"},[2,3]],"c":{"d":null}})");
  EXPECT_EQ(doc.GetNodePath(1), "");
  EXPECT_EQ(doc.GetNodePath(2), "a");
  for (int32_t i = 2; i <= doc.tree().GetNodeCount(); ++i) {
    const Text path = doc.GetNodePath(i);
    SCOPED_TRACE(path);
    // Every node's path read back through GetText must give that node's own cleaned value.
    EXPECT_EQ(doc.GetText(path), JsonDocument::CleanValue(doc.tree().GetValue(i)));
  }
  EXPECT_EQ(doc.GetNodePath(4), "b.[1]");
  // A name containing a dot comes back quoted, so the path splits at the right places.
  EXPECT_EQ(doc.GetNodePath(5), "b.[1].\"x.y\"");
  doc.Load(R"({"b":[0,1]})", 1);
  // Under standard paths, node 4 is the second element, named "[1]", and GetText reads that name
  // back.
  EXPECT_EQ(doc.GetNodePath(4), "b.[1]");
  EXPECT_EQ(doc.GetText(doc.GetNodePath(4)), "1");
}

// Lookups first hop over the siblings and, under a node looked into often, switch to a table of
// its children: both must give the first node of a name, also after an edit renames one.
TEST(JsonDocument, RepeatedLookupsKeepFindingTheFirstOfAName) {
  Text json = "{";
  for (int k = 0; k < 60; ++k) json += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
  json += "\"k5\":\"second\",\"list\":[";
  for (int k = 0; k < 30; ++k) json += (k > 0 ? "," : "") + std::to_string(100 + k);
  json += "]}";
  JsonDocument doc;
  doc.Load(json);
  // Repeated rounds query the same parents often enough for lookups to switch from hopping over
  // siblings to the child table. Both ways must give the same answers.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int k = 0; k < 60; ++k) ASSERT_EQ(doc.GetText("k" + std::to_string(k)), std::to_string(k));
    for (int k = 1; k <= 30; ++k) ASSERT_EQ(doc.GetText("list.[" + std::to_string(k) + "]"), std::to_string(99 + k));
    EXPECT_EQ(doc.GetText("k60"), "");
  }
  // FindByName finds the first of the two "k5" members.
  const int32_t first = doc.tree().FindByName(2, "k5", 1);
  ASSERT_EQ(doc.tree().GetValue(first), "5");
  doc.editableTree().SetName(first, "renamed");
  // After the first is renamed, "k5" must reach the later duplicate, so the lookup has to see the
  // rename.
  EXPECT_EQ(doc.GetText("k5"), "second");
  EXPECT_EQ(doc.GetText("renamed"), "5");
}

TEST(JsonDocument, HostileInputNeverCrashes) {
  JsonDocument doc;
  doc.Load(std::string(100000, '['));  // deep nesting that never closes
  EXPECT_GE(doc.tree().GetNodeCount(), 1);
  const Text deep = std::string(5000, '[') + std::string(5000, ']');
  doc.Load(deep);
  // One node per level down to the limit; the deepest kept node has no children.
  EXPECT_EQ(doc.tree().GetNodeCount(), kMaxJsonDepth) << "no descent below the depth limit";
  EXPECT_EQ(doc.tree().GetLevel(kMaxJsonDepth), kMaxJsonDepth);
  EXPECT_EQ(doc.tree().GetType(kMaxJsonDepth), 2);
  EXPECT_EQ(doc.tree().GetChildCount(kMaxJsonDepth), 0) << "kept, raw, without children";
  // The node at level L holds the array that opens at the L-th bracket: 5000 - L + 1 opening
  // brackets and as many closing ones.
  EXPECT_EQ(doc.tree().GetValue(kMaxJsonDepth).size(), 2u * (5000 - kMaxJsonDepth + 1));
  // The explicit length keeps the embedded NUL; the bytes around it must not hide the later member
  // "b".
  doc.Load(Text("{\"a\":\"\0\xff\x81\",\"b\":1}", 17));
  EXPECT_EQ(doc.GetText("b"), "1");
  doc.Load("{\"a\":\"" + std::string(10 << 20, 'x') + "\"}");
  EXPECT_EQ(doc.GetText("a").size(), std::size_t{10} << 20);
  // A truncated string loses only what follows it; the member before is still read.
  doc.Load("{\"a\":1,\"b\":\"unterminated");
  EXPECT_EQ(doc.GetText("a"), "1");
}

// The tree-less query follows a path exactly as far as a loaded tree has nodes: down to the
// depth limit, where a container keeps its raw text, and no deeper.
TEST(JsonDocument, QueryTextStopsWhereTheTreeDoes) {
  const Text deep = Text(300, '[') + "7" + Text(300, ']');
  JsonDocument doc;
  doc.Load(deep);
  JsonScanner scanner;
  Text path = "[1]";
  // With n segments the path reaches level n + 1. Once that would pass kMaxJsonDepth, the tree has
  // no node there and the value is "". QueryText on the raw text must agree at every length.
  for (int32_t segments = 1; segments <= kMaxJsonDepth; ++segments, path += ".[1]") {
    const Text expected = doc.GetText(path);
    ASSERT_EQ(expected.empty(), segments >= kMaxJsonDepth) << segments << " segments";
    ASSERT_EQ(scanner.QueryText(deep, path), expected) << segments << " segments";
  }
}

}  // namespace
}  // namespace vellox
