// The library against the step-by-step transcription of the loading algorithm: the same node
// list (names, kinds, values, levels, child counts, ordinals) for realistic pages, pretty-printed
// pages, truncated and mangled pages, and random JSON-like texts full of traps.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "json/detail/json_direct_load.h"
#include "json/detail/node_store.h"
#include "json/json_document.h"
#include "json/testing/json_reference.h"
#include "listing_generator.h"
#include "text/codepage.h"

namespace vellox {
namespace {

void expectSameTree(const Text& json, int32_t standardPaths = 0) {
  JsonDocument doc;
  doc.Load(json, standardPaths);
  const JsonNodeTree expected = reference::load(json, standardPaths);
  const JsonNodeTree& actual = doc.tree();
  ASSERT_EQ(actual.GetNodeCount(), expected.GetNodeCount()) << "input: " << json.substr(0, 300);
  for (int32_t i = 1; i <= actual.GetNodeCount(); ++i) {
    const JsonNode a = detail::nodeAt(actual, i);
    const JsonNode e = detail::nodeAt(expected, i);
    ASSERT_EQ(a, e) << "node " << i << ": [" << a.name << "|" << a.type << "|" << a.value << "|"
                    << a.level << "|" << a.childCount << "|" << a.ordinal << "] expected ["
                    << e.name << "|" << e.type << "|" << e.value << "|" << e.level << "|"
                    << e.childCount << "|" << e.ordinal << "] input: " << json.substr(0, 300);
  }
  ASSERT_EQ(actual.topLevelCount(), expected.topLevelCount());
}

Text page(const std::string& keyword, int32_t offset) {
  directory::SearchQuery query;
  query.keyword = keyword;
  query.offset = offset;
  return utf8ToGbk(directory::searchAnswer(query, {}));
}

Text prettyPrinted(const Text& compact) {
  Text out;
  bool inString = false;
  int depth = 0;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (c == '"' && (i == 0 || compact[i - 1] != '\\')) inString = !inString;
    if (!inString && (c == '}' || c == ']')) out += "\r\n" + std::string(2 * --depth, ' ');
    out.push_back(c);
    if (!inString && (c == '{' || c == '[')) out += "\r\n" + std::string(2 * ++depth, ' ');
    if (!inString && c == ',') out += "\r\n" + std::string(2 * depth, ' ');
    if (!inString && c == ':') out += " ";
  }
  return out;
}

TEST(JsonEquivalence, RealisticPages) {
  for (const auto& [keyword, offset] : {std::pair{"五金", 0}, {"办公用品", 40}, {"", 0}}) {
    const Text text = page(keyword, offset);
    expectSameTree(text);
    expectSameTree(text, 1);
    expectSameTree(prettyPrinted(text));
  }
}

// The last character boundary at or before byte `pos`: cuts and insertions keep the text valid
// GBK, so that the pages stay realistic.
std::size_t boundaryAtOrBefore(const Text& t, std::size_t pos) {
  std::size_t p = 0;
  while (p < pos && p + charLength(t, p) <= pos) p += charLength(t, p);
  return p;
}

TEST(JsonEquivalence, TruncatedAndMangledPages) {
  const Text text = page("机电", 0).substr(0, 12000);
  std::mt19937 random(7);
  for (int i = 0; i < 60; ++i) {
    Text t = text.substr(0, boundaryAtOrBefore(text, random() % text.size()));  // truncated
    for (int k = 0; k < 8; ++k) {                      // structural characters dropped in
      const char inserts[] = {'{', '}', '[', ']', '"', ',', ':', '\\', '|', ' '};
      const std::size_t at = boundaryAtOrBefore(t, random() % (t.size() + 1));
      t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), inserts[random() % 10]);
    }
    expectSameTree(t);
  }
}

// Random nested values built from pieces that stress the cutting rules.
Text randomValue(std::mt19937& random, int depth) {
  static const std::vector<Text> scalars = {
      "1", "-2.5e3", "true", "null", "\"s\"", "\"a,b\"", "\"}{][\"", "\"q\\\"x\"", "\"\\\\\"",
      "\" edge \"", "\"\xD6\xD0\xCE\xC4\"", "\"\x81\x5C\"", "\"\xA1\xA1\"", "abc", "\"\"", "\"|\\|\"",
      "\"a\r\nb\"", "\"'' ''\""};
  const int choice = static_cast<int>(random() % (depth > 3 ? 1 : 4));
  if (choice == 0) return scalars[random() % scalars.size()];
  const int n = static_cast<int>(random() % 4);
  const char* blanks[] = {"", " ", "\r\n  ", "\t", "\xA1\xA1"};
  auto blank = [&] { return Text(blanks[random() % 5]); };
  Text out = choice == 1 ? "[" : "{";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += blank() + "," + blank();
    if (choice != 1) out += blank() + "\"k" + std::to_string(random() % 3) + "\"" + blank() + ":" + blank();
    out += randomValue(random, depth + 1);
  }
  return out + blank() + (choice == 1 ? "]" : "}");
}

TEST(JsonEquivalence, RandomTexts) {
  std::mt19937 random(20261211);
  for (int i = 0; i < 3000; ++i) {
    const Text text = randomValue(random, 0);
    expectSameTree(text);
    if (i % 10 == 0) expectSameTree(text.substr(0, boundaryAtOrBefore(text, random() % (text.size() + 1))));
  }
}

// Values that the one-pass load accepts most of the time, with the traps that could make it
// differ from cutting level by level: structure, escapes and double-byte characters whose second
// byte looks like structure inside strings; blanks and full-width spaces around everything;
// empty and blank containers, trailing commas, keys without values; bare values whose bytes
// look like structure outside strings.
Text plainValue(std::mt19937& random, int depth) {
  static const std::vector<Text> scalars = {
      "1", "-2.5e3", "true", "null", "\"s\"", "\"a,b:c\"", "\"}{][\"", "\"q\\\"x\\\"\"",
      "\" edge \"", "\"\xD6\xD0\xCE\xC4\"", "\"\x81\x5C\"", "\"\x81\x5D\x81\x7D\x81\x5B\"",
      "\"\xA1\xA1x\xA1\xA1\"", "\"\"", "\"''\"", "\xD6\xD0", "\x81\x5D", "1 2", "\"a\" \"b\"", "",
      "\"\\\\\"", "\"|\\|\"", "\"a \t\r\n b\"", "\"x\\ \""};
  static const std::vector<Text> blanks = {"", "", " ", "\t", "\xA1\xA1", "  ", "", "", "", "\n "};
  static const std::vector<Text> keys = {"\"k\"", "\"k\"", "\" k \"", "k", "\"k.1\"", "\"\"", "\"\xD6\xD0\""};
  auto blank = [&] { return blanks[random() % blanks.size()]; };
  const int choice = static_cast<int>(random() % (depth > 4 ? 1 : 5));
  if (choice == 0) return blank() + scalars[random() % scalars.size()] + blank();
  const bool array = choice % 2 == 1;
  const int n = static_cast<int>(random() % 4);
  Text out = array ? "[" : "{";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += blank() + "," + blank();
    if (!array) out += blank() + keys[random() % keys.size()] + blank() + ":" + blank();
    out += plainValue(random, depth + 1);
  }
  if (random() % 12 == 0) out += ",";
  if (!array && random() % 12 == 0) out += "\"dangling\"";
  return out + blank() + (array ? "]" : "}");
}

void expectSameAsCutting(const Text& text, int32_t standardPaths, int& accepted) {
  JsonNodeTree direct;
  if (!detail::loadDirect(text, standardPaths, direct, {})) {
    EXPECT_EQ(direct.GetNodeCount(), 0);
    return;
  }
  ++accepted;
  const JsonNodeTree expected = reference::load(text, standardPaths);
  ASSERT_EQ(direct.GetNodeCount(), expected.GetNodeCount()) << "input: " << text;
  for (int32_t i = 1; i <= direct.GetNodeCount(); ++i) {
    ASSERT_EQ(detail::nodeAt(direct, i), detail::nodeAt(expected, i)) << "node " << i << " input: " << text;
  }
  // Lookups on the one-pass tree (which takes its subtree ends from the load) agree with those on
  // the built one: among a node's children, and among the siblings after a node.
  for (int32_t i = 1; i <= direct.GetNodeCount(); ++i) {
    const int32_t level = expected.GetLevel(i);
    const Text name = expected.GetName(i);
    const int32_t parent = expected.GetParent(i);
    ASSERT_EQ(direct.FindByName(level, name, parent), expected.FindByName(level, name, parent))
        << "node " << i << " input: " << text;
    ASSERT_EQ(direct.FindByName(level, name, i), expected.FindByName(level, name, i))
        << "after node " << i << " input: " << text;
  }
}

TEST(JsonEquivalence, OnePassLoadGivesTheCuttingResult) {
  std::mt19937 random(1211);
  int accepted = 0;
  const int count = 4000;
  for (int i = 0; i < count; ++i) {
    const Text text = plainValue(random, 0);
    expectSameAsCutting(text, i % 2, accepted);
    if (i % 8 == 0) expectSameAsCutting("cb(" + text + ");", 0, accepted);
    if (i % 8 == 4) expectSameAsCutting(text + "{\"z\":1}", 0, accepted);
  }
  // The generator must reach the one-pass load often, or the comparison proves little.
  EXPECT_GT(accepted, count / 4);

  // Realistic pages go the one-pass way; nesting beyond its depth goes the other.
  for (const auto& [keyword, offset] : {std::pair{"五金", 0}, {"办公用品", 40}}) {
    const int before = accepted;
    expectSameAsCutting(page(keyword, offset), 0, accepted);
    EXPECT_EQ(accepted, before + 1) << keyword;
  }
  for (const int depth : {detail::kDirectLoadMaxDepth - 1, detail::kDirectLoadMaxDepth + 1}) {
    const Text deep = Text(static_cast<std::size_t>(depth), '[') + "1" + Text(static_cast<std::size_t>(depth), ']');
    JsonNodeTree direct;
    EXPECT_EQ(detail::loadDirect(deep, 0, direct, {}), depth < detail::kDirectLoadMaxDepth);
    expectSameTree(deep);
  }
}

}  // namespace
}  // namespace vellox
