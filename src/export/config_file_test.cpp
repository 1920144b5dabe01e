// Configuration files over a window in memory (no reactions: the boxes simply hold what is set)
// and files in memory. Settings that run their reactions are tested with the Program in tests/.
#include "export/config_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pattern/regex.h"
#include "platform/testing/memory_files.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

// Test texts are written in UTF-8 and converted, since the code under test works on GBK bytes.
Text g(std::string_view utf8) { return utf8ToGbk(utf8); }

constexpr const char* kFolder = "/opt/vellox";
// The path every export writes and every import reads; the dialog answer queued before each call
// names it.
const Text kPath = "/home/u/settings.VLXINT";

// The file for three member values, written out by hand.
Text fileOf(const Text& name, const Text& title, const Text& regex) {
  // Mirrors kConfigTemplate by hand, so a test can state the exact bytes an export must write: CR
  // LF line ends, a tab before each member, nothing before the opening brace.
  return "{\r\n\t\"name\":\"" + name + "\",\r\n\t\"title\":\"" + title + "\",\r\n\t\"regex\":\"" +
         regex + "\"\r\n}";
}

struct Settings {
  Text fieldList, titles, pattern;
  bool operator==(const Settings&) const = default;
};

// Prints the settings as UTF-8 so a failing comparison shows readable text instead of GBK bytes.
void PrintTo(const Settings& s, std::ostream* os) {
  *os << "{" << testing::PrintToString(gbkToUtf8(s.fieldList)) << ", "
      << testing::PrintToString(gbkToUtf8(s.titles)) << ", "
      << testing::PrintToString(gbkToUtf8(s.pattern)) << "}";
}

// Each test gets a fresh window and file store; exported and imported wrap one call each and
// report the file written or the settings read back.
class ConfigFileTest : public testing::Test {
 protected:
  void set(const Settings& s) {
    w.setText(Control::编辑框_JSON_子路径, s.fieldList);
    w.setText(Control::编辑框_JSON_titleNAME, s.titles);
    w.setText(Control::编辑框_过滤条件, s.pattern);
  }
  Settings settings() {
    return {w.text(Control::编辑框_JSON_子路径), w.text(Control::编辑框_JSON_titleNAME),
            w.text(Control::编辑框_过滤条件)};
  }
  // Exports `s` to kPath; the file written, or nothing.
  std::optional<Text> exported(const Settings& s) {
    set(s);
    // Erasing the file first lets a refused export show as nothing written rather than as a stale
    // file from an earlier case.
    files.files.erase(kPath);
    w.queueFileDialogAnswer(kPath);
    exportConfig(w, files, kFolder);
    const auto file = files.files.find(kPath);
    return file == files.files.end() ? std::nullopt : std::optional<Text>(file->second);
  }
  // Imports `content` as the file kPath over settings that differ from anything imported.
  Settings imported(const Text& content) {
    // The boxes are set to "old" before importing, so a box the import leaves alone shows as "old"
    // rather than matching an expected value by chance.
    files.files[kPath] = content;
    set({"old", "old", "old"});
    EXPECT_TRUE(importConfigFile(w, files, kPath));
    return settings();
  }

  MemoryWindow w;
  fakes::MemoryFiles files;
};

TEST_F(ConfigFileTest, ExportFillsTheTemplate) {
  struct Case {
    const char* what;
    Settings settings;
    Text file;
  };
  // In the placeholder case filling runs name, title, regex in turn over the whole text, so
  // "{TITLE}" in the field list gets "[{rEgEx}]", then every "{regex}" in any case becomes "p",
  // giving "<[p]|p>"; inserted text is not rescanned for its own or earlier placeholders, as the
  // next case shows.
  const Case cases[] = {
      {"lines joined by **//, a lone LF kept, GBK bytes",
       {g("a#--名称\r\nb\nc"), g("名称\r\n地区"), "([\\d+\\-]+)"},
       fileOf(g("a#--名称**//b\nc"), g("名称**//地区"), "([\\d+\\-]+)")},
      {"double quotes become apostrophes in the field list and titles",
       {"say \"hi\"--x", "\"t\"", ""},
       fileOf("say 'hi'--x", "'t'", "")},
      {"blanks leave the pattern only",
       {g("a b　c"), g(" t　"), g("\\d \\d　x\ty")},
       fileOf(g("a b　c"), g(" t　"), "\\d\\dx\ty")},
      {"placeholders in earlier values are filled too, in any letter case",
       {"<{TITLE}|{Regex}>", "[{rEgEx}]", "p"},
       fileOf("<[p]|p>", "[p]", "p")},
      {"a placeholder is filled only in the values before its own",
       {"{name}", "{name}{title}", "{title}{regex}"},
       fileOf("{name}", "{name}{title}", "{title}{regex}")},
      {"titles spread into the field list keep their form",
       {"x{title}y", "1\r\n2\"", ""},
       fileOf("x1**//2'y", "1**//2'", "")},
      // Values that the plain template would break are written so that they come back.
      {"a backslash before a slash is doubled",
       {"a\\/b\\\\/c", "\\/", ""},
       fileOf("a\\\\/b\\\\\\/c", "\\\\/", "")},
      {"an odd backslash run at a value's end gets a blank before the quote",
       {"a\\", "b\\\\", "c\\\\\\"},
       fileOf("a\\ ", "b\\\\", "c\\\\\\ ")},
      {"a GBK character ending in byte 5C is no backslash",
       {g("x昞"), g("昞/"), g("昞\"")},
       fileOf(g("x昞"), g("昞/"), g("昞\\x22"))},
      {"a quote in the pattern becomes an escape; an escaped one loses its backslash",
       {"", "", "\"a\\\"b\\\\\"[^\"]"},
       fileOf("", "", "\\x22a\\x22b\\\\\\x22[^\\x22]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(exported(c.settings), c.file);
  }
  EXPECT_TRUE(w.shownMessages().empty());
}

TEST_F(ConfigFileTest, DialogsAndCancelling) {
  set({"f#--t", "t", "p"});
  // Each cancelled dialog is answered with nothing, so neither export writes and the import leaves
  // the boxes as set.
  w.queueFileDialogAnswer(std::nullopt);
  exportConfig(w, files, kFolder);
  w.queueFileDialogAnswer(std::nullopt);
  importConfig(w, files, "/opt/vellox/");
  w.queueFileDialogAnswer(std::nullopt);
  exportConfig(w, files, "");
  EXPECT_EQ(files.writes, 0) << "cancelled";
  EXPECT_EQ(settings(), (Settings{"f#--t", "t", "p"})) << "cancelled";

  const auto requests = w.fileDialogRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].kind, FileDialogKind::kSave);
  EXPECT_EQ(requests[0].title, g("导出配置"));
  // The dialog folder gets a trailing separator once: "/opt/vellox" gains one, "/opt/vellox/"
  // keeps its only one, and an empty folder stays empty.
  EXPECT_EQ(requests[0].initialFolder, "/opt/vellox/");
  EXPECT_EQ(requests[0].filter, g("配置文件(*.VLXINT)|*.VLXINT"));
  EXPECT_EQ(requests[1].kind, FileDialogKind::kOpen);
  EXPECT_EQ(requests[1].title, g("导入配置"));
  EXPECT_EQ(requests[1].initialFolder, "/opt/vellox/") << "no second separator";
  EXPECT_EQ(requests[1].filter, g("配置文件(*.VLXINT)|*.VLXINT"));
  EXPECT_EQ(requests[2].initialFolder, "") << "an unknown folder is left to the dialog";

  // The dialog answers: the file is written there and read from there.
  w.queueFileDialogAnswer(Text("/tmp/a.VLXINT"));
  // Export and import through the same chosen path, with the boxes emptied between, show the file
  // is written where the dialog says and read from there.
  exportConfig(w, files, kFolder);
  set({"", "", ""});
  w.queueFileDialogAnswer(Text("/tmp/a.VLXINT"));
  importConfig(w, files, kFolder);
  EXPECT_EQ(settings(), (Settings{"f#--t", "t", "p"}));
}

TEST_F(ConfigFileTest, ImportReadsHandWrittenFiles) {
  struct Case {
    const char* what;
    Text file;
    Settings settings;
  };
  const Case cases[] = {
      {"\\/ becomes /, then **// a line break", fileOf("a\\/b**//c\\/\\/d", "x**\\//y", "\\/"),
       {"a/b\r\nc//d", "x\r\ny", "\\/"}},
      {"blanks and tabs at a value's edges are lost, blanks leave the pattern",
       fileOf(" \ta b\t ", g("　t "), " p q "),
       {"a b", "t", "pq"}},
      {"members in any order, laid out any way, others ignored",
       "{ \"regex\" : \"r\" ,\n  \"other\": [1, {\"name\": \"no\"}],\n  \"title\":\"t\", \"name\":\"n\" }",
       {"n", "t", "r"}},
      {"a missing member empties its box", "{\"title\":\"t\"}", {"", "t", ""}},
      {"an empty member is still a member", "{\"name\":\"\"}", {"", "", ""}},
      {"apostrophes stay apostrophes", fileOf("'a'", "''", "'"), {"'a'", "''", "'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(imported(c.file), c.settings);
  }
  EXPECT_TRUE(w.shownMessages().empty());
}

TEST_F(ConfigFileTest, ImportOfANonConfigurationFileChangesNothing) {
  std::mt19937 random(7);
  Text binary(4096, '\0');
  for (char& b : binary) b = static_cast<char>(random());
  Text huge = fileOf("n", "t", "r");
  // Blanks inserted after the opening brace keep the file valid JSON while making it one byte over
  // kMaxConfigFileBytes, so only its size can make it fail.
  huge.insert(1, kMaxConfigFileBytes + 1 - huge.size(), ' ');

  struct Case {
    const char* reason;
    std::optional<Text> content;  // nothing: no such file
    bool unreadable = false;
  };
  const Case cases[] = {
      {"no such file", std::nullopt},
      {"cannot be read", fileOf("n", "t", "r"), true},
      {"empty", Text()},
      {"plain text", Text("name title regex")},
      {"an array, not an object", Text("[\"name\", \"title\", \"regex\"]")},
      {"other members only", Text("{\"names\":\"n\", \"a\":{\"title\":\"t\"}}")},
      {"keys compare with their letter case", Text("{\"Name\":\"n\",\"TITLE\":\"t\"}")},
      {"binary", binary},
      {"larger than a configuration file can be", huge},
  };
  // Messages accumulate in the one window, so each refused import must add exactly one, with the
  // expected text and title.
  int messages = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    files.files.erase(kPath);
    files.unreadable.clear();
    if (c.content) files.files[kPath] = *c.content;
    if (c.unreadable) files.unreadable.insert(kPath);
    set({"f#--t", "t", "p"});
    EXPECT_FALSE(importConfigFile(w, files, kPath));
    EXPECT_EQ(settings(), (Settings{"f#--t", "t", "p"}));
    const auto shown = w.shownMessages();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(++messages));
    EXPECT_EQ(shown.back().text, g("导入配置失败"));
    EXPECT_EQ(shown.back().title, g("导入配置"));
  }

  Text atTheLimit = huge;
  // One blank less makes the same file exactly kMaxConfigFileBytes long, which must still be read.
  atTheLimit.erase(1, 1);
  EXPECT_EQ(imported(atTheLimit), (Settings{"n", "t", "r"})) << "a file of exactly the limit is read";
}

TEST_F(ConfigFileTest, ImportOfDamagedFilesNeverFailsBadly) {
  // Pieces of a real file cut and spliced at random: whatever comes of it, a file without any
  // of the members changes nothing, and nothing crashes or hangs.
  const Text good = fileOf(g("a#--名称**//b\\\\"), "t\\/", "\\x22\\d");
  std::mt19937 random(11);
  // Each of 300 rounds makes three cuts: a random stretch is removed and put back at a random
  // place, half the time as that many backslashes, to stress the reader's escapes.
  for (int round = 0; round < 300; ++round) {
    Text damaged = good;
    for (int cut = 0; cut < 3; ++cut) {
      const std::size_t from = random() % damaged.size();
      const std::size_t length = random() % (damaged.size() - from);
      const std::size_t to = random() % (damaged.size() - length + 1);
      const Text piece = damaged.substr(from, length);
      damaged.erase(from, length);
      damaged.insert(std::min(to, damaged.size()), random() % 2 ? piece : Text(length, '\\'));
    }
    files.files[kPath] = damaged;
    set({"f#--t", "t", "p"});
    // A damaged file that still holds a member may change the boxes in any way; only a refused
    // import is checked to have left them alone.
    if (!importConfigFile(w, files, kPath)) {
      EXPECT_EQ(settings(), (Settings{"f#--t", "t", "p"})) << damaged;
    }
  }
}

// ---- round trip ----------------------------------------------------------------------------

// Every match of `pattern` in `subject` (text and place), as the filter would see them.
std::vector<std::pair<Text, int32_t>> matches(const Text& pattern, const Text& subject) {
  // Runs the pattern and lists each match's text with the place Execute and MatchTextAt report, so
  // two patterns can be compared by behaviour rather than by spelling.
  RegexObject regex;
  regex.Create(pattern);
  std::vector<std::pair<Text, int32_t>> found;
  const int32_t count = regex.Execute(subject);
  for (int32_t i = 1; i <= count; ++i) {
    int32_t at = 0;
    Text text = regex.MatchTextAt(i, &at);
    found.emplace_back(std::move(text), at);
  }
  return found;
}

// A text of `count` pieces from `pieces`, with a plain character between neighbours (so two
// pieces never form something neither holds) and `edge` pieces at both ends.
Text generated(std::mt19937& random, const std::vector<Text>& pieces, const std::vector<Text>& edge,
               int count) {
  // A plain letter, a GBK character or a hyphen goes between pieces, so no piece starts a line or
  // touches another; the edge pieces hold no blank or tab, so nothing the reader drops at a
  // value's ends is generated.
  static const Text kBetween[] = {"x", g("甲"), "-"};
  Text text = edge[random() % edge.size()];
  for (int i = 0; i < count; ++i) {
    text += kBetween[random() % 3] + pieces[random() % pieces.size()];
  }
  return text + kBetween[random() % 3] + edge[random() % edge.size()];
}

// A piece of a generated pattern and a text it matches.
struct PatternPiece {
  Text pattern;
  Text sample;
};

TEST_F(ConfigFileTest, EveryWritableSettingComesBack) {
  // Field lists and titles full of what the plain template breaks or the reader alters.
  const std::vector<Text> lineEdges = {
      "a", "\\", "\\\\", "\\\\\\", "\"", "\\\"", "{", "}", "[", "]", g("昞"), g("乗"), "/", "**//",
      "\\/", "'", "{}"};
  // Inner pieces add line breaks, inner blanks and escape-like sequences, which would be dropped
  // or altered if they stood at a value's edge.
  std::vector<Text> lineInner = lineEdges;
  for (const char* extra : {"\r\n", "\n", "\r", "a b", "a\tb", "\\\\/", "\\\\\\/", "*\\*//", ":,",
                            "#*--", "\"\"", "\\u0041", "\\n", "\\|", "|\\"}) {
    lineInner.push_back(extra);
  }
  lineInner.push_back(g("a　b"));
  lineInner.push_back(g("昞/"));
  // Patterns full of quotes, apostrophes and bars after backslashes, white space beside
  // brackets and at the ends.
  const std::vector<PatternPiece> patternPieces = {
      {"\"", "\""}, {"\\\"", "\""}, {"\\\\\"", "\\\""}, {"'", "'"}, {"\\'", "'"}, {"''", "''"},
      {"\\''", "''"}, {"\\\\''", "\\''"}, {"\t", "\t"}, {"\n", "\n"}, {"\r\n", "\r\n"},
      {"\\\t", "\t"}, {"[\t]", "\t"}, {"\t[a]", "\ta"}, {"[a]\t", "a\t"}, {"\"\t\"", "\"\t\""},
      {"[\"]", "\""}, {"[^\"]+", "ab"}, {"(\"|')", "'"}, {"\\x22", "\""}, {"\\Q\"'\\E", "\"'"},
      {"\\Q\\''\\E", "\\''"}, {"\\Q\\|\\|\\E", "\\|\\|"}, {"\\|\\|", "||"}, {"(?:\\\\|\\|)", "|"},
      {"\\c\"", "b"}, {"\\\\", "\\"}, {"\\d", "7"}, {"[{]", "{"}, {"[}]", "}"}, {"{", "{"},
      {g("昞"), g("昞")}, {g("昞\""), g("昞\"")}, {"\\/", "/"}, {"\\*\\*//", "**//"}};
  // An unfinished \Q quotes the rest of the pattern, so it comes last.
  const std::vector<PatternPiece> patternEnds = {{"\\Q[\t]", "[\t]"}, {"\\Q\"", "\""}};

  std::mt19937 random(2024);
  for (int round = 0; round < 200; ++round) {
    std::vector<PatternPiece> pieces;
    // One to six pieces, and a quarter of the time one of patternEnds after them, since an
    // unfinished \Q would swallow anything after it.
    for (int i = random() % 6; i >= 0; --i) pieces.push_back(patternPieces[random() % patternPieces.size()]);
    if (random() % 4 == 0) pieces.push_back(patternEnds[random() % patternEnds.size()]);
    // Pattern and sample use the same separator between pieces, so the joined sample still matches
    // the joined pattern.
    const Text between = random() % 2 ? "x" : g("甲");
    PatternPiece whole;
    for (const PatternPiece& piece : pieces) {
      whole.pattern += (whole.pattern.empty() ? "" : between) + piece.pattern;
      whole.sample += (whole.sample.empty() ? "" : between) + piece.sample;
    }
    const Settings original = {generated(random, lineInner, lineEdges, 6),
                               generated(random, lineInner, lineEdges, 4), whole.pattern};
    SCOPED_TRACE(testing::PrintToString(original));
    // These settings are built to be writable, so a refusal here fails the test rather than being
    // skipped.
    ASSERT_TRUE(exported(original)) << "every one of these can be written";
    const Settings back = imported(files.files[kPath]);
    // The field list and titles come back as written, double quotes as apostrophes and "**//" as
    // the line break it stands for in the file.
    for (const auto& [before, after] : {std::pair{original.fieldList, back.fieldList},
                                        std::pair{original.titles, back.titles}}) {
      EXPECT_EQ(after, replaceAll(replaceAll(before, "\"", "'"), "**//", "\r\n"));
    }
    // The pattern matches exactly what it matched: its own sample, and the sample with one
    // piece swapped for another's or with a character less.
    ASSERT_EQ(matches(whole.pattern, whole.sample).size(), 1u) << "the sample fits the pattern";
    // Besides the sample itself, the sample twice over checks the count of matches, and the
    // variants below check what no longer matches, so an escape that widens or narrows the pattern
    // is caught.
    std::vector<Text> subjects = {whole.sample, whole.sample + whole.sample};
    for (int s = 0; s < 6; ++s) {
      Text swapped;
      const std::size_t at = random() % pieces.size();
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        swapped += (i == 0 ? "" : between) +
                   (i == at ? patternPieces[random() % patternPieces.size()].sample : pieces[i].sample);
      }
      subjects.push_back(swapped);
      Text shorter = whole.sample;
      shorter.erase(random() % shorter.size(), 1);
      subjects.push_back(shorter);
    }
    for (const Text& subject : subjects) {
      EXPECT_EQ(matches(back.pattern, subject), matches(whole.pattern, subject))
          << testing::PrintToString(back.pattern) << " on " << testing::PrintToString(subject);
    }
  }
  EXPECT_TRUE(w.shownMessages().empty());
}

TEST_F(ConfigFileTest, PatternsAreChangedOnlyWhereTheFileNeedsIt) {
  struct Case {
    Text pattern, written;
  };
  // The first three come back as written and stay untouched; "a\''" gets only its escaped
  // apostrophe as \x27, since backslash and two apostrophes would read back as an escaped quote; a
  // tab becomes \t only beside a bracket; inside \Q...\E the quote is written between an \E and a
  // new \Q.
  const Case cases[] = {
      {"([\\d+\\-]+)", "([\\d+\\-]+)"},
      {"a'b\\'c", "a'b\\'c"},
      {"a\tb\\\tc", "a\tb\\\tc"},
      {"a\\''", "a\\x27'"},
      {"\\\\''", "\\\\\\x27'"},
      {"a\t[b]", "a\\t[b]"},
      {"\"\t[a]", "\\x22\\t[a]"},
      {"\\Qa\"b\\Ec", "\\Qa\\E\\x22\\Qb\\Ec"},
      {"\\Q\"\\E+", "\\x22+"},
      {"a\\|b", "a\\|b"},
      {"a\\|\\|", "a\\x7C\\x7C"},
      {"\\\\|\\|", "\\\\|\\|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.pattern));
    EXPECT_EQ(exported({"", "", c.pattern}), fileOf("", "", c.written));
  }
}

TEST_F(ConfigFileTest, ExportRefusesWhatCannotComeBack) {
  struct Case {
    const char* reason;
    Settings settings;
    const char* named;
  };
  const Case cases[] = {
      {"backslash and two quotes read back as an escaped quote", {"a\\\"\"b", "t", ""}, "字段列表"},
      {"a blank before a bracket is dropped by the reader", {"f", "x [y]", ""}, "列标题"},
      {"backslash, bar, backslash, bar reads back as two backslashes", {"a\\|\\|", "t", ""},
       "字段列表"},
      {"a blank at the start of an inner line is dropped", {"a\n b", "t", ""}, "字段列表"},
      {"a line break at a value's start is dropped", {"f", "\nt", ""}, "列标题"},
      {"extended mode makes an escaped tab differ from a tab", {"", "", "(?x)a\t[b]"}, "过滤条件"},
      {"two at once", {"a\\''", "] x", ""}, "字段列表、列标题"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    MemoryWindow window;  // a fresh one: the dialog answer below must not stay queued
    window.setText(Control::编辑框_JSON_子路径, c.settings.fieldList);
    window.setText(Control::编辑框_JSON_titleNAME, c.settings.titles);
    window.setText(Control::编辑框_过滤条件, c.settings.pattern);
    // Writing "previous" first lets the check below see that a refused export leaves an existing
    // file as it was.
    files.files[kPath] = "previous";
    window.queueFileDialogAnswer(kPath);
    exportConfig(window, files, kFolder);
    EXPECT_EQ(files.files[kPath], "previous") << "nothing written";
    // The refusal comes before the dialog, so no file is asked for at all and the queued answer
    // stays unused.
    EXPECT_TRUE(window.fileDialogRequests().empty()) << "no file asked for";
    const auto shown = window.shownMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, g("导出配置"));
    // The message ends with the labels of the lost settings, joined by "、" in the order field
    // list, titles, pattern, as the last case with two shows.
    EXPECT_TRUE(shown[0].text.ends_with(g("未导出：") + g(c.named))) << gbkToUtf8(shown[0].text);
  }
}

}  // namespace
}  // namespace vellox
