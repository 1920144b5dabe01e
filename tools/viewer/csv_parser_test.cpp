/*
 * Checks parseCsv against a table of byte strings and the rows of cells each should yield. rowsOf
 * adds every cell to the current row and moves the row out at each row end. A cell reported after
 * the last row end is left over in row and fails the check.
 */
#include "csv_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellox::viewer {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows rowsOf(std::string_view text) {
  Rows rows;
  std::vector<std::string> row;
  parseCsv(
      text, [&](std::string_view cell) { row.emplace_back(cell); },
      [&] {
        // A moved-from vector is only valid with unspecified contents, so clear() makes sure the
        // next row starts empty.
        rows.push_back(std::move(row));
        row.clear();
      });
  EXPECT_TRUE(row.empty()) << "cells after the last row end";
  return rows;
}

TEST(CsvParser, SplitsRowsAndCells) {
  struct Case {
    const char* name;
    std::string text;
    Rows expected;
  };
  // The cases pin the edge shapes. The empty file gives no rows, while a lone line break gives one
  // row of one empty cell. LF then CR counts as two breaks. A quote opening at the very end still
  // yields an empty last cell.
  const Case cases[] = {
      {"rows end at CR LF, no break at the end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"a break at the end opens no row", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"lone LF and lone CR end rows too", "a\nb\rc", {{"a"}, {"b"}, {"c"}}},
      {"LF CR is two breaks", "a\n\rb", {{"a"}, {""}, {"b"}}},
      {"empty cells", ",a,,b,", {{"", "a", "", "b", ""}}},
      {"an empty line is a row of one empty cell", "t\r\n\r\nx", {{"t"}, {""}, {"x"}}},
      {"the empty line before the last break stays", "t\r\nx\r\n\r\n", {{"t"}, {"x"}, {""}}},
      {"a lone line break is one empty row", "\r\n", {{""}}},
      {"the empty file has no rows", "", {}},
      {"quoted CR LF and comma stay in the cell",
       "\"x\r\ny,z\",2\r\n3,4",
       {{"x\r\ny,z", "2"}, {"3", "4"}}},
      {"doubled quotes stand for one", "\"say \"\"hi\"\"\",b", {{"say \"hi\"", "b"}}},
      {"a cell of one quote", "\"\"\"\"", {{"\""}}},
      {"an empty quoted cell", "\"\",x", {{"", "x"}}},
      {"quoted cell at the end of the file after a break", "a\r\n\"b\"", {{"a"}, {"b"}}},
      {"quote inside an unquoted cell is text", "5\"3,x", {{"5\"3", "x"}}},
      {"blanks are kept", " a , \"b\" ", {{" a ", " \"b\" "}}},
      {"bytes after a closing quote join the cell", "\"ab\"cd,e", {{"abcd", "e"}}},
      {"after a closing quote, doubled quotes still count once", "\"a\"\"b\"c,d", {{"a\"bc", "d"}}},
      {"unterminated quote takes the rest", "a,\"bc\r\nd,e", {{"a", "bc\r\nd,e"}}},
      {"unterminated quote with a doubled quote in it", "\"a\"\"b", {{"a\"b"}}},
      {"a quote that opens at the very end", "a,\"", {{"a", ""}}},
      {"NUL bytes are cell bytes",
       std::string("a\0b,\0\r\n\0", 8),
       {{std::string("a\0b", 3), std::string(1, '\0')}, {std::string(1, '\0')}}},
      {"ragged rows keep their lengths",
       "a,b,c\r\nd\r\ne,f,g,h",
       {{"a", "b", "c"}, {"d"}, {"e", "f", "g", "h"}}},
      {"GBK bytes pass through (中文,\"名\")",
       "\xD6\xD0\xCE\xC4,\"\xC3\xFB\"",
       {{"\xD6\xD0\xCE\xC4", "\xC3\xFB"}}},
  };
  // SCOPED_TRACE adds the case name to any failure reported inside this loop iteration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowsOf(c.text), c.expected);
  }
}

}  // namespace
}  // namespace vellox::viewer
