#include "pattern/regex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "text/gbk_literal.h"

namespace vellox {
namespace {

using namespace literals;

TEST(Regex, DefaultFlagsAreCaselessMultilineGlobal) {
  RegexObject r;
  r.Create("abc");
  EXPECT_EQ(r.Execute("xABCx abc"), 2) << "case ignored, every match";
  r.Create("^x");
  EXPECT_EQ(r.Execute("x1\nx2\r\nx3\rx4"), 4) << "a caret anchors at every line start, after CR too";
  r.Create("\\d$");
  EXPECT_EQ(r.Execute("a1\r\nb2\rc3\nd4"), 4) << "a dollar anchors before CR and LF";
  r.Create("abc", false, false, false);
  EXPECT_EQ(r.Execute("ABC abc abc"), 1) << "flags off: case kept, first match only";
  r.Create("^b", true, false, true);
  EXPECT_EQ(r.Execute("a\nb"), 0) << "without multi-line a caret anchors at the start only";
}

// Line breaks as the scripting engines see them: CR and LF are two line terminators. "^" (in
// multi-line mode) matches after each of them, also at the end of the text after a final one,
// and a match may start between CR and LF.
TEST(Regex, LineBreaksAsTheScriptingEnginesSeeThem) {
  struct Case {
    const char* name;
    Text pattern;
    bool multiline;
    Text subject, expected;  // every match replaced by "X"
  };
  const Case cases[] = {
      {"caret on the empty line after a final LF", "^", true, "a\n", "Xa\nX"},
      {"caret on the empty line after a final CR", "^", true, "a\r", "Xa\rX"},
      {"caret after CR, after LF and at the end", "^", true, "a\r\n", "Xa\rX\nX"},
      {"caret between CR and LF", "^", true, "a\r\nb", "Xa\rX\nXb"},
      {"without multi-line only at the start", "^", false, "a\n", "Xa\n"},
      {"white space starting at the LF of a CR LF", "\\sb", true, "a\r\nb", "a\rX"},
      {"a negated class starting at the LF", "[^a]b", true, "a\r\nb", "a\rX"},
      {"dollar at the very end, the LF before it", "\\s$", false, "a\r\n", "a\rX"},
      {"blank lines between CR LF pairs", "^\\s*$", true, "a\r\n\r\nb", "a\rXX\nb"},
      {"dollar before CR and before LF", "$", true, "a\r\nb", "aX\rX\nbX"},
      {"dollar with white space on each side", "\\s$", true, "a \r\n", "aXXX"},
      {"empty matches around CR and LF", "x*", true, "\r\n", "X\rX\nX"},
      {"an explicit line break", "\\r?\\n", true, "a\r\nb", "aXb"},
      {"dot matches neither CR nor LF", ".", true, "a\r\nb", "X\r\nX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject r;
    r.Create(c.pattern, true, c.multiline, true);
    EXPECT_EQ(r.Replace(c.subject, "X"), c.expected);
  }
  RegexMatcher m;
  m.Create("^\\d*");
  ASSERT_EQ(m.Execute("123\n"), 2) << "the digits, then the empty last line";
  EXPECT_EQ(m.MatchText(1), "123");
  EXPECT_EQ(m.MatchText(2), "");
}

// Bytes that are not GBK pass through the engine unchanged, whether or not a match touches them,
// and a pattern finds them as they are.
TEST(Regex, BytesOutsideGbkSurvive) {
  const Text lone = "\xFF";        // never part of GBK
  const Text cut = "\xD6";         // a lead byte without its trail byte, at the end
  const Text unmapped = "\xAA\xA1";  // a pair in the user-defined area, mapped to nothing
  RegexObject r;
  r.Create("b");
  EXPECT_EQ(r.Replace("a" + lone + "b" + unmapped + "b" + cut, "c"), "a" + lone + "c" + unmapped + "c" + cut);
  EXPECT_EQ(r.Replace("?b" + lone, "$&$&"), "?bb" + lone) << "a question mark stays one";
  r.Create("(.)(b)");
  ASSERT_EQ(r.Execute(lone + "b" + unmapped + "b"), 2);
  EXPECT_EQ(r.SubMatchText(1, 1), lone);
  EXPECT_EQ(r.MatchText(2), "\xA1" "b") << "one character per byte of a pair GBK lacks";
  EXPECT_EQ(r.Replace(lone + "b", "$2$1"), "b" + lone);
  r.Create(lone);
  EXPECT_EQ(r.Replace("a" + lone + "?", "-"), "a-?") << "a byte in the pattern finds the same byte only";
  EXPECT_EQ(RegexObject().Replace("x", "y"), "");
}

TEST(Regex, MatchesAndGroups) {
  RegexObject r;
  r.Create("\\d+");
  ASSERT_EQ(r.Execute("tel 0871-65123456"), 2);
  EXPECT_EQ(r.MatchCount(), 2);
  EXPECT_EQ(r.MatchText(1), "0871");
  EXPECT_EQ(r.MatchText(2), "65123456");
  EXPECT_EQ(r.MatchText(3), "");
  EXPECT_EQ(r.MatchText(0), "");
  EXPECT_EQ(r.MatchText(-1), "");
  EXPECT_EQ(r.SubMatchCount(), 0) << "no groups";

  r.Create("(a)(b)?");
  ASSERT_EQ(r.Execute("ac"), 1);
  EXPECT_EQ(r.SubMatchCount(), 2);
  EXPECT_EQ(r.SubMatchText(1, 1), "a");
  EXPECT_EQ(r.SubMatchText(1, 2), "") << "an optional group that took no part";
  EXPECT_EQ(r.SubMatchText(1, 0), "") << "groups count from 1";
  EXPECT_EQ(r.SubMatchText(1, 3), "");
  EXPECT_EQ(r.Execute("zzz"), 0);
  EXPECT_EQ(r.SubMatchCount(), 0) << "no match, no groups";
}

TEST(Regex, IndicesCountCharacters) {
  RegexObject r;
  r.Create("a.c");
  ASSERT_EQ(r.Execute("北京abc中a中c"_gbk), 2);
  int32_t index = -1;
  EXPECT_EQ(r.MatchTextAt(1, &index), "abc");
  EXPECT_EQ(index, 2) << "two Chinese characters before it, not four bytes";
  EXPECT_EQ(r.MatchTextAt(2, &index), "a中c"_gbk) << "a dot matches one Chinese character";
  EXPECT_EQ(index, 6);
  EXPECT_EQ(r.SubMatchTextAt(2, 1, &index), "");
  EXPECT_EQ(index, 0) << "out of range gives 0";
  EXPECT_EQ(r.MatchTextAt(9, &index), "");
  EXPECT_EQ(index, 0);

  r.Create("(\\d)");
  ASSERT_EQ(r.Execute("电话5"_gbk), 1);
  EXPECT_EQ(r.SubMatchTextAt(1, 1, &index), "5");
  EXPECT_EQ(index, 2);
}

TEST(Regex, ClassesFollowTheScriptingEngine) {
  RegexObject r;
  r.Create("\\s");
  EXPECT_EQ(r.Execute("a　b"_gbk), 0) << "\\s does not match the full-width space";
  EXPECT_EQ(r.Execute("a \t\r\n\v\fb"), 6);
  r.Create("\\d");
  EXPECT_EQ(r.Execute("１２"_gbk), 0) << "\\d is ASCII only";
  r.Create("[　]+"_gbk);
  EXPECT_EQ(r.Execute("a　　b"_gbk), 1) << "a full-width space written into a class";
  r.Create("\\u4E2D");
  EXPECT_EQ(r.Execute("中国"_gbk), 1) << "\\u escapes as the scripting engines read them";
  r.Create("[^a]+");
  EXPECT_EQ(r.Execute("aXYa"), 1);
  r.Create("\\.|\\(");
  EXPECT_EQ(r.Execute("a.b(c"), 2);
}

TEST(Regex, Replace) {
  struct Case {
    const char* name;
    Text pattern, subject, replacement, expected;
  };
  const Case cases[] = {
      {"deletes every match", "\\d", "a1b22", "", "ab"},
      {"first group", "(\\d+)-(\\d+)", "0871-651 x 010-88", "$1", "0871 x 010"},
      {"groups and text", "(\\w)(\\w)(\\w)", "abc", "$1.$2$3", "a.bc"},
      {"whole match and dollar", "b", "abc", "[$&$$]", "a[b$]c"},
      {"before and after", "b", "abc", "<$`|$'>", "a<a|c>c"},
      {"unset group gives nothing", "(a)|(b)", "b", "[$1]", "[]"},
      {"no such group stays literal", "(a)", "a", "$2$0$", "$2$0$"},
      {"two digits when the group exists", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk",
       "$11$10", "kj"},
      {"else one digit and a literal", "(a)", "a", "$12", "a2"},
      {"empty matches step one character", "x*", "abc", "-", "-a-b-c-"},
      {"empty match between Chinese characters", "", "中文"_gbk, "|", "|中|文|"_gbk},
      {"no match leaves the subject", "q", "abc", "z", "abc"},
      {"Chinese replaced", "北京"_gbk, "北京市北京"_gbk, "京"_gbk, "京市京"_gbk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject r;
    r.Create(c.pattern);
    EXPECT_EQ(r.Replace(c.subject, c.replacement), c.expected);
  }
}

TEST(Regex, BrokenPatternsAndEmptyObjects) {
  RegexObject none;
  EXPECT_EQ(none.Execute("abc"), 0);
  EXPECT_EQ(none.Replace("abc", "x"), "") << "no pattern: nothing to replace with";
  EXPECT_EQ(none.GetPattern(), "");
  EXPECT_EQ(none.MatchCount(), 0);

  RegexObject r;
  EXPECT_TRUE(r.Create("(abc")) << "compile errors show at use";
  EXPECT_EQ(r.GetPattern(), "(abc");
  EXPECT_EQ(r.Execute("abc"), 0);
  EXPECT_EQ(r.Replace("abc", "x"), "") << "not the subject";
  EXPECT_EQ(r.MatchText(1), "");

  // Catastrophic backtracking gives up and finds nothing instead of hanging.
  r.Create("(a+)+$");
  const Text subject = std::string(40, 'a') + "!";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(r.Execute(subject), 0);
  EXPECT_EQ(r.Replace(subject, "x"), subject) << "giving up replaces nothing";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The work of one call is bounded as a whole, not per start position: a search that fails a
// little later at each of many start positions gives up too, although no single attempt is long.
TEST(Regex, OneBudgetForAllStartPositions) {
  RegexObject r;
  r.Create("\\s+$");
  const Text blanks(20000, ' ');
  // Each start in the blanks scans to the "x" and backs off again; the blank at the very end
  // would match after some 10^8 steps.
  EXPECT_EQ(r.Execute(blanks + "x "), 0);
  EXPECT_EQ(r.MatchCount(), 0);
  EXPECT_EQ(r.Replace(blanks + "x ", "y"), blanks + "x ") << "giving up replaces nothing";
  // The same search on a shorter text stays within the budget.
  EXPECT_EQ(r.Replace(Text(300, ' ') + "x ", "y"), Text(300, ' ') + "xy");
  // A long text is no problem in itself: many quick searches, one per match, or one long one.
  r.Create("\\d+");
  Text numbers;
  Text lines;
  for (int i = 0; i < 5000; ++i) {
    numbers += std::to_string(i) + " ";
    lines += std::to_string(i) + (i % 7 == 0 ? "\r\n" : " ");
  }
  EXPECT_EQ(r.Execute(numbers), 5000);
  EXPECT_EQ(r.Execute(lines), 5000);
  EXPECT_EQ(r.Execute(Text(3'000'000, '7')), 1);
}

TEST(Regex, CreateAndCopies) {
  RegexObject r;
  r.Create("\\d");
  ASSERT_EQ(r.Execute("1 2 3"), 3);
  r.Create("x");
  EXPECT_EQ(r.MatchCount(), 3) << "the object keeps the previous matches until its next Execute";
  EXPECT_EQ(r.MatchText(3), "3");

  RegexMatcher m;
  m.Create("\\d");
  ASSERT_EQ(m.Execute("1 2 3"), 3);
  EXPECT_EQ(m.MatchCount(), 3);
  m.Create("x");
  EXPECT_EQ(m.MatchCount(), 0) << "the matcher starts afresh";
  EXPECT_EQ(m.MatchText(1), "");
  EXPECT_EQ(m.SubMatchCount(), 0);

  RegexObject a;
  a.Create("(\\w+)@");
  ASSERT_EQ(a.Execute("ab@ cd@"), 2);
  RegexObject b = a;
  EXPECT_EQ(b.MatchCount(), 2) << "a copy reads the same matches";
  EXPECT_EQ(b.SubMatchText(2, 1), "cd");
  EXPECT_EQ(b.GetPattern(), "(\\w+)@");
  b.Execute("x@");
  EXPECT_EQ(b.MatchCount(), 1);
  EXPECT_EQ(a.MatchCount(), 2) << "until one of them searches again";
  b.Create("y");
  EXPECT_EQ(a.GetPattern(), "(\\w+)@") << "Create gives only that side a new pattern";

  RegexMatcher m2 = m;
  m.Create("\\d");
  m.Execute("12");
  EXPECT_EQ(m2.MatchCount(), 0);
  EXPECT_EQ(m2.GetPattern(), "x");
}

}  // namespace
}  // namespace vellox
