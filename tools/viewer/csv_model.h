// The table as Qt's views see it: a model over a CsvTable, and the proxy that sorts and filters
// it for the view.
//
// The model hands out the parsed cells directly, so a file of tens of thousands of rows costs
// no per-cell items; the view only asks for the cells it paints.
#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QModelIndexList>
#include <QSortFilterProxyModel>
#include <QString>

#include "csv_table.h"

namespace vellox::viewer {

class CsvTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The cell's text exactly as in the file; Qt::DisplayRole shows line breaks and other control
  // characters as visible marks and cuts very long texts.
  static constexpr int kRawTextRole = Qt::UserRole + 1;

  explicit CsvTableModel(QObject* parent = nullptr);

  // Replaces the whole table (views are reset).
  void setTable(CsvTable table);
  const CsvTable& table() const { return table_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Columns show their titles; rows show their line number among the data rows, from 1, so a
  // row keeps its number when the view is sorted.
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  CsvTable table_;
};

// Sorts numbers by value and other text in the order of the user's language, and keeps only the
// rows that contain the filter text in any column, ignoring case.
class CsvSortFilterProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit CsvSortFilterProxy(CsvTableModel* source, QObject* parent = nullptr);

  // The empty text shows every row.
  void setFilterText(const QString& text);
  const QString& filterText() const { return filterText_; }

 protected:
  // Ascending order: numbers (by value), then text, then empty cells. Descending order reverses
  // numbers and text but still puts empty cells last.
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  const CsvTableModel* source_;
  QString filterText_;
  QCollator collator_;
};

// The cells of `indexes` as tab-separated text, the way spreadsheets paste it: the rectangle
// from the topmost to the bottom row and from the leftmost to the rightmost column, in the order
// the indexes' model has them, rows ended by "\n" except the last, and an empty field for a cell
// of the rectangle that is not among the indexes. A cell holding a tab, a line break or starting
// with a double quote is quoted, inner quotes doubled, so that it pastes back as one cell.
// Reads kRawTextRole when the model has it, else the display text. Empty for no indexes.
QString copyText(const QModelIndexList& indexes);

}  // namespace vellox::viewer
