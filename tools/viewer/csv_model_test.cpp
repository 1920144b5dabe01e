/*
 * Tests the table model, its sorting and filtering proxy, and the clipboard text built from a
 * selection, each by comparing what they return with expected strings. sortedColumn builds a model
 * from CSV text, wraps it in the proxy and reads column 0 back in proxy order. The filter test
 * reads the display text of column 0 after each filter string. The copy test hands index lists
 * from a 3 by 3 standard model to copyText.
 */
#include "csv_model.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include "testing/qt_print.h"

namespace vellox::viewer {
namespace {

// One column of cells under the title "v", in proxy order after sorting it.
QStringList sortedColumn(const std::string& csv, Qt::SortOrder order) {
  CsvTableModel model;
  model.setTable(CsvTable::parse(csv));
  CsvSortFilterProxy proxy(&model);
  proxy.sort(0, order);
  QStringList values;
  for (int r = 0; r < proxy.rowCount(); ++r) {
    // Reads kRawTextRole rather than the display text, so the compared values are the cells as
    // parsed: " 7 " keeps its blanks.
    values << proxy.index(r, 0).data(CsvTableModel::kRawTextRole).toString();
  }
  return values;
}

TEST(CsvSortFilterProxy, SortsNumbersByValueThenTextAndEmptyCellsLast) {
  // Ascending order puts numeric cells first, by value: 9 before 10 before 100, and 1e3 (1000)
  // after 100. Text follows, compared without case, so abc comes before Abd. The empty cell is
  // last.
  EXPECT_EQ(sortedColumn("v\r\n10\r\n9\r\nabc\r\n\r\n-1.5\r\n1e3\r\nAbd\r\n 7 \r\n100\r\n+8\r\n.5",
                         Qt::AscendingOrder),
            (QStringList{"-1.5", ".5", " 7 ", "+8", "9", "10", "100", "1e3", "abc", "Abd", ""}));
  // Descending order puts text first and numbers by falling value, yet the empty cell still ends
  // the list.
  EXPECT_EQ(sortedColumn("v\r\n10\r\nx\r\n\r\n9", Qt::DescendingOrder),
            (QStringList{"x", "10", "9", ""}));
  // Phone numbers with a dash, numbers with text after them, words that a number parser
  // would take (inf, nan) and overflowing numbers are text.
  EXPECT_EQ(sortedColumn("v\r\n0871-1\r\n5\r\n12kg\r\n3\r\ninf\r\nnan\r\n1e999\r\n1-2",
                         Qt::AscendingOrder),
            (QStringList{"3", "5", "0871-1", "1-2", "12kg", "1e999", "inf", "nan"}));
}

TEST(CsvSortFilterProxy, FilterMatchesAnyColumnIgnoringCase) {
  CsvTableModel model;
  model.setTable(CsvTable::parse(
      "a,b\r\nApple,1\r\nbanana,APPLE pie\r\ncherry,2\r\n\xCE\xE5\xBD\xF0,3"));  // 五金
  CsvSortFilterProxy proxy(&model);
  const auto firstColumn = [&] {
    QStringList values;
    // Uses the default role, so these are the display strings.
    for (int r = 0; r < proxy.rowCount(); ++r) values << proxy.index(r, 0).data().toString();
    return values;
  };
  struct Case {
    QString filter;
    QStringList rows;
  };
  const Case cases[] = {
      {"apple", {"Apple", "banana"}},
      {"PIE", {"banana"}},
      {QString::fromUtf8(u8"金"), {QString::fromUtf8(u8"五金")}},
      {"2", {"cherry"}},
      {"none", {}},
      {"", {"Apple", "banana", "cherry", QString::fromUtf8(u8"五金")}},
  };
  // Each filter replaces the one before rather than narrowing it, so the empty filter at the end
  // shows all four rows again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.toStdString());
    proxy.setFilterText(c.filter);
    EXPECT_EQ(firstColumn(), c.rows);
  }
}

TEST(CsvTableModel, ShowsControlCharactersAsMarks) {
  CsvTableModel model;
  // Taking sizeof csv - 1 drops the literal's closing NUL but keeps the embedded \0, which a plain
  // const char* constructor would stop at.
  const char csv[] = "t\r\n\"a\r\nb\nc\",x\ty\0z";
  model.setTable(CsvTable::parse(std::string(csv, sizeof csv - 1)));
  EXPECT_EQ(model.index(0, 0).data().toString(), QString::fromUtf8(u8"a↵b↵c"));
  EXPECT_EQ(model.index(0, 1).data().toString(), QString::fromUtf8(u8"x␉y␀z"));
  EXPECT_EQ(model.index(0, 0).data(CsvTableModel::kRawTextRole).toString(), "a\r\nb\nc");
  // The title row has only "t", so column 1 has no title and is headed by its number counted from
  // 1; rows are numbered the same way.
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "2");
  EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "1");

  // A 5000-byte cell is expected back shortened to under 1100 characters and ending in an
  // ellipsis, U+2026.
  const std::string longCell(5000, 'w');
  model.setTable(CsvTable::parse("t\r\n" + longCell));
  const QString shown = model.index(0, 0).data().toString();
  EXPECT_LT(shown.size(), 1100);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
}

TEST(CopyText, TabSeparatedRectangleOfTheSelection) {
  QStandardItemModel model(3, 3);
  const char* const values[3][3] = {
      {"a", "b", "c"}, {"d", "tab\there", "line\nbreak"}, {"\"quoted\"", "say \"hi\"", "i"}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) model.setItem(r, c, new QStandardItem(values[r][c]));
  }
  const auto idx = [&](int r, int c) { return model.index(r, c); };
  struct Case {
    const char* name;
    QModelIndexList indexes;
    QString expected;
  };
  // Selected cells (0,0) and (2,2) span the full 3 by 3 rectangle, so unselected cells inside it
  // come out as empty fields. A field holding a tab is quoted as well.
  const Case cases[] = {
      {"one cell", {idx(0, 1)}, "b"},
      {"a block, in any order",
       {idx(1, 1), idx(0, 0), idx(0, 1), idx(1, 0)},
       "a\tb\nd\t\"tab\there\""},
      {"gaps stay as empty fields", {idx(0, 0), idx(2, 2)}, "a\t\t\n\t\t\n\t\ti"},
      {"line breaks and a leading quote are quoted, inner quotes doubled",
       {idx(1, 2), idx(2, 2)},
       "\"line\nbreak\"\ni"},
      {"leading quote", {idx(2, 0), idx(2, 1)}, "\"\"\"quoted\"\"\"\tsay \"hi\""},
      {"nothing selected", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(copyText(c.indexes), c.expected);
  }
}

}  // namespace
}  // namespace vellox::viewer
