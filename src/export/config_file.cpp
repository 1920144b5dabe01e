#include "export/config_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "export/program_folder.h"
#include "json/json_document.h"
#include "text/gbk_literal.h"

namespace vellox {

using namespace literals;

namespace {

const Text configTemplate =
    "{\r\n"
    "\t\"name\":\"{name}\",\r\n"
    "\t\"title\":\"{title}\",\r\n"
    "\t\"regex\":\"{regex}\"\r\n"
    "}";

// The three members, in the order they are written and imported.
enum Member { kName, kTitle, kRegex, kMemberCount };

struct MemberInfo {
  const char* key;
  const char* placeholder;
  Control control;
};

constexpr std::array<MemberInfo, kMemberCount> kMembers = {{
    {"name", "{name}", Control::编辑框_JSON_子路径},
    {"title", "{title}", Control::编辑框_JSON_titleNAME},
    {"regex", "{regex}", Control::编辑框_过滤条件},
}};

// How the refusal names each setting.
const Text& memberLabel(Member m) {
  switch (m) {
    case kName: return "字段列表"_gbk;
    case kTitle: return "列标题"_gbk;
    default: return "过滤条件"_gbk;
  }
}

using Values = std::array<Text, kMemberCount>;

FileDialogRequest dialogRequest(FileDialogKind kind, const Text& title, const Text& programDirectory) {
  return programFolderDialog(kind, title, "配置文件(*.VLXINT)|*.VLXINT"_gbk, programDirectory);
}

// ---- the format ----------------------------------------------------------------------------

// The field list or the titles as the file holds them: one line, quotes made apostrophes.
Text linesForFile(const Text& text) {
  return replaceAll(replaceAll(text, "\r\n", "**//", false), "\"", "'", false);
}

// A read "name" or "title" value as its box takes it.
Text linesFromFile(const Text& value) {
  return replaceAll(replaceAll(value, "\\/", "/", false), "**//", "\r\n", false);
}

// The raw values of the three members of a file (as GetText gives them), nothing for a member
// the file lacks.
std::array<std::optional<Text>, kMemberCount> readMembers(const Text& fileText) {
  JsonDocument document;
  document.Load(fileText);
  std::array<std::optional<Text>, kMemberCount> found;
  for (int m = 0; m < kMemberCount; ++m) {
    // GetText gives "" for a missing member and for an empty one alike; the node tells them apart.
    int32_t node = 0;
    document.GetMemberCount(kMembers[m].key, &node);
    if (node > 0) found[m] = document.GetText(kMembers[m].key);
  }
  return found;
}

// A read member value as it goes into its box.
Text importedValue(Member m, const Text& raw) {
  return m == kRegex ? removeBlanks(raw) : linesFromFile(raw);
}

// ---- writing values that would not come back -----------------------------------------------

// True for a backslash character at `pos` (`len` bytes long): a GBK character whose trail byte
// is 5C is no backslash.
bool isBackslash(std::string_view text, std::size_t pos, std::size_t len) {
  return len == 1 && text[pos] == '\\';
}

// The reader takes "\/" for an escaped "/", so a backslash that stands before "/" in a value
// gets a second one: every run of backslashes before "/" grows by one, which the "\/" step
// shrinks again.
Text keepSlashEscapes(std::string_view value) {
  Text out;
  out.reserve(value.size());
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t len = charLength(value, pos);
    if (len == 1 && value[pos] == '/' && run > 0) out += '\\';
    out.append(value.substr(pos, len));
    run = isBackslash(value, pos, len) ? run + 1 : 0;
    pos += len;
  }
  return out;
}

// An odd run of backslashes at the end of a value would escape its closing quote and swallow
// the members after it. A blank after the run keeps the quote a quote; the reader removes white
// space before a quote, so the blank does not come back.
Text keepClosingQuote(std::string_view value) {
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t len = charLength(value, pos);
    run = isBackslash(value, pos, len) ? run + 1 : 0;
    pos += len;
  }
  Text out(value);
  if (run % 2 == 1) out += ' ';
  return out;
}

// True when the pattern may switch on extended mode, where unescaped white space means nothing
// and an escape for it would change the pattern.
bool mayUseExtendedMode(std::string_view pattern) {
  for (std::size_t at = pattern.find("(?"); at != std::string_view::npos;
       at = pattern.find("(?", at + 1)) {
    bool x = false;
    std::size_t p = at + 2;
    for (; p < pattern.size(); ++p) {
      const char c = pattern[p];
      if (c == 'x') x = true;
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '^' || c == '-')) break;
    }
    if (x && p < pattern.size() && (pattern[p] == ')' || pattern[p] == ':')) return true;
  }
  return false;
}

// The escape that matches white-space character `c` as itself, or "" for another character.
std::string_view whiteSpaceEscape(std::string_view c) {
  if (c == "\t") return "\\t";
  if (c == "\n") return "\\n";
  if (c == "\r") return "\\r";
  if (c == "\f") return "\\f";
  if (c == "\v") return "\\x0B";
  return {};
}

// The pattern with the characters that the file cannot carry replaced by escapes that match the
// same characters: every double quote (it would end the value); an apostrophe or a literal "|"
// after a backslash (the reader turns backslash + two apostrophes into an escaped quote, and
// "\|\|" into two backslashes); with `whiteSpace`, tabs and line breaks too (the reader drops
// white space next to brackets, braces, quotes and line ends). An escaped character that needs
// such an escape loses its backslash to it; inside \Q...\E the escape is written between an \E
// and a new \Q. Nothing when white space would need escapes in a pattern that may be in extended
// mode.
std::optional<Text> escapeForFile(std::string_view pattern, bool whiteSpace) {
  bool hasWhiteSpace = false;
  for (const char c : pattern) hasWhiteSpace = hasWhiteSpace || !whiteSpaceEscape({&c, 1}).empty();
  if (whiteSpace && hasWhiteSpace && mayUseExtendedMode(pattern)) return std::nullopt;

  Text out;
  bool quoted = false;          // the pattern is inside \Q...\E here
  bool outQuoted = false;       // `out` is inside \Q...\E
  bool afterBackslash = false;  // `out` ends with a backslash character
  // `escaped`: `c` follows a backslash that escapes it.
  auto escapeOf = [&](std::string_view c, bool escaped) -> std::string_view {
    if (c == "\"") return "\\x22";
    if (c == "'" && (escaped || afterBackslash)) return "\\x27";
    // A literal "|" after a backslash ("\|", or inside \Q...\E); "\|" twice would read back as
    // "\\". An alternation after an escaped backslash stays.
    if (c == "|" && (escaped || (quoted && afterBackslash))) return "\\x7C";
    return whiteSpace ? whiteSpaceEscape(c) : std::string_view();
  };
  auto writeEscape = [&](std::string_view escape) {
    if (outQuoted) out += "\\E";
    outQuoted = false;
    out += escape;
    afterBackslash = false;
  };
  // A character that stays as written; inside the pattern's \Q...\E it needs one in `out` too.
  auto writeAsIs = [&](std::string_view c) {
    if (quoted && !outQuoted) out += "\\Q";
    outQuoted = quoted;
    out += c;
    afterBackslash = c == "\\";
  };
  auto charAt = [&](std::size_t pos) {
    return pos < pattern.size() ? pattern.substr(pos, charLength(pattern, pos)) : std::string_view();
  };

  for (std::size_t pos = 0; pos < pattern.size();) {
    const std::string_view c = charAt(pos);
    const std::string_view next = charAt(pos + c.size());
    if (quoted && c == "\\" && next == "E") {
      quoted = false;
      if (outQuoted) out += "\\E";
      outQuoted = false;
      afterBackslash = false;
      pos += 2;
    } else if (quoted || c != "\\" || next.empty()) {
      // A character that stands for itself (inside \Q...\E a backslash does too).
      const std::string_view escape = escapeOf(c, false);
      escape.empty() ? writeAsIs(c) : writeEscape(escape);
      pos += c.size();
    } else if (next == "Q") {
      quoted = true;
      pos += 2;
    } else if (next == "c") {
      // \c and the character after it are one control character; \c" is "b" (0x22 ^ 0x40).
      const std::string_view letter = charAt(pos + 2);
      if (letter == "\"") {
        writeEscape("\\x62");
      } else {
        writeAsIs("\\");
        writeAsIs("c");
        if (!letter.empty()) writeAsIs(letter);
      }
      pos += 2 + letter.size();
    } else {
      // An escaped character: when it needs an escape of its own, that escape replaces both.
      const std::string_view escape = escapeOf(next, true);
      if (escape.empty()) {
        writeAsIs("\\");
        writeAsIs(next);
      } else {
        writeEscape(escape);
      }
      pos += 1 + next.size();
    }
  }
  return out;
}

// ---- the file --------------------------------------------------------------------------------

// Byte ranges [first, last) of the three values in a filled template. The values hold no
// double quote (the field list and titles have apostrophes instead, the pattern an escape), so
// the template's own twelve quotes delimit them; nothing when the count differs.
std::optional<std::array<std::pair<std::size_t, std::size_t>, kMemberCount>> valueRanges(
    std::string_view file) {
  std::vector<std::size_t> quotes;
  for (std::size_t p = file.find('"'); p != std::string_view::npos; p = file.find('"', p + 1)) {
    quotes.push_back(p);
  }
  if (quotes.size() != 4 * kMemberCount) return std::nullopt;
  std::array<std::pair<std::size_t, std::size_t>, kMemberCount> ranges;
  for (int m = 0; m < kMemberCount; ++m) ranges[m] = {quotes[4 * m + 2] + 1, quotes[4 * m + 3]};
  return ranges;
}

// The file for these member values (the field list and titles already in their one-line form):
// the template filled in order, every placeholder matched without regard to letter case, so a
// placeholder inside an earlier value is filled as well. Then each value is written so that it
// comes back; `expected` receives what the import must give for each member. Nothing when a
// value holds a double quote.
std::optional<Text> fillTemplate(const Values& values, Values& expected) {
  Text filled = kConfigTemplate;
  for (int m = 0; m < kMemberCount; ++m) {
    filled = replaceAll(filled, kMembers[m].placeholder, values[m], true);
  }
  const auto ranges = valueRanges(filled);
  if (!ranges) return std::nullopt;
  Text file;
  std::size_t done = 0;
  for (int m = 0; m < kMemberCount; ++m) {
    const auto [first, last] = (*ranges)[m];
    const std::string_view value = std::string_view(filled).substr(first, last - first);
    expected[m] = m == kRegex ? Text(value) : replaceAll(value, "**//", "\r\n", false);
    file.append(filled, done, first - done);
    file += keepClosingQuote(m == kRegex ? Text(value) : keepSlashEscapes(value));
    done = last;
  }
  file.append(filled, done);
  return file;
}

// `text` without the blanks and tabs at its start and end, which the reader drops from every
// value (as it does in any hand-written file).
Text withoutEdgeBlanks(std::string_view text) {
  std::size_t first = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = charLength(text, pos);
    const bool blank = (len == 1 && (text[pos] == ' ' || text[pos] == '\t')) ||
                       (len == 2 && text[pos] == '\xA1' && text[pos + 1] == '\xA1');
    if (!blank) {
      first = std::min(first, pos);
      end = pos + len;
    }
    pos += len;
  }
  return first < end ? Text(text.substr(first, end - first)) : Text();
}

// The members of `file` that do not import as `expected`.
std::vector<Member> membersLost(const Text& file, const Values& expected) {
  const auto read = readMembers(file);
  std::vector<Member> lost;
  for (int m = 0; m < kMemberCount; ++m) {
    const auto member = static_cast<Member>(m);
    const Text imported = importedValue(member, read[m].value_or(Text()));
    const bool same = read[m] && (imported == expected[m] ||
                                  (member != kRegex && imported == withoutEdgeBlanks(expected[m])));
    if (!same) lost.push_back(member);
  }
  return lost;
}

// The file for the settings, or nothing when one of them cannot be written so that it comes
// back (`lost` names them). The pattern is tried as it is first, then with its quotes escaped,
// then with its white space escaped as well, so a file changes only where it must.
std::optional<Text> configFileText(const Text& fieldList, const Text& titles, const Text& pattern,
                                   std::vector<Member>& lost) {
  const Text bare = removeBlanks(pattern);
  std::vector<Text> patterns = {bare};
  for (const bool whiteSpace : {false, true}) {
    if (auto escaped = escapeForFile(bare, whiteSpace); escaped && *escaped != patterns.back()) {
      patterns.push_back(std::move(*escaped));
    }
  }
  lost = {kRegex};
  for (const Text& written : patterns) {
    const Values values = {linesForFile(fieldList), linesForFile(titles), written};
    Values expected;
    const std::optional<Text> file = fillTemplate(values, expected);
    if (!file) continue;
    lost = membersLost(*file, expected);
    if (lost.empty()) return file;
  }
  return std::nullopt;
}

}  // namespace

const Text& kConfigTemplate = configTemplate;

void exportConfig(Window& window, FileStore& files, const Text& programDirectory) {
  std::vector<Member> lost;
  const std::optional<Text> file =
      configFileText(window.text(Control::编辑框_JSON_子路径),
                     window.text(Control::编辑框_JSON_titleNAME),
                     window.text(Control::编辑框_过滤条件), lost);
  if (!file) {
    // A file that loses a setting would be found out only when it is needed; say so now.
    std::vector<Text> labels;
    for (const Member m : lost) labels.push_back(memberLabel(m));
    window.messageBox("以下设置无法原样保存到配置文件，未导出："_gbk + joinText(labels, "、"_gbk),
                      "导出配置"_gbk, MessageButtons::kOk, MessageIcon::kWarning);
    return;
  }
  const std::optional<Text> path = window.showFileDialog(
      Control::通用对话框_配置, dialogRequest(FileDialogKind::kSave, "导出配置"_gbk, programDirectory));
  if (!path) return;
  files.writeAll(*path, *file);
}

void importConfig(Window& window, FileStore& files, const Text& programDirectory) {
  const std::optional<Text> path = window.showFileDialog(
      Control::通用对话框_配置, dialogRequest(FileDialogKind::kOpen, "导入配置"_gbk, programDirectory));
  if (!path) return;
  importConfigFile(window, files, *path);
}

bool importConfigFile(Window& window, FileStore& files, const Text& path) {
  const std::optional<Text> content = files.readAtMost(path, kMaxConfigFileBytes);
  std::array<std::optional<Text>, kMemberCount> read;
  if (content) read = readMembers(*content);
  if (!read[kName] && !read[kTitle] && !read[kRegex]) {
    // Emptying the user's settings because a wrong file was picked would lose them for nothing.
    window.messageBox("导入配置失败"_gbk, "导入配置"_gbk, MessageButtons::kOk, MessageIcon::kWarning);
    return false;
  }
  // The field list first: its reaction derives titles, which the file's own titles then replace.
  for (int m = 0; m < kMemberCount; ++m) {
    const auto member = static_cast<Member>(m);
    window.setText(kMembers[m].control, importedValue(member, read[m].value_or(Text())));
  }
  return true;
}

}  // namespace vellox
