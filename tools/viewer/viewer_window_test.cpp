// The viewer's window on Qt's offscreen platform, driven as a user drives it: open a file, click
// a column title, type into the filter box, select and press Ctrl+C.
#include "viewer_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "testing/qt_print.h"
#include "testing/sample_export.h"
#include "text/gbk_literal.h"

namespace vellox::viewer {
namespace {

using namespace vellox::literals;

// One QApplication for the whole test binary, made on the first call; argc and argv are static
// because QApplication keeps referring to them for as long as it lives.
QApplication& app() {
  static int argc = 1;
  static char name[] = "viewer_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down during static destruction crashes in its input-device
  // registry, after the tests have run.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

// Each test gets a fresh temporary directory and a new window; members are built in declaration
// order, so the application exists before the window, and the window is destroyed before the
// directory.
class ViewerWindowTest : public ::testing::Test {
 protected:
  // Waiting until the window is exposed gives the header real geometry, which clickTitle needs to
  // place its click, and lets key events reach the widgets.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    window_.resize(900, 600);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Writes the bytes unchanged, so each test decides the file's encoding itself; a failed open is
  // recorded as a test failure, and the path is still returned.
  QString write(const QString& name, const std::string& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  // Reads through the view's model, the proxy, so the values come in the current sorted and
  // filtered order.
  QStringList column(int c) const {
    const QAbstractItemModel* model = window_.tableView()->model();
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r) values << model->index(r, c).data().toString();
    return values;
  }

  // A real mouse click 10 pixels into the section, so the header's own sort handling runs: the
  // first click sorts ascending, the second descending.
  void clickTitle(int c) {
    QHeaderView* header = window_.tableView()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(c) + 10, header->height() / 2));
  }

  // openFile opens its message box as a child of the window without waiting, so the box is found
  // among the window's visible children.
  QMessageBox* openMessageBox() const {
    for (QMessageBox* box : window_.findChildren<QMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }

  QApplication& application_ = app();  // before any widget
  QTemporaryDir dir_;
  ViewerWindow window_;
};

// Five data rows under a title row, one with a quoted two-line note and the last without a line
// break or third cell; the status line must report GBK.
TEST_F(ViewerWindowTest, OpensSortsFiltersAndCopies) {
  const QString path = write("my export.csv",
                             "名称,金额,备注\r\n"
                             "甲公司,10,普通\r\n"
                             "乙公司,9,\"两行\r\n备注\"\r\n"
                             "丙公司,100,ABC\r\n"
                             "丁公司,-2.5,abc def\r\n"
                             "戊公司,20"_gbk);
  ASSERT_TRUE(window_.openFile(path));
  EXPECT_TRUE(window_.windowTitle().contains("my export.csv"))
      << window_.windowTitle().toStdString();
  const QString status = window_.statusLabel()->text();
  EXPECT_TRUE(status.contains(QString::fromUtf8(u8"5 行 × 3 列"))) << status.toStdString();
  EXPECT_TRUE(status.contains("GBK"));

  const QAbstractItemModel* model = window_.tableView()->model();
  ASSERT_EQ(model->columnCount(), 3);
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8(u8"金额"));
  EXPECT_EQ(column(0), (QStringList{"甲公司", "乙公司", "丙公司", "丁公司", "戊公司"}));
  EXPECT_EQ(column(2), (QStringList{"普通", "两行↵备注", "ABC", "abc def", ""}));

  // Column 1 sorts by number, so "9" comes before "10" and "-2.5" first; after the second click
  // the top row is 丙公司, the third data row of the file.
  clickTitle(1);
  EXPECT_EQ(column(1), (QStringList{"-2.5", "9", "10", "20", "100"}));
  clickTitle(1);
  EXPECT_EQ(column(1), (QStringList{"100", "20", "10", "9", "-2.5"}));
  // Rows keep their numbers from the file.
  EXPECT_EQ(model->headerData(0, Qt::Vertical).toInt(), 3);

  // Typing "aBc" keeps the rows with "ABC" and "abc def", as the filter ignores case; the
  // descending sort stays in force.
  QTest::keyClicks(window_.filterEdit(), "aBc");
  EXPECT_EQ(column(0), (QStringList{"丙公司", "丁公司"}));
  EXPECT_TRUE(window_.statusLabel()->text().contains(QString::fromUtf8(u8"显示 2 / 5 行")))
      << window_.statusLabel()->text().toStdString();

  QTableView* view = window_.tableView();
  view->setFocus();
  // The clipboard is cleared so the check sees only what Ctrl+C writes: cells of the visible rows
  // joined by tabs, rows by newlines.
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  QApplication::clipboard()->clear();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(),
            QString::fromUtf8(u8"丙公司\t100\tABC\n丁公司\t-2.5\tabc def"));

  window_.filterEdit()->clear();
  EXPECT_EQ(model->rowCount(), 5);
  // Line breaks inside a cell reach the clipboard as they are in the file.
  view->clearSelection();
  // With the filter cleared and the descending sort kept, proxy row 3 holds 9, the row of 乙公司,
  // whose note has the line break.
  view->selectionModel()->select(model->index(3, 2), QItemSelectionModel::Select);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(u8"\"两行\r\n备注\""));
}

// The 400-character cell is capped at 360; the narrow texts of column 0 give a small width; the
// last column stretches, so only its lower bound of 40 is checked.
TEST_F(ViewerWindowTest, ColumnWidthsFitTheTextWithinBounds) {
  const std::string longCell(400, 'w');
  ASSERT_TRUE(window_.openFile(write("widths.csv", "n,long,e\r\n1," + longCell + ",\r\n22,x,")));
  const QTableView* view = window_.tableView();
  const QFontMetrics metrics(view->font());
  EXPECT_EQ(view->columnWidth(1), 360);  // capped, though the cell is far wider
  EXPECT_LT(view->columnWidth(0), 120);
  EXPECT_GE(view->columnWidth(0), view->horizontalHeader()->fontMetrics().horizontalAdvance("n"));
  EXPECT_GE(view->columnWidth(2), 40);
}

TEST_F(ViewerWindowTest, AFileThatCannotBeReadLeavesAnEmptyTableAndSaysWhy) {
  ASSERT_TRUE(window_.openFile(write("good.csv", "a,b\r\n1,2")));
  const QString missing = dir_.filePath("no such file.csv");
  // A missing file clears the table and the path, so the title falls back to the bare program
  // name, and the message names the file.
  EXPECT_FALSE(window_.openFile(missing));
  EXPECT_EQ(window_.tableView()->model()->rowCount(), 0);
  EXPECT_EQ(window_.tableView()->model()->columnCount(), 0);
  EXPECT_EQ(window_.windowTitle(), "CSVFileView");
  QMessageBox* box = openMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains(missing)) << box->text().toStdString();
  // Closing the box also deletes it, since openFile sets it to delete on close.
  box->accept();
}

TEST_F(ViewerWindowTest, OddFilesOpenWithoutHarm) {
  std::string binary;
  for (int i = 0; i < 200000; ++i) binary += static_cast<char>((i * 7919 + i / 13) % 256);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // 5000 commas make a row of 5001 columns, beyond the 200 whose widths are fitted; every case
  // must open, filter, sort, select and copy without raising a message box.
  const Case cases[] = {
      {"binary", binary},
      {"empty", ""},
      {"one unterminated quote", "a,\"b"},
      {"thousands of columns", std::string(5000, ',')},
      {"a generated export", testing::sampleExport(300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(window_.openFile(write("odd.csv", c.bytes)));
    QTest::keyClicks(window_.filterEdit(), "a");
    clickTitle(0);
    window_.tableView()->selectAll();
    window_.copySelection();
    // Clearing the filter each round keeps the typed letters from piling up into the next case's
    // filter.
    window_.filterEdit()->clear();
    EXPECT_EQ(openMessageBox(), nullptr);
  }
}

}  // namespace
}  // namespace vellox::viewer
