// A CSV file read into memory: the column titles from its first row and the cells of the other
// rows as text, whatever the shape of the file.
//
// Rows may be ragged. The table is as wide as its widest row; a shorter row reads as empty in
// the columns it lacks, and a column beyond the first row (or whose first-row cell is empty) is
// titled by its number, counted from 1.
//
// Example:
//   CsvTable table;
//   QString error;
//   if (!CsvTable::readFile(path, table, error)) showError(error);
//   for (int r = 0; r < table.rowCount(); ++r) use(table.cell(r, 0));
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

#include "text_decoding.h"

namespace vellox::viewer {

class CsvTable {
 public:
  // The empty table: no columns, no rows.
  CsvTable() = default;

  // Parses a whole file's bytes (encoding detected per detectEncoding). Never fails.
  static CsvTable parse(std::string_view bytes);

  // Reads and parses the file. On failure returns false, leaves `table` empty and puts a
  // sentence for the user into `error`.
  static bool readFile(const QString& path, CsvTable& table, QString& error);

  // Rows below the title row.
  int rowCount() const { return static_cast<int>(rowStarts_.size()) - 1; }
  int columnCount() const { return columnCount_; }
  TextEncoding encoding() const { return encoding_; }

  // The column's title; its number (from 1) when the first row has no text for it.
  QString title(int column) const;

  // The cell's text; empty where the row is shorter. Row and column must be in range.
  const QString& cell(int row, int column) const;

 private:
  std::vector<QString> titles_;
  // Cells of all rows, row after row, each row as long as it was in the file.
  std::vector<QString> cells_;
  // Where each row starts in cells_, plus the end of the last row.
  std::vector<std::uint32_t> rowStarts_{0};
  int columnCount_ = 0;
  TextEncoding encoding_ = TextEncoding::kGbk;
};

}  // namespace vellox::viewer
