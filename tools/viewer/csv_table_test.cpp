/*
 * Tests CsvTable together with the encoding detection and GBK decoding behind it. Tables are
 * parsed from byte strings and compared through two helpers that read every title and cell across
 * the full column count, so ragged rows show their padding. readFile is run against a temporary
 * folder. Two more tests sweep every two-byte GBK pair through Qt's GBK converter and are skipped
 * where this Qt has none.
 */
#include "csv_table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "testing/qt_print.h"
#include "text/codepage.h"
#include "text/gbk_literal.h"

namespace vellox::viewer {
namespace {

using namespace vellox::literals;

// Turns a u8 literal into std::string bytes, since char8_t text does not convert to std::string on
// its own.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Reads columnCount() cells for every row, so the columns a short row lacks appear as empty
// strings.
std::vector<std::vector<QString>> cellsOf(const CsvTable& table) {
  std::vector<std::vector<QString>> rows;
  for (int r = 0; r < table.rowCount(); ++r) {
    rows.emplace_back();
    for (int c = 0; c < table.columnCount(); ++c) rows.back().push_back(table.cell(r, c));
  }
  return rows;
}

QStringList titlesOf(const CsvTable& table) {
  QStringList titles;
  for (int c = 0; c < table.columnCount(); ++c) titles << table.title(c);
  return titles;
}

TEST(CsvTable, DecodesEitherEncoding) {
  const QString kReplacement(QChar::ReplacementCharacter);
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    QStringList titles;
    std::vector<std::vector<QString>> cells;
  };
  // With a byte order mark the file is UTF-8 even when later bytes are invalid, and each bad byte
  // becomes one replacement character. Without a mark, all-ASCII text is reported as GBK. A half
  // character before a comma, a quote or the end becomes one replacement character and leaves the
  // next byte intact.
  const Case cases[] = {
      {"GBK export",
       "名称,地区\r\n五金店,\"云南省\r\n昆明市\""_gbk,
       TextEncoding::kGbk,
       {"名称", "地区"},
       {{"五金店", "云南省\r\n昆明市"}}},
      {"UTF-8 with byte order mark",
       "\xEF\xBB\xBF" + utf8(u8"名称\r\n五金"),
       TextEncoding::kUtf8,
       {"名称"},
       {{"五金"}}},
      {"UTF-8 without byte order mark",
       utf8(u8"名称\r\n五金"),
       TextEncoding::kUtf8,
       {"名称"},
       {{"五金"}}},
      {"byte order mark before plain ASCII",
       "\xEF\xBB\xBF"
       "a\r\nb",
       TextEncoding::kUtf8,
       {"a"},
       {{"b"}}},
      {"byte order mark before invalid UTF-8",
       "\xEF\xBB\xBF"
       "a\r\n\xD6\xD0",
       TextEncoding::kUtf8,
       {"a"},
       {{kReplacement + kReplacement}}},
      {"plain ASCII reads as GBK", "n\r\n1", TextEncoding::kGbk, {"n"}, {{"1"}}},
      {"the euro sign of code page 936",
       "p\r\n\x80"
       "5",
       TextEncoding::kGbk,
       {"p"},
       {{QString(QChar(0x20AC)) + "5"}}},
      {"half a character before a comma keeps the next cell whole",
       "a,b\r\nx\xD6,\xCE\xC4",
       TextEncoding::kGbk,
       {"a", "b"},
       {{"x" + kReplacement, QString::fromUtf8(u8"文")}}},
      {"half a character at the end of the file",
       "a\r\n\xCE\xC4\xD6",
       TextEncoding::kGbk,
       {"a"},
       {{QString::fromUtf8(u8"文") + kReplacement}}},
      {"a lead byte before a quote",
       "a\r\n\xD6\"",
       TextEncoding::kGbk,
       {"a"},
       {{kReplacement + "\""}}},
      {"NUL bytes",
       std::string("a\0,b\r\n\0", 7),
       TextEncoding::kGbk,
       {QString(QChar(u'a')) + QChar(0), "b"},
       {{QString(QChar(0)), ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case keeps its bytes in std::string, so the view passed to parse carries the full
    // length, embedded NULs included.
    const CsvTable table = CsvTable::parse(c.bytes);
    EXPECT_EQ(table.encoding(), c.encoding);
    EXPECT_EQ(titlesOf(table), c.titles);
    EXPECT_EQ(cellsOf(table), c.cells);
  }
}

TEST(CsvTable, RaggedRowsAndMissingTitles) {
  // The title row has three cells with an empty middle one, and the widest row has five. Columns
  // 2, 4 and 5 (counted from 1) therefore take their numbers as titles. The empty line is a row of
  // one empty cell, padded to five.
  const CsvTable table = CsvTable::parse("a,,c\r\n1\r\n1,2,3,4,5\r\n\r\nx,y,z");
  EXPECT_EQ(table.columnCount(), 5);
  EXPECT_EQ(titlesOf(table), (QStringList{"a", "2", "c", "4", "5"}));
  const std::vector<std::vector<QString>> expected = {
      {"1", "", "", "", ""},
      {"1", "2", "3", "4", "5"},
      {"", "", "", "", ""},
      {"x", "y", "z", "", ""},
  };
  EXPECT_EQ(cellsOf(table), expected);
}

TEST(CsvTable, EmptyShapes) {
  struct Case {
    const char* name;
    std::string bytes;
    int rows, columns;
  };
  // A lone byte order mark is skipped and leaves nothing to parse, hence no columns. A title row
  // sets the column count even with no data rows, with or without its line break.
  const Case cases[] = {
      {"empty file", "", 0, 0},
      {"only a byte order mark", "\xEF\xBB\xBF", 0, 0},
      {"title row only", "a,b", 0, 2},
      {"title row and its line break", "a,b\r\n", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CsvTable table = CsvTable::parse(c.bytes);
    EXPECT_EQ(table.rowCount(), c.rows);
    EXPECT_EQ(table.columnCount(), c.columns);
  }
}

TEST(CsvTable, ReadFileReportsWhatWentWrong) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString good = dir.filePath("an export.csv");
  {
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString("名称\r\n五金"_gbk));
  }
  CsvTable table;
  QString error;
  ASSERT_TRUE(CsvTable::readFile(good, table, error)) << error.toStdString();
  EXPECT_EQ(table.title(0), QString::fromUtf8(u8"名称"));
  EXPECT_EQ(table.cell(0, 0), QString::fromUtf8(u8"五金"));

  struct Case {
    const char* name;
    QString path;
  };
  const Case bad[] = {
      {"missing file", dir.filePath("missing.csv")},
      {"a folder", dir.path()},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    // stale starts with one column and one row, so the checks below show that readFile empties the
    // table on failure.
    CsvTable stale = CsvTable::parse("a\r\nb");
    QString message;
    EXPECT_FALSE(CsvTable::readFile(c.path, stale, message));
    EXPECT_EQ(stale.columnCount(), 0);
    EXPECT_EQ(stale.rowCount(), 0);
    // Each failure message must name the path that failed.
    EXPECT_TRUE(message.contains(c.path)) << message.toStdString();
  }
}

TEST(TextDecoding, DetectsEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::size_t skip;
  };
  const Case cases[] = {
      {"byte order mark",
       "\xEF\xBB\xBF"
       "abc",
       TextEncoding::kUtf8, 3},
      {"valid UTF-8 with Chinese", utf8(u8"a,名称"), TextEncoding::kUtf8, 0},
      {"four-byte UTF-8", utf8(u8"x\U0001F600"), TextEncoding::kUtf8, 0},
      {"GBK", "名称,地区"_gbk, TextEncoding::kGbk, 0},
      {"ASCII", "a,b\r\nc", TextEncoding::kGbk, 0},
      {"UTF-8 cut in a character", "\xE5\x90", TextEncoding::kGbk, 0},
      {"overlong UTF-8", "\xC0\xAF", TextEncoding::kGbk, 0},
      {"UTF-8 surrogate", "\xED\xA0\x80", TextEncoding::kGbk, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::kGbk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DetectedEncoding detected = detectEncoding(c.bytes);
    EXPECT_EQ(detected.encoding, c.encoding);
    EXPECT_EQ(detected.skip, c.skip);
  }
}

// The parser splits GBK text byte by byte. That holds only if no byte pair the converter reads as
// one character ends in a byte that carries CSV structure.
TEST(TextDecoding, NoGbkCharacterHidesAStructureByte) {
  // A stateless decoder carries no leftover byte from one call to the next, so each pair below is
  // decoded on its own.
  QStringDecoder gbk("GBK", QStringConverter::Flag::Stateless);
  if (!gbk.isValid()) GTEST_SKIP() << "this Qt has no GBK converter";
  int characters = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    // A lead byte followed by a structure byte must still decode with that structure byte at the
    // end, so the converter never joins the two into one character.
    for (const char structure : {'"', ',', '\r', '\n'}) {
      const char pair[] = {static_cast<char>(lead), structure};
      const QString text = gbk.decode(QByteArrayView(pair, 2));
      EXPECT_TRUE(text.endsWith(QChar(structure)))
          << "lead 0x" << std::hex << lead << " swallows 0x" << int(structure);
    }
    // Any pair that decodes to one real character must have a trail byte of 0x40 or above. That
    // keeps the structure bytes, all below 0x40, out of the trail position.
    for (int trail = 0; trail <= 0xFF; ++trail) {
      const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
      const QString text = gbk.decode(QByteArrayView(pair, 2));
      if (text.size() == 1 && text[0] != QChar::ReplacementCharacter) {
        ++characters;
        EXPECT_GE(trail, 0x40) << "0x" << std::hex << lead << trail;
      }
    }
  }
  EXPECT_GT(characters, 21000);  // GBK has 21,886 double-byte characters
}

// Where Qt has no GBK converter the program's own conversion stands in, so both must read every
// character the program can write the same way. They differ only in the user-defined areas,
// which the converter maps to private-use characters and the program to "?".
TEST(TextDecoding, QtGbkAgreesWithTheProgramsConversion) {
  QStringDecoder gbk("GBK", QStringConverter::Flag::Stateless);
  if (!gbk.isValid()) GTEST_SKIP() << "this Qt has no GBK converter";
  int compared = 0;
  // Pairs for which the program's conversion yields "?" are skipped; every other pair must decode
  // to the same UTF-16 both ways.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string program = gbkToUtf16(std::string_view(pair, 2));
      if (program.find(u'?') != std::u16string::npos) continue;
      ++compared;
      const QString qt = gbk.decode(QByteArrayView(pair, 2));
      // QChar and char16_t are both 16-bit UTF-16 units, so the buffer is reinterpreted to build
      // the QString without a second conversion.
      EXPECT_EQ(qt, QString(reinterpret_cast<const QChar*>(program.data()),
                            static_cast<qsizetype>(program.size())))
          << "0x" << std::hex << lead << trail;
    }
  }
  // Guards against the "?" skip above quietly passing almost every pair.
  EXPECT_GT(compared, 21000);
}

}  // namespace
}  // namespace vellox::viewer
