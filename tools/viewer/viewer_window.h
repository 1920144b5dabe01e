// The viewer's window: a filter box above the table, the file and its size in the status line.
//
// The window owns the model and forwards what the user does to it; the parsing, the sorting
// rules and the copy format live in the core (csv_table.h, csv_model.h).
#pragma once

#include <QMainWindow>
#include <QString>

class QLabel;
class QLineEdit;
class QTableView;

namespace vellox::viewer {

class CsvSortFilterProxy;
class CsvTableModel;

class ViewerWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit ViewerWindow(QWidget* parent = nullptr);

  // Shows the file's table and names the file in the title and the status line. When the file
  // cannot be read, the table is emptied and a message box (which this call does not wait for)
  // says why; returns false then.
  bool openFile(const QString& path);

  // Puts the selected cells on the clipboard as tab-separated text (Ctrl+C).
  void copySelection();

  QTableView* tableView() const { return view_; }
  QLineEdit* filterEdit() const { return filter_; }
  QLabel* statusLabel() const { return status_; }

 private:
  void chooseFile();
  void updateStatus();
  void fitColumnWidths();

  CsvTableModel* model_;
  CsvSortFilterProxy* proxy_;
  QTableView* view_;
  QLineEdit* filter_;
  QLabel* status_;
  QString path_;
};

}  // namespace vellox::viewer
