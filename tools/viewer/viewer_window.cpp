#include "viewer_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "csv_model.h"

namespace vellox::viewer {
namespace {

const QString kProgramName = QStringLiteral("CSVFileView");

// Column widths follow the texts of a sample of rows: measuring every cell of a large file
// would cost more than the whole load. The first rows are what the user sees first; the rest of
// the sample is spread over the file.
constexpr int kSampleHead = 100;
constexpr int kSampleSpread = 100;
// One long address or contact text must not push the other columns out of sight; its tool tip
// shows it in full.
constexpr int kMaxColumnWidth = 360;
constexpr int kMinColumnWidth = 40;
constexpr int kCellPadding = 16;
// Room for the sort arrow beside a title.
constexpr int kHeaderPadding = 32;
// A file with thousands of columns (a binary file read as CSV) keeps the default width beyond
// these.
constexpr int kMaxFittedColumns = 200;

QString encodingName(TextEncoding encoding) {
  return encoding == TextEncoding::kUtf8 ? QStringLiteral("UTF-8") : QStringLiteral("GBK");
}

}  // namespace

ViewerWindow::ViewerWindow(QWidget* parent)
    : QMainWindow(parent),
      model_(new CsvTableModel(this)),
      proxy_(new CsvSortFilterProxy(model_, this)),
      view_(new QTableView),
      filter_(new QLineEdit),
      status_(new QLabel) {
  view_->setModel(proxy_);
  view_->setWordWrap(false);
  view_->setAlternatingRowColors(true);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectItems);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every row one line high and fixed: the view then never measures rows, which keeps scrolling
  // through tens of thousands of them smooth. Line breaks inside a cell show as marks.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 8);
  // The file's own order until the user clicks a title; a third click returns to it.
  view_->horizontalHeader()->setSortIndicatorClearable(true);
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->setSortingEnabled(true);
  // The last column takes the room left over, so a narrow table does not end in a grey field.
  view_->horizontalHeader()->setStretchLastSection(true);

  // The view on its own copies only the current cell on Ctrl+C; the shortcut of this action comes
  // first and copies the whole selection.
  auto* copy = new QAction(QStringLiteral("复制"), view_);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, &ViewerWindow::copySelection);
  auto* selectAll = new QAction(QStringLiteral("全选"), view_);
  selectAll->setShortcut(QKeySequence::SelectAll);
  selectAll->setShortcutContext(Qt::WidgetShortcut);
  connect(selectAll, &QAction::triggered, view_, &QTableView::selectAll);
  view_->addAction(copy);
  view_->addAction(selectAll);
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);

  filter_->setPlaceholderText(QStringLiteral("筛选：显示任一列包含此文字的行（不区分大小写）"));
  filter_->setClearButtonEnabled(true);
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    proxy_->setFilterText(text);
    updateStatus();
  });

  auto* open = new QPushButton(QStringLiteral("打开…"));
  open->setToolTip(QStringLiteral("打开 CSV 文件 (Ctrl+O)"));
  connect(open, &QPushButton::clicked, this, &ViewerWindow::chooseFile);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("筛选:")));
  top->addWidget(filter_, 1);
  top->addWidget(open);
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
  setCentralWidget(central);
  statusBar()->addWidget(status_, 1);

  auto* openShortcut = new QAction(this);
  openShortcut->setShortcut(QKeySequence::Open);
  connect(openShortcut, &QAction::triggered, this, &ViewerWindow::chooseFile);
  addAction(openShortcut);
  auto* findShortcut = new QAction(this);
  findShortcut->setShortcut(QKeySequence::Find);
  connect(findShortcut, &QAction::triggered, this, [this] {
    filter_->setFocus();
    filter_->selectAll();
  });
  addAction(findShortcut);

  // Rows hidden or shown by the filter, and a new file, change the counts.
  connect(proxy_, &QAbstractItemModel::modelReset, this, &ViewerWindow::updateStatus);
  connect(proxy_, &QAbstractItemModel::layoutChanged, this, &ViewerWindow::updateStatus);
  connect(proxy_, &QAbstractItemModel::rowsInserted, this, &ViewerWindow::updateStatus);
  connect(proxy_, &QAbstractItemModel::rowsRemoved, this, &ViewerWindow::updateStatus);
  updateStatus();
}

bool ViewerWindow::openFile(const QString& path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CsvTable table;
  QString error;
  const bool ok = CsvTable::readFile(path, table, error);
  path_ = ok ? path : QString();
  model_->setTable(std::move(table));
  fitColumnWidths();
  updateStatus();
  QApplication::restoreOverrideCursor();
  if (!ok) {
    auto* box = new QMessageBox(QMessageBox::Warning, kProgramName, error, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
  return ok;
}

void ViewerWindow::copySelection() {
  const QString text = copyText(view_->selectionModel()->selectedIndexes());
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void ViewerWindow::chooseFile() {
  const QString start = path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("打开 CSV 文件"), start,
                                   QStringLiteral("CSV 文件 (*.csv *.CSV);;所有文件 (*)"));
  if (!path.isEmpty()) openFile(path);
}

void ViewerWindow::updateStatus() {
  if (path_.isEmpty()) {
    setWindowTitle(kProgramName);
    status_->setText(
        QStringLiteral("没有打开文件。用法：CSVFileView 文件.csv，或按 Ctrl+O 打开文件。"));
    return;
  }
  const QFileInfo info(path_);
  setWindowTitle(QStringLiteral("%1 - %2").arg(info.fileName(), kProgramName));
  const CsvTable& table = model_->table();
  QString rows = QStringLiteral("%1 行").arg(table.rowCount());
  if (proxy_->rowCount() != table.rowCount()) {
    rows = QStringLiteral("显示 %1 / %2 行").arg(proxy_->rowCount()).arg(table.rowCount());
  }
  status_->setText(
      QStringLiteral("%1 × %2 列  ·  %3  ·  %4")
          .arg(rows)
          .arg(table.columnCount())
          .arg(encodingName(table.encoding()), QDir::toNativeSeparators(info.absoluteFilePath())));
}

void ViewerWindow::fitColumnWidths() {
  const int rows = model_->rowCount();
  std::vector<int> sample;
  for (int row = 0; row < std::min(rows, kSampleHead); ++row) sample.push_back(row);
  if (rows > kSampleHead) {
    const int rest = rows - kSampleHead;
    const int step = std::max(1, rest / kSampleSpread);
    for (int row = kSampleHead; row < rows; row += step) sample.push_back(row);
  }

  const QFontMetrics cellMetrics(view_->font());
  const QFontMetrics titleMetrics(view_->horizontalHeader()->font());
  const int columns = std::min(model_->columnCount(), kMaxFittedColumns);
  for (int column = 0; column < columns; ++column) {
    const QString title = model_->headerData(column, Qt::Horizontal).toString();
    int width = titleMetrics.horizontalAdvance(title) + kHeaderPadding;
    for (const int row : sample) {
      if (width >= kMaxColumnWidth) break;
      const QString text = model_->data(model_->index(row, column)).toString();
      width = std::max(width, cellMetrics.horizontalAdvance(text) + kCellPadding);
    }
    view_->setColumnWidth(column, std::clamp(width, kMinColumnWidth, kMaxColumnWidth));
  }
}

}  // namespace vellox::viewer
