/*
 * Tests of JsonScanner, mostly table-driven: splitting objects and arrays, choosing the top kind,
 * the masked buffer, spans and balance tests, escape protection, path splitting and the path
 * lookup. Cases that cut text build a fresh scanner, so find memos and balance counts never carry
 * over from one case to the next. The `detail` helpers read the scanner's two buffers directly. A
 * randomized test checks the byte scan of escape protection against the three literal
 * replacements.
 */
#include "json/json_scanner.h"

#include <gtest/gtest.h>

#include <random>

#include "json/detail/scanner_internal.h"
#include "text/gbk_literal.h"

namespace vellox {
namespace {

using namespace literals;

// Expected values are raw and trimmed, so an escaped quote still shows as backslash + two
// apostrophes. Members of a following object join because ReadKey, called at a closing brace,
// jumps to the next "{". A value that never balances makes valueEnd return -1, which ends the
// loop.
TEST(JsonScanner, SplitObject) {
  struct Case {
    const char* name;
    Text text;
    std::vector<JsonMember> expected;
  };
  const Case cases[] = {
      {"string with a comma and a brace", R"({"k":"a,b}c"})", {{"k", R"("a,b}c")"}}},
      {"inner object", R"({"a":{"b":1},"c":2})", {{"a", R"({"b":1})"}, {"c", "2"}}},
      {"blanks around colons and commas", R"({ "a" : 1 , "b" : "x" })", {{"a", "1"}, {"b", R"("x")"}}},
      {"escaped quote does not end the string", R"({"k":"say \"hi\", ok"})", {{"k", R"("say \''hi\'', ok")"}}},
      {"quote after an escaped backslash ends it", R"({"k":"a\\","m":1})", {{"k", R"("a\\")"}, {"m", "1"}}},
      {"spaces inside the key's quotes", R"({" key ":1})", {{"key", "1"}}},
      {"wrapped in other text", R"(callback({"a":1,"b":[2]}); // done)", {{"a", "1"}, {"b", "[2]"}}},
      {"a following object's members join", R"({"a":1} {"b":2})", {{"a", "1"}, {"b", "2"}}},
      {"empty object", "{}", {}},
      {"unquoted key", "{a:1}", {{"a", "1"}}},
      {"duplicate keys are kept", R"({"a":1,"a":2})", {{"a", "1"}, {"a", "2"}}},
      {"value that never balances is dropped", R"({"a":1,"b":[1,2})", {{"a", "1"}}},
      {"Chinese value", R"({"名称":"五金"})"_gbk, {{"名称"_gbk, R"("五金")"_gbk}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonScanner scanner;
    std::vector<JsonMember> members;
    EXPECT_EQ(scanner.SplitObject(c.text, true, members), static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(members, c.expected);
  }
}

// "[]" and "[ ]" both give one empty element, which SplitArray clears. In "[1,[2" no candidate
// after "1" ever balances before find returns -1, so that element is dropped.
TEST(JsonScanner, SplitArray) {
  struct Case {
    const char* name;
    Text text;
    std::vector<Text> expected;
  };
  const Case cases[] = {
      {"nested array then number", "[[1,2],3]", {"[1,2]", "3"}},
      {"two objects", R"([{"a":1},{"b":2}])", {R"({"a":1})", R"({"b":2})"}},
      {"empty", "[]", {}},
      {"empty with a blank", "[ ]", {}},
      {"strings with commas", R"(["a,b", "c]"])", {R"("a,b")", R"("c]")"}},
      {"blanks trimmed", "[ 1 , 2 ]", {"1", "2"}},
      {"unterminated element ends the list", "[1,[2", {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonScanner scanner;
    std::vector<Text> elements;
    scanner.SplitArray(c.text, true, elements);
    EXPECT_EQ(elements, c.expected);
  }
}

TEST(JsonScanner, SplitTopAndMasking) {
  JsonScanner scanner;
  std::vector<JsonMember> members;
  std::vector<Text> elements;
  int32_t kind = 0;
  // Pass 1 finds no opener in "abc", so pass 2 splits "[abc]". Kind 2 is the array kind, the same
  // value KindOf gives "[1]".
  EXPECT_EQ(scanner.SplitTop("abc", &members, &elements, &kind), 1);
  EXPECT_EQ(kind, 2) << "no opener: read as a one-element array";
  EXPECT_EQ(elements, std::vector<Text>{"abc"});
  EXPECT_EQ(scanner.SplitTop(R"("{x" [1])", &members, &elements, &kind), 1);
  EXPECT_EQ(kind, 2) << "a brace inside a string is no opener";

  scanner.SetText(R"({"a b":"c,d"})");
  EXPECT_EQ(detail::plainText(scanner), R"({"a b":"c,d"})");
  // Each quote pair keeps its quotes and has its inside blanked, so the ":" and "," that stay
  // visible are all structural.
  EXPECT_EQ(detail::maskedText(scanner), R"({"   ":"   "})");
  // Stretch 2..12 holds no brace and four quotes. With to = 14, the stretch reaches the "}" at 13,
  // and the brace count becomes -1.
  EXPECT_TRUE(scanner.IsBalanced(1, 13)) << "strictly between the braces";
  EXPECT_FALSE(scanner.IsBalanced(1, 14)) << "the closing brace is inside the stretch";
  EXPECT_FALSE(scanner.IsBalanced(-1, 5));
  // Quotes at 2 and 6 lie strictly between 1 and 7, an even count. Between 1 and 3 only the one at
  // 2 does.
  EXPECT_TRUE(scanner.IsOutsideString(1, 7));
  EXPECT_FALSE(scanner.IsOutsideString(1, 3));

  scanner.SetText(R"({"k":"x)");
  EXPECT_EQ(detail::maskedText(scanner), R"({" ":"x)") << "an unpaired last quote leaves the rest";
  int32_t next = 0;
  // The quotes at 2 and 4 bound the key. The colon at 5 lies after them, so next = 5.
  EXPECT_EQ(scanner.ReadKey(1, next), "k");
  // No "," or "}" follows, so the candidate is the end, 8. The stretch 6..7 holds one quote and
  // fails; the next round yields 8 again, the same mark, so valueEnd gives -1.
  EXPECT_EQ(scanner.ReadValue(next, next), "超出"_gbk);
  EXPECT_EQ(next, -1);
}

TEST(JsonScanner, SmallOperations) {
  EXPECT_EQ(JsonScanner::KindOf("[1]"), 2);
  EXPECT_EQ(JsonScanner::KindOf("{}"), 1);
  EXPECT_EQ(JsonScanner::KindOf("\"[\""), 0);
  EXPECT_EQ(JsonScanner::KindOf(""), 0);
  // Only a backslash followed by two apostrophes is turned back; a bare "''" stays.
  EXPECT_EQ(JsonScanner::RestoreEscapedQuotes("a\\''b''"), "a\\\"b''");
  int32_t pos = 0;
  // "[" at 3 comes before "{" at 4, giving result 2. In "a\"{" the quote at 2 comes first, so pos
  // is 2 and the result is 0.
  EXPECT_EQ(JsonScanner::FindFirstStructure("ab[{", pos), 2);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(JsonScanner::FindFirstStructure("a\"{", pos), 0);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(JsonScanner::FindFirstStructure("abc", pos), 0);
  EXPECT_EQ(pos, -1);

  JsonScanner scanner;
  scanner.SetText("0123456789");
  // Position 1 is "0". Exclusive 2..5 gives positions 3..4; the other two calls are clamped to
  // 1..10.
  EXPECT_EQ(scanner.GetSpan(2, 5), "23");
  EXPECT_EQ(scanner.GetSpan(2, 5, true), "1234");
  EXPECT_EQ(scanner.GetSpan(9, 20), "9");
  EXPECT_EQ(scanner.GetSpan(-1, 2), "0");
}

// The last case holds a "|", so it takes the literal path. Its two backslashes become "\|\|", and
// the third step then turns both that and the text's own "\|\|" into "\\".
TEST(JsonScanner, EscapeProtection) {
  struct Case {
    const char* name;
    std::string text, expected;
  };
  const Case cases[] = {
      {"escaped quote", R"(a\"b)", R"(a\''b)"},
      {"escaped backslash then quote", R"(a\\"b)", R"(a\\"b)"},
      {"three backslashes then quote", R"(a\\\"b)", R"(a\\\''b)"},
      {"no backslash", R"("ab")", R"("ab")"},
      {"trail byte backslash is no escape", "\x81\x5C\"", "\x81\x5C\""},
      {"the text's own bars join the pairs", R"(\|\|\\"x)", R"(\\\\"x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::protectEscapedQuotes(c.text), c.expected);
  }
}

// The scan over backslash bytes gives what the three literal replacements give, also where a
// backslash or a quote byte sits next to double-byte characters whose second byte is a backslash.
TEST(JsonScanner, EscapeProtectionEqualsTheLiteralReplacements) {
  const std::vector<Text> pieces = {"\\", "\\\\", "\"", "'", "|", "a", " ", "\x81\x5C",
                                    "\x81\x5C\x5C", "中"_gbk, "省、"_gbk, "\xA1", "\x81"};
  // A fixed seed makes a failing input reproducible.
  std::mt19937 random(20261211);
  for (int i = 0; i < 20000; ++i) {
    Text t;
    const int length = static_cast<int>(random() % 16);
    for (int k = 0; k < length; ++k) {
      const std::size_t piece = random() % pieces.size();
      // A bar sends the text down the literal path; keep most texts without one.
      if (pieces[piece] == "|" && random() % 4 != 0) continue;
      t += pieces[piece];
    }
    Text literal = replaceAll(t, "\\\\", "\\|\\|", false);
    literal = replaceAll(literal, "\\\"", "\\''", false);
    literal = replaceAll(literal, "\\|\\|", "\\\\", false);
    ASSERT_EQ(detail::protectEscapedQuotes(t), literal) << "input: [" << t << "]";
  }
}

// In `a."b.c` the quote before the second dot is unpaired, so the loop moves on. Once no dot is
// left the quote check is skipped, and `"b.c` becomes the last segment.
TEST(JsonScanner, Paths) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> segments;
  };
  const Case cases[] = {
      {"dotted", "searchResultInfo.[3].searchResultfoTitle", {"searchResultInfo", "[3]", "searchResultfoTitle"}},
      {"quoted segment holds dots", R"(a."b.c".d)", {"a", "b.c", "d"}},
      {"apostrophe pairs", "a.''b.c''.d", {"a", "b.c", "d"}},
      {"two dots in a row", "a..b", {"a", "", "b"}},
      {"edge blanks of a segment", " a . b ", {"a", "b"}},
      {"unpaired last quote takes the rest", R"(a."b.c)", {"a", "b.c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonScanner scanner;
    EXPECT_EQ(scanner.SplitPath(c.path), static_cast<int32_t>(c.segments.size()));
    std::vector<Text> segments;
    scanner.GetPathSegments(segments);
    EXPECT_EQ(segments, std::vector<Text>(c.segments.begin(), c.segments.end()));
  }
  EXPECT_EQ(JsonScanner::NormalizePath("data[0].name", 1), "data.[0].name");
  EXPECT_EQ(JsonScanner::NormalizePath("a[0][1]", 1), "a.[0][1]");
  // The pattern needs one character that is not a dot before the bracket. "[0]" has none, and in
  // "a[0][1]" the "]" before "[1]" was already used by the first match.
  EXPECT_EQ(JsonScanner::NormalizePath("[0].a", 1), "[0].a");
  EXPECT_EQ(JsonScanner::NormalizePath("data.[0].name", 0), "data[0].name");
  EXPECT_EQ(JsonScanner::NormalizePath("x", 7), "");
}

TEST(JsonScanner, QueryTextWithoutATree) {
  JsonScanner scanner;
  const Text json = R"({"a":{"b":[10,{"c":" \"x\" "}]},"d":2})";
  // Indices count from 1 unless standardPaths is set, which subtracts one. The result is trimmed,
  // its quotes are stripped, and its escaped quotes are restored.
  EXPECT_EQ(scanner.QueryText(json, "a.b.[2].c"), "\\\"x\\\"");
  EXPECT_EQ(scanner.QueryText(json, "a.b.[1]"), "10");
  EXPECT_EQ(scanner.QueryText(json, "a.b.[0]", true), "10");
  EXPECT_EQ(scanner.QueryText(json, "d"), "2");
  EXPECT_EQ(scanner.QueryText(json, "x"), "");
  // An empty path returns Compact(json) without a lookup.
  EXPECT_EQ(scanner.QueryText("{ \"a\" : 1 }", ""), "{\"a\": 1 }");
}

}  // namespace
}  // namespace vellox
