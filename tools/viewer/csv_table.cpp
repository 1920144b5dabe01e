/*
 * Builds a CsvTable from a file's bytes. The encoding is detected and any byte order mark skipped,
 * parseCsv splits the bytes, and each cell is decoded to QString as it arrives. First-row cells
 * become titles; later cells go into one flat vector, with each row's start recorded and
 * columnCount_ raised to the widest row. readFile wraps this with checks for folders, open and
 * read failures, and size.
 */
#include "csv_table.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

#include "csv_parser.h"

namespace vellox::viewer {

CsvTable CsvTable::parse(std::string_view bytes) {
  CsvTable table;
  const DetectedEncoding detected = detectEncoding(bytes);
  table.encoding_ = detected.encoding;
  // skip is 3 after a UTF-8 byte order mark and 0 otherwise, so the mark never reaches the first
  // title.
  bytes.remove_prefix(detected.skip);

  CellDecoder decoder(detected.encoding);
  bool inTitleRow = true;
  std::size_t rowStart = 0;
  parseCsv(
      bytes,
      [&](std::string_view cell) {
        QString text = decoder.decode(cell);
        if (inTitleRow) {
          table.titles_.push_back(std::move(text));
        } else {
          table.cells_.push_back(std::move(text));
        }
      },
      [&] {
        if (inTitleRow) {
          inTitleRow = false;
          // The title row's width is the starting column count; data rows can only widen it.
          table.columnCount_ = static_cast<int>(table.titles_.size());
          return;
        }
        // Example: a 2-cell row then a 3-cell row. At the second row end rowStart is 2 and cells_
        // holds 5, so length is 3. Then 5 is pushed, which ends this row and starts the next.
        const std::size_t length = table.cells_.size() - rowStart;
        table.columnCount_ = std::max(table.columnCount_, static_cast<int>(length));
        rowStart = table.cells_.size();
        table.rowStarts_.push_back(static_cast<std::uint32_t>(rowStart));
      });
  return table;
}

bool CsvTable::readFile(const QString& path, CsvTable& table, QString& error) {
  // Resetting first means every false return below leaves the table empty.
  table = CsvTable();
  QFile file(path);
  if (QFileInfo(path).isDir()) {
    error = QStringLiteral("“%1”是一个文件夹，不是 CSV 文件。").arg(path);
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("无法打开“%1”：%2").arg(path, file.errorString());
    return false;
  }
  // Cell positions are kept in 32 bits; a file that large is no listing export.
  if (file.size() >= std::numeric_limits<std::uint32_t>::max()) {
    error = QStringLiteral("“%1”太大，无法打开。").arg(path);
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    error = QStringLiteral("无法读取“%1”：%2").arg(path, file.errorString());
    return false;
  }
  table = parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return true;
}

QString CsvTable::title(int column) const {
  // A column past the title row, or one whose title is empty, falls back to its number: column 1
  // gives "2".
  if (column < static_cast<int>(titles_.size()) && !titles_[column].isEmpty()) {
    return titles_[column];
  }
  return QString::number(column + 1);
}

const QString& CsvTable::cell(int row, int column) const {
  static const QString kEmpty;
  const std::uint32_t start = rowStarts_[row];
  // rowStarts_ holds one more entry than there are rows, so row + 1 is in range for every valid
  // row. A column past this row's stored length gets the shared empty string.
  const std::uint32_t length = rowStarts_[row + 1] - start;
  return static_cast<std::uint32_t>(column) < length ? cells_[start + column] : kEmpty;
}

}  // namespace vellox::viewer
